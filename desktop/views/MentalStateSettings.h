#pragma once

#include "toolkit/settings/WVSettings.h"

// What the mental-state page does when a state is recognised: whether actions run at all, how many
// recognitions in a row trigger one, whether the same state may trigger twice in a row, and per
// state whether its action is on, its kind and its sound, audio file, HTTP request or UDP packet.
// Kept in "MentalStateActions.xml" of the data folder. UDPAdress, UDPPort and MentalStatesMax are
// stored but read by nothing: the packet text names host and port, the recogniser the states.
class MentalStateSettings : public WVSettings
{
    Q_OBJECT
public:
    enum MentalStateActionType { Sound = 0, CustomSound = 1, HTTPRequest = 2, UDPPacket = 3 };
    Q_ENUM(MentalStateActionType)
    enum MentalStateSound {
        Notify1 = 0, Notify2 = 1, Notify3 = 2, Notify4 = 3, Notify5 = 4, Success = 5, Melodic = 6, Beep = 7
    };
    Q_ENUM(MentalStateSound)

    WV_SETTING(QString, UDPAdress, "127.0.0.1", (Category, "UDP"))
    WV_NUMBER_SETTING(int, UDPPort, 5555, 1, 99999, 1, (Category, "UDP"))
    WV_NUMBER_SETTING(int, MentalStatesMax, 4, 2, 8, 1, (NotVisible, "true"))
    WV_SETTING(bool, MentalStatesActions, false, (NotVisible, "true"))
    WV_SETTING(bool, MentalState1ActionEnabled, true, ())
    WV_SETTING(MentalStateActionType, MentalState1ActionType,
               MentalStateSettings::MentalStateActionType::Sound, ())
    WV_SETTING(QString, MentalState1ActionCustomSound, "", (SpecialType, "PickFile:*.mp3 *.wav"))
    WV_SETTING(MentalStateSound, MentalState1ActionSound,
               MentalStateSettings::MentalStateSound::Notify1, ())
    WV_SETTING(QString, MentalState1ActionRequest, "", (Placeholder, "http://127.0.0.1:80/s1"))
    WV_SETTING(QString, MentalState1ActionUDPPacket, "", (Placeholder, "[host]:[port]/[msg]"))
    WV_SETTING(bool, MentalState2ActionEnabled, true, ())
    WV_SETTING(MentalStateActionType, MentalState2ActionType,
               MentalStateSettings::MentalStateActionType::Sound, ())
    WV_SETTING(QString, MentalState2ActionCustomSound, "", (SpecialType, "PickFile:*.mp3 *.wav"))
    WV_SETTING(MentalStateSound, MentalState2ActionSound,
               MentalStateSettings::MentalStateSound::Notify2, ())
    WV_SETTING(QString, MentalState2ActionRequest, "", (Placeholder, "http://127.0.0.1:80/s2"))
    WV_SETTING(QString, MentalState2ActionUDPPacket, "", (Placeholder, "[host]:[port]/[msg]"))
    WV_SETTING(bool, MentalState3ActionEnabled, true, ())
    WV_SETTING(MentalStateActionType, MentalState3ActionType,
               MentalStateSettings::MentalStateActionType::Sound, ())
    WV_SETTING(QString, MentalState3ActionCustomSound, "", (SpecialType, "PickFile:*.mp3 *.wav"))
    WV_SETTING(MentalStateSound, MentalState3ActionSound,
               MentalStateSettings::MentalStateSound::Notify3, ())
    WV_SETTING(QString, MentalState3ActionRequest, "", (Placeholder, "http://127.0.0.1:80/s3"))
    WV_SETTING(QString, MentalState3ActionUDPPacket, "", (Placeholder, "[host]:[port]/[msg]"))
    WV_SETTING(bool, MentalState4ActionEnabled, true, ())
    WV_SETTING(MentalStateActionType, MentalState4ActionType,
               MentalStateSettings::MentalStateActionType::Sound, ())
    WV_SETTING(QString, MentalState4ActionCustomSound, "", (SpecialType, "PickFile:*.mp3 *.wav"))
    WV_SETTING(MentalStateSound, MentalState4ActionSound,
               MentalStateSettings::MentalStateSound::Notify4, ())
    WV_SETTING(QString, MentalState4ActionRequest, "", (Placeholder, "http://127.0.0.1:80/s4"))
    WV_SETTING(QString, MentalState4ActionUDPPacket, "", (Placeholder, "[host]:[port]/[msg]"))
    WV_NUMBER_SETTING(int, MentalStateTriggerAmount, 3, 1, 10, 1, (Category, "Main"))
    WV_SETTING(bool, MentalStateAcceptRepeat, true, (Category, "Main"))

public:
    explicit MentalStateSettings(const QString &path, QObject *parent = nullptr);

    // The name of a state's action property: ("Type", 2) gives "MentalState2ActionType".
    static QString actionProperty(int state, const QString &field);
};
