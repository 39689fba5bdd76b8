#pragma once

#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

// A device that a search found or that runs. A plain value; it travels through queued signals
// (registered as "DeviceInfo").
struct DeviceInfo
{
    QString name;                 // advertised BLE name, or the virtual device's name
    QString note;                 // free text, unused by the program
    QString serialNumber;
    QString model;                // "Korvantis" for headsets and belts, "Virtual" otherwise
    qint32 maxChannels = 0;
    qint32 preferredChannelCount = 8;
    qint32 channelCount = 0;
    qint32 battery = -1;          // percent; -1 until a level is known
    QMap<qint32, float> channelModes; // channel count -> sample rate in Hz, ascending by count
    QStringList channelNames;     // filled for virtual devices only

    // "name", "serialNumber", "model", "preferredChannelCount", "maxChannels", "battery" and
    // "channelModes" ([{"channels", "frequency"}] by ascending channel count).
    QJsonObject toJson() const;
};

Q_DECLARE_METATYPE(DeviceInfo)
