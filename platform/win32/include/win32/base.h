// The Win32 basics our code calls, on POSIX. Declarations only; every operation reports failure
// through its result (and GetLastError), never by throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#define WIN32_API __attribute__((visibility("default")))

// ---- types -----------------------------------------------------------------------------------
using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using LONG = int32_t;
using HRESULT = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ULONGLONG = uint64_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

struct Win32Object;  // every kernel-style object (mutex, mapping, process, event, thread)
using HANDLE = Win32Object*;
struct HWND__;
using HWND = HWND__*;  // opaque message target
// Device context: what GDI draws on (win32/windows.h) and, for a window, the surface GL contexts
// are made on (wgl/wgl.h). One value serves both.
struct HDC__;
using HDC = HDC__*;
using HINSTANCE = void*;
using HMODULE = void*;

struct RECT {
  LONG left, top, right, bottom;
};
struct POINT {
  LONG x, y;
};
struct SIZE {
  LONG cx, cy;
};
using COLORREF = DWORD;

// Picture records shared by GDI (win32/windows.h), the picture codecs and the camera devices.
struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
constexpr DWORD BI_RGB = 0;
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows bottom-up; negative: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;

constexpr int MAX_PATH = 260;

// ---- errors ----------------------------------------------------------------------------------
WIN32_API DWORD GetLastError();
WIN32_API void SetLastError(DWORD code);

// ---- time --------------------------------------------------------------------------------------
// Milliseconds since boot, including time asleep; system-wide, so values cross processes.
WIN32_API ULONGLONG GetTickCount64();
WIN32_API DWORD GetTickCount();
// Stand-in for the C run time's clock() on Windows: wall milliseconds on the boot clock, never 0
// near start-up.
WIN32_API long ClockMs();
WIN32_API void Sleep(DWORD ms);

struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
WIN32_API void GetLocalTime(SYSTEMTIME* out);
WIN32_API void GetSystemTime(SYSTEMTIME* out);
// Tests move the calendar clock (for example across midnight). Pass 0 to go back to the real one.
// The offset is in milliseconds, added to the real wall clock.
WIN32_API void Win32SetClockOffsetForTesting(int64_t offsetMs);

// ---- ids ---------------------------------------------------------------------------------------
WIN32_API DWORD GetCurrentProcessId();
WIN32_API DWORD GetCurrentThreadId();

// ---- handles and waits -------------------------------------------------------------------------
WIN32_API BOOL CloseHandle(HANDLE h);
// Mutex: WAIT_OBJECT_0, WAIT_ABANDONED (owner died; caller now owns it), WAIT_TIMEOUT, WAIT_FAILED.
// Process or thread: WAIT_OBJECT_0 when ended. Event: WAIT_OBJECT_0 when set.
WIN32_API DWORD WaitForSingleObject(HANDLE h, DWORD ms);

// ---- named mutexes -----------------------------------------------------------------------------
// Shared by every module and process of this user that opens the name; re-entrant for the owner;
// handed over as abandoned when the holder dies. A null or empty name gives a private mutex.
// Sets ERROR_ALREADY_EXISTS when the name existed.
WIN32_API HANDLE CreateMutexA(void* security, BOOL initialOwner, const char* name);
WIN32_API HANDLE CreateMutexW(void* security, BOOL initialOwner, const wchar_t* name);
WIN32_API BOOL ReleaseMutex(HANDLE h);

// ---- events ------------------------------------------------------------------------------------
// Events of one process: a non-empty name is refused (null, ERROR_INVALID_PARAMETER).
WIN32_API HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, const wchar_t* name);
WIN32_API BOOL SetEvent(HANDLE h);
WIN32_API BOOL ResetEvent(HANDLE h);

// ---- named file mappings -----------------------------------------------------------------------
constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;
constexpr DWORD FILE_MAP_READ = 4;
constexpr DWORD FILE_MAP_WRITE = 2;
constexpr DWORD PAGE_READWRITE = 4;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// Backed by memory (the "paging file"): pass INVALID_HANDLE_VALUE as file. A new mapping starts
// zero-filled; ERROR_ALREADY_EXISTS is set when the name existed. The mapping is gone when the
// last holder in any process closes it or dies.
WIN32_API HANDLE CreateFileMappingW(HANDLE file, void* security, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                                    const wchar_t* name);
WIN32_API HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                                    const char* name);
WIN32_API HANDLE OpenFileMappingW(DWORD access, BOOL inherit, const wchar_t* name);
WIN32_API HANDLE OpenFileMappingA(DWORD access, BOOL inherit, const char* name);
// Maps the whole mapping when bytes is 0.
WIN32_API void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offHigh, DWORD offLow, size_t bytes);
WIN32_API BOOL UnmapViewOfFile(const void* view);
// Bytes a view from MapViewOfFile covers: the mapping's size for a whole view (0 when unknown).
WIN32_API size_t Win32ViewSize(const void* view);

// ---- processes ---------------------------------------------------------------------------------
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD PROCESS_ALL_ACCESS = 0x1FFFFF;
constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
// Fails (null) for a process that does not exist or is a zombie.
WIN32_API HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid);
// True while the process runs; a zombie counts as gone.
WIN32_API bool Win32ProcessAlive(DWORD pid);

// ---- modules -----------------------------------------------------------------------------------
// Module null: the executable. Returns the length copied, cut to size - 1 and terminated.
WIN32_API DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
WIN32_API DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size);
WIN32_API std::string Win32ExecutablePath();
WIN32_API std::string Win32ExecutableDir();

// ---- INI profile reads (Windows' rules) ----------------------------------------------------------
WIN32_API UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* path);
WIN32_API DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* out,
                                         DWORD size, const char* path);
WIN32_API UINT GetPrivateProfileIntW(const wchar_t* section, const wchar_t* key, int defaultValue, const wchar_t* path);
WIN32_API DWORD GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                         wchar_t* out, DWORD size, const wchar_t* path);

// ---- debugger and console output ---------------------------------------------------------------
// Dropped unless LIVECOMPANION_DEBUG_OUTPUT names "stderr" or a file path, or a test sink is set.
WIN32_API void OutputDebugStringA(const char* text);
WIN32_API void OutputDebugStringW(const wchar_t* text);
using Win32DebugSink = void (*)(const char* utf8Text, void* context);
// Tests capture debugger output here; null restores the environment's routing.
WIN32_API void Win32SetDebugSink(Win32DebugSink sink, void* context);

constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
WIN32_API HANDLE GetStdHandle(DWORD which);
// Console attribute bits: 1 blue, 2 green, 4 red, 8 intense. ANSI colours when the stream is a
// terminal, nothing otherwise.
WIN32_API BOOL SetConsoleTextAttribute(HANDLE console, WORD attribute);

// ---- text --------------------------------------------------------------------------------------
constexpr UINT CP_ACP = 0;         // UTF-8 on this build
constexpr UINT CP_THREAD_ACP = 3;  // UTF-8 on this build
constexpr UINT CP_UTF8 = 65001;
constexpr UINT CP_GBK = 936;
// Windows' signatures; lengths in units; -1 for a terminated source. Output size 0 asks the size.
WIN32_API int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, wchar_t* dst, int dstLen);
WIN32_API int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* src, int srcLen, char* dst, int dstLen,
                                  const char* defaultChar, BOOL* usedDefault);
WIN32_API std::string WideToUtf8(const std::wstring& text);
WIN32_API std::wstring Utf8ToWide(const std::string& text);

// ---- per-user folders and the registry file ----------------------------------------------------
// $XDG_DATA_HOME (default ~/.local/share) / edition word / program: the data folder of both processes.
WIN32_API std::string Win32UserDataDir();
// $XDG_CONFIG_HOME (default ~/.config) / edition word / "registry.json".
WIN32_API std::string Win32RegistryPath();
// Per-user registry values: keys like "HKCU/SOFTWARE/.../Run", value names as the callers give them.
WIN32_API bool Win32RegSetString(const std::string& key, const std::string& name, const std::string& value);
WIN32_API bool Win32RegGetString(const std::string& key, const std::string& name, std::string* value);
WIN32_API bool Win32RegDeleteValue(const std::string& key, const std::string& name);
// The value names of a key, in the file's order (by name); false when the key does not exist. A key
// exists while it holds a value, or when the file names it with none.
WIN32_API bool Win32RegListValueNames(const std::string& key, std::vector<std::string>* names);
// Creates a folder and its parents (mode 0700 for new ones); true when it exists afterwards.
WIN32_API bool Win32CreateDirectories(const std::string& path);

// ---- the run's namespace (run_namespace.cpp) -------------------------------------------------------
// LIVECOMPANION_NAMESPACE, when set and not empty, keeps one run's named objects, queues and process
// lookups apart from every other run's: the user part "<uid>" of their names becomes
// "<uid>+<namespace>", and a lookup of processes by name sees only processes started with the same
// value (unset: only processes started without it). Test programs set it; children inherit it.
constexpr char kWin32NamespaceVariable[] = "LIVECOMPANION_NAMESPACE";
// True with the namespace ("" for none) in `value` (optional). False, with ERROR_INVALID_PARAMETER,
// for a value that is not 1 to 32 of A-Z a-z 0-9 '_' '-': it is never used, and said once on
// standard error. Any thread.
WIN32_API bool Win32RunNamespace(std::string* value);
// "<uid>" or "<uid>+<namespace>", the user part of every per-user name; false as above.
WIN32_API bool Win32UserTag(std::string* tag);

// ---- program start (process_start.cpp) ----------------------------------------------------------
// Called first thing by every program's main: a write past a file-size limit fails with EFBIG instead
// of ending the process (SIGXFSZ ignored), and the named objects of this user and namespace that only
// dead processes held are removed. False, with a line on standard error, when LIVECOMPANION_NAMESPACE
// is refused: the program should end. Main thread, before any other thread starts.
[[nodiscard]] WIN32_API bool Win32StartProcess();
// Removes the named objects of this user and namespace that no live process holds (their holders
// were killed), each after taking its gate and finding no holder; returns how many. The start helper
// calls it; a test calls it once the processes it killed have ended. Any thread.
WIN32_API int Win32SweepNamedObjects();

// ---- process start, lookup and termination (process_spawn.cpp) ----------------------------------

constexpr DWORD ERROR_NO_MORE_FILES = 18;

// Starts `program` (a path; never looked up in PATH, never run through a shell) with `args` as its
// argument vector (args[0] is the name the child sees; empty args pass the program path). The child
// gets /dev/null as standard input, `stdoutFd` and `stderrFd` as standard output and error (-1:
// /dev/null), the caller's environment and folder, default signal handling, and no other descriptor
// of this process. Returns a process handle that WaitForSingleObject waits on (WAIT_OBJECT_0 once
// the child ended) and CloseHandle releases; closing it does not end the child. Null on failure, with
// ERROR_FILE_NOT_FOUND when the program does not exist. `pid` (optional) receives the child's id.
// `folder` (optional) is the child's working folder instead of the caller's; a folder that cannot
// be entered fails the start (a relative program path is then found from it). Any thread.
WIN32_API HANDLE Win32SpawnProcess(const std::string& program, const std::vector<std::string>& args, int stdoutFd,
                                   int stderrFd, DWORD* pid = nullptr, const char* folder = nullptr);
// Exit code of a child from Win32SpawnProcess: STILL_ACTIVE (259, win32/messages.h) while it runs,
// its exit status once it exited, 128 + the signal number when a signal ended it. False for any
// other handle.
WIN32_API bool Win32ChildExitCode(HANDLE child, DWORD* code);
// Ends a child from Win32SpawnProcess at once (SIGKILL to that one process, never to its group or its
// own children). True when it was signalled or had already ended; false for any other handle.
WIN32_API bool Win32KillChild(HANDLE child);

// Toolhelp-style process snapshot. The first entry is a placeholder (id 0, empty name), as the
// first entry of a Windows snapshot is the idle process that callers skip. szExeFile is the base name
// of the process's executable (/proc/<pid>/exe; no ".exe"), or its short command name when the
// executable cannot be read (a kernel thread). Only processes of the run's namespace are listed (this
// process, and those whose environment carries the same LIVECOMPANION_NAMESPACE, or, without one,
// does not carry it); a process whose environment cannot be read (another user's) is left out, as
// are zombies.
constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD th32ProcessID;
  DWORD th32ParentProcessID;
  wchar_t szExeFile[MAX_PATH];
};
// Null (INVALID_HANDLE_VALUE on Windows; here null) when /proc cannot be read or the namespace is
// refused. Any thread; one snapshot handle is walked by one thread.
WIN32_API HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
WIN32_API BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
WIN32_API BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);

// Full path of a process's executable (/proc/<pid>/exe), empty when it cannot be read.
WIN32_API std::string Win32ProcessImagePath(DWORD pid);
// Ends process `pid` only when it runs under this user's id and its executable is `imagePath` (the
// same file: compared after resolving links), checked so that a reused id can never end another
// process; then waits up to `waitMs` for it to end. True when it was ended by this call; false when
// it is not ours, is gone or could not be signalled. Any thread.
WIN32_API bool Win32TerminateProcessOfImage(DWORD pid, const std::string& imagePath, DWORD waitMs);
