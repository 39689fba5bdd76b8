#pragma once

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Loops over float arrays that the spectrum runs for every window, written so they use SIMD
// without special compiler flags. Results differ from a plain loop only by rounding.
namespace FloatArrays {

// Sum of count values, in four interleaved running sums.
inline float sum(const float *values, int count)
{
    float partial[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        for (int j = 0; j < 4; ++j)
            partial[j] += values[i + j];
    }
    for (; i < count; ++i)
        partial[0] += values[i];
    return (partial[0] + partial[1]) + (partial[2] + partial[3]);
}

// out[k] = scale * sqrt(re[k]^2 + im[k]^2).
inline void magnitudes(const float *re, const float *im, int count, float scale, float *out)
{
    int k = 0;
#if defined(__SSE__)
    const __m128 factor = _mm_set1_ps(scale);
    for (; k + 4 <= count; k += 4) {
        const __m128 r = _mm_loadu_ps(re + k);
        const __m128 i = _mm_loadu_ps(im + k);
        const __m128 power = _mm_add_ps(_mm_mul_ps(r, r), _mm_mul_ps(i, i));
        _mm_storeu_ps(out + k, _mm_mul_ps(_mm_sqrt_ps(power), factor));
    }
#endif
    for (; k < count; ++k)
        out[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]) * scale;
}

} // namespace FloatArrays
