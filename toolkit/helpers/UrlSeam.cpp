/*
 * Passes a link to the installed opener, held in one function-local static, or to the desktop when
 * none is set.
 */
#include "toolkit/helpers/UrlSeam.h"

#include <QDesktopServices>

namespace {

UrlSeam::Opener &opener()
{
    static UrlSeam::Opener instance;
    return instance;
}

} // namespace

bool UrlSeam::openUrl(const QUrl &url)
{
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void UrlSeam::setOpener(Opener value)
{
    opener() = std::move(value);
}
