#include "devices/virtual/EDFVirtualDevice.h"

#include "records/EDFReader.h"
#include "toolkit/console/GlobalConsole.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

const QString EDFVirtualDevice::deviceName = QStringLiteral("EDFVirtualDevice");

namespace {
qint64 sharedPlayPosition = 0;
} // namespace

EDFVirtualDevice::EDFVirtualDevice() : dataTimer(new QTimer(this))
{
    KorvantisDevice::deviceName = deviceName;
    connect(dataTimer, &QTimer::timeout, this, &EDFVirtualDevice::onDataTimer);
}

qint64 EDFVirtualDevice::playPosition() { return sharedPlayPosition; }

void EDFVirtualDevice::fail(const QString &reason)
{
    edfError = reason;
    GlobalConsole::writeLine(QStringLiteral("EDF player cannot open %1: %2").arg(edfPath, reason));
}

void EDFVirtualDevice::setPath(QString path)
{
    close();
    edfPath = path;
    channelCount = 0;
    edfChannels = 0;
    edfLength = 0;
    edfError.clear();
    // Names of an earlier file must not stay in front of this one's.
    edfNames.clear();
    if (edfReader)
        edfReader->deleteLater();
    edfReader = new EDFReader(path, this);
    if (!edfReader->open()) {
        fail(edfReader->errorText());
        return;
    }
    if (edfReader->samplingRate() > MaxSampleRate) {
        fail(QStringLiteral("its sample rate of %1 Hz is above the %2 Hz the program can process")
                 .arg(double(edfReader->samplingRate()))
                 .arg(double(MaxSampleRate)));
        edfReader->close();
        return;
    }
    const double largest = edfReader->largestSampleMagnitude();
    if (!(largest <= LargestSampleMicrovolts)) {
        fail(QStringLiteral("a signal's samples can reach %1, beyond the %2 µV the program can compute with")
                 .arg(largest)
                 .arg(LargestSampleMicrovolts));
        edfReader->close();
        return;
    }
    // The player keeps the file's length as an int: a longer file would be played from its start
    // again part way.
    if (edfReader->lengthSamples() > unsigned(INT_MAX)) {
        fail(QStringLiteral("it holds more than the %1 samples per channel the player can play").arg(INT_MAX));
        edfReader->close();
        return;
    }
    edfChannels = edfReader->channelAmount();
    edfLength = int(edfReader->lengthSamples());
    edfRate = edfReader->samplingRate();
    pacer.setSamplesPerMs(edfRate / 1000);
    for (int i = 0; i < edfChannels; ++i)
        edfNames.append(edfReader->getChannelName(i).trimmed());
    edfReader->close();
    channelCount = edfChannels;
}

bool EDFVirtualDevice::openFile()
{
    if (edfReader->isFileOpened())
        return true;
    if (!edfReader->open()) {
        fail(edfReader->errorText());
        return false;
    }
    // Replaced since it was loaded: its samples would not match the channels offered.
    if (edfReader->channelAmount() != edfChannels
        || edfReader->lengthSamples() != unsigned(edfLength)) {
        edfReader->close();
        fail(QStringLiteral("the file changed since it was loaded"));
        return false;
    }
    return true;
}

void EDFVirtualDevice::open()
{
    if (edfChannels == 0 || !openFile())
        return;
    window.clear();
    pacer.restart();
    dataTimer->start(TickIntervalMs);
}

void EDFVirtualDevice::close()
{
    dataTimer->stop();
    window.clear();
    if (edfReader)
        edfReader->close();
}

bool EDFVirtualDevice::readWindow(qint64 from, int count)
{
    const int have = window.isEmpty() ? 0 : window.first().size();
    if (from >= windowStart && from + count <= windowStart + have)
        return true;
    const int ahead = std::max(1, int(std::ceil(edfRate))) * ReadAheadSeconds;
    const int length = int(std::min<qint64>(std::max(count, ahead), edfLength - from));
    window.resize(edfChannels);
    for (int c = 0; c < edfChannels; ++c) {
        if (!edfReader->readChannelFloat(unsigned(c), unsigned(from), unsigned(length), window[c])) {
            window.clear();
            return false;
        }
    }
    windowStart = from;
    return true;
}

// The file went short or unreadable since it was loaded (cut, or its disk gone): the player
// goes as a device that went away, rather than play what it cannot read as zeros. Without the
// signal the engine would count it as running for ever, with no sample coming.
void EDFVirtualDevice::stopUnreadable()
{
    dataTimer->stop();
    edfReader->close();
    edfError = QStringLiteral("the file can no longer be read");
    GlobalConsole::writeLine(QStringLiteral("EDF player stopped: %1 can no longer be read").arg(edfPath));
    emit disconnected();
}

void EDFVirtualDevice::onDataTimer()
{
    tickSamples = pacer.samplesDue(currentTimeMs());
    if (tickSamples == 0 || edfChannels == 0)
        return;

    // Samples at or past the end are left out: the last block of the file is short.
    const qint64 from = sharedPlayPosition;
    const int count = int(std::clamp<qint64>(edfLength - from, 0, tickSamples));
    QVector<QVector<float>> block(edfChannels);
    if (count > 0 && openFile()) {
        if (!readWindow(from, count)) {
            stopUnreadable();
            return;
        }
        for (int c = 0; c < edfChannels; ++c)
            block[c] = window.at(c).mid(int(from - windowStart), count);
    }
    sharedPlayPosition += tickSamples;
    if (sharedPlayPosition >= edfLength)
        sharedPlayPosition = 0;
    emit dataReady(block);
}
