/*
 * Sends an address to the replacement opener when one is set, otherwise to the desktop; both
 * functions share one function-local static.
 */
#include "app/LinkOpener.h"

#include <QDesktopServices>

namespace LinkOpener {

namespace {
Opener& testOpener()
{
    static Opener opener;
    return opener;
}
}  // namespace

void open(const QUrl& url)
{
    if (testOpener())
        testOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

void setTestOpener(Opener opener)
{
    testOpener() = std::move(opener);
}

}  // namespace LinkOpener
