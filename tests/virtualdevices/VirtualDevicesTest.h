/*
 * Declares the test functions that Qt Test finds through the meta-object and runs in the order of
 * declaration. A function has to stay under private slots to be run at all. Where a slot has a
 * partner with the suffix _data, that partner fills a table first and the slot then runs once per
 * row, with a fresh start of its local objects.
 */
#pragma once

#include <QObject>

// One test class for the device base class, the generator, the EDF player and the virtual
// devices' settings; its slots are defined in one source file per subject.
class VirtualDevicesTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test; a failure here keeps the tests from running.
    void initTestCase();

    // Device base class (tst_devicebase.cpp)
    void channelCountFromName_data();
    // Fetches its columns by the names given in channelCountFromName_data(); the two are paired by
    // name alone, so rename them together.
    void channelCountFromName();
    void adcModeFromRate_data();
    void adcModeFromRate();
    void virtualDeviceHasNoLink();
    void watchdogSilence_data();
    void watchdogSilence();
    // Spans several device objects, because the memory of a reported silence has to outlive the
    // object that a restart replaces.
    void watchdogSilenceToldOncePerSeries();
    void watchdogRate_data();
    void watchdogRate();
    void watchdogStrikes();
    void watchdogStopsJudgingAfterLimit();
    void batteryLevel();

    // Signal generator (tst_generator.cpp)
    void generatorTicks_data();
    void generatorTicks();
    void generatorCarryDoesNotDrift();
    void generatorTimingRestarts();
    void generatorSignalChangeKeepsRateChannelsAndPace();
    void generatorLateTickCatchesUpAtMostTheBound_data();
    void generatorLateTickCatchesUpAtMostTheBound();
    void generatorSettings();
    void waveformsMatchReference_data();
    void waveformsMatchReference();
    void sinePhaseStaysExactAfterHours();
    void sineCounterWraps();
    void sineChannelsPeakAtTheirFrequencies_data();
    void sineChannelsPeakAtTheirFrequencies();
    void sineWithoutSecondStaysWithinAmplitude_data();
    void sineWithoutSecondStaysWithinAmplitude();
    void sawAndMeanderFollowAShorterPeriod();
    void zeroFrequencyGivesFlatLine_data();
    void zeroFrequencyGivesFlatLine();
    void randomIsUniformAndRepeatable();
    void deviceEmitsChosenWaveform_data();
    void deviceEmitsChosenWaveform();

    // EDF player (tst_edfplayer.cpp)
    void playerLoadsFile();
    void playerRefusesRatesBeyondAnyAmplifier();
    void playerRefusesRangesBeyondAnySensor_data();
    void playerRefusesRangesBeyondAnySensor();
    void playerRefusesFilesLongerThanItsPositions();
    void playerReplaysSampleForSample();
    void playerTicks_data();
    void playerTicks();
    void playerMovesToAShorterFile();
    void playerPlaysAgainAfterClose();
    void playerStopsWhenItsFileCannotBeRead();

    // Virtual devices' settings (tst_virtualsettings.cpp)
    void settingsDefaultsAndFile();
    void settingsClampNumbers_data();
    void settingsClampNumbers();
    void settingsMetadata();
    void settingsReloadFromFile();
};
