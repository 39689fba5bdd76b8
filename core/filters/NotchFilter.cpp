/*
 * Designs a two-pole band-stop or band-pass once, at construction, and leaves the filtering and
 * its histories to an inner IIRFilter. The constructor checks the type and centre, then the
 * computed coefficients, and builds no inner filter if a check fails. In that case processInPlace
 * leaves the samples unchanged and Reset does nothing.
 */
#include "core/filters/NotchFilter.h"

#include <algorithm>
#include <cmath>

NotchFilter::NotchFilter(FilterTypeEnum type, float sampleRate, float centre, float bandwidth,
                         QObject *parent)
    : AbstractFilter(BandStop, InfiniteImpulseResponse, QStringLiteral("NotchFilter"), parent)
{
    if (type != BandPass && type != BandStop) {
        reportPassThrough(QStringLiteral("type %1 is neither band-pass nor band-stop").arg(type));
        return;
    }
    if (!frequencyUsable(centre, sampleRate))
        return;
    QVector<float> b(3, 0.0f), a(3, 0.0f);
    Calculate(&b, &a, type, sampleRate, centre, bandwidth);
    const auto finite = [](float v) { return std::isfinite(v); };
    if (!std::all_of(b.cbegin(), b.cend(), finite) || !std::all_of(a.cbegin(), a.cend(), finite)) {
        reportPassThrough(QStringLiteral("no finite design at %1 Hz for the sample rate of %2 Hz")
                              .arg(double(centre))
                              .arg(double(sampleRate)));
        return;
    }
    m_innerFilter = new IIRFilter(&b, &a);
    m_hasInnerFilter = true;
}

NotchFilter::~NotchFilter()
{
    // The inner filter has no QObject parent, so it is freed here; the pointer is null after a
    // failed check.
    delete m_innerFilter;
}

void NotchFilter::processInPlace(float *data, int n, int stride)
{
    if (m_hasInnerFilter)
        m_innerFilter->filterInPlace(data, n, stride);
}

void NotchFilter::Reset()
{
    if (m_hasInnerFilter)
        m_innerFilter->Reset();
}

void NotchFilter::Calculate(QVector<float> *b, QVector<float> *a, FilterTypeEnum type,
                            float sampleRate, float centre, float bandwidth)
{
    constexpr double Pi = 3.14159265358979323846;
    if (type != BandPass && type != BandStop)
        return;
    // Pole radius: a bandwidth of 2 Hz at 1000 Hz gives 1 - 6 / 1000 = 0.994.
    const float r = float(1.0 - 3.0 * std::fabs(double(bandwidth)) / double(sampleRate));
    const double omega = 2.0 * Pi * double(centre / sampleRate);
    const double cosOmega = std::cos(omega);
    const float r2 = r * r;
    // k gives the band-stop a gain of 1 at 0 Hz. The band-pass numerator is a minus the
    // band-stop's b, so the two responses add up to one.
    const float k = float((1.0 - 2.0 * double(r) * cosOmega + double(r2)) / (2.0 - 2.0 * cosOmega));
    if (type == BandStop)
        *b = {k, float(-2.0 * double(k) * cosOmega), k};
    else
        *b = {1.0f - k, float(2.0 * double(k - r) * cosOmega), r2 - k};
    *a = {1.0f, float(-2.0 * double(r) * cosOmega), r2};
}
