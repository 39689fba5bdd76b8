#pragma once

#include "core/common/SharedHistory.h"
#include "core/indexes/RhythmNormalizer.h"

#include <QString>
#include <QVector>

// The engine's holder of one mental-state index: its normaliser, the montage channels that feed
// it, its data-grab history and the clock of updates without partial values.
struct MetaIndex {
    RhythmNormalizer normalizer{0, 100, 0, 100, 1000, 0, 100, 10, 1000, 16, true};
    QVector<int> channels;             // empty: the index is not metered
    SharedHistory<RhythmNormSample> history; // data-grab history
    qint64 noDataSince = -1; // steady clock
    qint64 noDataTimeoutMs = 1000;
    QString name;
};
