#pragma once

#include <QUrl>

#include <functional>

// Every link the program hands to the desktop's default handler goes through this seam, so that a
// headless test records the address instead of starting another program. GUI thread only.
class UrlSeam
{
public:
    // Receives the link instead of the desktop; returns what QDesktopServices::openUrl would.
    using Opener = std::function<bool(const QUrl &url)>;

    static bool openUrl(const QUrl &url);
    // An empty function brings the desktop's handler back.
    static void setOpener(Opener opener);
};
