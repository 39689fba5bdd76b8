/*
 * Checks two helpers against independent references: a scrambler that turns text into keyed Base64
 * values, and an accumulator that joins values into one text and hashes it. Most scrambler tests
 * cross a process boundary: one side encodes, a Python codec run through runCodec decodes, or the
 * reverse, so a mistake made equally in both C++ directions still shows. The remaining tests
 * damage values, change keys or compare accumulated text with fixed strings. The process-wide
 * scrambler instance is shared state, and its key is changed partway through one test.
 */
#include "toolkit/helpers/CryptographicHelper.h"
#include "toolkit/helpers/StringScrambler.h"
#include "toolkit/settings/WVSettings.h"

#include "common/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

namespace {

// Key and KeyHex must stay the same number: the C++ side takes the integer, while the codec
// receives the hex digits as an argument.
constexpr quint64 Key = 0x0123456789ABCDEFULL;
const QString KeyHex = QStringLiteral("0123456789ABCDEF");

// Sends the JSON to the script's input and parses what it prints. A failing script is merely
// logged here; output that is not a JSON array yields an empty array, so callers compare the size
// or a value before trusting the result.
QJsonArray runCodec(const QStringList &arguments, const QJsonDocument &input)
{
    const TestSupport::ProcessResult result =
        TestSupport::runReference(QStringLiteral("scrambler_codec.py"), arguments, input.toJson());
    if (result.exitCode != 0)
        qWarning() << "codec failed:" << result.err;
    return QJsonDocument::fromJson(result.out).array();
}

// The order matters, because the decode test addresses entries 0, 1 and 4 by index. They are the
// empty text, a single letter and a repetitive text of 9 * 200 = 1800 characters; the others bring
// in quotes and non-Latin characters.
QStringList sampleTexts()
{
    return {QString(),
            QStringLiteral("a"),
            QStringLiteral("{\"users\":[{\"email\":\"anna@example.org\",\"guid\":\"6f1c\"}]}"),
            QStringLiteral("Пользователь ёж — 日本"),
            QString(QStringLiteral("abcabcabc")).repeated(200)};
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name without that ending.
class ScramblerTest : public QObject
{
    Q_OBJECT
private slots:
    void independentCodecReadsOurValues()
    {
        StringScrambler scrambler(Key);
        QJsonArray values;
        for (const QString &text : sampleTexts())
            values.append(scrambler.scramble(text));

        const QJsonArray decoded = runCodec({QStringLiteral("decode"), KeyHex}, QJsonDocument(values));
        // Without this check an empty reply would skip the loop below and its comparisons.
        QCOMPARE(decoded.size(), sampleTexts().size());
        for (int i = 0; i < decoded.size(); ++i) {
            const QJsonObject result = decoded.at(i).toObject();
            QVERIFY2(result.value(QStringLiteral("ok")).toBool(), qPrintable(result.value("error").toString()));
            QCOMPARE(result.value(QStringLiteral("text")).toString(), sampleTexts().at(i));
        }
        // Short texts stay uncompressed, the long repetitive one is compressed.
        QCOMPARE(decoded.at(1).toObject().value(QStringLiteral("flags")).toInt(), 0x02);
        // 0x03 is the 0x02 seen on the short text plus 0x01, the bit that marks compression.
        QCOMPARE(decoded.at(4).toObject().value(QStringLiteral("flags")).toInt(), 0x03);
        // The empty text: version, flags, random byte and the two checksum bytes.
        QCOMPARE(decoded.at(0).toObject().value(QStringLiteral("size")).toInt(), 5);
    }

    void weReadTheIndependentCodecsValues_data()
    {
        // The column names must match the QFETCH names in the test, and the cell types must match
        // too, because both are resolved at run time.
        QTest::addColumn<QString>("protect");
        QTest::addColumn<QString>("compress");
        QTest::newRow("checksum, compressed when shorter") << "crc" << "auto";
        QTest::newRow("checksum, never compressed") << "crc" << "never";
        QTest::newRow("checksum, always compressed") << "crc" << "always";
        QTest::newRow("SHA-1 digest") << "sha1" << "auto";
    }

    void weReadTheIndependentCodecsValues()
    {
        QFETCH(QString, protect);
        QFETCH(QString, compress);
        // One request carries all the texts, so the codec starts once per table row rather than
        // once per text.
        const QJsonObject request{{"texts", QJsonArray::fromStringList(sampleTexts())},
                                  {"protect", protect},
                                  {"compress", compress}};
        const QJsonArray values = runCodec({QStringLiteral("encode"), KeyHex}, QJsonDocument(request));
        QCOMPARE(values.size(), sampleTexts().size());
        StringScrambler scrambler(Key);
        for (int i = 0; i < values.size(); ++i) {
            QCOMPARE(scrambler.unscramble(values.at(i).toString()), sampleTexts().at(i));
            // The error state has to be checked as well: a refused value also returns an empty
            // text, which for the empty sample would look like success.
            QCOMPARE(scrambler.lastError(), StringScrambler::NoError);
        }
    }

    // Flips one bit at a time and expects a refusal each time. The second text, 300 repetitive
    // characters, adds a longer value to the short address.
    void everyDamagedByteIsRefused()
    {
        StringScrambler scrambler(Key);
        for (const QString &text : {QStringLiteral("anna@example.org"), QString(QStringLiteral("xyz")).repeated(100)}) {
            const QByteArray stored = QByteArray::fromBase64(scrambler.scramble(text).toLatin1());
            // Starts after the version and flags bytes. A changed version is reported as a
            // different error, and changed flags alter how the rest is read.
            for (int index = 2; index < stored.size(); ++index) {
                // Steps through bits 0, 3 and 6, so the masks are 1, 8 and 64; three samples per
                // byte keep the run short.
                for (int bit = 0; bit < 8; bit += 3) {
                    // A fresh copy for each flip, so exactly one bit differs from the stored
                    // value.
                    QByteArray damaged = stored;
                    damaged[index] = char(damaged.at(index) ^ (1 << bit));
                    QVERIFY(scrambler.unscramble(QString::fromLatin1(damaged.toBase64())).isEmpty());
                    QCOMPARE(scrambler.lastError(), StringScrambler::IntegrityFailed);
                }
            }
        }
    }

    // The raw bytes are laid out as version, flags, random byte, then checksum or digest. Each row
    // stops early or spoils one part of that layout.
    void failuresSetTheirError_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("error");
        QTest::newRow("empty") << QString() << int(StringScrambler::IntegrityFailed);
        QTest::newRow("two bytes") << QString::fromLatin1(QByteArray("\x03\x02", 2).toBase64())
                                   << int(StringScrambler::IntegrityFailed);
        // The explicit length is required: the bytes include a zero, at which a plain C string
        // would end.
        QTest::newRow("checksum flag, no checksum") << QString::fromLatin1(QByteArray("\x03\x02\x00", 3).toBase64())
                                                    << int(StringScrambler::IntegrityFailed);
        // Flag 0x04 announces a SHA-1 digest, which takes 20 bytes, but just two follow the random
        // byte.
        QTest::newRow("digest flag, digest cut") << QString::fromLatin1(QByteArray("\x03\x04\x00\x01\x02", 5).toBase64())
                                                 << int(StringScrambler::IntegrityFailed);
        // The first byte is 4 where the other rows have 3, and that is reported as a wrong version
        // instead of an integrity failure.
        QTest::newRow("wrong version") << QString::fromLatin1(QByteArray("\x04\x02\x00\x00\x00", 5).toBase64())
                                       << int(StringScrambler::WrongVersion);
    }

    void failuresSetTheirError()
    {
        QFETCH(QString, value);
        QFETCH(int, error);
        StringScrambler scrambler(Key);
        // A success first, so that a failure cannot pass by keeping the previous state.
        QCOMPARE(scrambler.unscramble(scrambler.scramble(QStringLiteral("ok"))), QStringLiteral("ok"));
        // Has to be registered before the call that logs the message. Qt Test fails the test if
        // the announced message never arrives, so it is registered for this error alone.
        if (error == StringScrambler::WrongVersion)
            QTest::ignoreMessage(QtWarningMsg, "Invalid version or not a cyphertext.");
        QVERIFY(scrambler.unscramble(value).isEmpty());
        QCOMPARE(int(scrambler.lastError()), error);
    }

    void anotherKeyIsRefused()
    {
        // The fixed "random" value keeps the input the same from run to run, so the result does
        // not vary by chance.
        const QJsonObject request{{"texts", QJsonArray{QStringLiteral("anna@example.org")}}, {"random", 42}};
        const QJsonArray values = runCodec({QStringLiteral("encode"), KeyHex}, QJsonDocument(request));
        QCOMPARE(values.size(), 1);
        StringScrambler other(0xFEDCBA9876543210ULL);
        QVERIFY(other.unscramble(values.at(0).toString()).isEmpty());
        QCOMPARE(other.lastError(), StringScrambler::IntegrityFailed);
    }

    void sameTextScramblesDifferently()
    {
        // A single random byte may repeat, so the test does not demand four different values, just
        // more than one among the four.
        StringScrambler scrambler(Key);
        QSet<QString> values;
        for (int i = 0; i < 4; ++i) {
            const QString value = scrambler.scramble(QStringLiteral("same"));
            QCOMPARE(scrambler.unscramble(value), QStringLiteral("same"));
            values.insert(value);
        }
        QVERIFY(values.size() > 1);
    }

    void processInstanceUsesTheConfiguredKey()
    {
        // This value has to be made before setProcessKey, while the built-in key is still in use;
        // the last check needs it. The new key stays in place when the test ends.
        const QString builtIn = StringScrambler::Instance().scramble(QStringLiteral("stored users"));
        QCOMPARE(StringScrambler::Instance().unscramble(builtIn), QStringLiteral("stored users"));

        StringScrambler::setProcessKey(Key);
        const QString configured = StringScrambler::Instance().scramble(QStringLiteral("stored users"));
        // Decoding with KeyHex proves that the instance really took the configured key; a round
        // trip through the instance alone would succeed under any key.
        const QJsonArray decoded = runCodec({QStringLiteral("decode"), KeyHex}, QJsonDocument(QJsonArray{configured}));
        QCOMPARE(decoded.at(0).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("stored users"));
        // What the built-in key stored cannot be read under another key.
        QVERIFY(StringScrambler::Instance().unscramble(builtIn).isEmpty());
    }

    void accumulatedText()
    {
        CryptographicHelper helper;
        // Every appended value is followed by a semicolon, including the last one.
        helper << 1 << 2.5 << QStringLiteral("a");
        QCOMPARE(helper.text(), QStringLiteral("1;2.5;a;"));
        helper.reset();
        // Floating-point values keep six significant digits, so 123456789.0 becomes 1.23457e+08
        // and 0.1f gives the same text as 0.1. A list adds its elements one by one, and the byte
        // array is read as UTF-8.
        helper << 0.1 << 1e-7 << 0.1f << 123456789.0 << QList<int>{3, -4} << QByteArray("é");
        QCOMPARE(helper.text(), QStringLiteral("0.1;1e-07;0.1;1.23457e+08;3;-4;é;"));

        helper.reset();
        // A null settings pointer adds nothing, not even a separator. The cast selects the
        // settings overload.
        helper << static_cast<WVSettings *>(nullptr);
        QCOMPARE(helper.text(), QString());
        WVSettings settings;
        // No reset is needed first, since the null pointer left the text empty.
        helper << &settings;
        QCOMPARE(helper.text(), settings.saveToJsonString(QJsonDocument::Compact) + QLatin1Char(';'));
    }

    void digestsMatchHashlib()
    {
        CryptographicHelper helper;
        helper << 1 << QStringLiteral("é");
        const QString password = QStringLiteral("correct horse ёж");
        const QString once = helper.encrypt(QCryptographicHash::Md5, password);
        // With a second argument encrypt hashes that text; without it, the text collected so far.
        // The second entry hashes the hex digits of the first digest, not its raw bytes.
        const QStringList ours{once,
                               helper.encrypt(QCryptographicHash::Md5, once),
                               helper.encrypt(QCryptographicHash::Md5),
                               helper.encrypt(QCryptographicHash::Sha256)};
        // The entries must stay in the same order as those in ours, because the results are
        // compared by index.
        const QJsonArray request{QJsonArray{"md5", password}, QJsonArray{"md5", once},
                                 QJsonArray{"md5", QStringLiteral("1;é;")}, QJsonArray{"sha256", QStringLiteral("1;é;")}};
        const QJsonArray reference = runCodec({QStringLiteral("digest")}, QJsonDocument(request));
        QCOMPARE(reference.size(), ours.size());
        for (int i = 0; i < ours.size(); ++i)
            QCOMPARE(ours.at(i), reference.at(i).toString());

        // Latin-1 bytes of the collected text: "é" is one byte there.
        QCOMPARE(helper.encryptLatin(QCryptographicHash::Md5),
                 QString::fromLatin1(QCryptographicHash::hash(QByteArray("1;\xE9;"), QCryptographicHash::Md5).toHex()));
        QCOMPARE(helper.text(), QStringLiteral("1;é;"));
    }
};

// Generates a main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ScramblerTest)
#include "tst_scrambler.moc"
