/*
 * Opens the settings store, registers its enum types for queued signals and builds per-state
 * property names.
 */
#include "desktop/views/MentalStateSettings.h"

MentalStateSettings::MentalStateSettings(const QString &path, QObject *parent)
    : WVSettings(path, true, parent, XML)
{
    // The change signals name the enums unqualified; queued connections need both spellings.
    qRegisterMetaType<MentalStateActionType>("MentalStateActionType");
    qRegisterMetaType<MentalStateActionType>("MentalStateSettings::MentalStateActionType");
    qRegisterMetaType<MentalStateSound>("MentalStateSound");
    qRegisterMetaType<MentalStateSound>("MentalStateSettings::MentalStateSound");
}

QString MentalStateSettings::actionProperty(int state, const QString &field)
{
    // The field is appended after arg() has run, so it is never searched for placeholders.
    return QStringLiteral("MentalState%1Action").arg(state) + field;
}
