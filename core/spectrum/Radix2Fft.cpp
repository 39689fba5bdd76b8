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

typedef int Int4 __attribute__((vector_size(16)));

inline Vec4 reversed(Vec4 v)
{
    return __builtin_shuffle(v, Int4{3, 2, 1, 0});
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
    m_padded.assign(2 * size_t(n), 0.0f);
}

void Radix2Fft::transform(const std::complex<float> *in, std::complex<float> *out)
{
    const int n = m_size;
    // std::complex<float> is laid out as two floats, real then imaginary.
    firstStages(reinterpret_cast<const float *>(in));
    laterStages();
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
    // complex sequence: the samples read as pairs are that sequence already.
    const float *pairs = samples;
    if (count < 2 * n) {
        std::copy(samples, samples + std::max(count, 0), m_padded.begin());
        std::fill(m_padded.begin() + std::max(count, 0), m_padded.end(), 0.0f);
        pairs = m_padded.data();
    }
    firstStages(pairs);
    laterStages();

    // Split: X[k] = E[k] + W^k O[k] with E, O the spectra of the even and odd samples,
    // recovered from Z[k] and conj(Z[n - k]).
    const float *zr = m_re.data();
    const float *zi = m_im.data();
    const float *wr = m_realTwiddleRe.data();
    const float *wi = m_realTwiddleIm.data();
    const auto splitOne = [&](int k) {
        const int a = k == n ? 0 : k;
        const int b = k == 0 ? 0 : n - k;
        const float evenRe = 0.5f * (zr[a] + zr[b]);
        const float evenIm = 0.5f * (zi[a] - zi[b]);
        const float oddRe = 0.5f * (zi[a] + zi[b]);
        const float oddIm = -0.5f * (zr[a] - zr[b]);
        re[k] = evenRe + wr[k] * oddRe - wi[k] * oddIm;
        im[k] = evenIm + wr[k] * oddIm + wi[k] * oddRe;
    };
    splitOne(0);
    // Bins 1 .. n - 1 four at a time: Z[n - k] for k .. k + 3 is a reversed load.
    const Vec4 half = {0.5f, 0.5f, 0.5f, 0.5f};
    int k = 1;
    for (; k + 3 < n; k += 4) {
        const Vec4 ar = load4(zr + k), ai = load4(zi + k);
        const Vec4 br = reversed(load4(zr + n - k - 3)), bi = reversed(load4(zi + n - k - 3));
        const Vec4 evenRe = half * (ar + br), evenIm = half * (ai - bi);
        const Vec4 oddRe = half * (ai + bi), oddIm = half * (br - ar);
        const Vec4 cr = load4(wr + k), ci = load4(wi + k);
        store4(re + k, evenRe + cr * oddRe - ci * oddIm);
        store4(im + k, evenIm + cr * oddIm + ci * oddRe);
    }
    for (; k <= n; ++k)
        splitOne(k);
}

void Radix2Fft::firstStages(const float *pairs)
{
    // Reads the complex input (interleaved real and imaginary parts) in bit-reversed order and
    // runs the first two stages on it, as radix-4 butterflies with twiddles 1 and -i.
    const int n = m_size;
    float *re = m_re.data();
    float *im = m_im.data();
    const int *reverse = m_bitReverse.data();
    if (n < 4) {
        for (int i = 0; i < n; ++i) {
            re[i] = pairs[2 * reverse[i]];
            im[i] = pairs[2 * reverse[i] + 1];
        }
        if (n == 2) {
            const float r0 = re[0], i0 = im[0];
            re[0] = r0 + re[1], im[0] = i0 + im[1];
            re[1] = r0 - re[1], im[1] = i0 - im[1];
        }
        return;
    }
    for (int i = 0; i < n; i += 4) {
        const float *p0 = pairs + 2 * reverse[i];
        const float *p1 = pairs + 2 * reverse[i + 1];
        const float *p2 = pairs + 2 * reverse[i + 2];
        const float *p3 = pairs + 2 * reverse[i + 3];
        const float s0r = p0[0] + p1[0], s0i = p0[1] + p1[1];
        const float s1r = p0[0] - p1[0], s1i = p0[1] - p1[1];
        const float s2r = p2[0] + p3[0], s2i = p2[1] + p3[1];
        const float s3r = p2[0] - p3[0], s3i = p2[1] - p3[1];
        re[i] = s0r + s2r, im[i] = s0i + s2i;
        re[i + 2] = s0r - s2r, im[i + 2] = s0i - s2i;
        // s3 times -i is (s3i, -s3r)
        re[i + 1] = s1r + s3i, im[i + 1] = s1i - s3r;
        re[i + 3] = s1r - s3i, im[i + 3] = s1i + s3r;
    }
}

void Radix2Fft::laterStages()
{
    const int n = m_size;
    float *re = m_re.data();
    float *im = m_im.data();

    // Two stages per pass over the data: the stage spanning `half` and the one spanning
    // 2 * half. The second stage's odd butterflies need exp(-i*pi*(k + half)/(2*half)), which is
    // its even twiddle times -i, so both come from the tables of the two stages.
    int half = 4;
    for (; 4 * half <= n; half *= 4) {
        const float *w1r = m_twiddleRe.data() + half;
        const float *w1i = m_twiddleIm.data() + half;
        const float *w2r = m_twiddleRe.data() + 2 * half;
        const float *w2i = m_twiddleIm.data() + 2 * half;
        for (int start = 0; start < n; start += 4 * half) {
            float *r0 = re + start, *r1 = r0 + half, *r2 = r1 + half, *r3 = r2 + half;
            float *i0 = im + start, *i1 = i0 + half, *i2 = i1 + half, *i3 = i2 + half;
            for (int k = 0; k < half; k += 4) {
                const Vec4 ar = load4(r0 + k), ai = load4(i0 + k);
                const Vec4 br = load4(r1 + k), bi = load4(i1 + k);
                const Vec4 cr = load4(r2 + k), ci = load4(i2 + k);
                const Vec4 dr = load4(r3 + k), di = load4(i3 + k);
                const Vec4 ur = load4(w1r + k), ui = load4(w1i + k);
                const Vec4 vr = load4(w2r + k), vi = load4(w2i + k);
                // First stage: (a, b) and (c, d) with the same twiddle u.
                const Vec4 tbr = br * ur - bi * ui, tbi = br * ui + bi * ur;
                const Vec4 tdr = dr * ur - di * ui, tdi = dr * ui + di * ur;
                const Vec4 a1r = ar + tbr, a1i = ai + tbi;
                const Vec4 b1r = ar - tbr, b1i = ai - tbi;
                const Vec4 c1r = cr + tdr, c1i = ci + tdi;
                const Vec4 d1r = cr - tdr, d1i = ci - tdi;
                // Second stage: (a1, c1) with v, (b1, d1) with v times -i.
                const Vec4 tcr = c1r * vr - c1i * vi, tci = c1r * vi + c1i * vr;
                const Vec4 ter = d1r * vr - d1i * vi, tei = d1r * vi + d1i * vr;
                store4(r0 + k, a1r + tcr), store4(i0 + k, a1i + tci);
                store4(r2 + k, a1r - tcr), store4(i2 + k, a1i - tci);
                // te times -i is (tei, -ter)
                store4(r1 + k, b1r + tei), store4(i1 + k, b1i - ter);
                store4(r3 + k, b1r - tei), store4(i3 + k, b1i + ter);
            }
        }
    }

    // An odd number of stages leaves one radix-2 stage.
    if (half < n && half >= 4) {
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
