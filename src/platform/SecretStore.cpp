/*
 * Keeps named secrets in a memory cache that one batch of QtKeychain reads fills, and writes
 * changes back with at most one job per name at a time. The batch lives in `m_pendingLoad` until
 * the last answer or the deadline ends it through `finishLoading()`. Getting and setting a value
 * both go through `load()`, so the cache is settled before it is used. A read or write that fails
 * ends in `becomeMemoryOnly()`, after which the cache alone serves and no new job starts.
 */
#include "platform/SecretStore.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

Q_LOGGING_CATEGORY(lcSecrets, "mirvanta.secrets")

std::unique_ptr<SecretStore>& sharedSlot()
{
    static std::unique_ptr<SecretStore> slot;
    return slot;
}

void configure(QKeychain::Job* job, const QString& name)
{
    job->setKey(name);
    // The job frees itself after it has finished, so nobody here owns it and its pointer must not
    // be kept beyond the `finished` handler.
    job->setAutoDelete(true);
    // The fallback would write the secret into a plain settings file.
    job->setInsecureFallback(false);
}

}  // namespace

SecretStore::SecretStore(const QString& service, const QStringList& names, Backend backend, QObject* parent)
    : QObject(parent), m_service(service), m_names(names), m_persistent(backend == Backend::secretService)
{
    // Counting as loaded from the start makes `startLoading()` return before it creates a job, and
    // `load()` return without waiting.
    if (!m_persistent)
        m_loaded = true;
}

SecretStore::~SecretStore() = default;

const QStringList& SecretStore::secretNames()
{
    static const QStringList names{QStringLiteral("gemini_api_key"), QStringLiteral("openai_api_key"),
                                   QStringLiteral("anthropic_api_key")};
    return names;
}

bool SecretStore::isSecretName(const QString& name) { return secretNames().contains(name); }

SecretStore& SecretStore::shared()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<SecretStore>(defaultService(), secretNames());
    return *slot;
}

// The assignment destroys the previous store. After a null `store` the next `shared()` builds the
// default one again.
void SecretStore::setShared(std::unique_ptr<SecretStore> store) { sharedSlot() = std::move(store); }

struct SecretStore::PendingLoad {
    int outstanding = 0;
    // Holds the first failure only; `finishLoading()` takes an empty string as success.
    QString failure;
    QTimer deadline;
    // The local loops of the `load()` calls waiting for the answers (one may wait inside
    // another's loop).
    QList<QEventLoop*> waiting;
};

void SecretStore::startLoading()
{
    if (m_loaded || m_pendingLoad)
        return;
    auto pending = std::make_shared<PendingLoad>();
    m_pendingLoad = pending;
    // Counted in full before any job starts, so an early answer cannot end the batch while other
    // reads are unsent. Three names count down 3, 2, 1, 0.
    pending->outstanding = int(m_names.size());
    // Answers after the time-out land nowhere: each one holds only a weak reference to the
    // load it belongs to (and none reaches a store that is gone: the store is the context).
    std::weak_ptr<PendingLoad> weak = pending;
    for (const QString& name : m_names) {
        auto* job = new QKeychain::ReadPasswordJob(m_service);
        configure(job, name);
        connect(job, &QKeychain::Job::finished, this, [this, weak, name](QKeychain::Job* finished) {
            const std::shared_ptr<PendingLoad> load = weak.lock();
            if (!load || m_pendingLoad != load)
                return;
            // A missing entry is no failure: the name stays out of the cache and reads as empty.
            // Any other error turns the whole store memory-only, yet the values that did arrive
            // stay cached.
            auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
            // Nothing writes before the reads are in (`setValue()` loads first).
            if (read->error() == QKeychain::NoError)
                m_cache.insert(name, read->textData());
            else if (read->error() != QKeychain::EntryNotFound && load->failure.isEmpty())
                load->failure = read->errorString();
            if (--load->outstanding == 0)
                finishLoading();
        });
        job->start();
    }
    // With no names no answer would ever come, so the load ends here instead of at the deadline.
    if (pending->outstanding == 0) {
        finishLoading();
        return;
    }
    pending->deadline.setSingleShot(true);
    connect(&pending->deadline, &QTimer::timeout, this, [this] {
        if (m_pendingLoad && m_pendingLoad->failure.isEmpty())
            m_pendingLoad->failure = QStringLiteral("the secret service did not answer");
        finishLoading();
    });
    pending->deadline.start(kLoadTimeoutMs);
}

void SecretStore::finishLoading()
{
    // Moving the pointer out empties the member, so a second call returns at the check below and
    // late answers no longer match the current load.
    const std::shared_ptr<PendingLoad> load = std::move(m_pendingLoad);
    if (!load)
        return;
    m_loaded = true;
    load->deadline.stop();
    for (QEventLoop* loop : std::as_const(load->waiting))
        loop->quit();
    if (!load->failure.isEmpty())
        becomeMemoryOnly(load->failure);
}

void SecretStore::load()
{
    if (m_loaded)
        return;
    startLoading();
    if (m_loaded)
        return;
    // This copy keeps the `waiting` list alive: `finishLoading()` gives up the store's reference
    // before this loop returns and takes itself off the list.
    const std::shared_ptr<PendingLoad> pending = m_pendingLoad;
    QEventLoop loop;
    pending->waiting.append(&loop);
    loop.exec();
    pending->waiting.removeOne(&loop);
}

QString SecretStore::value(const QString& name)
{
    load();
    return m_cache.value(name);
}

void SecretStore::setValue(const QString& name, const QString& value)
{
    if (!m_names.contains(name)) {
        qCWarning(lcSecrets) << "not a secret of this store:" << name;
        return;
    }
    load();
    if (value.isEmpty())
        m_cache.remove(name);
    else
        m_cache.insert(name, value);
    emit changed(name);
    if (!m_persistent)
        return;
    // If A is being written and B and then C are set, C replaces B in the queue and B is never
    // sent. A queued empty value becomes a delete.
    if (m_inFlight.contains(name)) {
        m_queued.insert(name, value);
        return;
    }
    startWrite(name, value);
}

// The queue needs no check: a value is queued only while its name is in flight, and
// `writeFinished()` sends or drops it when that write ends.
bool SecretStore::hasPendingWrites() const { return !m_inFlight.isEmpty(); }

void SecretStore::startWrite(const QString& name, const QString& value)
{
    QKeychain::Job* job = nullptr;
    if (value.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(m_service);
    } else {
        auto* write = new QKeychain::WritePasswordJob(m_service);
        write->setTextData(value);
        job = write;
    }
    configure(job, name);
    m_inFlight.insert(name);
    QPointer<SecretStore> self(this);
    connect(job, &QKeychain::Job::finished, this, [self, name](QKeychain::Job* finished) {
        if (self)
            self->writeFinished(name, finished);
    });
    job->start();
}

void SecretStore::writeFinished(const QString& name, QKeychain::Job* job)
{
    m_inFlight.remove(name);
    const bool deleting = qobject_cast<QKeychain::DeletePasswordJob*>(job) != nullptr;
    // Deleting an entry that does not exist already has the wanted result, so it counts as
    // success.
    const bool failed = job->error() != QKeychain::NoError && !(deleting && job->error() == QKeychain::EntryNotFound);
    if (failed) {
        // The value stays in the cache for this run; later writes are not attempted.
        m_queued.clear();
        becomeMemoryOnly(job->errorString());
    } else if (m_queued.contains(name)) {
        // The name is in flight again, so `writesFinished` has to wait for this write too.
        startWrite(name, m_queued.take(name));
        return;
    }
    if (m_inFlight.isEmpty())
        emit writesFinished();
}

void SecretStore::becomeMemoryOnly(const QString& reason)
{
    // Several writes may fail one after another; only the first gets past here and logs.
    if (!m_persistent)
        return;
    m_persistent = false;
    qCWarning(lcSecrets).noquote() << "The secret service is not available (" + reason
            + "); API keys are kept in memory for this run only.";
}

// Built into this file like the preferences' meta-object, which needs it: code that needs only the
// preferences then does not pull in the rest of the layer.
#include "moc_SecretStore.cpp"
