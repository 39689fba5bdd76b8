#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

// The application as a process of the machine: platform word and version text, running programs
// and the start-up check for sibling applications, modal message boxes (all through DialogSeam),
// file-dialog filters, and starting, restarting and quitting programs. GUI thread only.
namespace AppHelper {

// "windows", "android", "macos", "ios", "tvos", "watchos", "linux" or "unix"; computed once
// from QSysInfo::productType().
QString OS();
// The platform word of a product type (the first matching row of the table wins).
QString platformWord(const QString &productType);
// The application's version ("1.2.6" when none is set), cut to three parts, or two when !full.
QString appVersion(bool full = true);

// Image names of the running processes (ProcessList::current()).
QStringList getRunningApps();
// Running processes of the listed applications (name + ".exe" or name + "d.exe"), this process
// excepted: the first entry named like this application is taken for it.
QStringList findRunningApps(const QStringList &names);
// The start-up check: true when a listed application still runs after `retries` rescans (about
// a second apart while one runs) and the user has been told so; true as well when the program
// is asked to close meanwhile.
bool checkAndCloseIfAppsRunning(const QStringList &names, int retries);
// Its message: "Cannot start because this app is already running:" and the entries, one a line.
QString alreadyRunningText(const QStringList &running);
bool isAppRunnning(const QString &name);
int appsRunnning(const QString &name);
// True, after a warning, when more than one process of that name runs.
bool checkNumberOfApps(const QString &name);
bool applicationIsRunning(const QString &name);
// Ends every process of that image name, forcibly.
void closeApp(const QString &name);

void warningMessage(const QString &text, const QString &title = QString(),
                    QMessageBox::Icon icon = QMessageBox::Warning);
bool confirmDialog(const QString &title, const QString &text,
                   QMessageBox::Icon icon = QMessageBox::Question);
// 1 for the first button, 0 for the second, -1 for the third or when closed otherwise.
int confirmDialogWithCancel(const QString &title, const QString &text,
                            QMessageBox::Icon icon = QMessageBox::Question,
                            const QStringList &buttons = QStringList());
bool confirmDialogWithCheckBox(const QString &title, const QString &text, const QString &checkText,
                               bool *checkValue, const QString &checkStyle = QString(),
                               QMessageBox::Icon icon = QMessageBox::Question, QWidget *parent = nullptr);
bool infoDialogWithCheckBox(const QString &title, const QString &text, const QString &checkText,
                            bool *checkValue, const QString &checkStyle = QString(),
                            QMessageBox::Icon icon = QMessageBox::Information, QWidget *parent = nullptr);

// "Images (*.png *.jpg);" from "Images" and {"png", ".jpg"}.
QString getFileFilterString(const QString &title, const QStringList &extensions);
// Shows the folder or file in the system's file manager.
void openExplorer(const QString &path);

void clearList(QList<QObject *> &list);
// Ends the event loop; asked before the main loop starts, the start-up sees it in quitRequested().
void quit();
bool quitRequested();
// Runs the calling thread's events for `ms` milliseconds, for code that waits while the program
// goes on. False, at once or when the time is up, once the program or the thread is asked to
// end: no event runs any more then, and the waiting code must give up.
bool runEventsFor(int ms);
void restart(const QStringList &arguments);
void restart();
void startApp(const QString &program, const QStringList &arguments, const QString &workingFolder);
// Gives the process a console window of its own (Windows; elsewhere the process keeps its terminal).
void WindowsConsole();

} // namespace AppHelper
