/* The installer's string stack and variables block (nsis/pluginapi.h). */
#include "nsis/pluginapi.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The entry is unlinked and freed even when out is null or size is below 1, so such a call
   discards the top text. */
int nsis_popstring(nsis_stack_t** stacktop, wchar_t* out, int size) {
  if (out && size > 0) out[0] = L'\0';
  if (!stacktop || !*stacktop) return 1;
  nsis_stack_t* top = *stacktop;
  *stacktop = top->next;
  if (out && size > 0) {
    size_t n = wcslen(top->text);
    if (n > (size_t)(size - 1)) n = (size_t)(size - 1);
    wmemcpy(out, top->text, n);
    out[n] = L'\0';
  }
  free(top);
  return 0;
}

int nsis_popint(nsis_stack_t** stacktop) {
  wchar_t text[64];
  /* Only the first characters matter: a longer number saturates anyway. */
  nsis_popstring(stacktop, text, (int)(sizeof text / sizeof text[0]));
  const wchar_t* p = text;
  while (*p == L' ' || *p == L'\t') ++p;
  int negative = 0;
  if (*p == L'-' || *p == L'+') negative = *p++ == L'-';
  long long value = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    value = value * 10 + (*p - L'0');
    /* Clamping after each digit keeps value far from overflow. The limit is one above INT_MAX so
       that "-2147483648" survives: 2147483648 negated is INT_MIN, while without the sign it is cut
       to 2147483647 below. */
    if (value > (long long)INT_MAX + 1) value = (long long)INT_MAX + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return (int)value;
}

int nsis_pushstring(nsis_stack_t** stacktop, int string_size, const wchar_t* text) {
  if (!stacktop) return 1;
  /* Without this floor, string_size - 1 could be negative and turn into a huge size_t in the cut
     below. */
  if (string_size < 1) string_size = 1;
  nsis_stack_t* entry = (nsis_stack_t*)malloc(sizeof(nsis_stack_t) + (size_t)string_size * sizeof(wchar_t));
  if (!entry) return 1;
  size_t n = text ? wcslen(text) : 0;
  if (n > (size_t)(string_size - 1)) n = (size_t)(string_size - 1);
  if (n) wmemcpy(entry->text, text, n);
  entry->text[n] = L'\0';
  entry->next = *stacktop;
  *stacktop = entry;
  return 0;
}

int nsis_pushint(nsis_stack_t** stacktop, int string_size, int value) {
  /* The longest int text, "-2147483648", takes 11 characters and a terminator. */
  wchar_t text[16];
  swprintf(text, sizeof text / sizeof text[0], L"%d", value);
  return nsis_pushstring(stacktop, string_size, text);
}

void nsis_freestack(nsis_stack_t** stacktop) {
  if (!stacktop) return;
  while (*stacktop) {
    /* next must be read before its entry is freed. */
    nsis_stack_t* next = (*stacktop)->next;
    free(*stacktop);
    *stacktop = next;
  }
}

wchar_t* nsis_newvariables(int string_size) {
  if (string_size < 1) return NULL;
  /* calloc's zeros put a terminator at the start of each variable; variable i begins at i *
     string_size. */
  return (wchar_t*)calloc((size_t)NSIS_VARIABLE_COUNT * (size_t)string_size, sizeof(wchar_t));
}
