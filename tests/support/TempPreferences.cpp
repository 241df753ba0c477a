#include "TempPreferences.h"

#include "core/LocalizationManager.h"

void TempPreferencesTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    Preferences::useSharedFile(preferencesPath());
    LocalizationManager::resetShared();
}

void TempPreferencesTest::TearDown()
{
    LocalizationManager::resetShared();
    Preferences::useSharedFile(m_dir.filePath(QStringLiteral("after-test.json")));
}
