#pragma once

// Who may reach the API. LocalOnly listens on 127.0.0.1 and answers only requests whose Host (or
// WebSocket handshake host) is a loopback name; AllInterfaces listens on every interface with no
// host check.
enum class ApiExposure { LocalOnly, AllInterfaces };

#include <QString>

namespace ApiHost {
// True for "127.0.0.1", "localhost" and "[::1]", each with or without a port (case ignored).
bool isLoopbackHost(const QString &host);
}
