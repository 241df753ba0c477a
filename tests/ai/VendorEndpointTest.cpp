/*
 * Checks which base URL a vendor's calls go to: the production host, or an address from an
 * environment variable when it passes strict rules. The tests change the process environment, so
 * they unset the variable they rely on.
 */
#include "ai/VendorEndpoint.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using VendorEndpoint::Vendor;

namespace {

TEST(VendorEndpoint, ProductionBasesAreHttps)
{
    qunsetenv(VendorEndpoint::environmentName(Vendor::openAI));
    EXPECT_EQ(VendorEndpoint::baseURL(Vendor::openAI), u"https://api.openai.com"_s);
    for (Vendor vendor : {Vendor::gemini, Vendor::openAI, Vendor::anthropic})
        EXPECT_TRUE(VendorEndpoint::productionBase(vendor).startsWith(u"https://"_s));
}

// The test override reaches only plain http on this machine; anything else leaves the
// production host in place.
TEST(VendorEndpoint, TheEnvironmentOverrideIsAcceptedOnlyForHttpOnLoopback)
{
    const char* name = VendorEndpoint::environmentName(Vendor::gemini);
    const QString production = VendorEndpoint::productionBase(Vendor::gemini);
    struct Case {
        const char* value;
        QString expected;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", u"http://127.0.0.1:8080"_s},
        {"http://127.0.0.2:9/", u"http://127.0.0.2:9"_s},
        {"http://[::1]:4000", u"http://[::1]:4000"_s},
        {"https://127.0.0.1:8080", production},
        {"http://localhost:8080", production},
        {"http://10.0.0.1:8080", production},
        {"http://api.example.com", production},
        {"http://127.0.0.1.example.com", production},
        {"http://user:pw@127.0.0.1:8080", production},
        {"http://127.0.0.1:8080/?key=x", production},
        {"ftp://127.0.0.1", production},
        {"", production},
    };
    for (const Case& c : cases) {
        // The new value has to take effect at once, so baseURL() cannot keep an earlier result.
        qputenv(name, c.value);
        EXPECT_EQ(VendorEndpoint::baseURL(Vendor::gemini), c.expected) << c.value;
    }
    qunsetenv(name);
    EXPECT_EQ(VendorEndpoint::baseURL(Vendor::gemini), production);
}

}  // namespace
