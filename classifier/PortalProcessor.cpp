/*
 * Trains and applies a classifier in fixed stages. addSample collects labelled vectors; buildModel
 * derives the z-score, the component and discriminant matrices from them and keeps the mapped
 * samples, against which evaluateTraining and classify vote. runSlot wraps one training run,
 * turning exceptions into a failure code. Samples must be added before the training, and the
 * training must end before classify, which reads the model members without a lock.
 */
#include "classifier/PortalProcessor.h"

#include "classifier/ClassifierStatistics.h"
#include "classifier/CortexException.h"
#include "classifier/DimReduction.h"
#include "classifier/KNearestNeighbours.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {
constexpr int ReservedLabels = 1024;
constexpr int ReservedSamples = 128;
constexpr int ReservedClasses = 32;
constexpr int ReservedWork = 16384;
} // namespace

PortalProcessor::PortalProcessor(int componentCount, float thresholdFactor, int k, float minimumRate,
                                 int channelCount, int mode, QObject *parent)
    : Processor(parent), m_componentCount(componentCount), m_thresholdFactor(thresholdFactor), m_k(k),
      m_minimumRate(minimumRate), m_channelCount(channelCount)
{
    // Any other mode leaves the part count at 0, which makes buildModel fail with NotComputable
    // and classify refuse every vector.
    if (mode == 0)
        m_partCount = 1;
    else if (mode == 1)
        m_partCount = channelCount;
    m_labels.reserve(ReservedLabels);
    m_samples.reserve(ReservedSamples);
    m_classes.reserve(ReservedClasses);
    for (QVector<float> *work : {&m_z, &m_components, &m_discriminant, &m_part})
        work->reserve(ReservedWork);
    // One matrix set per part; qMax guards against a negative channel count, which mode 1 copies
    // into the part count.
    m_pca.resize(qMax(0, m_partCount));
}

void PortalProcessor::startTraining()
{
    if (m_thread) {
        m_thread->start(QThread::InheritPriority);
        return;
    }
    try {
        // The false return is dropped here; failure() still holds its code.
        buildModel(false);
    } catch (...) {
        qDebug() << "PortalProcessor: training without a thread failed";
    }
}

void PortalProcessor::addSample(const ClassifierMatrix &features, int label)
{
    // Labels and samples are paired by index, so both grow by one on each call. With no features,
    // value(0) appends an empty vector and the pairing holds.
    m_labels.append(label);
    m_samples.append(features.value(0));
}

void PortalProcessor::runningThread(bool running)
{
    m_running = running;
    emit runningChanged(running);
}

void PortalProcessor::checkInput()
{
    for (int i = 0; i < m_samples.size(); ++i) {
        const QVector<float> &sample = m_samples[i];
        // Samples are channel blocks laid end to end: 360 values over 4 channels give 90 each.
        const int length = sample.size() / m_channelCount;
        for (int part = 0; part < m_channelCount; ++part) {
            const auto begin = sample.constBegin() + part * length;
            // A channel is silent when none of its values is above zero. NaN compares false and an
            // empty block has no values, so both count as silent too.
            if (std::none_of(begin, begin + length, [](float v) { return v > 0.0f; })) {
                // State and channel are set before the throw, and runSlot's handler then writes
                // only the code, so they survive.
                m_failure.state = m_labels.value(i);
                m_failure.channel = part;
                throw CortexException(QStringLiteral("DPortalProcessor::runSlot code: 0001"));
            }
        }
    }
}

bool PortalProcessor::fail(int code, int channel)
{
    m_failure.code = code;
    m_failure.channel = channel;
    // The fixed false lets callers set the failure and leave in one return statement.
    return false;
}

void PortalProcessor::projectParts(const QVector<float> &z)
{
    const int length = z.size() / m_partCount;
    // Components are appended in part order. Training and classification both come through here,
    // so the discriminant sees the same layout each time.
    m_components.clear();
    for (int part = 0; part < m_partCount; ++part) {
        m_part = z.mid(part * length, length);
        m_components += DimReduction::ProcessPCA(m_part, m_pca[part]);
    }
}

bool PortalProcessor::buildModel(bool withInputCheck)
{
    // A channel count below 1 cannot split a sample into parts.
    if (m_channelCount < 1 || m_partCount < 1)
        return fail(NotComputable);
    if (withInputCheck)
        checkInput();

    // Emptied first, or a second run would append its points to those of the previous one.
    m_trainingSet.clear();
    // Sorted and without duplicates: labels 3, 1, 3 give classes 1, 3. A class's position in this
    // list is its index in the counts, the hits and the "rate_" keys.
    m_classes = m_labels;
    std::sort(m_classes.begin(), m_classes.end());
    m_classes.erase(std::unique(m_classes.begin(), m_classes.end()), m_classes.end());

    // The means and deviations are kept, as classify must scale new vectors exactly as the
    // training samples were scaled.
    const ClassifierMatrix z = zScore(m_samples, m_means, m_deviations, -1.0f);
    if (z.isEmpty())
        return fail(NoWindows);

    const int length = z[0].size() / m_partCount;
    int failedPart = -1;
    for (int part = 0; part < m_partCount; ++part) {
        ClassifierMatrix data;
        data.reserve(z.size());
        for (const QVector<float> &row : z)
            data.append(row.mid(part * length, length));
        // TrainPCA stands first in the condition, so every part is trained even after one has
        // failed; only the first failing part is recorded.
        if (!DimReduction::TrainPCA(data, m_pca[part], m_componentCount - 1) && failedPart < 0)
            failedPart = part;
    }
    // A part is a channel only when every channel is reduced on its own.
    if (failedPart >= 0)
        return fail(ChannelWithoutDifferences, m_partCount == m_channelCount ? failedPart : -1);

    ClassifierMatrix components;
    components.reserve(z.size());
    for (const QVector<float> &row : z) {
        projectParts(row);
        components.append(m_components);
    }
    DimReduction::TrainRegularisedFLD(components, m_labels, m_fld, -1);
    for (const QVector<float> &row : components) {
        QVector<float> mapped;
        DimReduction::ProcessFLD(row, m_fld, mapped);
        // A non-finite training set would pass the self-test on meaningless votes.
        if (std::any_of(mapped.cbegin(), mapped.cend(), [](float v) { return !std::isfinite(v); }))
            return fail(NotComputable);
        m_trainingSet.append(mapped);
    }
    return true;
}

namespace {

// The number after "code" in an exception's text ("MatrixOperations::MatrixDecompose code: 1000").
int exceptionCode(const QString &text)
{
    // The last "code" is taken, so the same word earlier in the text does no harm. From "code:
    // 0001" the rest is ": 0001", which without colon and spaces reads as 1, the value of
    // SilentChannel.
    const int at = text.lastIndexOf(QLatin1String("code"));
    if (at < 0)
        return PortalProcessor::NotComputable;
    bool ok = false;
    const int code = text.mid(at + 4).remove(QLatin1Char(':')).trimmed().toInt(&ok);
    return ok ? code : int(PortalProcessor::NotComputable);
}

} // namespace

void PortalProcessor::runSlot()
{
    bool result = false;
    // Clears the state, channel and rates of an earlier run, which the handlers below would
    // otherwise leave standing.
    m_failure = {};
    try {
        result = buildModel(true);
        // The self-test runs only on a complete model, since it votes against the training set
        // that buildModel fills.
        if (result && !evaluateTraining()) {
            result = false;
            m_failure.code = StatesAlike;
            for (int c = 0; c < m_classes.size(); ++c)
                m_failure.rates.append(m_classHits[c] / m_classCounts[c]);
        }
    } catch (const CortexException &e) {
        result = false;
        m_failure.code = exceptionCode(e.message());
    } catch (const char *text) {
        result = false;
        m_failure.code = exceptionCode(QString::fromLatin1(text));
    } catch (...) {
        // A failed allocation, or anything else: a failed training all the same.
        result = false;
        m_failure.code = NotComputable;
    }
    // Keeps the rule that a failed run has a code other than NoFailure.
    if (!result && m_failure.code == NoFailure)
        m_failure.code = NotComputable;
    // Back to the recogniser's thread before the worker thread ends: classify runs there.
    if (m_homeThread && thread() != m_homeThread)
        moveToThread(m_homeThread);
    // The result goes out before finishThread, so receivers are told the outcome before the end of
    // the run.
    emit getTrainProcessResult(result);
    emit finishThread();
}

bool PortalProcessor::evaluateTraining()
{
    m_classCounts.fill(0.0f, m_classes.size());
    m_classHits.fill(0.0f, m_classes.size());
    for (int i = 0; i < m_trainingSet.size(); ++i) {
        // The lookup finds each label, because buildModel made the class list from these same
        // labels.
        const int index = m_classes.indexOf(m_labels[i]);
        m_classCounts[index] += 1.0f;
        if (knnVote(m_trainingSet, m_labels, m_classes, m_k, m_trainingSet[i]) == m_labels[i])
            m_classHits[index] += 1.0f;
    }
    bool passed = true;
    for (int c = 0; c < m_classes.size(); ++c) {
        // The count is at least 1, as each class comes from a sample's label. With 9 hits in 10
        // the rate is 0.9, which passes a minimum of 0.8.
        const float rate = m_classHits[c] / m_classCounts[c];
        m_result.insert(QStringLiteral("rate_") + QString::number(c), rate);
        // Written as a negation so that a NaN on either side fails the test instead of passing it.
        if (!(rate >= m_minimumRate))
            passed = false;
    }
    return passed;
}

void PortalProcessor::classify(const ClassifierMatrix &features, ClassifierMatrix &output)
{
    // Cleared before the checks, so a refused vector cannot leave the previous label in the
    // output.
    output.clear();
    const QVector<float> x = features.value(0);
    if (x.size() != m_means.size() || m_partCount < 1
        || std::any_of(x.cbegin(), x.cend(), [](float v) { return !std::isfinite(v); })) {
        qDebug() << "PortalProcessor::classify: feature vector of" << x.size() << "values not classified";
        return;
    }
    applyZScore(x, m_means, m_deviations, m_z);
    projectParts(m_z);
    DimReduction::ProcessFLD(m_components, m_fld, m_discriminant);
    const int label = knnVote(m_trainingSet, m_labels, m_classes, m_k, m_discriminant);

    output.append(QVector<float>{float(label)});
    // Only this entry is replaced; the self-test's rates stay in the map and go out with each new
    // result.
    m_result.insert(QStringLiteral("Class"), float(label));
    emit newResults(m_result);
    m_z.clear();
}
