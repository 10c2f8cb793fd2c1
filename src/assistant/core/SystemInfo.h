// What the assistant reads of the computer: the operating system's name and bit width, the
// processor's brand text, memory figures, a file's version and the CPU load of the whole system and
// of the assistant. Process-wide; any thread (the samplers share one lock).
#pragma once

#include <cstdint>
#include <string>

// The operating system's name (for example "Debian GNU/Linux 12 (bookworm)"); never null.
const char* QueryOsName();
// 64 on a 64-bit machine, else 32.
int QueryOsBits();
// The processor's brand text (at most 48 bytes), read once.
const char* QueryCpuBrand();
// The file's version, most significant word << 32 | least significant word; 0 when the file has
// none or cannot be read.
uint64_t QueryFileVersion(const wchar_t* path);
// "a.b.c.d" of a version from QueryFileVersion; "0.0.0.0" for 0.
std::string FormatFileVersion(uint64_t version);
// Physical memory, total and available, in MiB; false (outputs untouched) when it cannot be read.
bool QueryMemoryStatus(uint32_t& totalMiB, uint32_t& freeMiB);
// Installed physical memory in MiB; 0 when unknown.
uint32_t QueryInstalledMemory();
// The assistant's peak resident memory in MiB; 0 when unknown.
uint32_t QueryProcessPeakMemory();

// System CPU load in percent since the previous call (0 on the first); kept in a history of five.
double SampleSystemCpu();
// The assistant's CPU load in percent since the previous call, over all processors (0 on the first);
// kept in a history of five; returns the average of the history.
double SampleProcessCpu();
// The five latest results of each sampler, oldest first.
void GetSystemCpuHistory(float out[5]);
void GetProcessCpuHistory(float out[5]);
// Tests only: both samplers start over, as at process start.
void ResetCpuSamplersForTesting();
