/*
 * Runs a cascade of recursive sections in double precision, each feeding the next, with one gain
 * applied to the result. The constructors pass their coefficients through addSection, which
 * normalises them and stores them in a fixed short form (up to three per polynomial) or a long
 * form with delay lines. filterInPlace then picks a specialised loop for one to four short
 * sections and goes sample by sample otherwise. Sample history lives in the sections between
 * calls, so blocks must arrive in order; Reset clears it but keeps the coefficients.
 */
#include "core/filters/IIRFilter.h"

#include <algorithm>
#include <cmath>

namespace {

bool allFinite(const std::vector<double> &values)
{
    return std::all_of(values.cbegin(), values.cend(), [](double v) { return std::isfinite(v); });
}

template<typename T>
std::vector<double> toDouble(const QVector<T> &values)
{
    return std::vector<double>(values.cbegin(), values.cend());
}

} // namespace

IIRFilter::IIRFilter(QVector<float> *b, QVector<float> *a, QObject *parent)
    : AbstractFilter(OtherType, InfiniteImpulseResponse, QStringLiteral("IIRFilter"), parent)
{
    addSection(toDouble(*b), toDouble(*a));
    // The caller's vectors are emptied, so one pair of vectors cannot build two filters without
    // being refilled.
    b->clear();
    a->clear();
}

IIRFilter::IIRFilter(QVector<double> *b, QVector<double> *a, QObject *parent)
    : AbstractFilter(OtherType, InfiniteImpulseResponse, QStringLiteral("IIRFilter"), parent)
{
    addSection(toDouble(*b), toDouble(*a));
    b->clear();
    a->clear();
}

IIRFilter::IIRFilter(QVector<QVector<float>> *sections, float gain, QObject *parent)
    : AbstractFilter(OtherType, InfiniteImpulseResponse, QStringLiteral("IIRFilter"), parent),
      m_gain(gain)
{
    for (const QVector<float> &values : qAsConst(*sections)) {
        // The first half is the numerator and the second the denominator: of six values, 0 to 2
        // are b and 3 to 5 are a. With an odd count the last value is ignored.
        const int half = values.size() / 2;
        addSection(toDouble(values.mid(0, half)), toDouble(values.mid(half, half)));
    }
    if (!std::isfinite(gain)) {
        m_passThrough = true;
        reportPassThrough(QStringLiteral("gain is not finite"));
    }
}

IIRFilter::IIRFilter(QVector<QVector<double>> *sections, double gain, QObject *parent)
    : AbstractFilter(OtherType, InfiniteImpulseResponse, QStringLiteral("IIRFilter"), parent),
      m_gain(gain)
{
    for (const QVector<double> &values : qAsConst(*sections)) {
        const int half = values.size() / 2;
        addSection(toDouble(values.mid(0, half)), toDouble(values.mid(half, half)));
    }
    if (!std::isfinite(gain)) {
        m_passThrough = true;
        reportPassThrough(QStringLiteral("gain is not finite"));
    }
}

void IIRFilter::addSection(std::vector<double> b, std::vector<double> a)
{
    // An unusable section makes the whole filter pass samples through rather than filter with
    // part of its sections.
    if (b.empty() || a.empty() || a[0] == 0.0) {
        m_passThrough = true;
        reportPassThrough(QStringLiteral("no usable coefficients"));
        return;
    }
    // Every coefficient of both polynomials is normalised, whatever their lengths.
    const double a0 = a[0];
    for (double &v : b)
        v /= a0;
    // Needs the copy in a0: the first pass turns a[0] into 1, and dividing by a[0] itself would
    // leave the later values unscaled.
    for (double &v : a)
        v /= a0;
    // Checked after the division because a tiny a0 can overflow finite coefficients to infinity; a
    // NaN a0, which passes the test against zero, is caught here too.
    if (!allFinite(a) || !allFinite(b)) {
        m_passThrough = true;
        reportPassThrough(QStringLiteral("coefficients are not finite"));
        return;
    }
    Section section;
    // One polynomial with more than three values sends both to the long form. An empty longB is
    // what marks a section as short elsewhere, so the long vectors must stay unset here.
    if (b.size() <= 3 && a.size() <= 3) {
        std::copy(b.cbegin(), b.cend(), section.b);
        std::copy(a.cbegin(), a.cend(), section.a);
    } else {
        section.longB = std::move(b);
        section.longA = std::move(a);
        section.longInputs.assign(section.longB.size(), 0.0);
        section.longOutputs.assign(section.longA.size(), 0.0);
    }
    m_sections.push_back(std::move(section));
}

double IIRFilter::Section::longStep(double x)
{
    const int nb = int(longB.size());
    const int na = int(longA.size());
    double acc = x * longB[0];
    // Runs from the oldest slot down so that each value moves on before its slot is overwritten.
    // On entry slot 0 still holds the previous call's input, which becomes the one-sample delay in
    // slot 1; x goes into slot 0 only afterwards.
    for (int i = nb - 1; i >= 1; --i) {
        longInputs[size_t(i)] = longInputs[size_t(i - 1)];
        acc += longB[size_t(i)] * longInputs[size_t(i)];
    }
    if (nb > 0)
        longInputs[0] = x;
    // Stops at 1 because a[0] is 1 after normalising and belongs to the output being computed.
    for (int i = na - 1; i >= 1; --i) {
        longOutputs[size_t(i)] = longOutputs[size_t(i - 1)];
        acc -= longOutputs[size_t(i)] * longA[size_t(i)];
    }
    if (na > 0)
        longOutputs[0] = acc;
    return acc;
}

void IIRFilter::Section::reset()
{
    x1 = x2 = y1 = y2 = 0.0;
    std::fill(longInputs.begin(), longInputs.end(), 0.0);
    std::fill(longOutputs.begin(), longOutputs.end(), 0.0);
}

void IIRFilter::Reset()
{
    for (Section &section : m_sections)
        section.reset();
}

void IIRFilter::processInPlace(float *data, int n, int stride)
{
    // ButterworthFilter runs its stages through filterInPlace, so block processing belongs there,
    // not in this override.
    filterInPlace(data, n, stride);
}

void IIRFilter::filterInPlace(float *data, int n, int stride)
{
    if (m_passThrough)
        return;
    const bool allShort = std::all_of(m_sections.cbegin(), m_sections.cend(),
                                      [](const Section &s) { return s.longB.empty(); });
    // This also holds for a filter with no sections; that case, like five or more sections, falls
    // through to the loop at the end.
    if (allShort) {
        switch (m_sections.size()) {
        case 1:
            return filterShortSections<1>(data, n, stride);
        case 2:
            return filterShortSections<2>(data, n, stride);
        case 3:
            return filterShortSections<3>(data, n, stride);
        case 4:
            return filterShortSections<4>(data, n, stride);
        default:
            break;
        }
    }
    for (int i = 0; i < n; ++i)
        data[i * stride] = float(filterSample(data[i * stride]));
}

// K must equal the number of sections, all of them short. With b = {1, 0, 0}, a = {1, -0.5, 0} and
// gain 1, the input 1, 0, 0 gives 1, 0.5, 0.25, each output adding half the one before.
template<int K>
void IIRFilter::filterShortSections(float *data, int n, int stride)
{
    double b0[K], b1[K], b2[K], a1[K], a2[K], x1[K], x2[K], y1[K], y2[K];
    for (int k = 0; k < K; ++k) {
        const Section &s = m_sections[size_t(k)];
        b0[k] = s.b[0], b1[k] = s.b[1], b2[k] = s.b[2], a1[k] = s.a[1], a2[k] = s.a[2];
        x1[k] = s.x1, x2[k] = s.x2, y1[k] = s.y1, y2[k] = s.y2;
    }
    const double gain = m_gain;
    for (int i = 0; i < n; ++i) {
        double v = data[i * stride];
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) {
            // The same operations in the same order as Section::step.
            double acc = v * b0[k];
            acc += b2[k] * x2[k];
            acc += b1[k] * x1[k];
            acc -= y2[k] * a2[k];
            acc -= y1[k] * a1[k];
            // The older value is saved before the newer one replaces it; swapped, both delays
            // would hold the same sample.
            x2[k] = x1[k];
            x1[k] = v;
            y2[k] = y1[k];
            y1[k] = acc;
            v = acc;
        }
        // The gain stays out of y1 and y2, since the feedback works on unscaled outputs.
        data[i * stride] = float(v * gain);
    }
    // Without this the next block, or a single-sample call, would start from the history before
    // this block.
    for (int k = 0; k < K; ++k) {
        Section &s = m_sections[size_t(k)];
        s.x1 = x1[k], s.x2 = x2[k], s.y1 = y1[k], s.y2 = y2[k];
    }
}

QVector<double> IIRFilter::numerator(int section) const
{
    if (section < 0 || section >= sectionCount())
        return {};
    const Section &s = m_sections[size_t(section)];
    // The values are the normalised ones, not those passed in, and a short section gives three
    // even if it was built from fewer.
    return s.longB.empty() ? QVector<double>(s.b, s.b + 3) : QVector<double>(s.longB.cbegin(), s.longB.cend());
}

QVector<double> IIRFilter::denominator(int section) const
{
    if (section < 0 || section >= sectionCount())
        return {};
    const Section &s = m_sections[size_t(section)];
    return s.longA.empty() ? QVector<double>(s.a, s.a + 3) : QVector<double>(s.longA.cbegin(), s.longA.cend());
}
