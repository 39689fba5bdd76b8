#pragma once
#include <QColor>

// The four electrode colours the quality dots and the head map share, and the quality rule of
// the dots: below 0 none, below 20 bad, below 90 middle, else good.
namespace ElectrodeColors {

inline const QColor Good = QColor(0x8bcb25);
inline const QColor Bad = QColor(0xfd533d);
inline const QColor Middle = QColor(0xfbc125);
inline const QColor None = QColor(0x999999);

inline QColor forQuality(int quality)
{
    if (quality < 0)
        return None;
    if (quality < 20)
        return Bad;
    if (quality < 90)
        return Middle;
    return Good;
}

} // namespace ElectrodeColors
