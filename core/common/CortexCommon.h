#pragma once

#include "core/common/ResultRecords.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

// Names, Greek letters and colours of the rhythms, shared by the whole program. "mu" is not one
// of the five standard rhythms.
namespace Rhythms {
inline const QString AlphaName = QStringLiteral("alpha");
inline const QString BetaName = QStringLiteral("beta");
inline const QString GammaName = QStringLiteral("gamma");
inline const QString DeltaName = QStringLiteral("delta");
inline const QString ThetaName = QStringLiteral("theta");
inline const QString MuName = QStringLiteral("mu");

inline const QString AlphaSymbol = QStringLiteral("\u03B1");
inline const QString BetaSymbol = QStringLiteral("\u03B2");
inline const QString GammaSymbol = QStringLiteral("\u03B3");
inline const QString DeltaSymbol = QStringLiteral("\u03B4");
inline const QString ThetaSymbol = QStringLiteral("\u03B8");
inline const QString MuSymbol = QStringLiteral("\u03BC");

inline const QColor AlphaColor = QColor(QStringLiteral("#7C2"));
inline const QColor BetaColor = QColor(QStringLiteral("#C21"));
inline const QColor GammaColor = QColor(QStringLiteral("#EB0"));
inline const QColor DeltaColor = QColor(QStringLiteral("#657"));
inline const QColor ThetaColor = QColor(QStringLiteral("#28D"));
inline const QColor MuColor = QColor(QStringLiteral("#7BF"));
} // namespace Rhythms

// Static helpers shared by the signal-processing core.
class CortexCommon : public QObject
{
    Q_OBJECT
public:
    // The five standard rhythms: alpha, beta, gamma, delta, theta (a copy of the shared list).
    static QList<RhythmRef> StandardRhythms();
    // True when the folder exists or has been created with its missing parents.
    static bool CreateDirIfNotExists(const QString &path);
    // File-name time stamp "yyyy.MM.dd-hh.mm.ss" (".zzz" appended on request); invalid = now.
    static QString dateTimeFileString(const QDateTime &time, bool withMilliseconds = false);
    // Duration text "mm:ss" or "hh:mm:ss", ".zzz" appended on request.
    static QString timeToText(double seconds, bool withMilliseconds = false);
};
