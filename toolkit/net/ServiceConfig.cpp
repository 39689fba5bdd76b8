/*
 * Holds the two service addresses and the two time limits in one record for the whole process,
 * filled from the environment on first use and changed by the setters. One mutex guards the
 * record, and callers get copies, so a value read stays usable while another thread sets a new
 * one.
 */
#include "toolkit/net/ServiceConfig.h"

#include <mutex>

namespace {

// A positive number of milliseconds from the environment, or the default.
int millisecondsFromEnvironment(const char *variable, int fallback)
{
    bool valid = false;
    const int value = qEnvironmentVariableIntValue(variable, &valid);
    // Unset, "abc", "0" and negative values all give the fallback; "2500" gives 2500.
    return valid && value > 0 ? value : fallback;
}

struct Settings {
    QString update = qEnvironmentVariable("TAVLIX_UPDATE_HOST");
    QString repository = qEnvironmentVariable("TAVLIX_REPOSITORY_HOST");
    int timeoutMs = millisecondsFromEnvironment("TAVLIX_SERVICE_TIMEOUT_MS", ServiceConfig::DefaultRequestTimeoutMs);
    int startupMs = millisecondsFromEnvironment("TAVLIX_STARTUP_SERVICES_MS", ServiceConfig::DefaultStartupServicesMs);
};

std::mutex mutex;

// The environment is read at the first call, so a variable changed later has no effect. Callers
// must hold the mutex while they use the reference.
Settings &settings()
{
    static Settings instance;
    return instance;
}

QString withoutFinalSlash(QString address)
{
    address = address.trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

} // namespace

QString ServiceConfig::baseAddress(Service service)
{
    std::lock_guard<std::mutex> locker(mutex);
    return withoutFinalSlash(service == Service::Update ? settings().update : settings().repository);
}

void ServiceConfig::setBaseAddress(Service service, const QString &address)
{
    std::lock_guard<std::mutex> locker(mutex);
    (service == Service::Update ? settings().update : settings().repository) = address;
}

QString ServiceConfig::address(Service service, const QString &path)
{
    // Takes no lock itself: baseAddress locks the mutex, which is not recursive, and locking it
    // twice would hang.
    return baseAddress(service) + path;
}

int ServiceConfig::requestTimeoutMs()
{
    std::lock_guard<std::mutex> locker(mutex);
    return settings().timeoutMs;
}

void ServiceConfig::setRequestTimeoutMs(int milliseconds)
{
    std::lock_guard<std::mutex> locker(mutex);
    // Zero or less becomes 1 ms, so the limit stays positive as it does when read from the
    // environment.
    settings().timeoutMs = qMax(1, milliseconds);
}

int ServiceConfig::startupServicesMs()
{
    std::lock_guard<std::mutex> locker(mutex);
    return settings().startupMs;
}

void ServiceConfig::setStartupServicesMs(int milliseconds)
{
    std::lock_guard<std::mutex> locker(mutex);
    settings().startupMs = qMax(1, milliseconds);
}
