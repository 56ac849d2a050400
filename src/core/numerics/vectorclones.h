// A function marked TESSAVO_VECTOR_CLONES is built a second time for AVX2,
// and the compiler picks the build that suits the processor at run time;
// TESSAVO_WIDE_VECTOR_CLONES adds a third build for AVX-512, whose
// thirty-two vector registers hold kernels that spell out many vectors.
// Plain loops over independent values then run four doubles at a time;
// every value is computed by the same operations in the same order, so the
// results do not depend on the build chosen. Not under any sanitizer, whose
// start-up runs after the choice is made: the build says so, or the
// compiler does for address and thread sanitizers turned on by hand.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(TESSAVO_SANITIZED) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define TESSAVO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define TESSAVO_WIDE_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define TESSAVO_VECTOR_CLONES
#define TESSAVO_WIDE_VECTOR_CLONES
#endif

// Four doubles side by side (GCC's vector extension), for kernels that
// spell out their vectors: each element goes through exactly the scalar
// operations, and a build without AVX2 runs them as pairs. TLanes4At loads
// and stores them at any double's address.
using TLanes4 = double __attribute__((vector_size(32)));
using TLanes4At = double __attribute__((vector_size(32), aligned(8)));
using TBits4 = unsigned long long __attribute__((vector_size(32)));
