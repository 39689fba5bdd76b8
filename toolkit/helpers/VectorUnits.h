#pragma once

// Wider vector code chosen at run time: the program is built for every x86-64 processor (SSE2),
// and a function marked TAVLIX_TARGET_AVX may use AVX once VectorUnits::hasAvx() says the
// processor has it. TAVLIX_NO_AVX=1 in the environment keeps to the SSE2 code, as on a processor
// without AVX (the tests run both).
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstdlib>
#include <cstring>

#define TAVLIX_AVX_DISPATCH 1
#define TAVLIX_TARGET_AVX __attribute__((target("avx")))

namespace VectorUnits {
// Whether the environment asks for the SSE2 code alone (TAVLIX_NO_AVX set, and not to 0).
inline bool avxTurnedOff()
{
    const char *off = std::getenv("TAVLIX_NO_AVX");
    return off && *off && std::strcmp(off, "0") != 0;
}

inline bool hasAvx()
{
    // Asked once, on first use; the explicit init makes the answer valid even during static
    // initialisation.
    static const bool has = [] {
        if (avxTurnedOff())
            return false;
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}
} // namespace VectorUnits
#endif
