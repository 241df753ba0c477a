/*
 * Points descriptor 2 at a temporary file and later back again, flushing stderr before each switch
 * so that buffered text lands on the side it was written for.
 */
#include "support/StderrCapture.h"

#include <cstdio>

#include <unistd.h>

StderrCapture::StderrCapture()
{
    if (!m_file.open())
        return;
    std::fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    dup2(m_file.handle(), STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    finish();
}

QByteArray StderrCapture::finish()
{
    if (m_saved < 0)
        return m_text;
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    m_saved = -1;
    m_file.seek(0);
    m_text = m_file.readAll();
    return m_text;
}
