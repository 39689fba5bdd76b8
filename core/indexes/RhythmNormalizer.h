#pragma once

#include "core/common/ResultRecords.h"

#include <QList>

#include <cstdint>
#include <deque>
#include <vector>

// Turns a stream of raw index values into a 0..100 scale that adapts to the wearer: a low
// threshold from the recent values below their mean, a top threshold from those at or above it,
// a linear map between the two, and an integer moving mean over the result.
// Values that are not finite are ignored, so one bad value cannot poison the history.
class RhythmNormalizer
{
public:
    static constexpr int MaximumHistorySize = 100000;

    RhythmNormalizer(float low = 0, float top = 100, float lowMin = 0, float lowMax = 100,
                     int historySizeLow = 1000, float topMin = 0, float topMax = 100,
                     int historySizeTop = 10, int historySize = 1000, int smoothing = 16,
                     bool limitTo100 = true);

    void init(float low, float top, float lowMin, float lowMax, int historySizeLow, float topMin,
              float topMax, int historySizeTop, int historySize, int smoothing, bool limitTo100);

    // Normalises one value; returns the smoothed level.
    float addValue(float value, qint64 timeMs);

    void addPartialValue(float value);
    // addValue of the mean of the partial values; false when there are none.
    bool addValueFromPartial(qint64 timeMs);
    void clearPartialValues() { m_partialValues.clear(); }
    int partialValuesCount() const { return m_partialValues.size(); }

    // Every entry since init, oldest first (copies).
    QList<float> getHistoryOfLow() const { return toList(m_lowHistory); }
    QList<float> getHistoryOfTop() const { return toList(m_topHistory); }
    QList<float> getHistoryOfValues() const { return toList(m_normalisedHistory); }

    int getHistorySize() const { return m_historySize; }
    int getHistorySizeLow() const { return m_historySizeLow; }
    int getHistorySizeTop() const { return m_historySizeTop; }
    void setHistorySize(int size) { m_historySize = clampHistorySize(size); }
    void setHistorySizeLow(int size) { m_historySizeLow = clampHistorySize(size); }
    void setHistorySizeTop(int size) { m_historySizeTop = clampHistorySize(size); }

    float getLastValue() const { return m_lastValue; }
    float getLow() const { return m_low; }
    float getTop() const { return m_top; }
    bool isLimitedTo100() const { return m_limitTo100; }
    void setLimitTo100(bool limit) { m_limitTo100 = limit; }

    // The result of the last addValue; the engine adjusts its time and level when no data come.
    RhythmNormSample &lastSample() { return m_lastSample; }
    const RhythmNormSample &lastSample() const { return m_lastSample; }

private:
    static int clampHistorySize(int size);
    static QList<float> toList(const std::deque<float> &history);
    // Mean of the newest `count` values of the history, and the mean of those among them that
    // lie below it (or at and above it). False when none qualify.
    bool windowSideMean(int count, bool below, float *result) const;

    RhythmNormSample m_lastSample;
    std::deque<float> m_valueHistory; // oldest first
    // These grow for as long as the index runs: in chunks, so that no value pays for moving
    // the whole history.
    std::deque<float> m_lowHistory;
    std::deque<float> m_topHistory;
    std::deque<float> m_normalisedHistory;
    int m_historySize = 1000;
    int m_historySizeLow = 1000;
    int m_historySizeTop = 10;
    bool m_limitTo100 = true;
    float m_lastValue = 0.0f;
    uint8_t m_smoothing = 16;
    std::deque<int> m_smoothingBuffer;
    float m_low = 0.0f;
    float m_top = 100.0f;
    float m_lowMin = 0.0f;
    float m_lowMax = 100.0f;
    float m_topMin = 0.0f;
    float m_topMax = 100.0f;
    QList<float> m_partialValues;
};
