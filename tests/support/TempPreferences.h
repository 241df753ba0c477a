#pragma once

#include "platform/Preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A fixture whose shared Preferences live in a fresh temporary file for each test.
// The language holder is reset too, so it reads the new store, and the shared SecretStore is a
// fresh memory-only one (API keys never reach a real keyring from these tests).
class TempPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The path of the preferences file of this test.
    QString preferencesPath() const { return m_dir.filePath(QStringLiteral("preferences.json")); }
    // A second instance on the same file, as the next start of the application would see it
    // (after the quit that wrote what was pending).
    Preferences reloaded() const
    {
        Preferences::shared().flush();
        return Preferences(preferencesPath());
    }
    Preferences& prefs() { return Preferences::shared(); }
    QString tempPath(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};
