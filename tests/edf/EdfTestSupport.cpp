/*
 * Gives the EDF tests a predictable ramp signal, fixture files written with EDFlib, the JSON
 * results of Python scripts, and a list of Qt's messages. rampBlock() takes the offset of its
 * first sample, so successive blocks continue one recording. The caught messages sit in one
 * mutex-guarded list behind the process-wide handler, so one MessageCatcher should live at a time.
 */
#include "EdfTestSupport.h"

#include "common/TestSupport.h"

#include <QFile>
#include <QJsonDocument>

#include <mutex>

namespace EdfTestSupport {

// The ramp starts again every 3000 samples: channel 0 climbs from -5000 at sample 0 to 3997 at
// sample 2999, and channel 1 runs 1000 higher.
float rampValue(int channel, qint64 sample)
{
    return float((channel + 1) * 1000 - 6000 + (sample % 3000) * 3);
}

Block rampBlock(int channels, qint64 firstSample, int length)
{
    Block block(channels, QVector<float>(length));
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < length; ++i)
            block[c][i] = rampValue(c, firstSample + i);
    }
    return block;
}

QJsonArray runJsonReference(const QString &script, const QStringList &paths, QString *error)
{
    const TestSupport::ProcessResult result = TestSupport::runReference(script, paths);
    // error is written on failure alone, so a caller tells a failed run by the length of the list
    // it gets.
    if (result.exitCode != 0) {
        *error = QString::fromUtf8(result.err);
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(result.out, &parseError);
    if (!document.isArray()) {
        *error = parseError.errorString();
        return {};
    }
    return document.array();
}

int openFixture(const QString &path, const QVector<FixtureSignal> &signalList, bool bdf)
{
    const int handle = edfopen_file_writeonly(QFile::encodeName(path).constData(),
                                              bdf ? EDFLIB_FILETYPE_BDFPLUS : EDFLIB_FILETYPE_EDFPLUS,
                                              signalList.size());
    if (handle < 0)
        return handle;
    const int digitalMaximum = bdf ? 8388607 : 32767;
    for (int s = 0; s < signalList.size(); ++s) {
        const FixtureSignal &signal = signalList.at(s);
        edf_set_samplefrequency(handle, s, signal.samplesPerRecord);
        edf_set_physical_maximum(handle, s, signal.physicalMaximum);
        edf_set_physical_minimum(handle, s, signal.physicalMinimum);
        edf_set_digital_maximum(handle, s, digitalMaximum);
        // The signed range reaches one step further down: -32768 for EDF, -8388608 for BDF.
        edf_set_digital_minimum(handle, s, -digitalMaximum - 1);
        edf_set_label(handle, s, signal.label.constData());
        edf_set_physical_dimension(handle, s, signal.dimension.constData());
        edf_set_prefilter(handle, s, signal.prefilter.constData());
    }
    return handle;
}

namespace {
std::mutex catcherMutex;
QStringList caught;

void catchMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Qt may call the handler from any thread that prints.
    std::lock_guard<std::mutex> lock(catcherMutex);
    caught.append(message);
}
} // namespace

MessageCatcher::MessageCatcher()
{
    {
        // Emptied before the handler goes in, so messages kept from an earlier catcher cannot
        // satisfy this one.
        std::lock_guard<std::mutex> lock(catcherMutex);
        caught.clear();
    }
    m_previous = qInstallMessageHandler(catchMessage);
}

MessageCatcher::~MessageCatcher()
{
    qInstallMessageHandler(m_previous);
}

QStringList MessageCatcher::messages() const
{
    std::lock_guard<std::mutex> lock(catcherMutex);
    return caught;
}

bool MessageCatcher::contains(const QString &fragment) const
{
    for (const QString &message : messages()) {
        if (message.contains(fragment))
            return true;
    }
    return false;
}

} // namespace EdfTestSupport
