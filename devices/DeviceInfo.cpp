/*
 * Turns a device record into the JSON object that describes it; note, channelCount and
 * channelNames are left out.
 */
#include "devices/DeviceInfo.h"

#include <QJsonArray>

QJsonObject DeviceInfo::toJson() const
{
    QJsonArray modes;
    // QMap iterates by ascending key, which gives the array its order by channel count.
    for (auto mode = channelModes.cbegin(); mode != channelModes.cend(); ++mode)
        modes.append(QJsonObject{{"channels", mode.key()}, {"frequency", double(mode.value())}});

    return QJsonObject{{"name", name},
                       {"serialNumber", serialNumber},
                       {"model", model},
                       {"preferredChannelCount", preferredChannelCount},
                       {"maxChannels", maxChannels},
                       {"battery", battery},
                       {"channelModes", modes}};
}
