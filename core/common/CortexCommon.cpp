/*
 * Gives the fixed table of rhythm bands, makes folders on demand and passes time formatting on to
 * TextHelper.
 */
#include "core/common/CortexCommon.h"

#include "toolkit/helpers/TextHelper.h"

#include <QDir>

QList<RhythmRef> CortexCommon::StandardRhythms()
{
    // Built once, on the first call. The bands join without gaps from 0.5 to 50 Hz, though not
    // listed in that order, and the colours repeat the literals behind the Rhythms colour
    // constants, so a change belongs in both places.
    static const QList<RhythmRef> rhythms{
        RhythmRef(Rhythms::AlphaName, Rhythms::AlphaSymbol, 8.0f, 14.0f, QStringLiteral("#7C2")),
        RhythmRef(Rhythms::BetaName, Rhythms::BetaSymbol, 14.0f, 35.0f, QStringLiteral("#C21")),
        RhythmRef(Rhythms::GammaName, Rhythms::GammaSymbol, 35.0f, 50.0f, QStringLiteral("#EB0")),
        RhythmRef(Rhythms::DeltaName, Rhythms::DeltaSymbol, 0.5f, 4.0f, QStringLiteral("#657")),
        RhythmRef(Rhythms::ThetaName, Rhythms::ThetaSymbol, 4.0f, 8.0f, QStringLiteral("#28D")),
    };
    return rhythms;
}

bool CortexCommon::CreateDirIfNotExists(const QString &path)
{
    if (QDir(path).exists())
        return true;
    return QDir().mkpath(path);
}

QString CortexCommon::dateTimeFileString(const QDateTime &time, bool withMilliseconds)
{
    return TextHelper::DateTimeFileString(time, withMilliseconds);
}

QString CortexCommon::timeToText(double seconds, bool withMilliseconds)
{
    return TextHelper::TimeToText(seconds, withMilliseconds);
}
