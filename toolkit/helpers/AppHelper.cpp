/*
 * Answers questions about running processes, shows modal message boxes and starts or ends
 * programs. Lookups by image name go through ProcessList::current(), except in the Windows branch
 * of applicationIsRunning(), and the boxes run through DialogSeam::exec(). Between calls only the
 * cached platform word and the quitAsked flag are kept; quit() sets the flag and nothing here
 * resets it, so later waits end at once. The start-up check joins these parts: it scans, waits in
 * runEventsFor(), scans again and finally warns.
 */
#include "toolkit/helpers/AppHelper.h"

#include "toolkit/helpers/DialogSeam.h"
#include "toolkit/helpers/TextHelper.h"
#include "toolkit/platform/ProcessList.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#pragma comment(lib, "psapi.lib")
#endif

namespace {

// Pause between two scans of the start-up check: with 3 retries it waits about three seconds
// before it warns.
constexpr int RescanEventsMs = 1000;

// Set by quit(): an exit asked for while no event loop runs yet (events handled during start-up)
// is lost once the main loop starts, so the start-up asks before it enters the loop. Waits on
// other threads read it too.
std::atomic<bool> quitAsked{false};

void setUpBox(QMessageBox &box, const QString &title, const QString &text, QMessageBox::Icon icon)
{
    box.setModal(true);
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(icon);
}

// The check box of the two check-box dialogs; every change is written back to *checkValue.
void addCheckBox(QMessageBox &box, const QString &checkText, bool *checkValue, const QString &checkStyle)
{
    // Without a text there is no check box, and *checkValue stays as the caller set it.
    if (checkText.isEmpty())
        return;
    auto *check = new QCheckBox(checkText, &box);
    if (!checkStyle.isEmpty())
        check->setStyleSheet(checkStyle);
    // The lambda keeps the raw pointer, so the bool must outlive the box. It is written on each
    // toggle, so a change remains even if the dialog is then answered with "No". With a null
    // pointer the check box is shown but its state goes nowhere.
    if (checkValue) {
        check->setChecked(*checkValue);
        QObject::connect(check, &QCheckBox::toggled, [checkValue](bool on) { *checkValue = on; });
    }
    box.setCheckBox(check);
}

// "Ok" (default) and, when asked, "No"; true when "Ok" was chosen.
bool isOkChosen(QMessageBox &box, const QString &checkText, bool *checkValue, const QString &checkStyle,
                bool withNo)
{
    QPushButton *ok = box.addButton(QCoreApplication::translate("Generic", "Ok"), QMessageBox::YesRole);
    box.setDefaultButton(ok);
    if (withNo)
        box.addButton(QCoreApplication::translate("Generic", "No"), QMessageBox::NoRole);
    addCheckBox(box, checkText, checkValue, checkStyle);
    DialogSeam::exec(&box);
    // The buttons are custom ones, so the answer is found by comparing pointers. A lone "Ok" is
    // also Qt's escape button, so closing such a box counts as "Ok" too.
    return box.clickedButton() == ok;
}

} // namespace

namespace AppHelper {

QString OS()
{
    static const QString word = platformWord(QSysInfo::productType());
    return word;
}

QString platformWord(const QString &productType)
{
    // Rows match by substring of the lower-cased name: "Ubuntu" gives "linux", while "freebsd"
    // matches no row and falls through to "unix".
    const QString product = productType.toLower();
    const auto has = [&product](std::initializer_list<const char *> parts) {
        return std::any_of(parts.begin(), parts.end(),
                           [&product](const char *part) { return product.contains(QLatin1String(part)); });
    };
    if (has({"windows", "winrt"}))
        return QStringLiteral("windows");
    if (has({"android"}))
        return QStringLiteral("android");
    if (has({"osx", "mac"}))
        return QStringLiteral("macos");
    if (has({"ios"}))
        return QStringLiteral("ios");
    if (has({"tvos"}))
        return QStringLiteral("tvos");
    if (has({"watchos"}))
        return QStringLiteral("watchos");
    if (has({"ubuntu", "linux", "manjaro", "centos", "fedora", "raspberry"}))
        return QStringLiteral("linux");
    return QStringLiteral("unix");
}

QString appVersion(bool full)
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral("1.2.6");
    if (version.count(QLatin1Char('.')) == 3)
        version.truncate(version.lastIndexOf(QLatin1Char('.')));
    if (!full && version.count(QLatin1Char('.')) == 2)
        version.truncate(version.lastIndexOf(QLatin1Char('.')));
    return version;
}

QStringList getRunningApps()
{
    return ProcessList::current().runningImageNames();
}

QStringList findRunningApps(const QStringList &names)
{
    QStringList targets;
    for (QString name : names) {
        // "Tool" and "Tool.exe" both end up as the targets "Tool.exe" and "Toold.exe".
        if (name.endsWith(QLatin1String(".exe")))
            name.chop(4);
        targets << name + QStringLiteral(".exe") << name + QStringLiteral("d.exe");
    }
    const QString own = QCoreApplication::applicationName() + QStringLiteral(".exe");
    bool ownSkipped = false;
    QStringList found;
    for (const QString &entry : getRunningApps()) {
        const bool listed = std::any_of(targets.cbegin(), targets.cend(), [&entry](const QString &target) {
            return ProcessList::sameImageName(entry, target);
        });
        if (!listed)
            continue;
        // Only one entry is skipped, so a second copy of this application is still reported: with
        // two "Tool.exe" running and "Tool" listed, the result holds one. If this application is
        // not among the names, its entry was already dropped above and nothing is skipped.
        if (!ownSkipped && ProcessList::sameImageName(entry, own)) {
            ownSkipped = true;
            continue;
        }
        found.append(entry);
    }
    return found;
}

bool checkAndCloseIfAppsRunning(const QStringList &names, int retries)
{
    QStringList running = findRunningApps(names);
    // The usual case returns here without any wait.
    if (running.isEmpty())
        return false;
    // Give a copy that is closing a few seconds to end; only the last scan counts. The scan
    // itself takes no time, so the wait is a real one while something still runs.
    for (int attempt = 0; attempt < retries; ++attempt) {
        // The wait is skipped when the last scan found nothing, but the remaining scans still run,
        // so a copy started in between is noticed. A false from runEventsFor() means the program
        // is to end, so the caller is told to give up, without a warning.
        if (!running.isEmpty() && !runEventsFor(RescanEventsMs))
            return true;
        running = findRunningApps(names);
    }
    if (running.isEmpty())
        return false;
    warningMessage(alreadyRunningText(running), QString(), QMessageBox::Warning);
    return true;
}

QString alreadyRunningText(const QStringList &running)
{
    QString message = QCoreApplication::translate("Generic", "Cannot start because ");
    if (running.size() == 1)
        message += QCoreApplication::translate("Generic", "this app is");
    else
        message += QCoreApplication::translate("Generic", "these apps are");
    message += QLatin1Char(' ') + QCoreApplication::translate("Generic", "already running") + QLatin1Char(':');
    for (const QString &entry : running)
        message += QLatin1Char('\n') + entry;
    return message;
}

bool isAppRunnning(const QString &name)
{
    return appsRunnning(name) > 0;
}

int appsRunnning(const QString &name)
{
    // This process counts as well when the name is its own, which is why checkNumberOfApps()
    // accepts one match.
    const QStringList running = getRunningApps();
    return int(std::count_if(running.cbegin(), running.cend(), [&name](const QString &entry) {
        return ProcessList::sameImageName(entry, name);
    }));
}

bool checkNumberOfApps(const QString &name)
{
    const QString image = name.endsWith(QLatin1String(".exe")) ? name : name + QStringLiteral(".exe");
    if (appsRunnning(image) <= 1)
        return false;
    warningMessage(image + QCoreApplication::translate("Generic", " уже запущено."), QString(), QMessageBox::Warning);
    return true;
}

bool applicationIsRunning(const QString &name)
{
#ifdef Q_OS_WIN
    DWORD ids[1024];
    DWORD bytes = 0;
    // A failed listing is answered like "not running".
    if (!EnumProcesses(ids, sizeof(ids), &bytes))
        return false;
    // The size comes back in bytes, not entries: 400 bytes are 100 ids of four bytes each.
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        // Id 0 is the system's idle process, which cannot be opened.
        if (ids[i] == 0)
            continue;
        // Processes this user may not open are passed over and so count as not running.
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
        if (!process)
            continue;
        // Stays in place when the modules cannot be listed; as angle brackets are not allowed in
        // Windows file names, it cannot match a real program.
        wchar_t baseName[MAX_PATH] = L"<unknown>";
        HMODULE module = nullptr;
        DWORD needed = 0;
        // There is room for one handle only, which is enough: the first module is the executable
        // itself.
        if (EnumProcessModules(process, &module, sizeof(module), &needed))
            GetModuleBaseNameW(process, module, baseName, MAX_PATH);
        // Closed before the comparison, so that the early return does not leak the handle.
        CloseHandle(process);
        if (QString::fromWCharArray(baseName).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
#else
    return isAppRunnning(name);
#endif
}

void closeApp(const QString &name)
{
    ProcessList::current().endProcesses(name);
}

void warningMessage(const QString &text, const QString &title, QMessageBox::Icon icon)
{
    QMessageBox box;
    setUpBox(box, title, text, icon);
    // Adds to the flags the box already has, which keeps it above other programs' windows.
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    DialogSeam::exec(&box);
}

bool confirmDialog(const QString &title, const QString &text, QMessageBox::Icon icon)
{
    QMessageBox box;
    setUpBox(box, title, text, icon);
    box.setWindowFlags(Qt::WindowStaysOnTopHint);
    return isOkChosen(box, QString(), nullptr, QString(), true);
}

int confirmDialogWithCancel(const QString &title, const QString &text, QMessageBox::Icon icon,
                            const QStringList &buttons)
{
    QMessageBox box;
    setUpBox(box, title, text, icon);
    box.setWindowFlags(Qt::WindowStaysOnTopHint);
    // Each missing text falls back on its own: {"Save"} gives "Save", "No" and "Cancel".
    const QString firstText = buttons.size() > 0 ? buttons.at(0) : QCoreApplication::translate("Generic", "Ok");
    const QString secondText = buttons.size() > 1 ? buttons.at(1) : QCoreApplication::translate("Generic", "No");
    const QString thirdText = buttons.size() > 2 ? buttons.at(2) : QCoreApplication::translate("Generic", "Cancel");
    QPushButton *first = box.addButton(firstText, QMessageBox::YesRole);
    QPushButton *second = box.addButton(secondText, QMessageBox::NoRole);
    // This button's pointer is not kept, because whatever is neither the first nor the second
    // gives -1.
    box.addButton(thirdText, QMessageBox::RejectRole);
    box.setDefaultButton(first);
    DialogSeam::exec(&box);
    if (box.clickedButton() == first)
        return 1;
    if (box.clickedButton() == second)
        return 0;
    return -1;
}

bool confirmDialogWithCheckBox(const QString &title, const QString &text, const QString &checkText,
                               bool *checkValue, const QString &checkStyle, QMessageBox::Icon icon,
                               QWidget *parent)
{
    QMessageBox box(parent);
    setUpBox(box, title, text, icon);
    return isOkChosen(box, checkText, checkValue, checkStyle, true);
}

bool infoDialogWithCheckBox(const QString &title, const QString &text, const QString &checkText,
                            bool *checkValue, const QString &checkStyle, QMessageBox::Icon icon,
                            QWidget *parent)
{
    QMessageBox box(parent);
    setUpBox(box, title, text, icon);
    return isOkChosen(box, checkText, checkValue, checkStyle, false);
}

QString getFileFilterString(const QString &title, const QStringList &extensions)
{
    QString filter = title.isEmpty() ? QString() : title + QLatin1Char(' ');
    if (extensions.isEmpty())
        return filter;
    QStringList bare;
    for (QString extension : extensions) {
        // "*.png", ".png" and "png" all become "png", so the prefix can be added uniformly below.
        // Entries such as "*." or "." have nothing left and are dropped.
        if (extension.startsWith(QLatin1String("*.")))
            extension.remove(0, 2);
        else if (extension.startsWith(QLatin1Char('.')))
            extension.remove(0, 1);
        if (!extension.isEmpty())
            bare.append(extension);
    }
    return filter + QLatin1Char('(') + TextHelper::join(bare, QStringLiteral(" "), QStringLiteral("*."))
           + QStringLiteral(");");
}

void openExplorer(const QString &path)
{
#ifdef Q_OS_WIN
    QString native = path;
    // Explorer reads a forward slash as the start of an option, so the path needs backslashes.
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QProcess::startDetached(QStringLiteral("explorer.exe"), {native});
#else
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

void clearList(QList<QObject *> &list)
{
    // The list must own its objects and hold each only once, or one would be deleted twice; null
    // entries do no harm. No destructor may change this list while the loop walks it.
    for (QObject *object : list)
        delete object;
    list.clear();
}

void quit()
{
    // Set before the loops are told to end, so code that resumes while they unwind already finds
    // the flag set.
    quitAsked = true;
    QCoreApplication::quit();
}

bool quitRequested()
{
    return quitAsked.load();
}

bool runEventsFor(int ms)
{
    if (quitAsked.load())
        return false;
    QEventLoop loop;
    // The timer is bound to the local loop: if exec() returns early, destroying the loop also
    // cancels the pending call.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // exec() answers -1 at once, running nothing, once the thread's loops were told to end (an
    // application or thread quit while an outer loop still unwinds).
    return loop.exec() != -1 && !quitAsked.load();
}

void restart(const QStringList &arguments)
{
    // This only asks the event loop to end and then returns, so the new process is started while
    // the old one still runs. The two may overlap for a moment.
    quit();
    QProcess::startDetached(QCoreApplication::arguments().value(0), arguments);
}

void restart()
{
    restart(QCoreApplication::arguments());
}

void startApp(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    QProcess::startDetached(program, arguments, workingFolder);
}

void WindowsConsole()
{
#ifdef Q_OS_WIN
    // A process can have only one console, so the inherited one must be given up before a new one
    // can be allocated.
    FreeConsole();
    AllocConsole();
    AttachConsole(GetCurrentProcessId());
    // A new console does not redirect C streams that are already open, so each is reopened on it.
    std::freopen("CON", "w", stdout);
    std::freopen("CON", "w", stderr);
    std::freopen("CON", "r", stdin);
#endif
}

} // namespace AppHelper
