/*
 * Normalises feature rows, summarises float vectors and changes the sampling rate of channels.
 * zScore makes two passes over the samples, first for the means and then for the squared
 * deviations, and hands each row to applyZScore; later vectors scaled with the same stored numbers
 * therefore follow the same rule for uninformative features. vectorMean builds on floatSum, and
 * vectorStdDev on vectorMean. The functions keep no state between calls; results go back by value
 * or through the reference arguments.
 */
#include "classifier/ClassifierStatistics.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

bool informative(float deviation)
{
    // NaN fails isfinite, so the 0 / 0 that zScore gets from a single sample ends as z-values of 0
    // instead of spreading NaN.
    return deviation != 0.0f && std::isfinite(deviation);
}

} // namespace

ClassifierMatrix zScore(const ClassifierMatrix &samples, QVector<float> &means, QVector<float> &deviations,
                        float artifactThreshold)
{
    const int n = samples.size();
    if (n == 0)
        return {};
    // The first row sets the width: every other row needs at least d values, and a longer one gets
    // 0 for its extra features from applyZScore.
    const int d = samples[0].size();
    qDebug() << "nFeat" << d;
    means.fill(0.0f, d);
    deviations.fill(0.0f, d);
    for (const QVector<float> &sample : samples)
        for (int j = 0; j < d; ++j)
            means[j] += sample[j];
    for (int j = 0; j < d; ++j)
        means[j] /= float(n);
    for (const QVector<float> &sample : samples)
        for (int j = 0; j < d; ++j)
            deviations[j] += (sample[j] - means[j]) * (sample[j] - means[j]);
    for (int j = 0; j < d; ++j)
        deviations[j] = std::sqrt(deviations[j] / float(n - 1));

    ClassifierMatrix result(n);
    int artifacts = 0;
    for (int i = 0; i < n; ++i) {
        applyZScore(samples[i], means, deviations, result[i]);
        if (artifactThreshold <= 0.0f)
            continue;
        for (int j = 0; j < d; ++j) {
            if (result[i][j] > artifactThreshold) {
                result[i][j] = means[j];
                ++artifacts;
            }
        }
    }
    if (artifactThreshold > 0.0f)
        qDebug().noquote() << QStringLiteral("Found %1 artifacts").arg(artifacts);
    return result;
}

void applyZScore(const QVector<float> &x, const QVector<float> &means, const QVector<float> &deviations,
                 QVector<float> &output)
{
    const int known = std::min({x.size(), means.size(), deviations.size()});
    output.resize(x.size());
    for (int j = 0; j < x.size(); ++j)
        output[j] = j < known && informative(deviations[j]) ? (x[j] - means[j]) / deviations[j] : 0.0f;
}

float floatSum(const float *values, int count)
{
    constexpr int Lanes = 8;
    float partial[Lanes] = {};
    int i = 0;
    // A count of 19 takes two blocks of 8 and leaves 3 values for the tail loop.
    for (; i + Lanes <= count; i += Lanes)
        for (int lane = 0; lane < Lanes; ++lane)
            partial[lane] += values[i + lane];
    float sum = 0.0f;
    for (; i < count; ++i)
        sum += values[i];
    for (const float value : partial)
        sum += value;
    return sum;
}

float vectorMean(const QVector<float> &v)
{
    if (v.isEmpty())
        return 0.0f;
    return floatSum(v.constData(), v.size()) / float(v.size());
}

float vectorMedian(QVector<float> &v)
{
    const int n = v.size();
    if (n == 0)
        return 0.0f;
    std::sort(v.begin(), v.end());
    // For 1, 3, 5, 9 the index n / 2 is 2, so the result is (5 + 3) * 0.5 = 4.
    return n % 2 == 1 ? v[n / 2] : (v[n / 2] + v[n / 2 - 1]) * 0.5f;
}

float vectorStdDev(const QVector<float> &v)
{
    if (v.size() < 2)
        return 0.0f;
    const float mean = vectorMean(v);
    float squares = 0.0f;
    for (const float value : v)
        squares += (value - mean) * (value - mean);
    return std::sqrt(squares / float(v.size() - 1));
}

int vectorSum(const QVector<int> &v)
{
    int sum = 0;
    for (const int value : v)
        sum += value;
    return sum;
}

void subtractValue(QVector<float> &v, float value)
{
    for (float &element : v)
        element -= value;
}

float eucDist(const QVector<float> &a, const QVector<float> &b)
{
    if (a.size() != b.size()) {
        qDebug() << "ERROR! Wrong dimensions in eucDist";
        return 0.0f;
    }
    float sum = 0.0f;
    for (int i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum);
}

ClassifierMatrix resample(const ClassifierMatrix &block, int sourceRate, int targetRate, int halfWidth)
{
    ClassifierMatrix result;
    if (sourceRate <= 0)
        return result;
    result.reserve(block.size());
    for (const QVector<float> &channel : block) {
        const int n = channel.size();
        // The 64-bit product keeps rate times length from overflowing int, and the division
        // truncates: 10 samples from rate 3 to rate 2 give 20 / 3 = 6.
        const int m = int((qint64(targetRate) * n) / sourceRate);
        QVector<float> output(std::max(m, 0));
        // Derived from the truncated m and not from the two rates, so the m positions spread
        // evenly over the whole channel: 10 samples turned into 6 lie 1.67 source samples apart.
        const double step = m > 0 ? double(n) / m : 0.0;
        double t = 0.0;
        for (int j = 0; j < m; ++j) {
            double sum = 0.0;
            for (int i = -halfWidth; i < halfWidth; ++i) {
                // Halves rounded up, so the 2H indices run without a gap: rounded away from
                // zero, -0.5 and 0.5 gave -1 and 1, and sample 0 was left out at t = 0.5, 1.5 ...
                const double q = std::floor(i + t + 0.5);
                const double delta = q - t;
                // The window is 1 at delta 0, since cos(pi) = -1, and falls to 0 at a distance of
                // halfWidth on either side.
                const double window = 0.5 - 0.5 * std::cos(2.0 * Pi * (delta / (2.0 * halfWidth) + 0.5));
                const double x = Pi * delta;
                const double kernel = std::abs(x) < 1e-14 ? 1.0 : std::sin(x) / x;
                // Positions outside the channel add nothing and the weights are not rescaled, so
                // outputs near both ends are computed as if zeros surrounded the channel.
                if (q >= 0 && q < n)
                    sum += channel[int(q)] * window * kernel;
            }
            output[j] = float(sum);
            t += step;
        }
        result.append(output);
    }
    return result;
}
