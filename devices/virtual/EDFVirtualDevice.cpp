#include "devices/virtual/EDFVirtualDevice.h"

#include "records/EDFReader.h"

#include <QTimer>

#include <algorithm>
#include <climits>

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

void EDFVirtualDevice::setPath(QString path)
{
    edfPath = path;
    channelCount = 0;
    edfChannels = 0;
    edfLength = 0;
    edfData.clear();
    // Names of an earlier file must not stay in front of this one's.
    edfNames.clear();
    if (edfReader)
        edfReader->deleteLater();
    edfReader = new EDFReader(path, this);
    if (!edfReader->open())
        return;

    edfChannels = edfReader->channelAmount();
    edfLength = int(std::min<unsigned>(edfReader->lengthSamples(), INT_MAX));
    edfRate = edfReader->samplingRate();
    pacer.setSamplesPerMs(edfRate / 1000);
    for (int i = 0; i < edfChannels; ++i) {
        edfData.append(edfReader->getChannelDataFloat(unsigned(i), 0, unsigned(edfLength)));
        edfNames.append(edfReader->getChannelName(i).trimmed());
    }
    edfReader->close();
    channelCount = edfChannels;
}

void EDFVirtualDevice::open()
{
    // close() dropped the data of an earlier run.
    if (edfData.isEmpty() && !edfPath.isEmpty())
        setPath(edfPath);
    if (edfData.isEmpty())
        return;
    pacer.restart();
    dataTimer->start(TickIntervalMs);
}

void EDFVirtualDevice::close()
{
    dataTimer->stop();
    edfData.clear();
    if (edfReader) {
        edfReader->deleteLater();
        edfReader = nullptr;
    }
}

void EDFVirtualDevice::onDataTimer()
{
    tickSamples = pacer.samplesDue(currentTimeMs());
    if (tickSamples == 0 || edfData.isEmpty())
        return;

    // Samples at or past the end are left out: the last block of the file is short.
    QVector<QVector<float>> block(edfData.size());
    for (int c = 0; c < edfData.size(); ++c) {
        const QVector<float> &source = edfData.at(c);
        const qint64 available = std::min(edfLength, source.size()) - sharedPlayPosition;
        if (available > 0)
            block[c] = source.mid(int(sharedPlayPosition), int(std::min<qint64>(tickSamples, available)));
    }
    sharedPlayPosition += tickSamples;
    if (sharedPlayPosition >= edfLength)
        sharedPlayPosition = 0;
    emit dataReady(block);
}
