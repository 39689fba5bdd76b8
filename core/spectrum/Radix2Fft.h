#pragma once

#include <complex>
#include <vector>

// An iterative radix-2 decimation-in-time FFT of one power-of-two size, its stages run two at a
// time over the data. The bit-reversal table, the twiddle factors and the working arrays are
// prepared once by the constructor, so a transform allocates nothing. Not thread-safe: one plan per user.
class Radix2Fft
{
public:
    // size: the complex transform length, a power of two; any other size makes an empty plan,
    // whose complex transform does nothing.
    explicit Radix2Fft(int size = 0);

    int size() const { return m_size; }

    // Forward transform of size() complex values; `in` and `out` may be the same array.
    void transform(const std::complex<float> *in, std::complex<float> *out);

    // Spectrum of `count` real samples (count <= 2 * size()) zero-padded to 2 * size() points:
    // bins 0 .. size(), written to re[] and im[] (size() + 1 entries each). An empty plan gives
    // the single bin of one sample.
    void transformReal(const float *samples, int count, float *re, float *im);

private:
    void firstStages(const float *pairs);
    void laterStages();

    int m_size = 0;
    std::vector<int> m_bitReverse;
    // Twiddles exp(-i*pi*k/half) of the stage whose butterflies span 2*half: entries half..2*half-1.
    std::vector<float> m_twiddleRe;
    std::vector<float> m_twiddleIm;
    // exp(-i*pi*k/size()) for k = 0 .. size(): splits the half-length transform of real data.
    std::vector<float> m_realTwiddleRe;
    std::vector<float> m_realTwiddleIm;
    std::vector<float> m_re;
    std::vector<float> m_im;
    // The real samples zero-padded to 2 * size() when fewer are given.
    std::vector<float> m_padded;
};
