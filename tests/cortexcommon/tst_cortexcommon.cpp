/*
 * Checks the shared helpers and records of the core: the table of standard rhythms, the default
 * values of the result records, the creation of folders and the formatting of times. The tests
 * don't depend on each other and share no state. Folders are made inside a temporary directory,
 * and the one test that reads the clock compares against a window around the call.
 */
#include "core/common/CortexCommon.h"
#include "core/common/ResultRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class CortexCommonTest : public QObject
{
    Q_OBJECT
private slots:
    void standardRhythms()
    {
        const QList<RhythmRef> rhythms = CortexCommon::StandardRhythms();
        QCOMPARE(rhythms.size(), 5);
        // The symbols are QString because they lie outside Latin-1, while names and colours are
        // plain ASCII.
        struct Expected {
            const char *name;
            QString symbol;
            float low, high;
            const char *color;
        };
        // The order is part of the check: alpha comes first and delta fourth, so the list isn't
        // sorted by frequency. Sorted, the bands would join without gaps: 0.5 to 4, 4 to 8, 8 to
        // 14, 14 to 35 and 35 to 50.
        const Expected expected[] = {{"alpha", QStringLiteral("\u03B1"), 8, 14, "#7C2"},
                                     {"beta", QStringLiteral("\u03B2"), 14, 35, "#C21"},
                                     {"gamma", QStringLiteral("\u03B3"), 35, 50, "#EB0"},
                                     {"delta", QStringLiteral("\u03B4"), 0.5f, 4, "#657"},
                                     {"theta", QStringLiteral("\u03B8"), 4, 8, "#28D"}};
        // The fixed 5 is covered by the size check above, which ends the test before a shorter
        // list could be indexed out of range.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(rhythms[i].name, QString::fromLatin1(expected[i].name));
            QCOMPARE(rhythms[i].symbol, expected[i].symbol);
            QCOMPARE(rhythms[i].low, expected[i].low);
            QCOMPARE(rhythms[i].high, expected[i].high);
            QCOMPARE(rhythms[i].colorName, QString::fromLatin1(expected[i].color));
            // The colour is held twice, as text and as a QColor, and both must agree. "#7C2" is
            // short for "#77CC22".
            QCOMPARE(rhythms[i].color, QColor(expected[i].color));
        }
        // Each call hands out its own copy.
        QList<RhythmRef> changed = CortexCommon::StandardRhythms();
        changed[0].name = QStringLiteral("changed");
        changed.removeLast();
        QCOMPARE(CortexCommon::StandardRhythms().size(), 5);
        QCOMPARE(CortexCommon::StandardRhythms().first().name, QStringLiteral("alpha"));

        // Mu has constants of its own but no entry in the table; the theta constant must equal the
        // colour in the table.
        QCOMPARE(Rhythms::MuSymbol, QStringLiteral("\u03BC"));
        QCOMPARE(Rhythms::MuColor, QColor(QStringLiteral("#7BF")));
        QCOMPARE(Rhythms::ThetaColor, QColor(QStringLiteral("#28D")));
    }

    void recordDefaults()
    {
        // Empty lists, cleared flags and samples of -1 mark a result that holds nothing yet.
        // Timestamps are the exception and start at 0.
        const CortexDataResult result;
        QVERIFY(result.data.isEmpty() && result.signalQuality.isEmpty() && result.spectrum.isEmpty()
                && result.rhythms.isEmpty());
        QVERIFY(!result.hasSpectrum && !result.hasRhythms && !result.hasMeditation && !result.hasConcentration);
        for (const RhythmNormSample &sample : {result.meditation, result.concentration}) {
            QCOMPARE(sample.value, -1.0f);
            QCOMPARE(sample.lowThreshold, -1.0f);
            QCOMPARE(sample.topThreshold, -1.0f);
            QCOMPARE(sample.level, -1.0f);
            QCOMPARE(sample.timestamp, qint64(0));
        }
        const StandartRhythmSample rhythm;
        for (float v : {rhythm.alpha, rhythm.beta, rhythm.gamma, rhythm.delta, rhythm.theta, rhythm.amplitude})
            QCOMPARE(v, -1.0f);
        QCOMPARE(rhythm.timestamp, qint64(0));

        const TimestampedData entry(12, ChannelDataVector{{1.0f, 2.0f}});
        QCOMPARE(entry.timestamp, qint64(12));
        // The size counts the outer entries, so one inner list with two values gives 1.
        QCOMPARE(entry.data.size(), 1);
        QCOMPARE(TimestampedData().timestamp, qint64(0));

        QVERIFY(RhythmRef(QStringLiteral("theta"), QString(), 4, 8, QStringLiteral("#28D")).color == QColor("#28D"));
        // A colour built from an empty text is invalid, so a rhythm without a colour can be told
        // apart with isValid().
        QVERIFY(!RhythmRef(QStringLiteral("x"), QString(), 1, 2, QString()).color.isValid());
        QVERIFY(!RhythmRef().color.isValid());

        // The result travels through queued signals.
        QVERIFY(QVariant::fromValue(CortexDataResult()).isValid());
    }

    void createDirIfNotExists()
    {
        QTemporaryDir root;
        const QString nested = root.filePath(QStringLiteral("a/b/c"));
        // None of the three levels exists yet, so the missing parents have to be created too.
        QVERIFY(CortexCommon::CreateDirIfNotExists(nested));
        QVERIFY(QFileInfo(nested).isDir());
        const QString marker = nested + QStringLiteral("/keep.txt");
        QFile file(marker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A folder that already exists counts as success, and the marker file shows that its
        // content is left alone.
        QVERIFY(CortexCommon::CreateDirIfNotExists(nested));
        QVERIFY(QFileInfo::exists(marker));

        // A plain file takes the place where a parent folder would be needed, so creation must
        // fail and return false.
        QFile blocker(root.filePath(QStringLiteral("plain")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!CortexCommon::CreateDirIfNotExists(root.filePath(QStringLiteral("plain/sub"))));
    }

    void timeTexts()
    {
        const QDateTime at(QDate(2024, 3, 1), QTime(12, 30, 5, 123));
        QCOMPARE(CortexCommon::dateTimeFileString(at, false), QStringLiteral("2024.03.01-12.30.05"));
        QCOMPARE(CortexCommon::dateTimeFileString(at, true), QStringLiteral("2024.03.01-12.30.05.123"));
        // An invalid date and time stands for the current moment. The text has no milliseconds, so
        // 12:30:05.900 is read back as 12:30:05.000; starting the window one second earlier allows
        // for that loss.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const QDateTime now = QDateTime::fromString(CortexCommon::dateTimeFileString(QDateTime(), false),
                                                    QStringLiteral("yyyy.MM.dd-hh.mm.ss"));
        QVERIFY(now >= before && now <= QDateTime::currentDateTime());
        // 3725.5 seconds are 1 hour, 2 minutes and 5.5 seconds. In the next check 65.9 gives
        // 01:05: the fraction is cut off, not rounded up to 01:06.
        QCOMPARE(CortexCommon::timeToText(3725.5, true), QStringLiteral("01:02:05.500"));
        QCOMPARE(CortexCommon::timeToText(65.9, false), QStringLiteral("01:05"));
    }
};

// No window or widget is used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(CortexCommonTest)
#include "tst_cortexcommon.moc"
