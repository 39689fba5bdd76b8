#pragma once

#include <QString>

// Where the maker's web services live and how long a request may wait. Both base addresses are
// empty unless configured, through the environment (TAVLIX_UPDATE_HOST, TAVLIX_REPOSITORY_HOST,
// read on first use) or the setters; a request to a service without an address is not sent
// (HttpHelper writes a console line instead). The two deadlines come from
// TAVLIX_SERVICE_TIMEOUT_MS and TAVLIX_STARTUP_SERVICES_MS (milliseconds) or the setters.
// Thread-safe.
class ServiceConfig
{
public:
    enum class Service {
        Update,     // version check, web-interface update, extra web files, algorithm definitions
        Repository, // default version check, user accounts, game repository
    };

    // Paths on the services.
    static constexpr const char *VersionPath = "/downloads/version.php";          // update host
    static constexpr const char *RepositoryVersionPath = "/repo/version.php";     // repository host
    static constexpr const char *WebUpdatePath = "/http-updates/http-updates.php"; // update host
    static constexpr const char *WebFilesPath = "/http-updates/http-localfiles.php"; // update host
    static constexpr const char *AlgorithmsPath = "/http-updates/coefs.php";      // update host
    static constexpr const char *AccountsPath = "/repo/ajax.php";                 // repository host
    static constexpr const char *GamesPath = "/gamerepo/";                        // repository host

    // "http://host:port" without a final "/", or "" when not configured.
    static QString baseAddress(Service service);
    static void setBaseAddress(Service service, const QString &address);
    // The base address followed by the path; only the path when the base is empty, so that the
    // request is refused (and said so) where it would be sent.
    static QString address(Service service, const QString &path);

    // Longest time one request may take, from sending to its last byte; then it is given up.
    static int requestTimeoutMs();
    static void setRequestTimeoutMs(int milliseconds);
    static constexpr int DefaultRequestTimeoutMs = 30000;

    // Longest time the requests made during start-up may take together, so that no service can
    // hold the main window back for longer.
    static int startupServicesMs();
    static void setStartupServicesMs(int milliseconds);
    static constexpr int DefaultStartupServicesMs = 5000;
};
