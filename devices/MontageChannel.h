#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One output channel of the montage a device is started with: the input channel it takes, the
// input channel subtracted from it, its filter cut-offs and orders, its scale and its name. A
// plain value; lists of it travel through queued signals ("QList<MontageChannel>").
struct MontageChannel
{
    qint32 index = -1;          // input channel; outside 0..count-1 means none
    qint32 referenceIndex = -1; // input channel subtracted; outside 0..count-1 means none
    float lpf = 0;              // Hz
    qint32 lpfOrder = 4;
    float hpf = 0;              // Hz
    qint32 hpfOrder = 4;
    float bsf = 0;              // Hz
    float bsf2 = 0;             // Hz
    float scale = 1;
    QString name;

    MontageChannel() = default;
    MontageChannel(const QString &name, qint32 index, qint32 referenceIndex, float lpf, float hpf,
                   float bsf, float scale)
        : index(index), referenceIndex(referenceIndex), lpf(lpf), hpf(hpf), bsf(bsf), scale(scale),
          name(name)
    {
    }
};

Q_DECLARE_METATYPE(MontageChannel)
