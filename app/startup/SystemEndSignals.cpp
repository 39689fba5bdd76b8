#include "app/startup/SystemEndSignals.h"

#include "toolkit/console/GlobalConsole.h"
#include "toolkit/helpers/AppHelper.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// A handler may do next to nothing: it hands the signal's number through a pipe to the main
// thread's event loop.
int signalPipe[2] = {-1, -1};

void passOn(int signalNumber)
{
    const int savedErrno = errno;
    const char number = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = savedErrno;
}

QString signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QString::number(signalNumber);
    }
}

void endOnRequest()
{
    char numbers[16];
    ssize_t count = 0;
    while ((count = ::read(signalPipe[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            GlobalConsole::writeLine(QStringLiteral("The system asked the program to end (%1): closing")
                                         .arg(signalName(numbers[i])));
    }
    AppHelper::quit();
}

} // namespace

void endOnSystemSignals()
{
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, endOnRequest);

    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction current = {};
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction handled = {};
        handled.sa_handler = passOn;
        sigemptyset(&handled.sa_mask);
        // Ctrl+C pressed again ends the program at once. A log-out may send SIGTERM and SIGHUP more
        // than once while the record is being finished: those keep being handled.
        handled.sa_flags = SA_RESTART | (signalNumber == SIGINT ? SA_RESETHAND : 0);
        ::sigaction(signalNumber, &handled, nullptr);
    }
}

#else

void endOnSystemSignals()
{
}

#endif
