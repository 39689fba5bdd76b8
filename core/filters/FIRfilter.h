#pragma once

#include "core/filters/AbstractFilter.h"

#include <vector>

// A windowed-sinc finite-impulse-response filter of order + 1 taps: low-pass at f1, high-pass at
// f2, band-pass and band-stop between f1 and f2. A type outside 0..3 or a negative order designs
// no taps; such a filter passes samples through.
class FIRfilter : public AbstractFilter
{
    Q_OBJECT
public:
    enum WindowTypeEnum { Blackman = 0, NoWindow = 1 };
    Q_ENUM(WindowTypeEnum)

    FIRfilter(FilterTypeEnum type, WindowTypeEnum window, int order, float sampleRate, float f1,
              float f2, QObject *parent = nullptr);

    float InternalProcess(float x) override;
    void Reset() override;

    // The taps used for filtering (windowed when the window type is Blackman).
    QVector<float> coefficients() const { return QVector<float>(m_coefficients.begin(), m_coefficients.end()); }
    // The taps as designed, before windowing.
    QVector<float> sincCoefficients() const { return m_sincCoefficients; }

protected:
    void calcCoefs(FilterTypeEnum type, int order, float fA, float fB, float sampleRate);

private:
    std::vector<float> m_coefficients;
    QVector<float> m_sincCoefficients;
    std::vector<float> m_history; // oldest first
};
