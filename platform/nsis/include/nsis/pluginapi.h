/* The installer's plug-in interface, as a plug-in and the installer that loads it share it: the
 * export signature, the string stack, the script variables, running a script function and keeping
 * the plug-in loaded.
 *
 * Characters are wchar_t on both sides (both are ours). The stack is a singly linked list whose
 * entries each hold string_size characters; the installer owns it and passes the address of its top
 * to every export. Plain C, so that any plug-in can use it.
 *
 * Threads: a stack is touched by one thread at a time (the script's); nothing here locks. */
#ifndef NSIS_PLUGINAPI_H
#define NSIS_PLUGINAPI_H

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NSIS_API __attribute__((visibility("default")))

struct HWND__;

/* One stack entry: the text is allocated with room for string_size characters. (Not "stack_t":
 * that name is the C library's signal stack.) */
typedef struct nsis_stack_t {
  struct nsis_stack_t* next;
  wchar_t text[1];
} nsis_stack_t;

/* What the installer may tell a plug-in that asked to stay loaded. */
enum NSPIM { NSPIM_UNLOAD, NSPIM_GUIUNLOAD };
typedef uintptr_t (*nsis_plugin_callback)(enum NSPIM message);

/* The installer's services for a plug-in. */
typedef struct extra_parameters {
  /* Runs the script function at code segment `segment` (the function's address minus one) on the
   * calling thread and returns when it has ended; `progress` is a progress window or null. */
  int (*ExecuteCodeSegment)(int segment, struct HWND__* progress);
  /* Keeps `module` loaded for the rest of the installer's run; `callback` is told of the unload. */
  int (*RegisterPluginCallback)(void* module, nsis_plugin_callback callback);
} extra_parameters;

/* Every export has this form. */
#define NSIS_EXPORT(name)                                                                                     \
  NSIS_API void name(struct HWND__* hwndParent, int string_size, wchar_t* variables, nsis_stack_t** stacktop, \
                     extra_parameters* extra)
typedef void (*nsis_export_fn)(struct HWND__* hwndParent, int string_size, wchar_t* variables, nsis_stack_t** stacktop,
                               extra_parameters* extra);

/* The script variables: $0..$9, $R0..$R9, then the installer's own; each string_size characters. */
#define NSIS_VARIABLE_COUNT 25

/* Takes the top entry off the stack into out (size characters with the terminator; a longer text
 * is cut). Returns 0, or 1 for an empty stack or a null stack pointer, which reads as "". */
NSIS_API int nsis_popstring(nsis_stack_t** stacktop, wchar_t* out, int size);
/* Pops an integer argument: optional blanks, an optional sign, then decimal digits up to the first
 * other character; a text without digits (or an empty stack) reads as 0, and a value beyond the int
 * range as the nearest int. */
NSIS_API int nsis_popint(nsis_stack_t** stacktop);
/* Pushes text (null as "") in an entry of string_size characters, cut to string_size - 1. Returns 0,
 * or 1 when the stack pointer is null or no memory is left (nothing pushed). */
NSIS_API int nsis_pushstring(nsis_stack_t** stacktop, int string_size, const wchar_t* text);
/* Pushes value as its signed decimal text. */
NSIS_API int nsis_pushint(nsis_stack_t** stacktop, int string_size, int value);
/* Frees every entry; the stack is empty afterwards. */
NSIS_API void nsis_freestack(nsis_stack_t** stacktop);

/* The variables block: NSIS_VARIABLE_COUNT entries of string_size characters, all empty. Free with
 * free(). Null when size or memory is lacking. */
NSIS_API wchar_t* nsis_newvariables(int string_size);

#ifdef __cplusplus
}
#endif

#endif /* NSIS_PLUGINAPI_H */
