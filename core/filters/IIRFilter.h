#pragma once

#include "core/filters/AbstractFilter.h"

#include <vector>

// A recursive filter, either in direct form (y[n] = sum b[i] x[n-i] - sum a[i] y[n-i], a[0] = 1)
// or as a cascade of direct-form sections followed by one gain.
//
// Samples come in and go out in single precision, but coefficients, states and sums are kept
// in double: with poles close to z = 1 (a high-pass at 0.1 Hz and 1000 Hz has them about 6e-4
// away) single-precision sums let rounding errors grow into a sizeable part of the output.
class IIRFilter : public AbstractFilter
{
    Q_OBJECT
public:
    // Direct form. Takes the contents of both vectors (they are left empty) and divides every
    // coefficient by a[0]. Coefficients that do not make a filter (no a[0], a[0] = 0, a value that
    // is not finite) give a filter that passes samples through.
    IIRFilter(QVector<float> *b, QVector<float> *a, QObject *parent = nullptr);
    IIRFilter(QVector<double> *b, QVector<double> *a, QObject *parent = nullptr);
    // Cascade form: one direct-form section per entry (first half of its values = b, second
    // half = a), run in order, then the gain. The caller's sections are left unchanged.
    IIRFilter(QVector<QVector<float>> *sections, float gain, QObject *parent = nullptr);
    IIRFilter(QVector<QVector<double>> *sections, double gain, QObject *parent = nullptr);

    float InternalProcess(float x) override { return float(filterSample(x)); }
    void Reset() override;

    // The per-sample step, also used by the filters built from IIR stages.
    inline double filterSample(double x);
    // The same step over data[0], data[stride], ... in place (what processInPlace runs).
    void filterInPlace(float *data, int n, int stride);

    bool passesThrough() const { return m_passThrough; }
    // The direct form counts as one section.
    int sectionCount() const { return int(m_sections.size()); }
    double gain() const { return m_gain; }
    QVector<double> numerator(int section = 0) const;
    QVector<double> denominator(int section = 0) const;

protected:
    void processInPlace(float *data, int n, int stride) override;

private:
    // One direct-form polynomial pair with its histories. Pairs of up to three coefficients each
    // (every section the program builds) run on fixed, zero-padded arrays; longer ones on
    // vectors.
    struct Section {
        double b[3] = {0, 0, 0};
        double a[3] = {1, 0, 0};
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        std::vector<double> longB, longA;            // only for longer polynomials
        std::vector<double> longInputs, longOutputs; // newest first

        inline double step(double x);
        double longStep(double x);
        void reset();
    };

    void addSection(std::vector<double> b, std::vector<double> a);
    // The cascade of K second-order sections with every coefficient and state held in locals
    // for the whole block, so the recursion never waits on memory.
    template<int K>
    void filterShortSections(float *data, int n, int stride);

    std::vector<Section> m_sections;
    double m_gain = 1.0;
    bool m_passThrough = false;
};

inline double IIRFilter::Section::step(double x)
{
    if (!longB.empty())
        return longStep(x);
    // y = b0 x + b2 x[n-2] + b1 x[n-1] - a2 y[n-2] - a1 y[n-1], newest terms last.
    double acc = x * b[0];
    acc += b[2] * x2;
    acc += b[1] * x1;
    acc -= y2 * a[2];
    acc -= y1 * a[1];
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = acc;
    return acc;
}

inline double IIRFilter::filterSample(double x)
{
    if (m_passThrough)
        return x;
    for (Section &section : m_sections)
        x = section.step(x);
    return x * m_gain;
}
