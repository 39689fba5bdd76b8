/*
 * Declares one Qt Test class whose test bodies are spread over several source files, all working
 * on the same object. Qt Test finds the private slots through the meta-object and runs them in the
 * order they are declared here. A slot ending in _data is not a test itself: it builds the rows
 * for its namesake, which then runs once per row. The temporary directory is the one member the
 * tests share.
 */
#pragma once

#include <QObject>
#include <QTemporaryDir>

// The settings framework: declaration and descriptions (tst_settings.cpp), files
// (tst_settings_files.cpp), capabilities and grouping (tst_settings_capabilities.cpp) and the
// language context (tst_settings_language.cpp).
class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test recognises this name and calls it once before the first test; if it fails, the tests
    // are not run.
    void initTestCase();
    void declarationExposesPropertyMembersAndMetadata();
    // The pairing goes by name alone, so renaming a test means renaming its _data slot as well;
    // otherwise the test would run without its table.
    void setterClampsAndStoresOnlyChanges_data();
    void setterClampsAndStoresOnlyChanges();
    void resetStoresDefaultAndEmitsOnlyOnChange();
    void derivedClassPropertiesFollowTheBase();
    void metadataFields_data();
    void metadataFields();
    void defaultFromMissingMethodKeepsText();
    void describedPropertiesInMetaObjectOrder();
    void setDefaultAppliesTheDefaultText();
    void descriptionFollowsTheProperty();
    void readingMatchesExactlyWritingIgnoresCase();
    void refusesTextsItCannotTake_data();
    void refusesTextsItCannotTake();
    void publishedValuesAreReadFromAnyThread();

    // Files
    void folderCreatedAtConstructionFileAtFirstSave();
    // A single test can be selected by name on the command line, so a file test should not depend
    // on files that an earlier slot left behind.
    void loadersAndAutosave_data();
    void loadersAndAutosave();
    void reloadWithoutUsableContent_data();
    void reloadWithoutUsableContent();
    void noPathMeansNoFile();
    void unwritableFileStillReportsSaved();
    void failedSaveKeepsTheEarlierFile_data();
    void failedSaveKeepsTheEarlierFile();
    void damagedFileMovedAsideAndLogged_data();
    void damagedFileMovedAsideAndLogged();
    void damagedFileThatCannotBeMovedStays();
    void xmlDocumentForm_data();
    void xmlDocumentForm();
    void xmlFileReadIndependentlyAndReloaded();
    void xmlReaderAppliesWhatItRecognises_data();
    void xmlReaderAppliesWhatItRecognises();
    void nonEditablePropertyNeverStored();
    void jsonFileReadIndependentlyAndReloaded();
    void jsonLoaders_data();
    void jsonLoaders();
    void enumStoredAsKeyText_data();
    void enumStoredAsKeyText();
    void typesWithTheirOwnFormsRoundTrip();
    void charsAndStringMapsThroughJson();
    void charsOutOfRangeClamp_data();
    void charsOutOfRangeClamp();
    void staleSaveTemporariesRemoved();
    void documentOfSeveralObjects();
    void descriptorFiles();

    // Capabilities and grouping
    void capabilityObjects_data();
    void capabilityObjects();
    void capabilityValueIsCurrent();
    void capabilitySelection();
    void capabilityStrings();
    void propertyGroups();
    void propertyGroupsWithoutCategories();

    // Language context
    void translationFilesFound();
    void setLanguageInstallsTranslators();
    void russianAfterEnglishShowsNoEnglish();
    void setLanguageFallsBack_data();
    void setLanguageFallsBack();
    void translateIntoOneLanguage_data();
    void translateIntoOneLanguage();
    void multilingualTranslate();
    void autoDetectLanguage_data();
    void autoDetectLanguage();

private:
    // Created with the test object and deleted, contents included, when that object is destroyed.
    // Since it lasts for the whole run, tests need distinct file names inside it to avoid seeing
    // each other's files.
    QTemporaryDir m_dir;
};
