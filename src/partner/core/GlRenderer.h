// The GL renderer of this machine, for choices that depend on whether GL is drawn by the graphics
// card or by the CPU (a software rasteriser spends far more CPU on a GPU pass than the CPU path does).
//
// Threads: any thread; the probe makes and drops a context of its own.
#pragma once

#include <string>
#include <string_view>

// The renderer text of a GL context made on a hidden surface ("llvmpipe (LLVM 15.0.6, 256 bits)"),
// probed once per process; empty when no context can be made. $LIVECOMPANION_GL_RENDERER, when set
// and not empty, is taken as the renderer instead (read at each call): tests name a hardware
// renderer with it so that the GPU path stays the default on a machine whose GL is drawn in software.
std::string GlRendererName();

// True when the renderer text names a software rasteriser (llvmpipe, softpipe or swrast).
bool IsSoftwareGlRenderer(std::string_view renderer);

// The acceleration switch of a first start: off where GL is drawn in software, on otherwise.
int FirstRunAcceleration();
