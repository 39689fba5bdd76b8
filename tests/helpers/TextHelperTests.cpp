/*
 * Checks the text helpers by comparing their results with literal expected values. Helpers with
 * many kinds of input are data driven: Qt Test calls the slot ending in _data first, and its twin
 * then runs once per row, fetching the columns by name. Where two helpers are inverses, as with
 * points and rectangles, the test also converts back. The tests share no state and do not depend
 * on their order. The function at the end runs the whole class and hands its result to the
 * program's main.
 */
#include "HelperTests.h"

#include "toolkit/helpers/TextHelper.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

using PointList = QList<QPoint>;
// Test data columns go through Qt's meta-type system, and this alias is the type name that both
// addColumn and QFETCH use for lists of points.
Q_DECLARE_METATYPE(PointList)

class TextHelperTest : public QObject
{
    Q_OBJECT
private slots:
    void joinAndSplit()
    {
        // The prefix and suffix go around each item, not around the joined text.
        QCOMPARE(TextHelper::join({"a", "b"}, ", ", "[", "]"), QStringLiteral("[a], [b]"));
        // An empty list gives an empty text, without a lone "[" and "]".
        QCOMPARE(TextHelper::join({}, ", ", "[", "]"), QString());
        QCOMPARE(TextHelper::join({"only"}, ";"), QStringLiteral("only"));
        // Parts that are blank after trimming are dropped. The extra parentheses around the list
        // keep the preprocessor from taking the comma inside the braces as a macro argument
        // separator.
        QCOMPARE(TextHelper::splitAndTrim(" a,  ,b", ","), (QStringList{"a", "b"}));
        // The separator is matched by case, so the lower-case "and" stays inside the second part.
        QCOMPARE(TextHelper::splitAndTrim("x AND y and z", "AND"), (QStringList{"x", "y and z"}));
        QCOMPARE(TextHelper::splitAndTrim("", ","), QStringList());
    }

    void multisplit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("separators");
        QTest::addColumn<bool>("skipEmpty");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two separators") << "a;b,c" << QStringList{";", ","} << false << QStringList{"a", "b", "c"};
        QTest::newRow("no separators") << "a;b,c" << QStringList{} << false << QStringList{"a;b,c"};
        // Neighbouring separators and one at the end each leave an empty part: "a;;b," has three
        // separators and so four parts.
        QTest::newRow("empty parts kept") << "a;;b," << QStringList{";", ","} << false
                                          << QStringList{"a", "", "b", ""};
        QTest::newRow("empty parts dropped") << "a;;b," << QStringList{";", ","} << true << QStringList{"a", "b"};
        // The blanks around the separators stay, as multisplit does not trim, unlike splitAndTrim.
        QTest::newRow("longer separators in turn") << "1 -> 2 => 3" << QStringList{"->", "=>"} << false
                                                   << QStringList{"1 ", " 2 ", " 3"};
    }
    void multisplit()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, separators);
        QFETCH(bool, skipEmpty);
        QFETCH(QStringList, expected);
        const Qt::SplitBehavior behavior = skipEmpty ? TextHelper::SkipEmptyParts() : Qt::KeepEmptyParts;
        QCOMPARE(TextHelper::multisplit(text, separators, behavior), expected);
        // Given a list, the helper splits each text in turn and appends the parts in order, so the
        // same text twice gives the expected list twice.
        QCOMPARE(TextHelper::multisplit(QStringList{text, text}, separators, behavior), expected + expected);
    }

    void trim_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cut");
        QTest::addColumn<QString>("expected");
        QTest::newRow("character") << "xxabcxx" << "x" << "abc";
        QTest::newRow("only the character") << "xxx" << "x" << "";
        QTest::newRow("quotes") << "\"value\"" << "\"" << "value";
        // The cut text is removed repeatedly from both ends: "ababcab" loses "ab" twice in front
        // and once at the back, which leaves "c".
        QTest::newRow("text") << "ababcab" << "ab" << "c";
        // Any text starts and ends with the empty text, so this case must return the input
        // unchanged instead of cutting on and on.
        QTest::newRow("empty text cuts nothing") << "ababcab" << "" << "ababcab";
        QTest::newRow("nothing to cut") << "abc" << "z" << "abc";
    }
    void trim()
    {
        QFETCH(QString, text);
        QFETCH(QString, cut);
        QFETCH(QString, expected);
        QCOMPARE(TextHelper::trim(text, cut), expected);
        // A cut of one character is also passed as a QChar. The size check is needed because at(0)
        // is out of range for the row with the empty cut.
        if (cut.size() == 1)
            QCOMPARE(TextHelper::trim(text, cut.at(0)), expected);
    }

    void smallHelpers()
    {
        QCOMPARE(boolify(true), QStringLiteral("1"));
        QCOMPARE(boolify(false), QStringLiteral("0"));
        QCOMPARE(TextHelper::reverse({"a", "b", "c"}), (QStringList{"c", "b", "a"}));
        QCOMPARE(TextHelper::FileName("/data/records/x.edf"), QStringLiteral("x.edf"));
        QCOMPARE(TextHelper::SkipEmptyParts(), Qt::SkipEmptyParts);
        // QJsonObject keeps its keys sorted, so the compact text below is predictable. For the
        // indented form only the presence of line breaks is checked, not the exact layout.
        const QJsonObject object{{"a", 1}, {"b", QJsonArray{"x"}}};
        QCOMPARE(TextHelper::toJsonString(object, QJsonDocument::Compact), QStringLiteral(R"({"a":1,"b":["x"]})"));
        QVERIFY(TextHelper::toJsonString(object, QJsonDocument::Indented).contains("\n"));
    }

    void randomStringPicksFromTheList()
    {
        // With nothing to pick from, the result is an empty text rather than an out-of-range
        // access.
        QCOMPARE(TextHelper::randomString({}), QString());
        QCOMPARE(TextHelper::randomString({"one"}), QStringLiteral("one"));
        const QStringList list{"a", "b", "c", "d"};
        QSet<QString> seen;
        // With four items and even picks, the chance that 400 draws miss a given one is 0.75 to
        // the power of 400, about 1 in 10^50, so the size check after the loop does not fail by
        // bad luck.
        for (int i = 0; i < 400; ++i) {
            const QString picked = TextHelper::randomString(list);
            QVERIFY(list.contains(picked));
            seen.insert(picked);
        }
        // A generator seeded anew on every call would pick one position every time.
        QCOMPARE(seen.size(), list.size());
    }

    void printLikeTable()
    {
        QCOMPARE(TextHelper::printLikeTable({}, ":"), QString());
        // QMap runs through its keys in sorted order, so gpu is printed before memory although it
        // is listed last here. The empty value still gets its padding, and no line break follows
        // the last row.
        const QMap<QString, QString> map{{"cpu", "Intel"}, {"memory", "16 GB"}, {"gpu", ""}};
        // The longest key has 6 characters: values start two places after it.
        QCOMPARE(TextHelper::printLikeTable(map, ":"),
                 QStringLiteral("cpu:    Intel\r\ngpu:    \r\nmemory: 16 GB"));
        // A separator longer than the room left gets no blanks.
        QCOMPARE(TextHelper::printLikeTable({{"ab", "1"}}, " -> "), QStringLiteral("ab -> 1"));
    }

    void translit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ёж") << "ёж" << "ezh";
        QTest::newRow("Щука") << "Щука" << "Schuka";
        QTest::newRow("latin, digits and signs pass") << "Record 12: ok!" << "Record 12: ok!";
        // The hard and soft signs have no Latin counterpart and vanish, while the comma and the
        // blank pass through.
        QTest::newRow("signs dropped") << "Объявление, подъезд" << "Obyavlenie, podezd";
        QTest::newRow("lower alphabet") << "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
                                        << "abvgdeezhziyklmnoprstufhtschshschyeyuya";
        // A capital that becomes several letters keeps only the first one large, as in "Zh" and
        // "Sch". Some letters share a result, such as Е and Ё, so the text cannot be turned back.
        QTest::newRow("upper alphabet") << "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
                                        << "ABVGDEEZhZIYKLMNOPRSTUFHTsChShSchYEYuYa";
    }
    void translit()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TextHelper::translit(text), expected);
    }

    void russianAgeSuffix_data()
    {
        QTest::addColumn<int>("years");
        QTest::addColumn<QString>("word");
        // The sign is ignored, and a number ending in 1 takes this word unless it ends in 11: 21
        // and 101 belong here, 111 does not.
        for (int years : {1, 21, 101, -1, -21})
            QTest::addRow("%d", years) << years << QStringLiteral("год");
        for (int years : {2, 3, 4, 22, 34, 104})
            QTest::addRow("%d", years) << years << QStringLiteral("года");
        // Numbers ending in 11 to 14 take this word whatever their last digit says: 112 is here,
        // while 22 is in the group above.
        for (int years : {0, 5, 10, 11, 12, 13, 14, 20, 111, 112, 1000})
            QTest::addRow("%d", years) << years << QStringLiteral("лет");
    }
    void russianAgeSuffix()
    {
        QFETCH(int, years);
        QFETCH(QString, word);
        QCOMPARE(TextHelper::russianAgeSuffix(years), word);
    }

    void levenshtein_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("withoutMarks");
        QTest::newRow("flaw lawn") << "flaw" << "lawn" << 2 << 2;
        QTest::newRow("empty and abc") << "" << "abc" << 3 << 3;
        QTest::newRow("both empty") << "" << "" << 0 << 0;
        QTest::newRow("kitten sitting") << "kitten" << "sitting" << 3 << 3;
        // Four edits: two letters change case, and the comma and the exclamation mark go. The
        // second distance ignores all four.
        QTest::newRow("marks and case") << "Hello, World!" << "hello world" << 4 << 0;
        // Three blanks against one cost two deletions. The second measure shrinks three blanks to
        // two first, so one deletion remains.
        QTest::newRow("three blanks become two") << "a   b" << "a b" << 2 << 1;
        QTest::newRow("cyrillic case") << "Привет" << "привет" << 1 << 0;
        // Texts beyond 99 characters used to overrun a fixed table.
        QTest::newRow("150 substitutions") << QString(150, 'a') << QString(150, 'b') << 150 << 150;
        // The common start of 120 and the common end of 180 characters add up to the 300 of the
        // first text, so only the two letters between them count.
        QTest::newRow("long insertion") << QString(300, 'x') << QString(120, 'x') + "yz" + QString(180, 'x') << 2 << 2;
        QTest::newRow("long against short") << QString(250, 'q') << "q" << 249 << 249;
    }
    void levenshtein()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, distance);
        QFETCH(int, withoutMarks);
        QCOMPARE(TextHelper::LevenshteinDistance(a, b), distance);
        // The distance must not depend on which text comes first, so both orders are checked. This
        // also tries each uneven pair with the longer text on either side.
        QCOMPARE(TextHelper::LevenshteinDistance(b, a), distance);
        QCOMPARE(TextHelper::LevenshteinDistanceNoMarksAndCases(a, b), withoutMarks);
    }

    void points_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PointList>("points");
        QTest::newRow("two points") << "1,2;3,4;" << PointList{{1, 2}, {3, 4}};
        QTest::newRow("three numbers") << "1,2,3" << PointList{};
        QTest::newRow("too short") << "1," << PointList{};
        // A number that cannot be read becomes 0, so "-5,x" gives (-5, 0). The empty piece and the
        // lone "9" are not pairs and are left out.
        QTest::newRow("negative and junk") << "-5,x;;7,8;9;" << PointList{{-5, 0}, {7, 8}};
    }
    void points()
    {
        QFETCH(QString, text);
        QFETCH(PointList, points);
        QCOMPARE(TextHelper::QListPointsFromString(text), points);
        // The way back is checked from the points, not from the text, because junk in the text is
        // lost on reading.
        QCOMPARE(TextHelper::QListPointsFromString(TextHelper::QListPointsToString(points)), points);
    }

    void pointsToText()
    {
        QCOMPARE(TextHelper::QListPointsToString({{1, 2}, {-3, 4}}), QStringLiteral("1,2;-3,4;"));
        QCOMPARE(TextHelper::QListPointsToString({}), QString());
    }

    void rectangles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("rect");
        // The four numbers are x, y, width and height, in the order of the QRect constructor, and
        // not two corners.
        QTest::newRow("rect") << "10;20;30;40" << QRect(10, 20, 30, 40);
        QTest::newRow("negative origin") << "-1;-2;3;4" << QRect(-1, -2, 3, 4);
        QTest::newRow("too short") << "1;2;3;" << QRect();
        QTest::newRow("three parts") << "10;20;30;" << QRect();
        QTest::newRow("five parts") << "1;2;3;4;5" << QRect();
    }
    void rectangles()
    {
        QFETCH(QString, text);
        QFETCH(QRect, rect);
        QCOMPARE(TextHelper::QRectFromString(text), rect);
        // A rejected text gives a null rectangle, from which the text cannot be rebuilt, so only
        // the accepted rows are converted back.
        if (!rect.isNull())
            QCOMPARE(TextHelper::QRectToString(rect), text);
    }

    void timeTexts_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("withMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << false << "00:00";
        // Seconds are cut off, not rounded: 59.999 must not show as 01:00.
        QTest::newRow("truncated seconds") << 59.999 << false << "00:59";
        QTest::newRow("minutes with ms") << 75.25 << true << "01:15.250";
        QTest::newRow("just under an hour") << 3599.5 << true << "59:59.500";
        // Hours appear only from 3600 seconds on: 3723 is 3600 + 2 * 60 + 3, hence 01:02:03. The
        // fractions .25, .5 and .125 in the rows with milliseconds are exact in binary, so no
        // rounding blurs them.
        QTest::newRow("hours") << 3723.0 << false << "01:02:03";
        QTest::newRow("many hours") << 36000.125 << true << "10:00:00.125";
    }
    void timeTexts()
    {
        QFETCH(double, seconds);
        QFETCH(bool, withMs);
        QFETCH(QString, text);
        QCOMPARE(TextHelper::TimeToText(seconds, withMs), text);
    }

    void fileTimeStamps()
    {
        const QDateTime at(QDate(2024, 3, 1), QTime(12, 30, 5, 123));
        QCOMPARE(TextHelper::DateTimeFileString(at, false), QStringLiteral("2024.03.01-12.30.05"));
        QCOMPARE(TextHelper::DateTimeFileString(at, true), QStringLiteral("2024.03.01-12.30.05.123"));
        // A null date stands for the current time. The text is read back and must lie between the
        // two clock readings, with a second to spare on either side.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const QDateTime now = QDateTime::fromString(TextHelper::DateTimeFileString(QDateTime(), true),
                                                    "yyyy.MM.dd-hh.mm.ss.zzz");
        QVERIFY(now.isValid());
        QVERIFY(now >= before && now <= QDateTime::currentDateTime().addSecs(1));
    }
};

// The test object lives on the stack for the length of the run. The result is 0 when all tests
// pass, and the caller must have created the application object before.
int runTextHelperTests(int argc, char **argv)
{
    TextHelperTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TextHelperTests.moc"
