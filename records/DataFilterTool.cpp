/*
 * Builds a chain of filters for a single call and runs the whole vector through it, so no filter
 * state survives and pieces filtered in separate calls do not continue one another.
 */
#include "records/DataFilterTool.h"

#include "core/filters/ButterworthFilter.h"
#include "core/filters/NotchFilter.h"

#include <memory>
#include <vector>

DataFilterTool::DataFilterTool(QObject *parent)
    : QObject(parent)
{
}

QVector<float> DataFilterTool::process(const QVector<float> &data, double samplingRate,
                                       float lowPass, float highPass, float notch)
{
    const float rate = float(samplingRate);
    std::vector<std::unique_ptr<AbstractFilter>> chain;
    if (notch > 0)
        chain.push_back(std::make_unique<NotchFilter>(AbstractFilter::BandStop, rate, notch, 1.0f));
    if (lowPass > 0)
        chain.push_back(std::make_unique<ButterworthFilter>(AbstractFilter::LowPass, 4, rate, lowPass, lowPass));
    if (highPass > 0)
        chain.push_back(std::make_unique<ButterworthFilter>(AbstractFilter::HighPass, 4, rate, highPass, highPass));

    QVector<float> result = data;
    // Runs in the order of insertion, notch first; each stage reads the previous one's output, and
    // an empty chain leaves the copy as it was.
    for (const auto &filter : chain) {
        QVector<float> filtered;
        filter->Process(&result, &filtered, data.size());
        result = filtered;
    }
    return result;
}
