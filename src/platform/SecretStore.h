#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace QKeychain {
class Job;
}

// The user's secrets (API keys) in the desktop secret service (Secret Service over D-Bus,
// through QtKeychain and libsecret), never in the preferences file.
//
// Contract:
// - Main thread only. `shared()` is the application's store (service "mirvanta", the names of
//   `secretNames()`); it is made on first use and lives for the process.
// - The names are read once into a memory cache; every `value()` afterwards is a synchronous
//   read of the cache. `startLoading()` sends the reads and returns; the answers fill the cache
//   as they come (the application starts them once its first window is up, so the secret
//   service's round trip never delays the start). `load()` waits (in a local event loop, at most
//   `kLoadTimeoutMs` from the reads' start) for the reads, starting them first if nobody has;
//   `value()` and `setValue()` load first.
// - `setValue()` updates the cache at once, emits `changed(name)` and persists in the
//   background. Writes of one name are sent one after another and the latest value wins: while
//   one write is in flight only the newest of the values set meanwhile is sent next.
//   The empty value deletes the entry.
// - Without a secret service (no session bus, no service answering, access refused) the store
//   keeps its values in memory for this run only, writes nothing anywhere and logs one warning
//   that names the failure but never a value. QtKeychain's insecure fallback (a plain-text file)
//   is never enabled.
// - `memoryOnly` stores never talk to the secret service: tests put one in place with
//   `setShared` (TempPreferencesTest does), so no test reaches the user's own keyring.
class SecretStore : public QObject {
    Q_OBJECT
public:
    enum class Backend { secretService, memoryOnly };
    static constexpr int kLoadTimeoutMs = 15000;

    SecretStore(const QString& service, const QStringList& names, Backend backend = Backend::secretService,
                QObject* parent = nullptr);
    ~SecretStore() override;

    // The names that are secrets of this application: the three vendors' API keys.
    static const QStringList& secretNames();
    static bool isSecretName(const QString& name);
    static QString defaultService() { return QStringLiteral("mirvanta"); }

    static SecretStore& shared();
    // Replaces the shared store (tests). References to the old one must not outlive the call.
    static void setShared(std::unique_ptr<SecretStore> store);

    void startLoading();
    void load();
    bool isLoaded() const { return m_loaded; }
    // True while values reach the secret service; false once it proved unavailable.
    bool isPersistent() const { return m_persistent; }

    // The cached value; "" for a name that holds nothing or is not one of this store's names.
    QString value(const QString& name);
    // Ignored (with a warning naming the name only) for a name this store does not keep.
    void setValue(const QString& name, const QString& value);

    // True while a write or delete has not been answered by the secret service.
    bool hasPendingWrites() const;

signals:
    void changed(const QString& name);
    // Every write sent so far has been answered (successfully or not).
    void writesFinished();

private:
    void startWrite(const QString& name, const QString& value);
    void writeFinished(const QString& name, QKeychain::Job* job);
    void becomeMemoryOnly(const QString& reason);
    void finishLoading();

    // The reads in flight: started, not all answered and not timed out.
    struct PendingLoad;
    std::shared_ptr<PendingLoad> m_pendingLoad;

    QString m_service;
    QStringList m_names;
    bool m_loaded = false;
    bool m_persistent = true;
    QHash<QString, QString> m_cache;
    QSet<QString> m_inFlight;
    QHash<QString, QString> m_queued;
};
