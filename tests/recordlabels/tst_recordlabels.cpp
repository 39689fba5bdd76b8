/*
 * Checks the translation between one settings text and ten label slots, where each line of the
 * text is "label;key name" and its position is the slot. Most tests store a text in a
 * LabelSettings, build a RecordLabelsModel on it by property name and compare the slots; others
 * edit the model and read the property back. A second model built on the stored text proves the
 * round trip. Changes made to the settings behind a living model are checked too, including one
 * from another thread, which needs the event loop to run. In each test the settings are declared
 * before the model that uses them, so they outlive it.
 */
#include "records/RecordLabelsModel.h"

#include "LabelSettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <QtTest>

namespace {

using Slots = QVector<QPair<QString, int>>;

// Keeps the model's order, so one comparison covers the number of slots, their places, texts and
// keys.
Slots slotsOf(const RecordLabelsModel &model)
{
    Slots result;
    for (const RecordLabel &label : model.labels())
        result.append({label.text, label.key});
    return result;
}

// The ten default slots with the first ones replaced.
Slots defaultsWith(const Slots &first)
{
    Slots result;
    // The digit keys have consecutive codes, so slot 0 gets Key_1 and slot 8 gets Key_9. Key_0
    // lies below Key_1 and has to be added separately as slot 9.
    for (int i = 0; i < 9; ++i)
        result.append({QString(), Qt::Key_1 + i});
    result.append({QString(), Qt::Key_0});
    // `first` may hold ten entries at most, since the result is indexed and not extended.
    for (int i = 0; i < first.size(); ++i)
        result[i] = first.at(i);
    return result;
}

} // namespace

class RecordLabelsTest : public QObject
{
    Q_OBJECT
private slots:
    void settingTextToSlots_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<Slots>("expected");
        QTest::newRow("empty") << QString() << defaultsWith({});
        // A text of nothing but blanks counts as no setting and keeps the default keys, unlike an
        // empty line between others, which clears its slot's key.
        QTest::newRow("blanks only") << QStringLiteral(" \n ") << defaultsWith({});
        QTest::newRow("two lines") << QStringLiteral("Blink;Key_B\nRest;Key_R")
                                   << defaultsWith({{"Blink", Qt::Key_B}, {"Rest", Qt::Key_R}});
        // A line without a key takes the slot's default away: slot 0 ends with Key_unknown, not
        // Key_1.
        QTest::newRow("no key") << QStringLiteral("Eyes closed") << defaultsWith({{"Eyes closed", Qt::Key_unknown}});
        // Slot 4 keeps its default Key_5 as well, so two slots may share a key.
        QTest::newRow("no text") << QStringLiteral(";Key_5") << defaultsWith({{"", Qt::Key_5}});
        QTest::newRow("unknown key name") << QStringLiteral("Jump;Key_Foo") << defaultsWith({{"Jump", Qt::Key_unknown}});
        QTest::newRow("key names are case-sensitive") << QStringLiteral("Jump;key_b") << defaultsWith({{"Jump", Qt::Key_unknown}});
        // Skipping the empty line would move "C" to slot 1; it has to stay in slot 2.
        QTest::newRow("empty line keeps its place")
            << QStringLiteral("A;Key_F5\n\nC;Key_unknown")
            << defaultsWith({{"A", Qt::Key_F5}, {"", Qt::Key_unknown}, {"C", Qt::Key_unknown}});
        QTest::newRow("lines are trimmed") << QStringLiteral("  Глаза;Key_G  \r\n")
                                           << defaultsWith({{"Глаза", Qt::Key_G}});
        QTest::newRow("extra pieces are ignored") << QStringLiteral("A;Key_A;junk") << defaultsWith({{"A", Qt::Key_A}});

        QStringList twelve;
        Slots firstTen;
        for (int i = 0; i < 12; ++i) {
            // Labels count from 0 and function keys from 1: "L0;Key_F1" up to "L11;Key_F12". The
            // last two lines have no slot and are dropped, so the expected slots end with L9 on
            // F10.
            twelve << QStringLiteral("L%1;Key_F%2").arg(i).arg(i + 1);
            if (i < 10)
                firstTen.append({QStringLiteral("L%1").arg(i), Qt::Key_F1 + i});
        }
        QTest::newRow("twelve lines") << twelve.join('\n') << firstTen;
    }

    void settingTextToSlots()
    {
        QFETCH(QString, setting);
        QFETCH(Slots, expected);
        LabelSettings settings;
        // Stored before the model exists, so this covers the reading done at construction.
        settings.setRecordLabels(setting);
        RecordLabelsModel model(&settings, "RecordLabels");
        QCOMPARE(slotsOf(model), expected);
    }

    void slotsToSettingText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Settings.xml");
        LabelSettings settings(path);
        RecordLabelsModel model(&settings, "RecordLabels");
        // One edit writes all ten lines, which turns the defaults, until now absent from the
        // setting, into stored text.
        model.setLabel(0, "Blink");
        QCOMPARE(settings.getRecordLabels(),
                 QStringLiteral("Blink;Key_1\n;Key_2\n;Key_3\n;Key_4\n;Key_5\n;Key_6\n;Key_7\n;Key_8\n;Key_9\n;Key_0"));
        // A cleared key is written out by name. Left out, the line would be empty, but it would
        // read back the same.
        model.setKey(1, Qt::Key_unknown);
        model.setKey(2, Qt::Key_Space);
        model.setLabel(9, "Глаза закрыты");
        QCOMPARE(settings.getRecordLabels().split('\n').mid(1, 2), QStringList({";Key_unknown", ";Key_Space"}));
        QCOMPARE(settings.getRecordLabels().split('\n').last(), QStringLiteral("Глаза закрыты;Key_0"));
        QCOMPARE(model.labelForKey(Qt::Key_0), QStringLiteral("Глаза закрыты"));

        // The text went to the settings file: a fresh object reading it gives the same slots.
        LabelSettings reread(path);
        // The test never asks for a save, so this passes only if the edits above reached the file
        // by themselves.
        QVERIFY(reread.reload());
        RecordLabelsModel again(&reread, "RecordLabels");
        QCOMPARE(slotsOf(again), slotsOf(model));
    }

    void separatorsInATextCannotSplitTheLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        // Stored as typed, "a;Key_Z" would read back as the label "a" on key Z.
        QTest::newRow("semicolon") << "a;Key_Z" << "a,Key_Z";
        QTest::newRow("line feed") << "up\ndown;Key_Q" << "up down,Key_Q";
        QTest::newRow("carriage return") << "up\r\ndown" << "up  down";
    }

    void separatorsInATextCannotSplitTheLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        LabelSettings settings;
        RecordLabelsModel model(&settings, "RecordLabels");
        model.setLabel(3, text);
        // The neighbour shows a shift: a line break left in slot 3 would push "next" from slot 4
        // to slot 5.
        model.setLabel(4, "next");
        QCOMPARE(model.labels().at(3).text, stored);
        RecordLabelsModel reloaded(&settings, "RecordLabels");
        QCOMPARE(slotsOf(reloaded), slotsOf(model));
        QCOMPARE(reloaded.labels().at(3).key, int(Qt::Key_4));
        QCOMPARE(reloaded.labels().at(4).text, QStringLiteral("next"));
    }

    void labelForKeyTakesTheFirstSlot()
    {
        LabelSettings settings;
        settings.setRecordLabels("First;Key_B\nSecond;Key_B");
        RecordLabelsModel model(&settings, "RecordLabels");
        QCOMPARE(model.labelForKey(Qt::Key_B), QStringLiteral("First"));
        // Key_3 belongs to slot 2, which has no text, and Key_X to no slot; the empty answer does
        // not tell the two apart.
        QCOMPARE(model.labelForKey(Qt::Key_3), QString());
        QCOMPARE(model.labelForKey(Qt::Key_X), QString());
    }

    void outOfRangeIndexesChangeAndSaveNothing()
    {
        LabelSettings settings;
        settings.setRecordLabels("Blink;Key_B");
        RecordLabelsModel model(&settings, "RecordLabels");
        // Created after the setting is stored, so the count starts at 0 and any save by the model
        // would raise it.
        QSignalSpy changes(&settings, &LabelSettings::changedRecordLabels);
        // Valid indexes are 0 to 9; 10 and -1 are the nearest ones outside.
        model.setLabel(10, "x");
        model.setLabel(-1, "x");
        model.setKey(-1, Qt::Key_A);
        model.setKey(10, Qt::Key_A);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(slotsOf(model), defaultsWith({{"Blink", Qt::Key_B}}));
    }

    void withoutSettingsTheSlotsStayInMemory()
    {
        RecordLabelsModel model(nullptr, "RecordLabels");
        model.setLabel(0, "x");
        QCOMPARE(model.labelForKey(Qt::Key_1), QStringLiteral("x"));

        LabelSettings settings;
        settings.setRecordLabels("Blink;Key_B");
        // Without a property name the settings are neither read nor written, even though the
        // object is there.
        RecordLabelsModel unnamed(&settings, QString());
        QCOMPARE(slotsOf(unnamed), defaultsWith({}));
        unnamed.setLabel(0, "y");
        QCOMPARE(settings.getRecordLabels(), QStringLiteral("Blink;Key_B"));
    }

    // Labels stored elsewhere (the API's setsettings, from its own thread) are the ones a key
    // finds, and an edit of one slot keeps the others.
    void followsTheSettingChangedElsewhere()
    {
        LabelSettings settings;
        settings.setRecordLabels("Blink;Key_B");
        RecordLabelsModel model(&settings, "RecordLabels");
        QSignalSpy changes(&model, &RecordLabelsModel::labelsChanged);

        // QThread::wait orders the thread's work before its return through a wait condition inside Qt,
        // which the thread sanitizer cannot see; the flag shows it the same order.
        std::atomic<bool> stored{false};
        std::unique_ptr<QThread> api(QThread::create([&settings, &stored] {
            settings.setRecordLabels("Blink;Key_B\nJaw;Key_J");
            stored.store(true, std::memory_order_release);
        }));
        api->start();
        QVERIFY(api->wait(5000));
        QVERIFY(stored.load(std::memory_order_acquire));
        // The wait above does not run this thread's event loop, so a notice queued from the other
        // thread could still be pending; this comparison runs the loop until it arrives.
        QTRY_COMPARE(changes.count(), 1);
        QCOMPARE(slotsOf(model), defaultsWith({{"Blink", Qt::Key_B}, {"Jaw", Qt::Key_J}}));
        QCOMPARE(model.labelForKey(Qt::Key_J), QStringLiteral("Jaw"));

        // The edit rewrites the whole text, so a model still holding its old slots would erase
        // "Jaw" here.
        model.setLabel(2, "Eyes");
        QCOMPARE(settings.getRecordLabels().split('\n').mid(0, 3),
                 QStringList({"Blink;Key_B", "Jaw;Key_J", "Eyes;Key_3"}));
        settings.setRecordLabels(RecordLabelsModel::toSettingText(model.labels()));
        // Delivers anything still queued before the count is read; otherwise a late signal would
        // go unnoticed. The count of 1 also covers the edit of slot 2.
        QCoreApplication::processEvents();
        QCOMPARE(changes.count(), 1); // its own text again changes no slot
    }
};

// Provides an application object without a GUI, enough for the event processing the thread test
// relies on.
QTEST_GUILESS_MAIN(RecordLabelsTest)
#include "tst_recordlabels.moc"
