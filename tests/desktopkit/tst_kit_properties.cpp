/*
 * Builds forms at run time from the metadata of real settings objects and checks that the object
 * and its widgets stay in step, in the list form and in the tab form. A test makes a settings
 * object over an XML path in one temporary folder, puts a form on it, changes one side and reads
 * the other. The settings object is declared before its forms, so the forms are destroyed first.
 * The interface language and the dialog answerer are shared by the whole process, which is why
 * cleanup() puts both back between tests.
 */
#include "app/settings/KorvantisSettings.h"
#include "devices/virtual/VirtualDevicesSettings.h"

#include "desktop/properties/BasePropertyView.h"
#include "desktop/properties/DoubleSpinBoxWithSuggestions.h"
#include "desktop/properties/PropertyListControl.h"
#include "desktop/properties/PropertyTabWidget.h"
#include "desktop/properties/TextPropertyViews.h"
#include "toolkit/helpers/DialogSeam.h"
#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/AbstractMetaDescriptor.h"
#include "toolkit/settings/LanguageContext.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QMetaEnum>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Generated forms over the program's own settings classes: category labels and their order and
// translations, rows bound to another property, the enum-bound rows of the virtual devices, the
// path row, number stepping along suggestions, and the tab form.
class PropertiesTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and is shared by its tests, so tests that must not see one
    // another's files need different paths in it.
    QTemporaryDir m_folder;
    // Number of the last subfolder handed out by freshSettings().
    int m_files = 0;

    // Gives the caller a settings object with a folder of its own, so values saved by one test
    // cannot turn up in another. The caller owns it and must keep it alive longer than the forms
    // built on it.
    std::unique_ptr<KorvantisSettings> freshSettings()
    {
        // The counter goes up before use: the first call gets folder "1", the second "2".
        const QString folder = m_folder.filePath(QString::number(++m_files));
        QDir().mkpath(folder);
        return std::make_unique<KorvantisSettings>(folder + QStringLiteral("/Settings.xml"), nullptr);
    }

    // Category label texts in grid-row order, and the row of the first one.
    static QStringList categoryLabels(const PropertyListControl &form, int *firstRow = nullptr)
    {
        QStringList texts;
        QGridLayout *grid = form.getLayout();
        // The count includes rows with nothing in column 0, so the cell is looked up before it is
        // used.
        for (int row = 0; row < grid->rowCount(); ++row) {
            // An empty cell gives a null item, and a spacer or nested layout gives a null widget;
            // qobject_cast passes null through, so both are skipped.
            QLayoutItem *item = grid->itemAtPosition(row, 0);
            auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
            // Property headers are labels in the same column, so the object name tells a category
            // label from them.
            if (label && label->objectName() == QLatin1String("propertyCategoryLabel")) {
                // Written for the first label alone; with no label at all the caller's value stays
                // as it was.
                if (texts.isEmpty() && firstRow)
                    *firstRow = row;
                texts.append(label->text());
            }
        }
        // Visibility is not looked at, so the labels of hidden categories are in the list too.
        return texts;
    }

    // Finds a label by the text it shows, so the argument must be in the current interface
    // language. The result is null when nothing matches, and callers here use it unchecked.
    static QLabel *categoryLabel(const PropertyListControl &form, const QString &text)
    {
        for (QLabel *label : form.findChildren<QLabel *>(QStringLiteral("propertyCategoryLabel"))) {
            if (label->text() == text)
                return label;
        }
        return nullptr;
    }

    // True when the form has the row and neither its editor nor its header is hidden. False also
    // means "no such row", so a test that needs a row to be present but hidden checks the view
    // first.
    static bool rowShown(const BasePropertyListWidget &form, const QString &name)
    {
        const BasePropertyListWidget::PropertyWidgetInfo info = form.getWidgetInfo(name);
        // isHidden() reads the widget's own hide flag, which works for a form that was never
        // shown; isVisible() would be false for every row there. The view is tested first because
        // a missing row has none.
        return info.view && !info.view->isHidden() && !info.header->isHidden();
    }

private slots:
    // Qt Test calls this after each test function and after each of its data rows, also when the
    // test failed part way.
    void cleanup()
    {
        // An answerer may hold references to a test's local variables, so it must not outlive that
        // test.
        DialogSeam::setAnswerer(nullptr);
        LanguageContext::setLanguage(QStringLiteral("en_US"));
    }

    void categoryLabelsInOrder_data()
    {
        // Column names must match the variable names given to QFETCH, which looks them up as text.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("labels");
        // The labels appear without the number that the category keys carry: tabForm() finds the
        // key "1.Common" behind the text "Common".
        QTest::newRow("English") << "en_US"
                                 << QStringList{"Common", "Data processing", "UI", "Meditation", "Concentration",
                                                "Virtual devices"};
        QTest::newRow("Russian") << "ru_RU"
                                 << QStringList{"Общие", "Обработка данных", "Отображение", "Медитация",
                                                "Концентрация", "Виртуальные устройства"};
    }

    void categoryLabelsInOrder()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, labels);
        // Set before the form is built, so that its labels are made in this language.
        LanguageContext::setLanguage(language);
        auto settings = freshSettings();
        PropertyListControl form(settings.get());
        // Stays at -1 if no label is found, which the comparison with 1 below would then report.
        int firstRow = -1;
        QCOMPARE(categoryLabels(form, &firstRow), labels);
        // Grid row 0 stays empty, the first category label takes row 1 and the first property row
        // 2.
        QCOMPARE(firstRow, 1);
        QCOMPARE(form.getWidgetInfo(0).row, 2);
        QVERIFY(form.findChild<QScrollArea *>());
    }

    void advancedSettingsShowsAndHidesRows()
    {
        auto settings = freshSettings();
        PropertyListControl form(settings.get());
        QStringList bound;
        // Names come from the metadata, so a property newly bound to the switch is covered without
        // touching this test. Properties that have no row in the form are left out.
        for (AbstractMetaDescription *description : settings->metaDescriptor()->getProperties()) {
            if (description->visibleBoundProperty == QLatin1String("AdvancedSettings")
                && form.getWidgetInfo(description->name).view)
                bound.append(description->name);
        }
        // Guards the loops below, which would pass without checking anything if the list were
        // empty.
        QVERIFY(bound.size() > 20);
        const QStringList advancedCategories{"Data processing", "UI", "Meditation", "Concentration", "Virtual devices"};

        // Four passes cover off to on, on to off, and off to on again, so a row that fails to
        // return after being hidden is caught.
        for (bool advanced : {false, true, false, true}) {
            settings->setAdvancedSettings(advanced);
            for (const QString &name : qAsConst(bound))
                QVERIFY2(rowShown(form, name) == advanced, qPrintable(name));
            // A category whose rows are all hidden hides its label as well; "Common" keeps its
            // label through the rows that do not depend on the switch.
            for (const QString &category : advancedCategories)
                QVERIFY2(categoryLabel(form, category)->isHidden() == !advanced, qPrintable(category));
            QVERIFY(!categoryLabel(form, QStringLiteral("Common"))->isHidden());
            // The switch must not hide itself, or the user could not turn it on again.
            QVERIFY(rowShown(form, QStringLiteral("AdvancedSettings")));
            QVERIFY(rowShown(form, QStringLiteral("Language")));
        }
        // A form built while the rows are hidden still holds them, and shows them when they return.
        settings->setAdvancedSettings(false);
        PropertyListControl later(settings.get());
        // Shows that the row exists, since rowShown() alone would also be false for a row that was
        // never made.
        QVERIFY(later.getWidgetInfo(QStringLiteral("HPF")).view);
        QVERIFY(!rowShown(later, QStringLiteral("HPF")));
        settings->setAdvancedSettings(true);
        QVERIFY(rowShown(later, QStringLiteral("HPF")));
        QVERIFY(rowShown(form, QStringLiteral("HPF")));

        // A condition on another property: shown while the service mode is off.
        QVERIFY(rowShown(form, QStringLiteral("StartDeviceSearchOnStartup")));
        // The row disappears within the setter call; no event loop turn is needed on the same
        // thread.
        settings->setServiceAppMode(true);
        QVERIFY(!rowShown(form, QStringLiteral("StartDeviceSearchOnStartup")));
    }

    // Expected rows for each signal type: the two that combine sines need the second frequency,
    // and Random is the one without an increment. tabFormConditions_data() uses this table too.
    void signalTypeBoundRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("secondFrequency");
        QTest::addColumn<bool>("increment");
        QTest::newRow("Sine") << "Sine" << false << true;
        QTest::newRow("Saw") << "Saw" << false << true;
        QTest::newRow("Random") << "Random" << false << false;
        QTest::newRow("Meander") << "Meander" << false << true;
        QTest::newRow("DoubleSine") << "DoubleSine" << true << true;
        QTest::newRow("ModulatedSine") << "ModulatedSine" << true << true;
    }

    void signalTypeBoundRows()
    {
        LanguageContext::setLanguage(QStringLiteral("en_US"));
        QFETCH(QString, type);
        QFETCH(bool, secondFrequency);
        QFETCH(bool, increment);
        // The data rows share this file, so the starting value may come from the row before; the
        // test therefore sets its own.
        VirtualDevicesSettings settings(m_folder.filePath(QStringLiteral("VirtualDevices.xml")));
        PropertyListControl form(&settings);
        QVERIFY(categoryLabels(form).isEmpty());
        auto *combo = qobject_cast<QComboBox *>(form.getWidgetInfo(QStringLiteral("SignalType")).view->getEditor());
        QVERIFY(combo);
        // Start from another value, shown in the editor, so that each case moves the rows.
        const int value = QMetaEnum::fromType<GeneratorSignal::GeneratorType>().keyToValue(type.toLatin1().constData());
        // The Sine case starts from Saw and the others from Sine, so the start differs from the
        // target in each case.
        settings.setSignalType(value == GeneratorSignal::Sine ? GeneratorSignal::Saw : GeneratorSignal::Sine);
        // Wait until the editor has followed. If it still stood on the target, setCurrentIndex()
        // would change nothing and QComboBox would send no signal.
        QTRY_COMPARE_WITH_TIMEOUT(combo->currentData().toInt(), int(settings.getSignalType()), 30000);
        // The keys show translated; the row's editor writes the key's value.
        QCOMPARE(combo->itemText(combo->findData(int(GeneratorSignal::DoubleSine))),
                 QStringLiteral("Two sine waves sum"));
        // findData() searches by enum value, so neither the order of the items nor their
        // translation matters here.
        combo->setCurrentIndex(combo->findData(value));
        QCOMPARE(int(settings.getSignalType()), value);
        QCOMPARE(rowShown(form, QStringLiteral("GeneratorSecondFrequency")), secondFrequency);
        QCOMPARE(rowShown(form, QStringLiteral("GeneratorFrequencyIncrement")), increment);

        // The same conditions hold in a form built while the value is set.
        PropertyListControl later(&settings);
        // Both rows must exist even when hidden, so that a false from rowShown() below means
        // hidden and not missing.
        QVERIFY(later.getWidgetInfo(QStringLiteral("GeneratorSecondFrequency")).view);
        QVERIFY(later.getWidgetInfo(QStringLiteral("GeneratorFrequencyIncrement")).view);
        QCOMPARE(rowShown(later, QStringLiteral("GeneratorSecondFrequency")), secondFrequency);
        QCOMPARE(rowShown(later, QStringLiteral("GeneratorFrequencyIncrement")), increment);
    }

    // Some prefixes and suffixes must show as declared whatever the language is; Russian is chosen
    // so that a translated one would differ.
    void untranslatedAffixes()
    {
        LanguageContext::setLanguage(QStringLiteral("ru_RU"));
        VirtualDevicesSettings settings(m_folder.filePath(QStringLiteral("Affixes.xml")));
        // The form holds this one row, so index 0 is the amplitude.
        PropertyListControl form(&settings, QStringLiteral("GeneratorAmplitude"), PropertyListControl::OneProperty);
        auto *box = qobject_cast<QDoubleSpinBox *>(form.getWidgetInfo(0).view->getEditor());
        QVERIFY(box);
        QCOMPARE(box->suffix(), QStringLiteral("µV"));
        QCOMPARE(box->prefix(), QStringLiteral("±"));
        // The text joins prefix, number and suffix: "±", then 250 with one decimal, then "µV".
        QCOMPARE(box->text(), QStringLiteral("±250.0µV"));
        // A translated suffix next to it.
        PropertyListControl rate(&settings, QStringLiteral("GeneratorSamplingRate"), PropertyListControl::OneProperty);
        // "Гц" proves that Russian is in force, so the unchanged "µV" above is not just a form
        // left in English.
        QCOMPARE(qobject_cast<QSpinBox *>(rate.getWidgetInfo(0).view->getEditor())->suffix(), QStringLiteral("Гц"));
    }

    // Clicks the pick button of a path row and lets the answerer play the user: the path must
    // reach the property, then the text field.
    void edfPathPicksThroughTheSeam()
    {
        VirtualDevicesSettings settings(m_folder.filePath(QStringLiteral("Pick.xml")));
        PropertyListControl form(&settings, QStringLiteral("VirtualDevices"), PropertyListControl::OneCategory);
        const QString recording = m_folder.filePath(QStringLiteral("record.edf"));
        QFile file(recording);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QStringList filters;
        // Takes the place of a user at a dialog. A dialog of another kind is rejected, which
        // leaves the filters empty and fails the comparison below.
        DialogSeam::setAnswerer([&](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            filters = files->nameFilters();
            files->selectFile(recording);
            return int(QDialog::Accepted);
        });
        auto *view = qobject_cast<SpecialPropertyView *>(form.getWidgetInfo(QStringLiteral("EDFPath")).view);
        QVERIFY(view);
        // The answerer has run by the time the click returns, so its results can be read straight
        // away.
        QTest::mouseClick(view->pickButton(), Qt::LeftButton);
        // Both patterns belong to one filter entry, so the list has a single element.
        QCOMPARE(filters, QStringList{"(*.edf *.bdf)"});
        QCOMPARE(settings.getEDFPath(), recording);
        QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<QLineEdit *>(view->getEditor())->text(), recording, 30000);
    }

    void suggestionStepping_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<double>("start");
        // Steps, values and texts run in parallel: entry i holds what is expected after steps 0 to
        // i.
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QStringList>("texts");
        // From 100, one step down gives 45 and, in the next row, one step up gives 50. Both lie
        // below the start, so a step does not have to move in its own direction.
        QTest::newRow("LPF down") << "LPF" << 100.0 << QList<int>{-1} << QList<double>{45} << QStringList{"45.0"};
        QTest::newRow("LPF up") << "LPF" << 100.0 << QList<int>{1} << QList<double>{50} << QStringList{"50.0"};
        QTest::newRow("HPF up") << "HPF" << 3.0 << QList<int>{1} << QList<double>{4} << QStringList{"4.0"};
        // Goes 1, 0.5, 0.1 and then stays at 0.1, the lowest suggestion.
        QTest::newRow("VisualYScale down") << "VisualYScale" << 1.0 << QList<int>{-1, -1, -1}
                                           << QList<double>{0.5, 0.1, 0.1} << QStringList{"0.5", "0.1", "0.1"};
        QTest::newRow("VisualYScale up") << "VisualYScale" << 5.0 << QList<int>{1, 1}
                                         << QList<double>{10, 20} << QStringList{"10", "20"};
    }

    void suggestionStepping()
    {
        QFETCH(QString, property);
        QFETCH(double, start);
        QFETCH(QList<int>, steps);
        QFETCH(QList<double>, values);
        QFETCH(QStringList, texts);
        auto settings = freshSettings();
        // The start value is set before the form is built, so the editor opens on it.
        settings->setValue(property, start);
        PropertyListControl form(settings.get(), property, PropertyListControl::OneProperty);
        BasePropertyView *view = form.getWidgetInfo(0).view;
        auto *box = qobject_cast<DoubleSpinBoxWithSuggestions *>(view->getEditor());
        QVERIFY(box);
        for (int i = 0; i < steps.size(); ++i) {
            // Only the sign of a step counts; each entry makes a single step.
            if (steps.at(i) > 0)
                view->up();
            else
                view->down();
            QCOMPARE(settings->getValue(property).toDouble(), values.at(i));
            // cleanText() leaves out prefix and suffix. The text is checked besides the value
            // because its decimals vary: 0.5 shows as "0.5" but 10 as "10".
            QCOMPARE(box->cleanText(), texts.at(i));
        }
    }

    void tabForm()
    {
        auto settings = freshSettings();
        PropertyTabWidget tabs(settings.get());
        QTabWidget *widget = tabs.getTabWidget();
        // Every tab but the common one holds only rows bound to the advanced switch.
        QCOMPARE(widget->count(), 1);
        QCOMPARE(widget->tabText(0), QStringLiteral("Common"));
        QVERIFY(!rowShown(tabs, QStringLiteral("HPF")));

        settings->setAdvancedSettings(true);
        // Tabs come back as soon as one of their rows is shown, and the current tab does not
        // change.
        QCOMPARE(widget->count(), 6);
        QCOMPARE(widget->tabText(1), QStringLiteral("Data processing"));
        QCOMPARE(widget->currentIndex(), 0);
        QVERIFY(rowShown(tabs, QStringLiteral("HPF")));

        // Selects a tab that is about to disappear; after the tabs return, the common one is
        // current and the old selection is not restored.
        widget->setCurrentIndex(3);
        settings->setAdvancedSettings(false);
        QCOMPARE(widget->count(), 1);
        settings->setAdvancedSettings(true);
        QCOMPARE(widget->count(), 6);
        // Tab data holds the category key, which identifies a tab whatever its position or
        // translated text.
        QCOMPARE(widget->tabBar()->tabData(widget->currentIndex()).toString(), QStringLiteral("1.Common"));

        // The key is matched without regard to case. "Common" was current before the move, so
        // index 0 afterwards means that the moved tab has become current.
        tabs.moveTab(QStringLiteral("2.dataprocessing"), 0, true);
        QCOMPARE(widget->tabBar()->tabData(0).toString(), QStringLiteral("2.DataProcessing"));
        QCOMPARE(widget->tabText(0), QStringLiteral("Data processing"));
        QCOMPARE(widget->currentIndex(), 0);
        // An unknown key is ignored and leaves the current tab alone.
        tabs.moveTab(QStringLiteral("no such category"), 2, true);
        QCOMPARE(widget->currentIndex(), 0);
    }

    // The enum conditions of the virtual devices hold in the tab form as in the list form.
    void tabFormConditions_data()
    {
        signalTypeBoundRows_data();
    }

    void tabFormConditions()
    {
        QFETCH(QString, type);
        QFETCH(bool, secondFrequency);
        QFETCH(bool, increment);
        VirtualDevicesSettings settings(m_folder.filePath(QStringLiteral("Tabs.xml")));
        PropertyTabWidget tabs(&settings);
        QCOMPARE(tabs.getTabWidget()->count(), 1);
        const int value = QMetaEnum::fromType<GeneratorSignal::GeneratorType>().keyToValue(type.toLatin1().constData());
        // Two assignments make sure that the second one is a change, even for the value the
        // settings started with.
        settings.setSignalType(value == GeneratorSignal::Sine ? GeneratorSignal::Saw : GeneratorSignal::Sine);
        // Here the property is set directly, while signalTypeBoundRows() goes through the combo
        // box.
        settings.setSignalType(GeneratorSignal::GeneratorType(value));
        QCOMPARE(rowShown(tabs, QStringLiteral("GeneratorSecondFrequency")), secondFrequency);
        QCOMPARE(rowShown(tabs, QStringLiteral("GeneratorFrequencyIncrement")), increment);
    }

    void headerLimitAndDescriptionTooltip()
    {
        auto settings = freshSettings();
        // The category is named by its key, number included, and not by the label the user sees.
        PropertyListControl form(settings.get(), QStringLiteral("2.DataProcessing"), PropertyListControl::OneCategory);
        const BasePropertyListWidget::PropertyWidgetInfo hpf = form.getWidgetInfo(QStringLiteral("HPF"));
        QVERIFY(hpf.view);
        QCOMPARE(qobject_cast<QLabel *>(hpf.header)->toolTip(), QStringLiteral("High pass filter"));
        // One category lists its rows whatever their condition, in declaration order.
        QCOMPARE(form.getWidgetInfo(0).name, QStringLiteral("HPF"));
        // Fresh settings have the advanced switch off, which hides this row in the full form;
        // tabForm() relies on that.
        QVERIFY(rowShown(form, QStringLiteral("HPF")));
        form.setMaximumHeaderColumnWidth(-1);
        // -1 is turned into this large maximum instead of being passed on as a negative width.
        QCOMPARE(hpf.header->maximumWidth(), 16777200);
        QVERIFY(form.getHeaderColumnWidth() > 0);

        // An icon in the metadata puts a 16x16 picture in front of the header text.
        PropertyListControl language(settings.get(), QStringLiteral("Language"), PropertyListControl::OneProperty);
        QWidget *header = language.getWidgetInfo(0).header;
        // With an icon the header is a container holding two labels, so code that casts a header
        // to QLabel gets null for such a row.
        QVERIFY(!qobject_cast<QLabel *>(header));
        QCOMPARE(header->findChildren<QLabel *>().size(), 2);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PropertiesTest)
#include "tst_kit_properties.moc"
