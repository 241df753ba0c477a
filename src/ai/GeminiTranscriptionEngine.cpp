/*
 * Transcribes one WAV chunk by sending it inline to Gemini, in a loop that repeats the request
 * after failures that may pass. The audio, prompt and schema are prepared once and shared by the
 * attempts, while the model is read again for each. An attempt either returns the parsed cues or
 * lands in the handler, where isRetryable decides between rethrowing and waiting. The wait goes
 * through a replaceable sleeper, and cancellation is checked after it.
 */
#include "ai/GeminiTranscriptionEngine.h"

#include "ai/AIProviderSettings.h"
#include "ai/FileReadError.h"
#include "ai/NetworkTransferError.h"
#include "core/DescribedError.h"
#include "core/LocalizedText.h"
#include "core/TranscriptionError.h"
#include "jobcontracts/TranscriptionPrompt.h"
#include "jobcontracts/TranscriptionResponseParser.h"
#include "jobcontracts/TranscriptionSettings.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts the repeats, not the attempts: 2 allows three requests in all.
constexpr int kMaxRetries = 2;
// The longest wait a Retry-After can ask for, in seconds.
constexpr double kMaxAskedWait = 60;

// Prefers the localized text, because the checks in isRetryable search that wording; what() is the
// fallback for exceptions of other types.
QString descriptionOf(const std::exception& error)
{
    if (const auto* described = dynamic_cast<const DescribedError*>(&error))
        return described->localizedDescription();
    return QString::fromUtf8(error.what());
}

}  // namespace

// An empty sleeper is replaced by the timer here, so transcribe can call m_sleeper without
// checking it.
GeminiTranscriptionEngine::GeminiTranscriptionEngine(GeminiAPIClient apiClient, Sleeper sleeper)
    : m_apiClient(std::move(apiClient)), m_sleeper(sleeper ? std::move(sleeper) : Sleeper(&sleepOnTimer))
{
}

bool GeminiTranscriptionEngine::isConfigured() const { return !AIProviderSettings::geminiAPIKey().isEmpty(); }

std::optional<QString> GeminiTranscriptionEngine::configurationMessage() const
{
    if (isConfigured())
        return std::nullopt;
    return LocalizedText::setAPIKeyInSettings(u"Gemini"_s);
}

// There is nothing to load or connect in advance, so the task finishes at once.
QCoro::Task<> GeminiTranscriptionEngine::prepare() { co_return; }

const QSet<int>& GeminiTranscriptionEngine::retryableStatusCodes()
{
    static const QSet<int> codes{429, 500, 502, 503};
    return codes;
}

// Decides by the first rule that applies: a listed HTTP status in the text, then the transfer
// code, then the token limit, then the kind of error. The token limit has to precede the kind
// check, so that a parse error mentioning it is not retried.
bool GeminiTranscriptionEngine::isRetryable(const std::exception& error)
{
    const QString description = descriptionOf(error);
    // The brackets are part of the search, so a bare 500 elsewhere in a message, such as a count,
    // does not match.
    for (int code : retryableStatusCodes())
        if (description.contains(u"("_s + QString::number(code) + u")"_s))
            return true;
    if (const auto* transfer = dynamic_cast<const NetworkTransferError*>(&error)) {
        switch (transfer->code()) {
        case NetworkTransferError::Code::timedOut:
        case NetworkTransferError::Code::networkConnectionLost:
        case NetworkTransferError::Code::notConnectedToInternet: return true;
        default: return false;
        }
    }
    // A reply cut at the output limit would be cut again.
    if (description.contains(u"토큰 제한"_s) || description.contains(u"MAX_TOKENS"_s))
        return false;
    // Other kinds, such as a missing key or a cancel, would fail again or are wanted, so only an
    // unusable reply gets another attempt.
    if (const auto* transcription = dynamic_cast<const TranscriptionError*>(&error))
        return transcription->kind() == TranscriptionError::Kind::parseError;
    return false;
}

QCoro::Task<> GeminiTranscriptionEngine::sleepOnTimer(double seconds, std::shared_ptr<CancelToken> cancelToken)
{
    // A token cancelled earlier does not emit its signal for this new connection, so without this
    // check the full wait would run.
    if (cancelToken && cancelToken->isCancelled())
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    // Negative waits become 0, and fractions are kept to the millisecond: 1.5 gives 1500.
    timer.setInterval(std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000.0)));
    // Restarting at zero lets the timer fire normally, so a cancelled wait ends like a finished
    // one and does not throw. The caller therefore has to look at the token itself. The timer is
    // also the connection's context, so the connection goes when the timer does and the lambda
    // cannot touch a dead one.
    if (cancelToken)
        QObject::connect(cancelToken.get(), &CancelToken::cancelled, &timer, [&timer] { timer.start(0); });
    timer.start();
    co_await qCoro(timer).waitForTimeout();
}

QCoro::Task<QList<SubtitleCue>> GeminiTranscriptionEngine::transcribe(QUrl chunk, TranscriptionLanguage language,
                                                                      ProgressHandler onProgress,
                                                                      RawResponseHandler onRawResponse,
                                                                      std::shared_ptr<CancelToken> cancelToken)
{
    // The engine may be dropped while the call runs: the call keeps its own copies.
    const GeminiAPIClient client = m_apiClient;
    const Sleeper sleeper = m_sleeper;

    const QString apiKey = AIProviderSettings::geminiAPIKey();
    if (apiKey.isEmpty())
        throw TranscriptionError::apiKeyMissing(u"Gemini"_s);

    const QByteArray audio = FileReadError::readAll(chunk.toLocalFile());
    const QString base64 = QString::fromLatin1(audio.toBase64());
    // The estimate goes into the prompt, while the length computed below is passed to the parser.
    // At 32000 bytes a second, a file of 960044 bytes gives (960044 - 44) / 32000 = 30 s, and one
    // shorter than its header gives 0.
    const qint64 estimate = estimatedChunkSeconds(audio.size());
    // The chunk's length as the reply is judged by (16 kHz mono 16-bit after a 44-byte header).
    const double chunkSeconds = double(std::max<qint64>(0, audio.size() - 44)) / 32000.0;
    onProgress(0.01);

    const QString prompt = makeTranscriptionPrompt(language, estimate);
    const QList<QJsonObject> audioPart{
        QJsonObject{{"inline_data"_L1, QJsonObject{{"mime_type"_L1, u"audio/wav"_s}, {"data"_L1, base64}}}}};
    const std::optional<QJsonObject> schema = makeTranscriptionResponseSchema();
    const double timeoutSeconds = TranscriptionSettings::geminiTimeoutMinutes() * 60.0;

    int retryCount = 0;
    for (;;) {
        // Declared inside the loop so that a wait asked for by one failure does not carry over to
        // the next.
        std::optional<double> askedWait;
        try {
            const QString model = AIProviderSettings::selectedGeminiModelID();
            const QString reply =
                co_await client.generateContent(apiKey, model, prompt, audioPart, schema, timeoutSeconds, cancelToken);
            // Logged before parsing, so a reply that the parser refuses can still be read in the
            // log.
            onRawResponse(u"Gemini raw response (attempt "_s + QString::number(retryCount + 1) + u")\n"_s + reply);
            onProgress(0.8);
            // Parsing happens inside the try block on purpose: a refused reply throws here and
            // goes through the same retry decision as a failed request.
            QList<SubtitleCue> cues = parseTranscriptionResponse(reply, chunkSeconds);
            const QString normalized = normalizedTranscriptionReply(cues);
            if (!normalized.isEmpty())
                onRawResponse(u"Gemini normalized response\n"_s + normalized);
            onProgress(1.0);
            co_return cues;
        } catch (const std::exception& error) {
            const bool retryable = isRetryable(error);
            if (const auto* transcription = dynamic_cast<const TranscriptionError*>(&error))
                askedWait = transcription->retryAfterSeconds();
            onRawResponse(u"Gemini attempt "_s + QString::number(retryCount + 1) + u" 실패: "_s + descriptionOf(error)
                          + u" (재시도 가능: "_s + (retryable ? u"true"_s : u"false"_s) + u")"_s);
            // The bare throw passes on the original exception with its own type, which a caller
            // may need to tell a cancel from a failure.
            if (!retryable || retryCount >= kMaxRetries)
                throw;
        }
        // A coroutine cannot wait inside a handler, so the wait comes after it.
        ++retryCount;
        // A server that names its wait (Retry-After) gets it, within reason.
        const int waitSeconds = std::max(retryCount * 3, int(std::ceil(std::min(askedWait.value_or(0), kMaxAskedWait))));
        // Without an asked wait this is 3 s, then 6 s. An asked 4.2 s is rounded up to 5 and wins
        // on the first retry, but loses to 6 on the second; an asked 500 s is cut to 60.
        onRawResponse(u"Gemini 재시도 "_s + QString::number(retryCount) + u"/"_s + QString::number(kMaxRetries) + u" ("_s
                      + QString::number(waitSeconds) + u"초 대기)"_s);
        co_await sleeper(waitSeconds, cancelToken);
        // The sleeper returns quietly on a cancel, so without this check another request would be
        // started.
        if (cancelToken && cancelToken->isCancelled())
            throw TranscriptionError::cancelled();
    }
}
