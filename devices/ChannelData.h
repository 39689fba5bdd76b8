#pragma once

#include <QString>

// Per-channel record that views keep beside a montage; Montage::makeChannelDataList names them.
struct ChannelData
{
    QString name;
};
