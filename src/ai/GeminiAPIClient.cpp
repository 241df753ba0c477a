/*
 * Builds the requests for two Gemini operations, sends them through VendorHttp and reads the
 * replies. Both coroutines take the same path: form a keyed request, suspend in
 * sendRequiringSuccess, then hand the body to a static reader. Because building a body and reading
 * a reply are static and need no connection, they can be used without the network. The readers
 * check the JSON type at each step they depend on and turn a wrong shape into a
 * TranscriptionError. The base URL is the only state, and no call changes it.
 */
#include "ai/GeminiAPIClient.h"

#include "ai/VendorHttp.h"
#include "ai/VendorModelSort.h"
#include "core/TranscriptionError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// The open bracket is meant: the status and the closing bracket follow it directly.
// GeminiTranscriptionEngine::isRetryable finds a status by searching for texts such as "(503)", so
// changing this ending would stop those retries.
const QString kErrorPrefix = u"Gemini API 오류 ("_s;
const QString kModelListShape = u"Gemini 모델 목록을 파싱할 수 없습니다"_s;
const QString kNoModels = u"Gemini에서 사용 가능한 모델을 찾지 못했습니다"_s;
const QString kContentShape = u"Gemini 응답 JSON을 파싱할 수 없습니다"_s;

bool supportsGenerateContent(const QJsonValue& methods)
{
    if (!methods.isArray())
        return false;
    // The loop does not stop at the first match, because a later non-text entry must still reject
    // the list: ["generateContent", 5] gives false.
    bool found = false;
    for (const QJsonValue& method : methods.toArray()) {
        if (!method.isString())
            return false;  // a list with a non-text entry is not a list of method names
        found = found || method.toString() == "generateContent"_L1;
    }
    return found;
}

// Lists the ratings worth showing to the user as "category: probability", joined by commas.
// Entries without both texts are skipped, and so are NEGLIGIBLE and LOW. The result is empty when
// no rating is left, while a missing or malformed list gives the "unknown" text instead.
QString safetySummary(const QJsonObject& candidate)
{
    const auto ratings = VendorHttp::arrayOfObjects(candidate.value("safetyRatings"_L1));
    if (!ratings)
        return u"알 수 없음"_s;
    QStringList parts;
    for (const QJsonValue& element : *ratings) {
        const QJsonObject rating = element.toObject();
        const QJsonValue category = rating.value("category"_L1);
        const QJsonValue probability = rating.value("probability"_L1);
        if (!category.isString() || !probability.isString())
            continue;
        if (probability.toString() == "NEGLIGIBLE"_L1 || probability.toString() == "LOW"_L1)
            continue;
        parts.append(category.toString() + u": "_s + probability.toString());
    }
    return parts.join(u", "_s);
}

}  // namespace

GeminiAPIClient::GeminiAPIClient(QString baseURL) : m_baseURL(std::move(baseURL)) {}

QJsonObject GeminiAPIClient::contentRequestBody(const QString& prompt, const QList<QJsonObject>& extraParts,
                                                const std::optional<QJsonObject>& responseSchema)
{
    QJsonArray parts{QJsonObject{{"text"_L1, prompt}}};
    for (const QJsonObject& part : extraParts)
        parts.append(part);
    QJsonObject generationConfig{{"temperature"_L1, 0.1},
                                 {"maxOutputTokens"_L1, 65536},
                                 {"responseMimeType"_L1, u"application/json"_s}};
    // Without a schema the key is left out altogether, and the reply is then only asked to be JSON
    // of whatever shape.
    if (responseSchema)
        generationConfig.insert("responseSchema"_L1, *responseSchema);
    return QJsonObject{{"contents"_L1, QJsonArray{QJsonObject{{"parts"_L1, parts}}}},
                       {"generationConfig"_L1, generationConfig}};
}

QCoro::Task<QList<AIModelOption>> GeminiAPIClient::listModels(QString apiKey, double timeoutSeconds,
                                                              std::shared_ptr<CancelToken> cancelToken) const
{
    VendorHttp::Request request = VendorHttp::keyedRequest(m_baseURL + u"/v1beta/models"_s, u"Gemini"_s,
                                                           {{"x-goog-api-key", apiKey.toUtf8()}}, apiKey, timeoutSeconds,
                                                           std::move(cancelToken));
    const QByteArray body = co_await VendorHttp::sendRequiringSuccess(std::move(request), kErrorPrefix);
    co_return readModelList(body);
}

QList<AIModelOption> GeminiAPIClient::readModelList(const QByteArray& body)
{
    const QJsonArray models = VendorHttp::requireArrayOfObjects(body, "models"_L1, kModelListShape);
    QList<AIModelOption> options;
    for (const QJsonValue& element : models) {
        const QJsonObject entry = element.toObject();
        if (!supportsGenerateContent(entry.value("supportedGenerationMethods"_L1)))
            continue;
        // The base model's id when it names one, else the model's own name without its prefix.
        QString id = entry.value("baseModelId"_L1).toString();
        // toString() gives an empty string for a missing or non-text value, so these cases fall
        // back to the name just as an empty id does. A name "models/abc" becomes "abc"; a name
        // without the prefix is kept whole.
        if (id.isEmpty()) {
            constexpr QLatin1StringView prefix("models/");
            id = entry.value("name"_L1).toString();
            if (id.startsWith(prefix))
                id = id.sliced(prefix.size());
        }
        // Without an id the model could not be named in a request, so the entry is dropped and the
        // rest of the list stays usable.
        if (id.isEmpty())
            continue;
        const QJsonValue displayName = entry.value("displayName"_L1);
        options.append({id, displayName.isString() ? displayName.toString() : id});
    }
    // This also covers a reply that did list models, none of which can generate content.
    if (options.isEmpty())
        throw TranscriptionError::parseError(kNoModels);
    VendorModelSort::byDisplayName(options);
    return options;
}

QCoro::Task<QString> GeminiAPIClient::generateContent(QString apiKey, QString model, QString prompt,
                                                      QList<QJsonObject> extraParts,
                                                      std::optional<QJsonObject> responseSchema,
                                                      double timeoutSeconds,
                                                      std::shared_ptr<CancelToken> cancelToken) const
{
    // The model id is a path segment: encoded, it cannot add a path, a query or a fragment.
    const QString modelSegment = QString::fromLatin1(QUrl::toPercentEncoding(model));
    VendorHttp::Request request = VendorHttp::keyedRequest(
        m_baseURL + u"/v1beta/models/"_s + modelSegment + u":generateContent"_s, u"Gemini"_s,
        {{"x-goog-api-key", apiKey.toUtf8()}, {"Content-Type", "application/json"}}, apiKey, timeoutSeconds,
        std::move(cancelToken));
    // The method and the body are set on the request that keyedRequest returned, and both must be
    // in place before it is moved into the send.
    request.method = "POST";
    request.body = QJsonDocument(contentRequestBody(prompt, extraParts, responseSchema)).toJson(QJsonDocument::Compact);
    const QByteArray body = co_await VendorHttp::sendRequiringSuccess(std::move(request), kErrorPrefix);
    co_return readContentReply(body);
}

QString GeminiAPIClient::readContentReply(const QByteArray& body)
{
    const QJsonObject top = VendorHttp::requireJSONObject(body, kContentShape);

    // A blocked prompt is looked for before the candidates. Such a reply may have none, and would
    // otherwise be reported as a malformed reply instead of with its block reason.
    const QJsonValue feedback = top.value("promptFeedback"_L1);
    if (feedback.isObject()) {
        const QJsonValue reason = feedback.toObject().value("blockReason"_L1);
        if (reason.isString())
            throw TranscriptionError::apiError(u"Gemini가 요청을 차단했습니다: "_s + reason.toString());
    }

    // An absent list, a list with a non-object entry and an empty list all end in the same error.
    // It is a parse error, which the transcription engine retries.
    const auto candidates = VendorHttp::arrayOfObjects(top.value("candidates"_L1));
    if (!candidates || candidates->isEmpty()) {
        // The excerpt is cut by bytes; a cut through a character makes it unreadable.
        const QString excerpt = VendorHttp::strictUTF8(body.left(500)).value_or(u"응답 없음"_s);
        throw TranscriptionError::parseError(u"Gemini 응답에 candidates가 없습니다: "_s + excerpt);
    }

    const QJsonObject candidate = candidates->first().toObject();
    const QJsonValue finish = candidate.value("finishReason"_L1);
    // A missing or non-text reason becomes an empty string. That matches none of the checks below,
    // so the text is still accepted if there is one.
    const QString finishReason = finish.isString() ? finish.toString() : QString();
    // This has to come before the text is read, since a cut reply can still carry text that would
    // look like a result. The words "토큰 제한" in the message are also what isRetryable searches for
    // to refuse a retry.
    if (finishReason == "MAX_TOKENS"_L1)
        throw TranscriptionError::apiError(u"Gemini 응답이 토큰 제한으로 잘렸습니다. 청크 길이를 줄여보세요."_s);
    if (finishReason == "SAFETY"_L1)
        throw TranscriptionError::apiError(u"Gemini 안전 필터에 의해 차단되었습니다: "_s + safetySummary(candidate));
    if (finishReason == "RECITATION"_L1)
        throw TranscriptionError::apiError(u"Gemini가 저작권 관련 제한으로 응답을 거부했습니다."_s);

    // Other finish reasons do not fail by themselves: what counts is whether the first part has a
    // text. An empty text is returned as it is, and later parts are not read.
    const QJsonValue content = candidate.value("content"_L1);
    if (content.isObject()) {
        const auto parts = VendorHttp::arrayOfObjects(content.toObject().value("parts"_L1));
        if (parts && !parts->isEmpty()) {
            const QJsonValue text = parts->first().toObject().value("text"_L1);
            if (text.isString())
                return text.toString();
        }
    }
    throw TranscriptionError::parseError(u"Gemini 응답에서 텍스트를 추출할 수 없습니다 (finishReason: "_s + finishReason
                                         + u")"_s);
}
