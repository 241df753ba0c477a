#pragma once

// A browser model on a fresh preferences file, for the sheets: its pages are never loaded
// here except where a test says so (the web profile's storage goes to a temporary folder).
#include "browser/WebBrowserViewModel.h"
#include "support/TempPreferences.h"

#include <QTemporaryDir>

#include <memory>

class BrowserSheetTest : public TempPreferencesTest {
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    }
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        browser = std::make_unique<WebBrowserViewModel>();
    }
    void TearDown() override
    {
        browser.reset();
        TempPreferencesTest::TearDown();
    }
    std::unique_ptr<WebBrowserViewModel> browser;
};
