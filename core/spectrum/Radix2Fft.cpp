#include "core/spectrum/Radix2Fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double Pi = 3.14159265358979323846;

// Four floats handled as one SIMD value (SSE on x86-64, NEON on ARM) without intrinsics.
typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 load4(const float *p)
{
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float *p, Vec4 v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace

Radix2Fft::Radix2Fft(int size) : m_size(size > 0 && (size & (size - 1)) == 0 ? size : 0)
{
    const int n = m_size;
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    m_bitReverse.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        int reversed = 0;
        for (int b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        m_bitReverse[size_t(i)] = reversed;
    }
    m_twiddleRe.assign(size_t(std::max(n, 1)), 1.0f);
    m_twiddleIm.assign(size_t(std::max(n, 1)), 0.0f);
    for (int half = 1; half < n; half *= 2) {
        for (int k = 0; k < half; ++k) {
            const double angle = -Pi * k / half;
            m_twiddleRe[size_t(half + k)] = float(std::cos(angle));
            m_twiddleIm[size_t(half + k)] = float(std::sin(angle));
        }
    }
    m_realTwiddleRe.resize(size_t(n) + 1);
    m_realTwiddleIm.resize(size_t(n) + 1);
    for (int k = 0; k <= n; ++k) {
        const double angle = n > 0 ? -Pi * k / n : 0.0;
        m_realTwiddleRe[size_t(k)] = float(std::cos(angle));
        m_realTwiddleIm[size_t(k)] = float(std::sin(angle));
    }
    m_re.assign(size_t(n), 0.0f);
    m_im.assign(size_t(n), 0.0f);
}

void Radix2Fft::transform(const std::complex<float> *in, std::complex<float> *out)
{
    const int n = m_size;
    for (int i = 0; i < n; ++i) {
        const size_t r = size_t(m_bitReverse[size_t(i)]);
        m_re[r] = in[i].real();
        m_im[r] = in[i].imag();
    }
    butterflies();
    for (int i = 0; i < n; ++i)
        out[i] = {m_re[size_t(i)], m_im[size_t(i)]};
}

void Radix2Fft::transformReal(const float *samples, int count, float *re, float *im)
{
    const int n = m_size;
    if (n == 0) {
        re[0] = count > 0 ? samples[0] : 0.0f;
        im[0] = 0.0f;
        return;
    }
    // Even samples become the real parts, odd samples the imaginary parts of a half-length
    // complex sequence, stored in bit-reversed order for the butterflies.
    for (int j = 0; j < n; ++j) {
        const size_t r = size_t(m_bitReverse[size_t(j)]);
        const int even = 2 * j;
        m_re[r] = even < count ? samples[even] : 0.0f;
        m_im[r] = even + 1 < count ? samples[even + 1] : 0.0f;
    }
    butterflies();

    // Split: X[k] = E[k] + W^k O[k] with E, O the spectra of the even and odd samples,
    // recovered from Z[k] and conj(Z[n - k]).
    const float *zr = m_re.data();
    const float *zi = m_im.data();
    for (int k = 0; k <= n; ++k) {
        const int a = k == n ? 0 : k;
        const int b = k == 0 ? 0 : n - k;
        const float evenRe = 0.5f * (zr[a] + zr[b]);
        const float evenIm = 0.5f * (zi[a] - zi[b]);
        const float oddRe = 0.5f * (zi[a] + zi[b]);
        const float oddIm = -0.5f * (zr[a] - zr[b]);
        const float wr = m_realTwiddleRe[size_t(k)];
        const float wi = m_realTwiddleIm[size_t(k)];
        re[k] = evenRe + wr * oddRe - wi * oddIm;
        im[k] = evenIm + wr * oddIm + wi * oddRe;
    }
}

void Radix2Fft::butterflies()
{
    const int n = m_size;
    float *re = m_re.data();
    float *im = m_im.data();

    // The first two stages together, as radix-4 butterflies with twiddles 1 and -i.
    if (n >= 4) {
        for (int i = 0; i < n; i += 4) {
            const float s0r = re[i] + re[i + 1], s0i = im[i] + im[i + 1];
            const float s1r = re[i] - re[i + 1], s1i = im[i] - im[i + 1];
            const float s2r = re[i + 2] + re[i + 3], s2i = im[i + 2] + im[i + 3];
            const float s3r = re[i + 2] - re[i + 3], s3i = im[i + 2] - im[i + 3];
            re[i] = s0r + s2r, im[i] = s0i + s2i;
            re[i + 2] = s0r - s2r, im[i + 2] = s0i - s2i;
            // s3 times -i is (s3i, -s3r)
            re[i + 1] = s1r + s3i, im[i + 1] = s1i - s3r;
            re[i + 3] = s1r - s3i, im[i + 3] = s1i + s3r;
        }
    } else if (n == 2) {
        const float r0 = re[0], i0 = im[0];
        re[0] = r0 + re[1], im[0] = i0 + im[1];
        re[1] = r0 - re[1], im[1] = i0 - im[1];
    }

    for (int half = 4; half < n; half *= 2) {
        const float *wr = m_twiddleRe.data() + half;
        const float *wi = m_twiddleIm.data() + half;
        for (int start = 0; start < n; start += 2 * half) {
            float *r0 = re + start;
            float *i0 = im + start;
            float *r1 = r0 + half;
            float *i1 = i0 + half;
            for (int k = 0; k < half; k += 4) {
                const Vec4 br = load4(r1 + k), bi = load4(i1 + k);
                const Vec4 cr = load4(wr + k), ci = load4(wi + k);
                const Vec4 tr = br * cr - bi * ci;
                const Vec4 ti = br * ci + bi * cr;
                const Vec4 ar = load4(r0 + k), ai = load4(i0 + k);
                store4(r1 + k, ar - tr);
                store4(i1 + k, ai - ti);
                store4(r0 + k, ar + tr);
                store4(i0 + k, ai + ti);
            }
        }
    }
}
