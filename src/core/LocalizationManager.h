#pragma once

#include "core/AppLanguage.h"

#include <QObject>
#include <QString>

// The one holder of the interface language. Every text site reads `currentLanguage()` when it
// builds its text and re-builds on `currentLanguageChanged`.
//
// Main thread only. Created on first use of `shared()`; the starting language is the valid
// value stored under "app_language", else the system default, and construction writes nothing.
class LocalizationManager : public QObject {
    Q_OBJECT
public:
    static LocalizationManager& shared();
    // Tests: forget the instance so the next `shared()` reads the preferences again.
    static void resetShared();

    AppLanguage currentLanguage() const { return m_language; }
    // Stores the raw value under "app_language" on every call; notifies only on a change.
    void setCurrentLanguage(AppLanguage language);

    // Picks one of three literals by the current language (Japanese for any other value).
    static QString pick(const QString& english, const QString& korean, const QString& japanese);

signals:
    void currentLanguageChanged(AppLanguage language);

private:
    LocalizationManager();
    AppLanguage m_language = AppLanguage::english;
};

// Shorthand for the three-literal choice at a text site.
inline QString tr3(const QString& english, const QString& korean, const QString& japanese)
{
    return LocalizationManager::pick(english, korean, japanese);
}
