#pragma once

#include "core/filters/IIRFilter.h"

// A second-order narrow-band filter around a centre frequency: as a band-stop (type 3) it removes
// mains interference, as a band-pass (type 2) it keeps a narrow band. Other types, and designs
// that are not finite (a centre at 0 Hz or at a multiple of the sample rate), pass samples
// through.
class NotchFilter : public AbstractFilter
{
    Q_OBJECT
public:
    NotchFilter(FilterTypeEnum type, float sampleRate, float centre, float bandwidth,
                QObject *parent = nullptr);
    ~NotchFilter() override;

    float InternalProcess(float x) override
    {
        return m_hasInnerFilter ? float(m_innerFilter->filterSample(x)) : x;
    }
    void Reset() override;

    // Writes the three numerator (b) and three denominator (a) coefficients; other types than
    // band-pass and band-stop write nothing.
    static void Calculate(QVector<float> *b, QVector<float> *a, FilterTypeEnum type,
                          float sampleRate, float centre, float bandwidth);

    bool passesThrough() const { return !m_hasInnerFilter; }

protected:
    void processInPlace(float *data, int n, int stride) override;

private:
    IIRFilter *m_innerFilter = nullptr;
    bool m_hasInnerFilter = false;
};
