#pragma once

#include <QString>
#include <stdexcept>

// Errors carry a message text for the operator; whoever catches one shows that text.
class TolmarshError : public std::runtime_error
{
public:
    explicit TolmarshError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }

    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The text of any exception, for the unhandled-error report.
QString ExceptionText(const std::exception& e);
