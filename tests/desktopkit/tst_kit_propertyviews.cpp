/*
 * Drives each kind of property editor with simulated keys and clicks, and checks the property, the
 * saved file and the widgets. One settings object and one form are made in initTestCase() and
 * shared by nearly all tests, which Qt Test runs in the order they are declared. Values left by
 * one test are therefore the starting point of the next, and moving or inserting a test can change
 * what later ones see. Editors write towards the settings, some at once and some after a delay,
 * while changes to the settings come back to the editors through the event loop; the waiting
 * comparisons mark the delayed paths.
 */
#include "EditorSample.h"

#include "desktop/properties/BasePropertyView.h"
#include "desktop/properties/ColorPropertyView.h"
#include "desktop/properties/DoubleSpinBoxWithSuggestions.h"
#include "desktop/properties/PropertyListControl.h"
#include "desktop/properties/TextPropertyViews.h"
#include "toolkit/helpers/DialogSeam.h"
#include "toolkit/settings/AbstractMetaDescription.h"
#include "toolkit/settings/AbstractMetaDescriptor.h"
#include "toolkit/settings/LanguageContext.h"

#include "common/TestSupport.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

// The typed editors of a generated form over a settings class with one property of every kind:
// which editor each row gets, that typing and clicking write the property and its file, that
// values set elsewhere show, and the default button's looks.
class PropertyViewsTest : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last, after the settings object whose file lies in it.
    QTemporaryDir m_folder;
    std::unique_ptr<EditorSample> m_settings;
    // Works on m_settings through a plain pointer, so it must go before the settings do.
    std::unique_ptr<PropertyListControl> m_form;

    // Null for a name without a row; most callers use the result unchecked, so they must name a
    // row that exists.
    BasePropertyView *view(const char *name) const
    {
        return m_form->getWidgetInfo(QString::fromLatin1(name)).view;
    }

    // Gives a row's editor as the expected widget type, or null with a warning that names the row,
    // since a bare null would not tell which lookup failed. The row itself must exist.
    template <typename T>
    T *editorOf(const char *name) const
    {
        T *editor = qobject_cast<T *>(view(name)->getEditor());
        if (!editor)
            qWarning() << "no editor of the expected type for" << name;
        return editor;
    }

    // Selects everything and types over it, as a user would. Editors that write on each key see
    // the steps between: typing "42" passes through 4. The event loop is not turned between the
    // keys here.
    static void replaceText(QWidget *editor, const QString &text)
    {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
    }

    // Property name to text, as Python's own XML parser reads the settings file.
    QMap<QString, QString> fileValues() const
    {
        // The file is read by a separate script, so an error shared by the program's own writer
        // and reader cannot hide.
        const TestSupport::ProcessResult result =
            TestSupport::runReference(QStringLiteral("settings_xml.py"), {m_settings->getFilepath()});
        QMap<QString, QString> values;
        const QStringList lines = QString::fromUtf8(result.out).split(QLatin1Char('\n'));
        // The first output line is not a name and value pair, so it is skipped.
        for (const QString &line : lines.mid(1)) {
            // "Count", a tab and "42" gives position 5, hence name "Count" and value "42". Lines
            // with no tab or no name are dropped, which includes the empty piece after the last
            // newline; further tabs stay in the value.
            const int tab = line.indexOf(QLatin1Char('\t'));
            if (tab > 0)
                values.insert(line.left(tab), line.mid(tab + 1));
        }
        return values;
    }

private slots:
    // Runs once, before the first test; what it builds stays in use until cleanupTestCase().
    void initTestCase()
    {
        // Registers a second name for the type, so that a lookup by the text "Double" finds it as
        // well as "double".
        qRegisterMetaType<double>("Double");
        qRegisterMetaType<EditorSample::Speed>("Speed");
        LanguageContext::setLanguage(QStringLiteral("en_US"));
        m_settings = std::make_unique<EditorSample>(m_folder.filePath(QStringLiteral("Editor.xml")));
        AbstractMetaDescriptor *descriptor = m_settings->metaDescriptor();
        // The choices go into the metadata before the form is built, so the rows are made with
        // them.
        descriptor->propertyByName(QStringLiteral("Choice"))->choices = QStringList{"zero", "one", "two"};
        descriptor->propertyByName(QStringLiteral("ChoiceText"))->choices = QStringList{"a", "b", "c"};
        m_form = std::make_unique<PropertyListControl>(m_settings.get(), QString(),
                                                       PropertyListControl::AllCategoriesPlain);
        m_form->show();
        // Key presses, clicks and the width checks need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get(), 30000));
    }

    void cleanupTestCase()
    {
        DialogSeam::setAnswerer(nullptr);
        // The form goes first because its views still refer to the settings.
        m_form.reset();
        m_settings.reset();
    }

    void editorChoice_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("viewClass");
        QTest::addColumn<int>("span");
        // Property, view class and number of grid columns. Path, multi-line and text editors span
        // two columns; the others take one.
        const QList<std::tuple<const char *, const char *, int>> rows{
            {"PickedFile", "SpecialPropertyView", 2},   {"LowerPick", "SpecialPropertyView", 2},
            {"AnyFile", "SpecialPropertyView", 2},      {"Folder", "SpecialPropertyView", 2},
            {"Notes", "MultilinePropertyView", 2},      {"Volume", "SliderPropertyView", 1},
            {"Choice", "EnumStringListPropertyView", 1}, {"ChoiceText", "EnumStringListPropertyView", 1},
            {"Pace", "EnumPropertyView", 1},            {"Enabled", "BoolPropertyView", 1},
            {"Count", "IntPropertyView", 1},            {"Size", "IntPropertyView", 1},
            {"Spot", "IntPropertyView", 1},             {"Day", "DatePropertyView", 1},
            {"Moment", "DatePropertyView", 1},          {"Ratio", "DoublePropertyView", 1},
            {"Gain", "DoublePropertyView", 1},          {"Tint", "ColorPropertyView", 1},
            {"Title", "StringPropertyView", 2},         {"Spelt", "StringPropertyView", 2},
        };
        for (const auto &[property, viewClass, span] : rows)
            QTest::newRow(property) << property << viewClass << span;
    }

    void editorChoice()
    {
        QFETCH(QString, property);
        QFETCH(QString, viewClass);
        QFETCH(int, span);
        const BasePropertyListWidget::PropertyWidgetInfo info = m_form->getWidgetInfo(property);
        QVERIFY(info.view);
        // Compares the exact class name; a cast would also accept a class derived from the
        // expected one.
        QCOMPARE(info.view->metaObject()->className(), viewClass);
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        QGridLayout *grid = m_form->getLayout();
        // If the view were not in the grid, these variables would keep their zeros and the column
        // check below would fail.
        grid->getItemPosition(grid->indexOf(info.view), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(row, info.row);
        QCOMPARE(column, 1);
        QCOMPARE(columnSpan, span);
        // The header shares the grid row with its editor and sits in column 0.
        QCOMPARE(grid->itemAtPosition(row, 0)->widget(), info.header);
    }

    void rowsStartBelowAnEmptyFirstRow()
    {
        // No category anywhere: no category label, and the first row sits in grid row 1.
        QVERIFY(m_form->findChildren<QLabel *>(QStringLiteral("propertyCategoryLabel")).isEmpty());
        // With no category label to make room for, the first property sits in row 1.
        QCOMPARE(m_form->getWidgetInfo(0).row, 1);
        QCOMPARE(m_form->getLayout()->itemAtPosition(0, 0), nullptr);
        // Names are looked up without regard to case, and the result carries the declared
        // spelling.
        QCOMPARE(m_form->getWidgetInfo(QStringLiteral("title")).name, QStringLiteral("Title"));
        // An unknown name is no error: it gives an info whose view is null.
        QCOMPARE(m_form->getWidgetInfo(QStringLiteral("missing")).view, nullptr);
        // Not visible: no row. A row bound to a property outside the form stays shown.
        QCOMPARE(m_form->getWidgetInfo(QStringLiteral("Internal")).view, nullptr);
        QVERIFY(!m_form->getWidgetInfo(QStringLiteral("Orphan")).view->isHidden());
    }

    // Starts from the defaults, because the tests before it change no value. A plain comparison
    // means that the editor writes at once; a waiting one means that the write comes later.
    void typingAndClickingWrite()
    {
        QVERIFY(editorOf<QLineEdit>("PickedFile"));
        // Typed without clearing the field first, so the field has to be empty at this point.
        QTest::keyClicks(editorOf<QLineEdit>("PickedFile"), QStringLiteral("/data/a.edf"));
        QCOMPARE(m_settings->getPickedFile(), QStringLiteral("/data/a.edf"));

        QTest::keyClicks(editorOf<QPlainTextEdit>("Notes"), QStringLiteral("line"));
        QTRY_COMPARE_WITH_TIMEOUT(m_settings->getNotes(), QStringLiteral("line"), 30000);

        // One key press moves the slider by one step, from 5 to 6.
        QTest::keyClick(view("Volume")->findChild<QSlider *>(), Qt::Key_Right);
        QCOMPARE(m_settings->getVolume(), 6);
        replaceText(view("Volume")->findChild<QSpinBox *>(), QStringLiteral("9"));
        QCOMPARE(m_settings->getVolume(), 9);
        // The slider has to lag behind here: it follows the property through the event loop, which
        // has not turned since the typing. Anything that processes events between these lines
        // would break this check.
        QCOMPARE(view("Volume")->findChild<QSlider *>()->value(), 6);
        QTRY_COMPARE_WITH_TIMEOUT(view("Volume")->findChild<QSlider *>()->value(), 9, 30000);

        // Both lists move from their second entry to the third. Choice stores the index, 2, while
        // ChoiceText stores the text, "c".
        QTest::keyClick(editorOf<QComboBox>("Choice"), Qt::Key_Down);
        QCOMPARE(m_settings->getChoice(), 2);
        QTest::keyClick(editorOf<QComboBox>("ChoiceText"), Qt::Key_Down);
        QCOMPARE(m_settings->getChoiceText(), QStringLiteral("c"));
        QTest::keyClick(editorOf<QComboBox>("Pace"), Qt::Key_Down);
        QCOMPARE(m_settings->getPace(), EditorSample::Auto);

        QTest::mouseClick(editorOf<QCheckBox>("Enabled"), Qt::LeftButton);
        QCOMPARE(m_settings->getEnabled(), false);

        replaceText(editorOf<QSpinBox>("Count"), QStringLiteral("42"));
        QCOMPARE(m_settings->getCount(), 42);
        replaceText(editorOf<QSpinBox>("Size"), QStringLiteral("9"));
        QCOMPARE(m_settings->getSize(), 9u);

        QDateEdit *day = editorOf<QDateEdit>("Day");
        const QDate shown = day->date();
        // The Up key changes the current section, so the day section is selected to make the step
        // one day.
        day->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(day, Qt::Key_Up);
        QCOMPARE(m_settings->getDay(), shown.addDays(1));
        QDateEdit *moment = editorOf<QDateEdit>("Moment");
        moment->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(moment, Qt::Key_Up);
        // Only the date part is compared; the property also has a time of day.
        QCOMPARE(m_settings->getMoment().date(), moment->date());

        // The property is written on the way too, as "0", "0.", "0.7" and "0.75" are typed; the
        // last one counts.
        replaceText(editorOf<QDoubleSpinBox>("Ratio"), QStringLiteral("0.75"));
        QCOMPARE(m_settings->getRatio(), 0.75);
        replaceText(editorOf<QDoubleSpinBox>("Gain"), QStringLiteral("2.5"));
        QCOMPARE(m_settings->getGain(), 2.5f);

        // Picks a colour in place of the user, but only if the dialog offers an alpha channel;
        // otherwise it rejects, and the comparison below fails.
        DialogSeam::setAnswerer([](QDialog *dialog) {
            auto *colours = qobject_cast<QColorDialog *>(dialog);
            if (!colours || !colours->testOption(QColorDialog::ShowAlphaChannel))
                return int(QDialog::Rejected);
            colours->setCurrentColor(QColor(0x12, 0xAB, 0x34));
            return int(QDialog::Accepted);
        });
        // A static cast is enough because editorChoice() has already checked the class of this
        // row.
        auto *tint = static_cast<ColorPropertyView *>(view("Tint"));
        QTest::mouseClick(tint->swatch(), Qt::LeftButton);
        QCOMPARE(m_settings->getTint(), QColor(0x12, 0xAB, 0x34));
        // The label writes the hex digits in upper case, while the file checked below has
        // "#12ab34".
        QCOMPARE(tint->label()->text(), QStringLiteral("#12AB34"));

        const QString folder = m_folder.filePath(QStringLiteral("picked"));
        // The folder must exist before the dialog can select it.
        QVERIFY(QDir().mkpath(folder));
        DialogSeam::setAnswerer([folder](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files || files->fileMode() != QFileDialog::Directory)
                return int(QDialog::Rejected);
            files->selectFile(folder);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(static_cast<SpecialPropertyView *>(view("Folder"))->pickButton(), Qt::LeftButton);
        QCOMPARE(m_settings->getFolder(), folder);
        // A cancelled dialog writes nothing.
        DialogSeam::setAnswerer([](QDialog *) { return int(QDialog::Rejected); });
        QTest::mouseClick(static_cast<SpecialPropertyView *>(view("Folder"))->pickButton(), Qt::LeftButton);
        QCOMPARE(m_settings->getFolder(), folder);
        // This class has no cleanup() between tests, so the answerer is taken out by hand.
        DialogSeam::setAnswerer(nullptr);

        replaceText(editorOf<QLineEdit>("Title"), QStringLiteral("typed"));
        QTRY_COMPARE_WITH_TIMEOUT(m_settings->getTitle(), QStringLiteral("typed"), 30000);
        // Spelt is a number edited in a text field, so the text "7.25" has to arrive as the value
        // 7.25.
        replaceText(editorOf<QLineEdit>("Spelt"), QStringLiteral("7.25"));
        QTRY_COMPARE_WITH_TIMEOUT(m_settings->getSpelt(), 7.25, 30000);

        // Nothing is saved explicitly: the writes above must already have reached the file.
        const QMap<QString, QString> file = fileValues();
        // Shows the stored form of each kind: an enum by key name, a flag as "false", a choice by
        // index.
        const QMap<QString, QString> expected{
            {"PickedFile", "/data/a.edf"}, {"Notes", "line"}, {"Volume", "9"},      {"Choice", "2"},
            {"ChoiceText", "c"},          {"Pace", "Auto"},  {"Enabled", "false"}, {"Count", "42"},
            {"Size", "9"},                {"Ratio", "0.75"}, {"Gain", "2.5"},      {"Tint", "#12ab34"},
            {"Folder", folder},           {"Title", "typed"}, {"Spelt", "7.25"},
        };
        // A property missing from the file reads as an empty text, which equals none of the
        // expected values, so it fails as well.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(file.value(it.key()), it.value());
        QCOMPARE(file.value(QStringLiteral("Day")), m_settings->getDay().toString(Qt::ISODate));
        QVERIFY(!file.value(QStringLiteral("Moment")).isEmpty());
    }

    // Values written on another thread reach the editors once the event loop turns.
    // Each keystroke writes the property, whose echo reaches the box before the next key.
    void typingDecimalsWithTheEchoBetweenKeys_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expected");
        QTest::newRow("limited, two decimals") << "Ratio" << "0.75" << 0.75;
        QTest::newRow("float with a suffix") << "Gain" << "2.5" << 2.5;
        // "0", "0." and "0.0" are all worth 0, so an echo that rewrote the text from the value
        // would lose what was typed before the 5 arrives.
        QTest::newRow("zeros after the point") << "Ratio" << "0.05" << 0.05;
    }

    void typingDecimalsWithTheEchoBetweenKeys()
    {
        QFETCH(QString, property);
        QFETCH(QString, typed);
        QFETCH(double, expected);
        auto *box = editorOf<QDoubleSpinBox>(property.toLatin1().constData());
        QVERIFY(box);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        for (const QChar key : typed) {
            QTest::keyClicks(box, QString(key));
            // Delivers the pending echo now, so that it meets a half-typed number.
            QCoreApplication::processEvents();
        }
        // An exact comparison. Gain is a float, so its sample is 2.5, which a float holds without
        // rounding.
        QCOMPARE(m_settings->getValue(property).toDouble(), expected);
        QCOMPARE(box->value(), expected);
    }

    void valuesFromAnotherThread()
    {
        // QThread::wait orders the thread's work before its return through a wait condition inside Qt,
        // which the thread sanitizer cannot see; the flag shows it the same order.
        std::atomic<bool> written{false};
        // QThread::create() leaves ownership to the caller. The lambda uses the test object and a
        // local flag, so the thread must end before this function does.
        std::unique_ptr<QThread> writer(QThread::create([this, &written]() {
            m_settings->setCount(55);
            m_settings->setRatio(0.25);
            m_settings->setTitle(QStringLiteral("remote"));
            m_settings->setPace(EditorSample::Slow);
            written.store(true, std::memory_order_release);
        }));
        writer->start();
        // The main thread is blocked while it waits and handles no events, so the editors catch up
        // only in the waiting comparisons below.
        QVERIFY(writer->wait(5000));
        QVERIFY(written.load(std::memory_order_acquire));
        QTRY_COMPARE_WITH_TIMEOUT(editorOf<QSpinBox>("Count")->value(), 55, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(editorOf<QDoubleSpinBox>("Ratio")->value(), 0.25, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(editorOf<QLineEdit>("Title")->text(), QStringLiteral("remote"), 30000);
        // Slow is the first entry of the enum's combo box.
        QTRY_COMPARE_WITH_TIMEOUT(editorOf<QComboBox>("Pace")->currentIndex(), 0, 30000);
    }

    void defaultButtonLooks()
    {
        QPushButton *button = view("Enabled")->defaultButton();
        QVERIFY(button);
        QCOMPARE(button->size(), QSize(8, 8));
        // The tooltip quotes the default as text; for Gain further down it carries the unit too,
        // "1.5µV".
        QCOMPARE(button->toolTip(), QStringLiteral("Set default to 'true'"));
        m_settings->setEnabled(false);
        // The button's look follows the property through the event loop, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(button->styleSheet(), BasePropertyView::DefaultLookChanged, 30000);
        QTest::mouseClick(button, Qt::LeftButton);
        // A click writes the default at once; only the looks are late.
        QCOMPARE(m_settings->getEnabled(), true);
        QTRY_COMPARE_WITH_TIMEOUT(button->styleSheet(), BasePropertyView::DefaultLookAtDefault, 30000);
        QCOMPARE(editorOf<QCheckBox>("Enabled")->isChecked(), true);

        // Moving away from the default and back again, for a number, an enum and a text.
        m_settings->setRatio(0.5);
        // 0.5 is the default of Ratio, so reaching it by an ordinary write gives the same look as
        // a click on the button.
        QTRY_COMPARE_WITH_TIMEOUT(view("Ratio")->defaultButton()->styleSheet(), BasePropertyView::DefaultLookAtDefault, 30000);
        m_settings->setRatio(0.6);
        QTRY_COMPARE_WITH_TIMEOUT(view("Ratio")->defaultButton()->styleSheet(), BasePropertyView::DefaultLookChanged, 30000);
        QTest::mouseClick(view("Gain")->defaultButton(), Qt::LeftButton);
        QCOMPARE(m_settings->getGain(), 1.5f);
        QTRY_COMPARE_WITH_TIMEOUT(view("Gain")->defaultButton()->styleSheet(), BasePropertyView::DefaultLookAtDefault, 30000);
        QCOMPARE(view("Gain")->defaultButton()->toolTip(), QStringLiteral("Set default to '1.5µV'"));
        QTest::mouseClick(view("Pace")->defaultButton(), Qt::LeftButton);
        // Pace was left at Slow by the thread test, so the return to Fast is a real change.
        QCOMPARE(m_settings->getPace(), EditorSample::Fast);
        QTRY_COMPARE_WITH_TIMEOUT(view("Pace")->defaultButton()->styleSheet(), BasePropertyView::DefaultLookAtDefault, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(editorOf<QComboBox>("Pace")->currentIndex(), 1, 30000);
        QTest::mouseClick(view("Title")->defaultButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(editorOf<QLineEdit>("Title")->text(), QStringLiteral("hello"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(view("Title")->defaultButton()->styleSheet(), BasePropertyView::DefaultLookAtDefault, 30000);
    }

    // Two separate reasons for having no button: Level has no default but can be edited, while
    // Fixed is read-only and its whole view is disabled. Title is the counter-example that has
    // one.
    void noDefaultAndReadOnlyRows()
    {
        QCOMPARE(view("Level")->defaultButton(), nullptr);
        QCOMPARE(view("Fixed")->defaultButton(), nullptr);
        QVERIFY(!view("Fixed")->isEnabled());
        QVERIFY(view("Level")->isEnabled());
        QVERIFY(view("Title")->defaultButton());
    }

    void numberEditorSetUp()
    {
        // An integer step of 0.5 truncates to a single step of 0; limits and affixes as declared.
        QSpinBox *count = editorOf<QSpinBox>("Count");
        // 0.5 converted to int is 0, so the arrows add nothing to Count; typing still changes it.
        QCOMPARE(count->singleStep(), 0);
        QCOMPARE(count->minimum(), -5);
        QCOMPARE(count->maximum(), 100);
        QSpinBox *size = editorOf<QSpinBox>("Size");
        // The box for the unsigned Size spans the whole int range, the widest that a QSpinBox can
        // hold.
        QCOMPARE(size->minimum(), std::numeric_limits<int>::min());
        QCOMPARE(size->maximum(), std::numeric_limits<int>::max());
        // "Precision" 1.5 is not an integer: the spin box keeps its own two decimals; the empty
        // and the non-numeric suggestion parts are skipped; "!-µV" shows untranslated.
        auto *gain = editorOf<DoubleSpinBoxWithSuggestions>("Gain");
        QCOMPARE(gain->decimals(), 2);
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // comma inside the braces.
        QCOMPARE(gain->suggestions(), (QList<double>{1, 3}));
        QCOMPARE(gain->suffix(), QStringLiteral("µV"));
        QCOMPARE(editorOf<QDoubleSpinBox>("Ratio")->decimals(), 2);
    }

    void fileFilters_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("filter");
        QTest::newRow("two extensions") << "PickedFile" << "(*.edf *.bdf)";
        QTest::newRow("lower-case kind") << "LowerPick" << "(*.txt)";
        QTest::newRow("any file") << "AnyFile" << "Any file(*.*)";
    }

    void fileFilters()
    {
        QFETCH(QString, property);
        QFETCH(QString, filter);
        auto *special = static_cast<SpecialPropertyView *>(m_form->getWidgetInfo(property).view);
        // The view's own filter text is checked first, then what the dialog really receives.
        QCOMPARE(special->fileFilter(), filter);
        QStringList offered;
        // Notes the filters and then rejects, so the stored path stays untouched.
        DialogSeam::setAnswerer([&offered](QDialog *dialog) {
            offered = static_cast<QFileDialog *>(dialog)->nameFilters();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(special->pickButton(), Qt::LeftButton);
        // Removed before the comparison, because a failing QCOMPARE returns at once and would
        // leave an answerer that refers to a dead local variable.
        DialogSeam::setAnswerer(nullptr);
        QCOMPARE(offered, QStringList{filter});
    }

    void multilinePlaceholderAndHeaders()
    {
        QCOMPARE(editorOf<QPlainTextEdit>("Notes")->placeholderText(), QStringLiteral("Write here"));
        QCOMPARE(editorOf<QLineEdit>("Title")->placeholderText(), QStringLiteral("Type here"));
        m_form->setMaximumHeaderColumnWidth(-1);
        // The limit has to reach the header of every row; -1 becomes the same large maximum in
        // each.
        for (int i = 0; i < m_form->rowCount(); ++i)
            QCOMPARE(m_form->getWidgetInfo(i).header->maximumWidth(), 16777200);
        m_form->setMaximumHeaderColumnWidth(40);
        QCOMPARE(m_form->getWidgetInfo(0).header->maximumWidth(), 40);
        m_form->showHeaders(false);
        QVERIFY(m_form->getWidgetInfo(3).header->isHidden());
        m_form->showHeaders(true);
        // Hiding and showing both match names without regard to case. The row ends up shown again,
        // and the next test types into it.
        m_form->hideItems({QStringLiteral("title")});
        QVERIFY(m_form->getWidgetInfo(QStringLiteral("Title")).view->isHidden());
        m_form->showItems({QStringLiteral("TITLE")}, true);
        QVERIFY(!m_form->getWidgetInfo(QStringLiteral("Title")).view->isHidden());
    }

    // The text field grows while the user types and shrinks again, never below its minimum.
    void textFieldFollowsItsText()
    {
        auto *title = editorOf<QLineEdit>("Title");
        replaceText(title, QStringLiteral("a rather long text that needs room"));
        // Read straight after typing: the field resizes with the keystrokes and not with the
        // delayed write.
        const int wide = title->width();
        QVERIFY(wide > 100);
        replaceText(title, QStringLiteral("ab"));
        QVERIFY(title->width() < wide);
        // Two letters need less room than this, so the width stops at the field's minimum of 50.
        QCOMPARE(title->width(), 50);
        // Lets the delayed write finish here, so that it cannot land in the middle of a later
        // test.
        QTRY_COMPARE_WITH_TIMEOUT(m_settings->getTitle(), QStringLiteral("ab"), 30000);
    }

    // A text choice is stored untranslated, whatever the interface language shows.
    void choiceStoredUntranslated()
    {
        LanguageContext::setLanguage(QStringLiteral("ru_RU"));
        // A settings object and file of its own, so the changed choices and language leave the
        // shared form alone.
        EditorSample settings(m_folder.filePath(QStringLiteral("Choices.xml")));
        settings.metaDescriptor()->propertyByName(QStringLiteral("ChoiceText"))->choices =
            QStringList{"b", "Other"};
        PropertyListControl form(&settings, QStringLiteral("ChoiceText"), PropertyListControl::OneProperty);
        auto *combo = qobject_cast<QComboBox *>(form.getWidgetInfo(0).view->getEditor());
        QVERIFY(combo);
        // The property's default is "b", which is the first entry of the new list.
        QCOMPARE(combo->currentIndex(), 0);
        // The list shows the translation, while the property checked below receives the original
        // word.
        QCOMPARE(combo->itemText(1), QStringLiteral("Другое"));
        combo->setCurrentIndex(1);
        QCOMPARE(settings.getChoiceText(), QStringLiteral("Other"));
        settings.setChoiceText(QStringLiteral("b"));
        QTRY_COMPARE_WITH_TIMEOUT(combo->currentIndex(), 0, 30000);
        // Put back by hand, as no per-test cleanup does it and the shared form is in English.
        LanguageContext::setLanguage(QStringLiteral("en_US"));
    }

    // Comes last because it removes the editor of Count for good, and earlier tests need that
    // editor.
    void substitutions()
    {
        // Created without a parent; once placed in the row's layout it belongs to the form's
        // widgets and is deleted with them.
        auto *replacement = new QLabel(QStringLiteral("custom"));
        QVERIFY(m_form->substituteEditor(QStringLiteral("Count"), replacement));
        // The view does not report a substitute as its editor, so code that asks for one must
        // expect null.
        QCOMPARE(view("Count")->getEditor(), nullptr);
        QCOMPARE(view("Count")->getEditingLayout()->itemAt(0)->widget(), replacement);
        m_settings->setCount(11);
        // The rest of the row keeps working: the default button still follows the property after
        // the swap.
        QTRY_COMPARE_WITH_TIMEOUT(view("Count")->defaultButton()->styleSheet(), BasePropertyView::DefaultLookChanged, 30000);
        auto *header = new QLabel(QStringLiteral("Header"));
        QVERIFY(m_form->substituteHeader(QStringLiteral("Count"), header));
        // The row number is still valid after the swap, because the new header takes the old one's
        // grid cell.
        const int row = m_form->getWidgetInfo(QStringLiteral("Count")).row;
        QCOMPARE(m_form->getLayout()->itemAtPosition(row, 0)->widget(), header);
        // An unknown name makes both calls return false.
        QVERIFY(!m_form->substituteEditor(QStringLiteral("missing"), nullptr));
        QVERIFY(!m_form->substituteHeader(QStringLiteral("missing"), nullptr));
    }
};

// Provides main() with a QApplication and runs the private slots in declaration order, on which
// the shared form depends.
QTEST_MAIN(PropertyViewsTest)
#include "tst_kit_propertyviews.moc"
