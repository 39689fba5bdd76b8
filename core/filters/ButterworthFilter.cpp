#include "core/filters/ButterworthFilter.h"

#include <QPair>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

} // namespace

ButterworthFilter::ButterworthFilter(FilterTypeEnum type, int order, float sampleRate, float f1,
                                     float f2, QObject *parent)
    : AbstractFilter(type, InfiniteImpulseResponse, QStringLiteral("ButterworthFilter"), parent),
      m_type(type)
{
    FilterTypeEnum inputType = OtherType, outputType = OtherType;
    float inputCutoff = 0.0f, outputCutoff = 0.0f;
    switch (type) {
    case LowPass:
        inputType = LowPass, inputCutoff = f1;
        break;
    case HighPass:
        outputType = HighPass, outputCutoff = f2;
        break;
    case BandPass:
        inputType = HighPass, inputCutoff = f1;
        outputType = LowPass, outputCutoff = f2;
        break;
    case BandStop:
        inputType = LowPass, inputCutoff = f1;
        outputType = HighPass, outputCutoff = f2;
        break;
    default:
        return; // any other type passes samples through
    }

    for (const auto &stage : {qMakePair(inputType, inputCutoff), qMakePair(outputType, outputCutoff)}) {
        if (stage.first != OtherType && !frequencyUsable(stage.second, sampleRate))
            return;
    }
    if (inputType != OtherType)
        m_inputStage = makeStage(inputType, order, inputCutoff, sampleRate);
    if (outputType != OtherType)
        m_outputStage = makeStage(outputType, order, outputCutoff, sampleRate);
}

ButterworthFilter::~ButterworthFilter()
{
    delete m_inputStage;
    delete m_outputStage;
}

IIRFilter *ButterworthFilter::makeStage(FilterTypeEnum type, int order, float cutoff,
                                        float sampleRate)
{
    Design stage = design(type, order, cutoff, sampleRate);
    return new IIRFilter(&stage.sections, stage.gain);
}

void ButterworthFilter::processInPlace(float *data, int n, int stride)
{
    // A single stage runs its own block loop; the band designs go sample by sample so both
    // stages see each sample in double precision.
    if (m_inputStage && !m_outputStage)
        return m_inputStage->filterInPlace(data, n, stride);
    if (m_outputStage && !m_inputStage)
        return m_outputStage->filterInPlace(data, n, stride);
    for (int i = 0; i < n; ++i)
        data[i * stride] = float(filterSample(data[i * stride]));
}

void ButterworthFilter::Reset()
{
    if (m_inputStage)
        m_inputStage->Reset();
    if (m_outputStage)
        m_outputStage->Reset();
}

void ButterworthFilter::Butter(QVector<QVector<float>> *sections, float *gain,
                               FilterTypeEnum type, int order, float fc, float,
                               float sampleRate)
{
    const Design designed = design(type, order, fc, sampleRate);
    for (const QVector<double> &section : designed.sections)
        sections->append(QVector<float>(section.cbegin(), section.cend()));
    *gain = float(designed.gain);
}

ButterworthFilter::Design ButterworthFilter::design(FilterTypeEnum type, int order, double fc,
                                                    double sampleRate)
{
    int n = std::min(order, MaximumOrder);
    if (n % 2 != 0)
        ++n;
    const int m = n / 2;
    Design result;
    for (int k = 0; k < m; ++k)
        result.sections.append({1, 0, 0, 1, 0, 0});
    if (m < 1 || (type != LowPass && type != HighPass))
        return result;

    // Poles of the analog prototype at the pre-warped cut-off, mapped by the bilinear transform
    // z = (1 + s) / (1 - s). A Butterworth high-pass shares the low-pass's poles; only its
    // numerator ([1, -2, 1] instead of [1, 2, 1]) and the frequency of unit gain (half the rate
    // instead of 0 Hz) differ. Designing it directly keeps full precision for low cut-offs,
    // where mirroring a low-pass prototype and transforming it loses most digits.
    const double w = std::tan(Pi * fc / sampleRate);
    const bool lowPass = type == LowPass;
    for (int k = 0; k < m; ++k) {
        const double theta = double(2 * k + 1) * Pi / double(2 * n);
        const double p = -w * std::cos(theta);
        const double q = w * std::sin(theta);
        const double d = (1.0 - p) * (1.0 - p) + q * q;
        const double re = (1.0 - p * p - q * q) / d;
        const double im = 2.0 * q / d;
        // |A| at 0 Hz is (1 - re)^2 + im^2, at half the rate (1 + re)^2 + im^2; the numerator's
        // is 4 there.
        const double edge = lowPass ? 1.0 - re : 1.0 + re;
        const double sectionGain = (edge * edge + im * im) / 4.0;
        result.gain *= sectionGain;
        result.sections[k] = {1.0, lowPass ? 2.0 : -2.0, 1.0, 1.0, -2.0 * re, re * re + im * im};
    }
    return result;
}
