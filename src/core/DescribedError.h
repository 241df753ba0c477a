#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The base of the errors that the AI work throws (through QCoro tasks) and that the job models
// show: each one has a description for the user, built in the interface language of the moment
// it is asked for.
class DescribedError : public std::exception {
public:
    virtual QString localizedDescription() const = 0;
    // std::exception's text: the description as UTF-8, refreshed at each call.
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};
