#pragma once

#include <QString>
#include <QtGlobal>

// The texts that carry a value (a count, a name, a path, a message), in the current interface
// language.
//
// Every builder reads `LocalizationManager::shared().currentLanguage()` when it is called and
// returns a new string in that language, with the words in that language's order; nothing is
// cached, so a text built earlier keeps the language it was built in. Main thread only, like
// the language holder. No builder fails.
//
// Parameters are inserted as they are: integers in plain decimal in the C locale (no grouping,
// a leading "-" when negative); texts unchanged (no trimming, no escaping, and never scanned for
// `%1`-style markers). A number that needs a fixed format (decimals, a four-digit chunk number)
// is formatted by the caller and passed as text.
namespace LocalizedText {

// Playback engine
QString errorCode(qint64 code);
QString cannotPlayMedia(const QString& message);
QString bookmarkLabel(qint64 number);

// Player screen and controls
QString minutes(qint64 minutes);

// Library and playlist sidebars
QString fileCount(qint64 n);    // English singular for exactly 1
QString folderCount(qint64 n);  // English singular for exactly 1
QString itemCount(qint64 n);    // English singular for exactly 1
QString count(qint64 n);

// Browser window
QString enableFilter(const QString& name);
QString disableFilter(const QString& name);
QString domainAllowed(const QString& domain);
QString domainBlocked(const QString& domain);
QString allowBlockManagement(const QString& domain);
QString streamNumber(qint64 number);
QString cannotFetchHLSInfo(const QString& message);
QString foundCount(qint64 n);
QString attributesCount(qint64 n);
QString seconds(const QString& value);

// Downloads
QString concurrentCount(qint64 n);
QString fileWriteFailed(const QString& message);
QString mergeFailed(const QString& message);
QString filePreparationFailed(const QString& message);
QString unsupportedEncryption(const QString& summary);
QString aes128WithoutKeyURI(const QString& summary);
QString aes128KeyURLMissing(const QString& summary);
QString invalidAES128KeyLength(qint64 length);
// One space between status and reason, also when the reason is empty.
QString keyFetchFailed(qint64 status, const QString& reason);

// AI vendor clients and engines
QString preparingModelDownload(const QString& model);
QString downloadingModel(const QString& model, qint64 percent);
QString modelDownloadComplete(const QString& model);
QString modelDeleted(const QString& model);
QString setAPIKeyInSettings(const QString& vendor);
QString apiKeyNotSet(const QString& vendor);
QString networkError(const QString& message);
QString parseError(const QString& message);
QString processError(const QString& message);

// Subtitle generation and translation jobs; `index` is the chunk number as the jobs format it.
QString engineCheck(const QString& engine, const QString& language);
QString vadAnalysisComplete(qint64 n);
QString chunkCreationStarted(qint64 seconds);
QString chunkSelectionApplied(qint64 n);
QString chunksCreated(qint64 total, qint64 used);
QString jobFailed(const QString& message);
QString chunkTranscriptionStarted(const QString& index, const QString& start, const QString& end);
QString chunkComplete(const QString& index, qint64 count);
QString chunkFailed(const QString& index, const QString& message);
QString chunkJSONSaveFailed(const QString& index, const QString& message);
QString chunkResponseTitle(const QString& index);
QString chunkResponseLogSaveFailed(const QString& index, const QString& message);
QString jobComplete(qint64 n);
QString subtitleAutoSaveFailed(const QString& message);
QString autoSaveFailed(const QString& message);
QString jsonSRTSaved(const QString& path);
QString logFolderCreated(const QString& path);
QString logFolderCreationFailed(const QString& message);

// Subtitle job screens
QString inProgress(qint64 percent);
QString transcriptionComplete(qint64 segments);
QString resultsHeader(qint64 n);
QString failedSegmentsHeader(qint64 n);
QString overwriteWarning(const QString& files);
QString andMore(qint64 n);
QString translatingWithVADChunks(qint64 n);
QString translationInProgress(qint64 percent);
QString translationComplete(qint64 segments);
QString translationResultsHeader(qint64 n);

// Settings window
QString enterAPIKey(const QString& vendor);
QString currentValue(const QString& value);
QString defaultValue(const QString& value);
QString isEmpty(const QString& value);
QString approximately(const QString& value);
// `scale` is already formatted by the caller; `result` is the size the scale gives.
QString fullscreenFontSize(qint64 size, const QString& scale, qint64 result);
QString secondsWithMinutes(qint64 total, qint64 minutes, qint64 seconds);
QString tabsDetectedSummary(qint64 tabs, qint64 detected);
QString downloading(const QString& name);
QString modelUsage(const QString& inUse, const QString& installed);

}  // namespace LocalizedText
