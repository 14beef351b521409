// Errors that reach the user: German exception texts, the handler and guarded calls.
#pragma once
#include <QByteArray>
#include <QString>
#include <exception>

#include "foundation/messagebox.h"

// Errors that reach the user: every exception the program raises has a German
// text, and nothing unwinds through Qt's frames.

// A count, index or line operation that a grid refuses.
class EGridError : public std::exception {
public:
    explicit EGridError(const QString& message);
    QString message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The German text of the exception (what() as UTF-8 for other types).
QString ExceptionText(const std::exception& e);
// Shows the lead-in and the escaped text of the exception in the message box.
void ShowExceptionMessage(const std::exception& e, const QString& leadIn = SBErrorPrefix());
// The application's exception handler: the escaped message, nothing added. Never throws.
void HandleApplicationException(const std::exception& e);
// The same for an exception of no known type.
void HandleUnknownException();

// Runs the handler; an exception is reported by the application's exception
// handler and answered with false.
template <class F>
bool RunGuarded(F&& handler) noexcept
{
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    } catch (...) {
        HandleUnknownException();
    }
    return false;
}

// Points the system-error reports of the file helpers at the message box;
// reports from other threads are shown on the main thread.
void InstallErrorReporting();
