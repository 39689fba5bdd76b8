/*
 * Checks what the program sets up before its main window: defaults and the data folder, the
 * language found in raw settings text, the splash picture, the check of relative names, and the
 * lock against a second copy. The table-driven slots compare one call with the expected value of
 * each row. The application name is set once, ahead of all tests, because the expected paths
 * contain it. The data folder test also changes the current folder of the whole process, and that
 * lasts into the tests after it.
 */
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLockFile>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/startup/AppConfig.h"
#include "app/startup/RunningCopyLock.h"
#include "app/startup/SafePath.h"
#include "toolkit/settings/LanguageContext.h"

// The start-up configuration: data folder, the language read ahead from the settings text, the
// painted splash, and the check of names that come from outside.
class AppConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dataFolderIsMadeCurrent();
    void preReadLanguage_data();
    void preReadLanguage();
    void splashSizes_data();
    void splashSizes();
    void splashPixels();
    void safeNames_data();
    void safeNames();
    void lockOfAnEarlierRunWithOurId();
};

// Qt Test calls this once before the other slots.
void AppConfigTest::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tavlix"));
}

void AppConfigTest::dataFolderIsMadeCurrent()
{
    AppConfig config;
    // Constructing the object is enough to make it the one that instance() returns.
    QCOMPARE(AppConfig::instance(), &config);
    QCOMPARE(config.port(), 4336);
    QCOMPARE(config.webRoot, QStringLiteral("http"));
    // The path is empty until prepareDataFolder() runs, so code that needs it must come after that
    // call.
    QVERIFY(config.dataPath().isEmpty());
    config.prepareDataFolder();
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Tavlix/");
    QCOMPARE(config.dataPath(), expected);
    QCOMPARE(config.appName, QStringLiteral("Tavlix"));
    QVERIFY(QDir(expected).exists());
    // currentPath() has no slash at its end while the expected folder has one, hence the added
    // slash.
    QCOMPARE(QDir::currentPath() + '/', expected);
    QCOMPARE(AppConfig::settingsFilePath(), expected + QStringLiteral("Settings.xml"));
    // The language context has a language from here on.
    QVERIFY(!LanguageContext::currentLanguage().isEmpty());
}

// A language is read only from a known code between exact tags; anything else gives an empty
// string, not an error.
void AppConfigTest::preReadLanguage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("language");
    const QString document = QStringLiteral("<?xml version=\"1.0\"?>\n<KorvantisSettings><Language>%1</Language></KorvantisSettings>");
    QTest::newRow("english") << document.arg(QStringLiteral("en_US")) << "en_US";
    QTest::newRow("russian") << document.arg(QStringLiteral("ru_RU")) << "ru_RU";
    QTest::newRow("two letters") << document.arg(QStringLiteral("en")) << "";
    QTest::newRow("unknown language") << document.arg(QStringLiteral("de_DE")) << "";
    QTest::newRow("five letters, no underscore") << document.arg(QStringLiteral("en-US")) << "";
    // A tag at the very start of the text is not taken. The next two rows begin with a blank, so
    // that what they test is the missing end or the letter case and not the position.
    QTest::newRow("at position 0") << QStringLiteral("<Language>en_US</Language>") << "";
    QTest::newRow("no closing tag") << QStringLiteral(" <Language>en_US") << "";
    QTest::newRow("lower-case tag") << QStringLiteral(" <language>en_US</language>") << "";
    QTest::newRow("empty") << QString() << "";
}

void AppConfigTest::preReadLanguage()
{
    QFETCH(QString, text);
    QFETCH(QString, language);
    QCOMPARE(AppConfig::preReadLanguage(text), language);
}

void AppConfigTest::splashSizes_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("painted");
    QTest::newRow("400 x 300 kept") << QSize(400, 300) << QSize(400, 300);
    QTest::newRow("800 x 600 scaled") << QSize(800, 600) << QSize(400, 300);
    // 300 is within the width, but 500 is over the height of 300, so the picture is scaled to a
    // width of 400, here upwards: 500 * 400 / 300 gives 667. The height may therefore stay above
    // 300.
    QTest::newRow("tall: scaled to the width") << QSize(300, 500) << QSize(400, 667);
    QTest::newRow("small kept") << QSize(200, 100) << QSize(200, 100);
}

void AppConfigTest::splashSizes()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, painted);
    QPixmap source(picture);
    source.fill(Qt::white);
    QCOMPARE(AppConfig::paintSplash(source).size(), painted);
}

void AppConfigTest::splashPixels()
{
    QPixmap source(400, 300);
    source.fill(Qt::black);
    const QImage image = AppConfig::paintSplash(source).toImage();
    const QRgb frame = qRgb(0x11, 0x55, 0x99);
    const QRgb text = qRgb(0x5c, 0xc6, 0xe8);
    // A 3-pixel pen along the border, centred on the outermost pixel row: two pixels show.
    for (const QPoint &point : {QPoint(0, 150), QPoint(1, 150), QPoint(399, 150), QPoint(398, 150), QPoint(200, 0),
                                QPoint(200, 1), QPoint(200, 299), QPoint(200, 298)})
        QCOMPARE(image.pixel(point), frame);
    // The third pixel from the edge is still the black source, which bounds the frame's width from
    // inside.
    QCOMPARE(image.pixel(2, 150), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(200, 150), qRgb(0, 0, 0));

    // The loading text starts at x = 49, the version ends 49 pixels from the right, both in the
    // 20-pixel band 52 pixels above the bottom.
    const auto textIn = [&](int left, int right) {
        // Rows 248 to 267 are searched for one pixel of exactly the text colour; blended edge
        // pixels do not count. The right bound is exclusive.
        for (int y = 300 - 52; y < 300 - 32; ++y)
            for (int x = left; x < right; ++x)
                if (image.pixel(x, y) == text)
                    return true;
        return false;
    };
    QVERIFY(textIn(49, 200));
    QVERIFY(!textIn(0, 49));
    // 400 - 49 = 351, so the version may reach column 350 and no further.
    QVERIFY(textIn(300, 351));
    QVERIFY(!textIn(351, 400));
    // Neither text leaves its band.
    for (int x = 0; x < 400; ++x) {
        // Rows 247 and 268 are the ones just outside the band.
        QVERIFY(image.pixel(x, 300 - 53) != text);
        QVERIFY(image.pixel(x, 300 - 32) != text);
    }

    QVERIFY(AppConfig::paintSplash(QPixmap()).isNull());
    // The program's own picture is in the resources under its name.
    AppConfig config;
    // This needs the program's resources to be linked into the test.
    QVERIFY(!config.paintSplash().isNull());
    QCOMPARE(AppConfig::splashImagePath(), QStringLiteral(":/Tavlix/Images/splash.png"));
}

void AppConfigTest::safeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "readme.txt" << true;
    QTest::newRow("sub-folders") << "js/lib/extra.js" << true;
    // Two dots count as a step up only when they are a whole part of the path.
    QTest::newRow("dots in a name") << "a..b/c.txt" << true;
    QTest::newRow("parent") << "../x" << false;
    QTest::newRow("parent inside") << "a/../../x" << false;
    // Back-slashes separate parts on every platform, so this is the same step up as with forward
    // slashes.
    QTest::newRow("back-slash parent") << "a\\..\\x" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("back-slash root") << "\\server\\x" << false;
    QTest::newRow("drive") << "C:/x" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "  " << false;
}

void AppConfigTest::safeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(SafePath::isSafeRelativeName(name), safe);
    const QString resolved = SafePath::resolveInside(QStringLiteral("/data/http/files"), name);
    // An empty result is the sign of refusal, and both functions must agree on each name.
    QCOMPARE(resolved.isEmpty(), !safe);
    // The slash at the end of the prefix matters: a neighbour such as /data/http/files2 would
    // match without it.
    if (safe)
        QVERIFY(resolved.startsWith(QStringLiteral("/data/http/files/")));
}

// A run killed in a container leaves its locks; the next run may get the same process id, and
// must not take its own id for a running copy.
void AppConfigTest::lockOfAnEarlierRunWithOurId()
{
    QTemporaryDir folder;
    QByteArray leftBehind; // Qt's own lock text, naming this process
    {
        // The text is read while the lock is held; leaving the block releases it, so only the
        // copied bytes remain.
        QLockFile probe(folder.filePath(QStringLiteral("probe.lock")));
        QVERIFY(probe.tryLock(0));
        QFile file(folder.filePath(QStringLiteral("probe.lock")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        leftBehind = file.readAll();
    }
    // The test rests on the lock text starting with the process id on a line of its own, so that
    // is checked first.
    QVERIFY(leftBehind.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    // Both lock files are planted, each naming a process that is alive: this one.
    for (const QString &name : {QStringLiteral("Program.lock"), QStringLiteral("Program.start.lock")}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(leftBehind) == leftBehind.size());
    }
    RunningCopyLock lock(folder.path(), QStringLiteral("Program"));
    QCOMPARE(lock.claim(0), RunningCopyLock::Claim::Won);
}

// QPixmap needs a GUI application, which this macro creates.
QTEST_MAIN(AppConfigTest)
#include "tst_appconfig.moc"
