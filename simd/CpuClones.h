// A function marked LC_CPU_CLONES is compiled twice, for AVX2 and for any x86-64 processor, and the
// loader binds the one this processor runs.
//
// The thread sanitizer instruments the resolver that picks a clone, and the loader runs it before
// the sanitizer is set up (the program then crashes as it loads): that build keeps the plain one.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define LC_CPU_CLONES
#else
#define LC_CPU_CLONES [[gnu::target_clones("avx2", "default")]]
#endif
