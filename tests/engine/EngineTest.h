/*
 * Declares one QObject whose private slots are the test functions that Qt Test finds through the
 * meta-object and runs in the order they stand here. A slot whose name ends in _data runs before
 * its partner of the same name and fills a table; the partner is then called once for each row.
 * The bodies are spread over several source files that link into one program, so a slot declared
 * here without a body breaks the build. No data members are declared, so tests pass nothing to
 * each other through the object.
 */
#pragma once

#include <QObject>

// One test class for the engine; its slots are defined in one source file per subject.
class EngineTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test function, so the meta types it registers are
    // in place for all slots, whichever source file defines them. If it fails, no test function
    // runs.
    void initTestCase();

    // Construction and defaults (tst_engine.cpp)
    void defaults_data();
    // Called once per row of defaults_data, each time with a newly built engine, so a failing row
    // does not disturb the next one.
    void defaults();
    void newEngineHasTwoUnmeteredIndexes();
    // Compares the complete signal list, so adding, removing, renaming or moving a signal in the
    // engine means changing the expected list as well.
    void signalsInDeclaredOrder();
    void createDeviceArguments_data();
    void createDeviceArguments();
    // The second start uses an identical device record and has to be refused without announcing
    // another start.
    void startingTheSameNamedDeviceTwice();

    // The block step (tst_engineblock.cpp)
    void signalQualityOfAmplitude_data();
    void signalQualityOfAmplitude();
    void appendAndCrop_data();
    void appendAndCrop();
    void sampleRing_data();
    void sampleRing();
    void grabRingsFollowTheirBase();
    void refusedBlocks_data();
    void refusedBlocks();
    void mismatchedMontageIsReportedOnce();
    void ringBuffersKeepNewest_data();
    void ringBuffersKeepNewest();
    void montageReferenceAndScale_data();
    void montageReferenceAndScale();
    void flatFormSplitsIntoChannels_data();
    void flatFormSplitsIntoChannels();
    void resultAndSignalsOfSpectrumBlocks();
    void blocksWithoutAnalysers();
    void qualityAboveThresholdFeedsIndexes_data();
    void qualityAboveThresholdFeedsIndexes();
    void nanChannelGetsQualityZero();
    void indexWithoutDataFallsToZeroAfterTimeout();
    void indexWithoutChannelsIsNotMetered();
    void historiesStayBounded();
    void rhythmHistoryEntriesHoldOnlyTheirSamples();

    // Data access and data-grab mode (tst_engineaccess.cpp)
    void drainsFollowGrabMode_data();
    void drainsFollowGrabMode();
    void grabClientsShareOneHistory_data();
    void grabClientsShareOneHistory();
    void grabbedSamplesAreTheBlocks();
    void grabKeepsNewestStorageTime();
    void spectrumAccess();
    void spectrumHistoryBound();
    void montageLookup_data();
    void montageLookup();

    // Filters, montage, spectra and metering set-up (tst_enginefilters.cpp)
    void setterClamps_data();
    void setterClamps();
    void rebuildAppliesSettingsAndEmptiesBuffers();
    void rebuildWithoutMontageDoesNothing();
    void renamingMontageChannels();
    void filterAnnotationText_data();
    void filterAnnotationText();
    void rebuildAnnotatesOpenRecord();
    void spectrumCalculationSetUp();
    void meteringMapsParametersToNormaliser();
    void meteringByChannelNames();

    // Custom algorithms (tst_enginealgorithms.cpp)
    void rhythmFromJson_data();
    void rhythmFromJson();
    void mathFromJson_data();
    void mathFromJson();
    void rhythmChannelReferences_data();
    void rhythmChannelReferences();
    void bandPower_data();
    void bandPower();
    void substitution_data();
    void substitution();
    void unboundedFormulas_data();
    void unboundedFormulas();
    void formulaValues_data();
    void formulaValues();
    void formulasMatchPython();
    void watchdogInterruptsRunawayScript();
    void watchdogStopsGrowingMemory();
    void formulasSwitchedOff_data();
    void formulasSwitchedOff();
    void formulasShareTheStepAllowance();
    void formulasComeBackAfterASpike();
    void engineAlgorithmList();
    void algorithmsRunInTheirStep();
    void builtInDefinitionsInTheEngine();

    // Against the numpy/scipy pipeline (tst_enginereference.cpp)
    void pipelineMatchesReference();

    // Threads (tst_enginethreads.cpp)
    void settersFromOtherThreadsRunOnEngineThread();
    void droppedCallReleasesCaller();
    void pendingCallsRunOnWaitingThread();
    void lockedGetterInsideBlockStep();
    void concurrentReadersWhileBlocksFlow();
    void blockStepLeavesReadersCopyShared();
};
