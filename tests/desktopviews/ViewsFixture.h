#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QStringList>
#include <QtTest>

#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"
#include "app/startup/AppConfig.h"
#include "core/engine/CortexCore.h"
#include "toolkit/helpers/AppHelper.h"
#include "toolkit/helpers/DialogSeam.h"
#include "toolkit/settings/LanguageContext.h"

// The application model of a test process, made the way start-up makes it (fonts included), with
// every dialog answered by the test.
namespace ViewsFixture {

// Pops the menu up at `at` and waits until it is on the screen. A popup that closed before it
// was shown (on a busy X server its pointer grab can fail) is opened again.
inline bool popUpShown(QMenu *menu, const QPoint &at, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        if (!menu->isVisible())
            menu->popup(at);
        if (QTest::qWaitForWindowExposed(menu, 1000))
            return true;
    } while (!deadline.hasExpired());
    return false;
}

inline KorvantisModel *makeModel(const QByteArray &settingsElements = QByteArray())
{
    QCoreApplication::setApplicationName(QStringLiteral("Tavlix"));
    static AppConfig config;
    config.prepareDataFolder();
    QFile file(AppConfig::settingsFilePath());
    if (file.open(QIODevice::WriteOnly))
        file.write("<?xml version=\"1.0\"?>\n<KorvantisSettings><LastVersion>" + AppHelper::appVersion(true).toUtf8()
                   + "</LastVersion><ShowEquipmentWarning>false</ShowEquipmentWarning>" + settingsElements
                   + "</KorvantisSettings>\n");
    file.close();
    if (!DialogSeam::hasAnswerer())
        DialogSeam::setAnswerer([](QDialog *) { return 0; });
    AppConfig::loadFonts();
    return new KorvantisModel(config.dataPath(), config.port());
}

// Starts a made-up device with the names and feeds one block. A made-up device has no connection
// step, so the test says it started, as a real device's start does.
inline void startMadeUpDevice(CortexCore *core, const QStringList &names)
{
    core->createDevice(names, 250);
    core->addDataChannelWise(ChannelDataVector(names.size(), QVector<float>(25, 1.0f)));
    emit core->deviceStarted();
    QCoreApplication::processEvents();
}

// The settings file's text, for checks that a setting was saved.
inline QString settingsFileText()
{
    QFile file(AppConfig::settingsFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline double screenDpi()
{
    return QGuiApplication::primaryScreen()->physicalDotsPerInch();
}

// The style sheet the program applies at start-up, so that widgets look as they do there.
inline void applyProgramStyleSheet()
{
    QFile styleSheet(QStringLiteral(":/KorvantisProStyles.css"));
    if (styleSheet.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
}

// A folder for screenshots the run keeps (under the build tree when known).
inline QString screenshotPath(const QString &name)
{
    QString folder = qEnvironmentVariable("TAVLIX_SCREENSHOTS");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

inline void saveScreenshot(QWidget *widget, const QString &name)
{
    widget->grab().save(screenshotPath(name));
}

} // namespace ViewsFixture
