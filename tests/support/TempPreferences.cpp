#include "TempPreferences.h"

#include "core/LocalizationManager.h"
#include "platform/SecretStore.h"

void TempPreferencesTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    Preferences::useSharedFile(preferencesPath());
    // API keys of the test stay in memory: never the user's keyring, nor one test's in another.
    SecretStore::setShared(std::make_unique<SecretStore>(SecretStore::defaultService(), SecretStore::secretNames(),
                                                         SecretStore::Backend::memoryOnly));
    LocalizationManager::resetShared();
}

void TempPreferencesTest::TearDown()
{
    LocalizationManager::resetShared();
    SecretStore::setShared(std::make_unique<SecretStore>(SecretStore::defaultService(), SecretStore::secretNames(),
                                                         SecretStore::Backend::memoryOnly));
    Preferences::useSharedFile(m_dir.filePath(QStringLiteral("after-test.json")));
}
