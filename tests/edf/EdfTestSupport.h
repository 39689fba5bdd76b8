#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <edflib.h>

// Helpers of the EDF tests: sample blocks, fixtures written straight through EDFlib's C API,
// the Python readers, and a catcher of Qt's message output.
namespace EdfTestSupport {

using Block = QVector<QVector<float>>;

// Sample k of channel c over a whole recording: consecutive samples differ by 3 uV, far more
// than the files' resolution, so a shifted or repeated sample is always seen.
float rampValue(int channel, qint64 sample);
Block rampBlock(int channels, qint64 firstSample, int length);

// Runs tests/reference/<script> over the paths and returns its JSON list (empty on failure,
// with the reason in `error`).
QJsonArray runJsonReference(const QString &script, const QStringList &paths, QString *error);

// One signal of a fixture written directly with EDFlib.
struct FixtureSignal
{
    QByteArray label;
    int samplesPerRecord;
    double physicalMinimum;
    double physicalMaximum;
    QByteArray dimension;
    QByteArray prefilter;
};

// Opens an EDF+ (or BDF+) file for writing with EDFlib and sets the signals' headers; the
// caller sets anything else, writes records and closes. Returns the handle.
int openFixture(const QString &path, const QVector<FixtureSignal> &signalList, bool bdf = false);

// Every message Qt prints while it lives.
class MessageCatcher
{
public:
    MessageCatcher();
    ~MessageCatcher();
    QStringList messages() const;
    bool contains(const QString &fragment) const;

private:
    QtMessageHandler m_previous;
};

} // namespace EdfTestSupport
