#pragma once

#include <QString>
#include <QUrl>

// The API hosts of the three AI vendors.
//
// - Production bases are https constants; certificate checks stay on (nothing of ours ever
//   ignores TLS errors).
// - Tests point a vendor at a local stand-in through an environment value
//   (`environmentName(vendor)`, e.g. MIRVANTA_GEMINI_API_BASE=http://127.0.0.1:PORT). It is
//   accepted only as http to a loopback IP literal (127.0.0.0/8 or ::1), with no user info,
//   query or fragment; anything else is ignored with a warning, so the variable can never send
//   a key to another host or over plain http off the machine.
// - `baseURL()` reads the environment at every call, so a test can change it between requests.
//   The result has no trailing "/": clients append their path ("/v1/models").
namespace VendorEndpoint {

enum class Vendor { gemini, openAI, anthropic };

QString productionBase(Vendor vendor);
const char* environmentName(Vendor vendor);
QString baseURL(Vendor vendor);
// http to a loopback IP literal, nothing but scheme, host, port and an optional path.
bool isLoopbackTestBase(const QUrl& url);

}  // namespace VendorEndpoint
