/*
 * Funnels the different ways of calling a filter into one in-place pass over an array. The pointer
 * overloads turn away counts below 1, the vector overloads first cut the count to what the vectors
 * hold, and both kinds end in processInPlace. The frequency helpers let a derived filter check a
 * cut-off while it is being built.
 */
#include "core/filters/AbstractFilter.h"

#include "toolkit/console/GlobalConsole.h"

#include <cmath>
#include <cstring>

AbstractFilter::AbstractFilter(FilterTypeEnum, ImpulseResponseEnum kind, QString name,
                               QObject *parent)
    : QObject(parent), m_kind(kind), m_name(std::move(name))
{
}

void AbstractFilter::processInPlace(float *data, int n, int stride)
{
    for (int i = 0; i < n; ++i)
        data[i * stride] = InternalProcess(data[i * stride]);
}

void AbstractFilter::Process(float *in, float *out, int n)
{
    if (n <= 0)
        return;
    // The arrays may overlap, which memmove allows and memcpy does not; from here on only `out` is
    // read.
    if (out != in)
        std::memmove(out, in, size_t(n) * sizeof(float));
    processInPlace(out, n, 1);
}

void AbstractFilter::Process(float *data, int n)
{
    if (n > 0)
        processInPlace(data, n, 1);
}

void AbstractFilter::Process(float *data, int n, int stride)
{
    if (n > 0)
        processInPlace(data, n, stride);
}

void AbstractFilter::Process(QVector<float> *in, QVector<float> *out, int n)
{
    if (n < 0)
        n = in->size();
    n = qMin(n, in->size());
    if (n <= 0)
        return;
    if (out->isEmpty())
        out->fill(0.0f, n);
    // A non-empty `out` is not resized: 8 samples into an `out` of 5 filter the first 5 only, and
    // the filter's state advances by 5.
    n = qMin(n, out->size());
    Process(in->data(), out->data(), n);
}

void AbstractFilter::Process(QVector<float> *data, int n)
{
    if (n < 0)
        n = data->size();
    n = qMin(n, data->size());
    if (n <= 0)
        return;
    Process(data->data(), n);
}

void AbstractFilter::reportPassThrough(const QString &reason) const
{
    GlobalConsole::writeLine(QStringLiteral("%1: %2; samples pass unfiltered").arg(m_name, reason),
                             QDateTime::currentDateTime());
}

bool AbstractFilter::frequencyInRange(float frequency, float sampleRate)
{
    // Both ends are excluded: at 48000 Hz a cut-off of 24000 Hz is refused.
    return std::isfinite(frequency) && std::isfinite(sampleRate) && sampleRate > 0.0f && frequency > 0.0f
           && frequency < sampleRate / 2.0f;
}

bool AbstractFilter::frequencyUsable(float frequency, float sampleRate) const
{
    if (frequencyInRange(frequency, sampleRate))
        return true;
    reportPassThrough(QStringLiteral("frequency %1 Hz is not between 0 and half the sample rate of %2 Hz")
                          .arg(double(frequency))
                          .arg(double(sampleRate)));
    return false;
}
