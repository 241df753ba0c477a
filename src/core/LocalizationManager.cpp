/*
 * Holds the process's one interface language, read from the preferences when shared() is first
 * called, and chooses among three given texts by it. A missing or unknown stored code falls back
 * to the system's default, which is not written back.
 */
#include "LocalizationManager.h"

#include "platform/Preferences.h"

#include <memory>

namespace {
const QString kLanguageKey = QStringLiteral("app_language");

std::unique_ptr<LocalizationManager>& slot()
{
    static std::unique_ptr<LocalizationManager> instance;
    return instance;
}
}  // namespace

LocalizationManager::LocalizationManager()
{
    const auto stored = Preferences::shared().stringValue(kLanguageKey);
    const auto language = stored ? AppLanguages::fromRawValue(*stored) : std::nullopt;
    m_language = language.value_or(AppLanguages::systemDefault());
}

LocalizationManager& LocalizationManager::shared()
{
    auto& instance = slot();
    if (!instance)
        instance.reset(new LocalizationManager());
    return *instance;
}

// References obtained from shared() dangle after this; the next shared() call reads the
// preferences again.
void LocalizationManager::resetShared() { slot().reset(); }

void LocalizationManager::setCurrentLanguage(AppLanguage language)
{
    const bool differs = language != m_language;
    m_language = language;
    // Stored even when unchanged, so choosing the current default makes it explicit. The signal
    // comes last, when listeners already find the new language in both places.
    Preferences::shared().setString(kLanguageKey, AppLanguages::rawValue(language));
    if (differs)
        emit currentLanguageChanged(language);
}

QString LocalizationManager::pick(const QString& english, const QString& korean, const QString& japanese)
{
    switch (shared().currentLanguage()) {
    case AppLanguage::english: return english;
    case AppLanguage::korean: return korean;
    case AppLanguage::japanese: break;
    }
    return japanese;
}
