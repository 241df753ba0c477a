// The vendor stand-in that every AI test talks to: each vendor's endpoints, auth headers and
// envelopes, reached through the HTTP base.
#include "ai/VendorHttp.h"
#include "support/AwaitBlocking.h"
#include "support/VendorStandIn.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Vendor = VendorStandIn::Vendor;
using Operation = VendorStandIn::Operation;

namespace {

// One row describes an endpoint: the request to send, the headers it accepts, the headers it must
// refuse and the status of that refusal.
struct Call {
    Vendor vendor;
    Operation operation;
    QByteArray method;
    QByteArray path;
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> goodAuth;
    QList<QPair<QByteArray, QByteArray>> badAuth;
    int refusedStatus;
    // Where the reply carries the text in the vendor's envelope.
    std::function<QString(const QJsonObject&)> textOf;
};

TEST(VendorStandIn, SpeaksEachVendorsEndpointsWithItsAuth)
{
    const QByteArray key = "test-key-123";
    const QList<QPair<QByteArray, QByteArray>> anthropicAuth{{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};
    // The refused headers differ by row: a wrong key, a key without the Bearer prefix, no auth
    // header at all, and a right key without the anthropic-version header. The OpenAI rows refuse
    // with 401, the others with 400.
    const Call calls[] = {
        {Vendor::gemini, Operation::generateContent, "POST", "/v1beta/models/gemini-2.5-flash:generateContent",
         "application/json", {{"x-goog-api-key", key}}, {{"x-goog-api-key", "nope"}}, 400,
         [](const QJsonObject& o) {
             // Indexing a missing member of a QJsonValue gives an undefined value, so a reply of
             // another shape ends as an empty string and fails the comparison without a crash.
             return o["candidates"][0]["content"]["parts"][0]["text"].toString();
         }},
        {Vendor::openAI, Operation::chatCompletions, "POST", "/v1/chat/completions", "application/json",
         {{"Authorization", "Bearer " + key}}, {{"Authorization", key}}, 401,
         [](const QJsonObject& o) { return o["choices"][0]["message"]["content"].toString(); }},
        {Vendor::openAI, Operation::audioTranscriptions, "POST", "/v1/audio/transcriptions",
         "multipart/form-data; boundary=b", {{"Authorization", "Bearer " + key}}, {}, 401,
         [](const QJsonObject& o) { return o["text"].toString(); }},
        {Vendor::anthropic, Operation::messages, "POST", "/v1/messages", "application/json", anthropicAuth,
         {{"x-api-key", key}}, 400, [](const QJsonObject& o) { return o["content"][0]["text"].toString(); }},
    };
    for (const Call& call : calls) {
        VendorStandIn standIn(call.vendor);
        ASSERT_TRUE(standIn.start());
        // Queued before the refused call: the refusal must not use it up, since the next call with
        // good headers still expects this text.
        standIn.enqueueReplyText(call.operation, u"scripted 答え"_s);
        auto send = [&](const QList<QPair<QByteArray, QByteArray>>& auth) {
            VendorHttp::Request request;
            request.url = QUrl(standIn.baseURL() + QString::fromLatin1(call.path));
            request.method = call.method;
            request.headers = auth;
            request.headers.append({"Content-Type", call.contentType});
            // The closing boundary matches boundary=b in the content type and ends the form
            // without any parts.
            request.body = call.contentType.startsWith("multipart") ? QByteArray("--b--\r\n") : QByteArray("{}");
            return awaitBlocking(VendorHttp::send(request));
        };
        const VendorHttp::Reply refused = send(call.badAuth);
        EXPECT_EQ(refused.statusCode, call.refusedStatus) << call.path.constData();

        const VendorHttp::Reply scripted = send(call.goodAuth);
        ASSERT_EQ(scripted.statusCode, 200) << scripted.body.constData();
        EXPECT_EQ(call.textOf(QJsonDocument::fromJson(scripted.body).object()), u"scripted 答え"_s);
        const VendorHttp::Reply byDefault = send(call.goodAuth);
        EXPECT_EQ(byDefault.statusCode, 200) << "the script is used up, the default answer follows";
        // Refused requests are recorded too: one refused, one scripted and one default call make
        // three.
        EXPECT_EQ(standIn.requests(call.operation).size(), 3);
    }
}

TEST(VendorStandIn, ListsItsModelsAndRefusesKeysInTheURL)
{
    VendorStandIn anthropic(Vendor::anthropic);
    ASSERT_TRUE(anthropic.start());
    // The pair holds an id and a display name, which come back as id and display_name in the data
    // list.
    anthropic.setModels({{u"claude-x"_s, u"Claude X"_s}});
    VendorHttp::Request request;
    request.url = QUrl(anthropic.baseURL() + u"/v1/models"_s);
    request.headers = {{"x-api-key", "test-key-123"}, {"anthropic-version", "2023-06-01"}};
    const VendorHttp::Reply list = awaitBlocking(VendorHttp::send(request));
    ASSERT_EQ(list.statusCode, 200);
    const QJsonObject entry = QJsonDocument::fromJson(list.body).object()["data"][0].toObject();
    EXPECT_EQ(entry["id"].toString(), u"claude-x"_s);
    EXPECT_EQ(entry["display_name"].toString(), u"Claude X"_s);

    VendorStandIn gemini(Vendor::gemini);
    ASSERT_TRUE(gemini.start());
    // The request object is used again, so both its URL and its headers are replaced for the other
    // vendor.
    request.url = QUrl(gemini.baseURL() + u"/v1beta/models?key=test-key-123"_s);
    // The header holds the right key, which leaves the key in the query as the reason for the 400.
    request.headers = {{"x-goog-api-key", "test-key-123"}};
    EXPECT_EQ(awaitBlocking(VendorHttp::send(request)).statusCode, 400);
}

}  // namespace
