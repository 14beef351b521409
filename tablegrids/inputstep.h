// Running what a grid key or click started, with its errors shown in the message box.
#pragma once
#include <exception>

#include "foundation/messagebox.h"
#include "platform/db/dbtypes.h"

// Runs what a key or a click of a grid started; an error reaches the message
// box after the lead-in and never leaves the Qt handler.
template <typename F>
bool InputStep(F&& f)
{
    try {
        f();
        return true;
    } catch (const db::DbError& e) {
        SBShowMessage(SBErrorPrefix() + e.message().toHtmlEscaped());
    } catch (const std::exception& e) {
        SBShowMessage(SBErrorPrefix() + QString::fromUtf8(e.what()).toHtmlEscaped());
    }
    return false;
}
