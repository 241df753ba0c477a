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
    job->setAutoDelete(true);
    // The fallback would write the secret into a plain settings file.
    job->setInsecureFallback(false);
}

}  // namespace

SecretStore::SecretStore(const QString& service, const QStringList& names, Backend backend, QObject* parent)
    : QObject(parent), m_service(service), m_names(names), m_persistent(backend == Backend::secretService)
{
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

void SecretStore::setShared(std::unique_ptr<SecretStore> store) { sharedSlot() = std::move(store); }

void SecretStore::load()
{
    if (m_loaded)
        return;
    m_loaded = true;

    QEventLoop loop;
    int outstanding = int(m_names.size());
    QString failure;
    // Answers after the time-out must not land on the cache (nor on a finished loop).
    auto alive = std::make_shared<bool>(true);
    for (const QString& name : m_names) {
        auto* job = new QKeychain::ReadPasswordJob(m_service);
        configure(job, name);
        connect(job, &QKeychain::Job::finished, this, [&, alive, name](QKeychain::Job* finished) {
            if (!*alive)
                return;
            auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
            if (read->error() == QKeychain::NoError)
                m_cache.insert(name, read->textData());
            else if (read->error() != QKeychain::EntryNotFound && failure.isEmpty())
                failure = read->errorString();
            if (--outstanding == 0)
                loop.quit();
        });
        job->start();
    }
    if (outstanding > 0) {
        QTimer::singleShot(kLoadTimeoutMs, &loop, [&] {
            if (failure.isEmpty())
                failure = QStringLiteral("the secret service did not answer");
            loop.quit();
        });
        loop.exec();
    }
    *alive = false;
    if (!failure.isEmpty())
        becomeMemoryOnly(failure);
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
    if (m_inFlight.contains(name)) {
        m_queued.insert(name, value);
        return;
    }
    startWrite(name, value);
}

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
    const bool failed = job->error() != QKeychain::NoError && !(deleting && job->error() == QKeychain::EntryNotFound);
    if (failed) {
        // The value stays in the cache for this run; later writes are not attempted.
        m_queued.clear();
        becomeMemoryOnly(job->errorString());
    } else if (m_queued.contains(name)) {
        startWrite(name, m_queued.take(name));
        return;
    }
    if (m_inFlight.isEmpty())
        emit writesFinished();
}

void SecretStore::becomeMemoryOnly(const QString& reason)
{
    if (!m_persistent)
        return;
    m_persistent = false;
    qCWarning(lcSecrets).noquote() << "The secret service is not available (" + reason
            + "); API keys are kept in memory for this run only.";
}

// Built into this file like the preferences' meta-object, which needs it: code that needs only the
// preferences then does not pull in the rest of the layer.
#include "moc_SecretStore.cpp"
