#pragma once

#include <QObject>

// The live-data commands called as the command server calls them, against a real engine fed with
// blocks (tst_live_engine.cpp) and against the application model with the signal generator
// (tst_live_model.cpp).
class LiveApiTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    // tst_live_engine.cpp
    void catalogueOrderAndSections();
    void guardsBeforeDeviceRuns_data();
    void guardsBeforeDeviceRuns();
    void grabModeGuardDrainsNothing_data();
    void grabModeGuardDrainsNothing();
    void singleArgumentLookup_data();
    void singleArgumentLookup();
    void samplesAreTruncatedCopies();
    void grabbedPiecesJoinIntoTheStream();
    void storageTime_data();
    void storageTime();
    void storageTimeBoundsTheReplies();
    void filterValues_data();
    void filterValues();
    void setFiltersRestoresDefaults();
    void spectrumCommands();
    void rhythmCommands();
    void indexesWithoutMetering();
    void indexesAndHistories();
    void bciCustomAlgorithms();
    void annotations();
    void montageAndRecordState();
    void descriptionsInRussian();

    // tst_live_model.cpp
    void filtersReachSettingsFile();
    void generatorSearchAndStart();
    void deviceChoiceErrors_data();
    void deviceChoiceErrors();
    void wholeNameChosenBeforeAPart();
    void favoriteDevice();
    void manyConnectionThreadsWhileGeneratorRuns();
};
