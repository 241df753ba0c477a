#pragma once

#include <QByteArray>
#include <QTemporaryFile>

// Everything the process writes to its standard error (file descriptor 2, so also what C
// libraries print themselves) while the object lives, for tests of a quiet console.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture (once) and returns what was written.
    QByteArray finish();

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QByteArray m_text;
};
