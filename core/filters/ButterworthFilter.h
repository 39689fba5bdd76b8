#pragma once

#include "core/filters/IIRFilter.h"

// Butterworth low-pass and high-pass filters (and band combinations of the two), realised as
// cascades of second-order sections. An odd order designs the next even order.
//
// Stages: low-pass = low-pass at f1; high-pass = high-pass at f2; band-pass = high-pass at f1
// followed by low-pass at f2; band-stop = low-pass at f1 plus high-pass at f2 (run side by side
// and summed). A cut-off that is not strictly between 0 and half the sample rate cannot give a
// stable design: such a filter is not built and passes samples through (with a console line).
// The design is computed and kept in double precision (see IIRFilter for why).
class ButterworthFilter : public AbstractFilter
{
    Q_OBJECT
public:
    static constexpr int MaximumOrder = 20;

    ButterworthFilter(FilterTypeEnum type, int order, float sampleRate, float f1, float f2,
                      QObject *parent = nullptr);
    ~ButterworthFilter() override;

    float InternalProcess(float x) override { return float(filterSample(x)); }
    void Reset() override;

    // Sections of six values (b0, b1, b2, a0, a1, a2) and one overall gain.
    struct Design {
        QVector<QVector<double>> sections;
        double gain = 1.0;
    };
    // Low-pass (type 0) or high-pass (type 1) design at fc: one second-order section per pole
    // pair, numerators [1, 2, 1] or [1, -2, 1], and the gain that restores the pass band.
    // Other types give pass-through sections.
    static Design design(FilterTypeEnum type, int order, double fc, double sampleRate);
    // The same design appended to `sections` in single precision (f2 is not used).
    static void Butter(QVector<QVector<float>> *sections, float *gain, FilterTypeEnum type,
                       int order, float fc, float f2, float sampleRate);

    FilterTypeEnum filterType() const { return m_type; }
    bool passesThrough() const { return !m_inputStage && !m_outputStage; }
    const IIRFilter *inputStage() const { return m_inputStage; }
    const IIRFilter *outputStage() const { return m_outputStage; }

protected:
    void processInPlace(float *data, int n, int stride) override;

private:
    inline double filterSample(double x);
    static IIRFilter *makeStage(FilterTypeEnum type, int order, float cutoff, float sampleRate);

    IIRFilter *m_outputStage = nullptr;
    IIRFilter *m_inputStage = nullptr;
    FilterTypeEnum m_type;
};

inline double ButterworthFilter::filterSample(double x)
{
    if (m_type == BandStop && m_inputStage && m_outputStage)
        return m_inputStage->filterSample(x) + m_outputStage->filterSample(x);
    if (m_inputStage)
        x = m_inputStage->filterSample(x);
    if (m_outputStage)
        x = m_outputStage->filterSample(x);
    return x;
}
