/*
 * Maps index values onto a scale between two thresholds that follow the recent values. addValue
 * appends to m_valueHistory, lets windowSideMean derive the low and top thresholds from its newest
 * part, scales the value between them and averages the latest results. Partial values collect
 * separately until addValueFromPartial feeds their mean through addValue. init sets the limits and
 * fills the history with starting values.
 */
#include "core/indexes/RhythmNormalizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

RhythmNormalizer::RhythmNormalizer(float low, float top, float lowMin, float lowMax,
                                   int historySizeLow, float topMin, float topMax,
                                   int historySizeTop, int historySize, int smoothing,
                                   bool limitTo100)
{
    init(low, top, lowMin, lowMax, historySizeLow, topMin, topMax, historySizeTop, historySize,
         smoothing, limitTo100);
}

void RhythmNormalizer::init(float low, float top, float lowMin, float lowMax, int historySizeLow,
                            float topMin, float topMax, int historySizeTop, int historySize,
                            int smoothing, bool limitTo100)
{
    m_historySize = historySize;
    m_historySizeLow = historySizeLow;
    m_historySizeTop = historySizeTop;
    m_lowMin = lowMin;
    m_lowMax = lowMax;
    m_topMin = topMin;
    m_topMax = topMax;
    // Only the lower bounds apply here; addValue applies both bounds when it recomputes a
    // threshold.
    m_low = std::max(low, lowMin);
    m_top = std::max(top, topMin);

    m_valueHistory.clear();
    m_lowHistory.clear();
    m_topHistory.clear();
    m_normalisedHistory.clear();
    m_smoothingBuffer.clear();
    m_partialValues.clear();

    // The history starts as alternating low and top values, so the thresholds begin at the
    // given ones and drift toward the wearer's as real values replace them.
    if (historySize > 0) {
        // Rounded up, so a size of 5 gives 3 pairs; addValue trims the extra entry.
        const int pairs = (historySize + 1) / 2;
        for (int i = 0; i < pairs; ++i) {
            m_valueHistory.push_back(low);
            m_valueHistory.push_back(top);
        }
    }
    m_smoothing = uint8_t(smoothing & 0xFF);
    m_limitTo100 = limitTo100;
}

QList<float> RhythmNormalizer::toList(const std::deque<float> &history)
{
    QList<float> list;
    list.reserve(int(history.size()));
    for (float value : history)
        list.append(value);
    return list;
}

int RhythmNormalizer::clampHistorySize(int size)
{
    return std::clamp(size, 1, MaximumHistorySize);
}

// Needs a count from 1 to the history's length, which addValue checks. For 10, 20, 30, 60 the mean
// is 30: the low side gives 15, the top side 45. Equal values can leave the low side empty, and
// addValue then keeps the old threshold.
bool RhythmNormalizer::windowSideMean(int count, bool below, float *result) const
{
    const auto first = m_valueHistory.end() - count;
    // Each value is divided by the count before summing, in single precision.
    float mean = 0.0f;
    for (auto it = first; it != m_valueHistory.end(); ++it)
        mean += *it / float(count);
    float sum = 0.0f;
    int selected = 0;
    for (auto it = first; it != m_valueHistory.end(); ++it) {
        if (below ? *it < mean : *it >= mean) {
            sum += *it;
            ++selected;
        }
    }
    if (selected == 0)
        return false;
    *result = sum / float(selected);
    return true;
}

float RhythmNormalizer::addValue(float value, qint64 timeMs)
{
    if (!std::isfinite(value))
        return m_lastSample.level;

    float v = value < 0.0f ? 0.0f : value;
    if (m_limitTo100 && v > 100.0f)
        v = 100.0f;

    m_valueHistory.push_back(v);
    // A size lowered by setHistorySize takes effect here; a size of 0 given to init empties the
    // history.
    while (int(m_valueHistory.size()) > m_historySize)
        m_valueHistory.pop_front();
    if (m_valueHistory.empty())
        return 0.0f;

    // A window longer than m_historySize is never filled, so its threshold stops adapting.
    const int held = int(m_valueHistory.size());
    float mean = 0.0f;
    if (m_historySizeLow >= 1 && held >= m_historySizeLow && windowSideMean(m_historySizeLow, true, &mean))
        m_low = std::min(m_lowMax, std::max(m_lowMin, mean));
    if (m_historySizeTop >= 1 && held >= m_historySizeTop && windowSideMean(m_historySizeTop, false, &mean))
        m_top = std::min(m_topMax, std::max(m_topMin, mean));
    // Keeps the two apart for the division below: 40 and 40 become 40 and 40.01, even if that
    // passes m_topMax.
    if (m_top <= m_low)
        m_top = float(double(m_low) + 0.01);

    // With thresholds 20 and 60, a value of 50 gives 30 * 100 / 40 = 75; a value of 10 gives -25,
    // held at 0.
    float r = (v - m_low) * 100.0f / (m_top - m_low);
    if (m_limitTo100 && r > 100.0f)
        r = 100.0f;
    else if (r < 0.0f)
        r = 0.0f;

    m_lowHistory.push_back(m_low);
    m_topHistory.push_back(m_top);
    // Stored before smoothing, as is m_lastValue; the sample's level and the return value are
    // smoothed.
    m_normalisedHistory.push_back(r);
    m_lastValue = r;

    // A smoothing of 0 would empty the buffer and make the average below divide by zero.
    if (m_smoothing == 0)
        m_smoothing = 1;
    // Truncated toward zero; a level beyond the int range (possible only without the limit) is
    // held at the range's end.
    m_smoothingBuffer.push_back(r >= float(std::numeric_limits<int>::max())
                                    ? std::numeric_limits<int>::max()
                                    : int(r));
    while (int(m_smoothingBuffer.size()) > int(m_smoothing))
        m_smoothingBuffer.pop_front();
    // 64 bits leave room for several entries at the int limit. The integer division drops the
    // fraction: 75, 80, 81 give 78.
    qint64 sum = 0;
    for (int entry : m_smoothingBuffer)
        sum += entry;
    const float smoothed = float(sum / qint64(m_smoothingBuffer.size()));

    m_lastSample.value = v;
    m_lastSample.lowThreshold = m_low;
    m_lastSample.topThreshold = m_top;
    m_lastSample.level = smoothed;
    m_lastSample.timestamp = timeMs;
    return smoothed;
}

void RhythmNormalizer::addPartialValue(float value)
{
    if (std::isfinite(value))
        m_partialValues.append(value);
}

bool RhythmNormalizer::addValueFromPartial(qint64 timeMs)
{
    const int n = m_partialValues.size();
    if (n <= 0)
        return false;
    float sum = 0.0f;
    for (float v : qAsConst(m_partialValues))
        sum += v;
    // Cleared so that the next mean covers only values added after this call.
    m_partialValues.clear();
    addValue(sum / float(n), timeMs);
    return true;
}
