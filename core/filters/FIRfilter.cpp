/*
 * Designs symmetric sinc taps when the filter is built and convolves each incoming sample with
 * them. The constructor picks the band edges, calcCoefs fills the unwindowed taps, and the
 * constructor then makes the working copy, tapered if asked, and a history of the same length.
 * That history stays empty when no taps were designed, which is how InternalProcess knows to hand
 * samples back unchanged.
 */
#include "core/filters/FIRfilter.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double Pi = 3.14159265358979323846;
}

FIRfilter::FIRfilter(FilterTypeEnum type, WindowTypeEnum window, int order, float sampleRate,
                     float f1, float f2, QObject *parent)
    : AbstractFilter(type, FiniteImpulseResponse, QStringLiteral("FIRFilter"), parent)
{
    switch (type) {
    case LowPass:
        calcCoefs(type, order, f1, f1, sampleRate);
        break;
    case HighPass:
        // Both edges must carry f2: with an odd number of taps the high-pass takes its centre tap
        // from fA but the others from fB.
        calcCoefs(type, order, f2, f2, sampleRate);
        break;
    case BandPass:
    case BandStop:
        calcCoefs(type, order, f1, f2, sampleRate);
        break;
    default:
        break;
    }
    const int taps = m_sincCoefficients.size();
    if (taps == 0) {
        reportPassThrough(QStringLiteral("no taps for type %1 and order %2").arg(type).arg(order));
        return;
    }
    m_coefficients.assign(m_sincCoefficients.cbegin(), m_sincCoefficients.cend());
    if (window == Blackman && taps > 1) {
        // A single tap has nothing to taper: its window weight is 1.
        const double span = double(taps - 1);
        // The weight is about 0 at both ends (0.42 - 0.5 + 0.08) and 1 in the middle (0.42 + 0.5 +
        // 0.08), so with 3 taps only the centre one still counts.
        for (int i = 0; i < taps; ++i) {
            const float w = float(0.42 - 0.5 * std::cos(2.0 * Pi * i / span)
                                  + 0.08 * std::cos(4.0 * Pi * i / span));
            m_coefficients[size_t(i)] = w * m_sincCoefficients[i];
        }
    }
    m_history.assign(size_t(taps), 0.0f);
}

void FIRfilter::calcCoefs(FilterTypeEnum type, int order, float fA, float fB, float sampleRate)
{
    const int taps = order + 1;
    if (taps < 1)
        return;
    m_sincCoefficients.fill(0.0f, taps);
    float *h = m_sincCoefficients.data();
    const float omegaA = float(2.0 * Pi * double(fA / sampleRate));
    const float omegaB = float(2.0 * Pi * double(fB / sampleRate));

    if (taps % 2 == 0) {
        const int half = taps / 2;
        if (type == BandStop)
            return; // an even-length linear-phase filter cannot pass the Nyquist band
        // The point of symmetry lies between two taps, hence the half-sample offsets. With 4 taps,
        // k = 1 (t = 0.5) fills h[2] and h[1], and k = 2 (t = 1.5) fills h[3] and h[0].
        for (int k = 1; k <= half; ++k) {
            const double t = k - 0.5;
            double v = 0.0;
            if (type == LowPass)
                v = std::sin(double(omegaA) * t) / (Pi * t);
            else if (type == HighPass)
                v = (std::sin(Pi * t) - std::sin(double(omegaB) * t)) / (Pi * t);
            else if (type == BandPass)
                v = (std::sin(double(omegaB) * t) - std::sin(double(omegaA) * t)) / (Pi * t);
            h[half + k - 1] = float(v);
            h[half - k] = float(v);
        }
        return;
    }

    const int centre = (taps - 1) / 2;
    const float twoA = 2.0f * fA / sampleRate;
    const float twoB = 2.0f * fB / sampleRate;
    // The centre tap is the limit of the formulas below at k = 0, where they would divide by zero.
    // A low-pass at 1000 Hz for 8000 Hz gets 0.25 here and about 0.225 on either side.
    switch (type) {
    case LowPass:
        h[centre] = twoA;
        break;
    case HighPass:
        h[centre] = 1.0f - twoA;
        break;
    case BandPass:
        h[centre] = twoB - twoA;
        break;
    default:
        h[centre] = 1.0f - (twoB - twoA);
        break;
    }
    for (int k = 1; k <= centre; ++k) {
        const float sinA = std::sin(float(k) * omegaA);
        const float sinB = std::sin(float(k) * omegaB);
        const float kPi = float(k * Pi);
        float v = 0.0f;
        if (type == LowPass)
            v = sinA / kPi;
        else if (type == HighPass)
            v = -sinB / kPi;
        else if (type == BandPass)
            v = (sinB - sinA) / kPi;
        else
            v = (sinA - sinB) / kPi;
        h[centre + k] = v;
        h[centre - k] = v;
    }
}

float FIRfilter::InternalProcess(float x)
{
    const size_t taps = m_history.size();
    if (taps == 0)
        return x;
    // Drops the oldest sample and makes room for the newest at the end. Reading the history oldest
    // first is still a proper convolution because the taps are symmetric.
    std::copy(m_history.begin() + 1, m_history.end(), m_history.begin());
    m_history[taps - 1] = x;
    float sum = 0.0f;
    for (size_t i = 0; i < taps; ++i)
        sum += m_history[i] * m_coefficients[i];
    return sum;
}

void FIRfilter::Reset()
{
    std::fill(m_history.begin(), m_history.end(), 0.0f);
}
