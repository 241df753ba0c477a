/*
 * Picks the base address for a vendor's requests: the https constant, unless the vendor's
 * environment variable holds an acceptable loopback address. No state is kept between calls, and a
 * refused value falls back to the constant instead of failing the request.
 */
#include "ai/VendorEndpoint.h"

#include <QDebug>
#include <QHostAddress>

namespace VendorEndpoint {

QString productionBase(Vendor vendor)
{
    switch (vendor) {
    case Vendor::gemini: return QStringLiteral("https://generativelanguage.googleapis.com");
    case Vendor::openAI: return QStringLiteral("https://api.openai.com");
    case Vendor::anthropic: return QStringLiteral("https://api.anthropic.com");
    }
    return {};
}

const char* environmentName(Vendor vendor)
{
    switch (vendor) {
    case Vendor::gemini: return "MIRVANTA_GEMINI_API_BASE";
    case Vendor::openAI: return "MIRVANTA_OPENAI_API_BASE";
    case Vendor::anthropic: return "MIRVANTA_ANTHROPIC_API_BASE";
    }
    return "";
}

bool isLoopbackTestBase(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment())
        return false;
    QHostAddress address;
    // Only literals: a name would need a lookup, and could resolve anywhere.
    if (!address.setAddress(url.host()))
        return false;
    return address.isLoopback();
}

QString baseURL(Vendor vendor)
{
    const char* name = environmentName(vendor);
    if (qEnvironmentVariableIsSet(name)) {
        QString text = qEnvironmentVariable(name).trimmed();
        while (text.endsWith(QLatin1Char('/')))
            text.chop(1);
        if (isLoopbackTestBase(QUrl(text, QUrl::StrictMode)))
            return text;
        // Only the variable's name is logged, since the refused value may hold user info.
        qWarning().noquote() << name << "is ignored: only http on a loopback address is accepted";
    }
    return productionBase(vendor);
}

}  // namespace VendorEndpoint
