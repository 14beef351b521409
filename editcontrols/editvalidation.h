// Checks on leaving an edit: error codes, validation state and the error balloon.
#pragma once
#include <QPointer>
#include <QString>
#include <functional>

#include "editcontrols/popupwindow.h"
#include "foundation/apperrors.h"

class QObject;
class QWidget;
class TMessageWindowBase;

// Error codes of the edits' checks on leaving.
namespace EditErrorCodes {
inline constexpr int Empty = 0xED01;          // a required text left blank
inline constexpr int NotInList = 0xED02;      // list-style combo: text not among the items
inline constexpr int InvalidDate = 0xED03;
inline constexpr int InvalidInteger = 0xED08;
inline constexpr int InvalidCurrency = 0xED09;
inline constexpr int InvalidFloat = 0xED10;
inline constexpr int MaskMismatch = 0xED15;   // the text does not fit the edit mask
inline constexpr int TooManyDecimals = 0xED16;   // more decimals than a number edit holds
inline constexpr int OutOfRange = 0xED17;        // a number beyond the currency range
inline constexpr int RefusedByOwner = 0xED18;    // a value the owner's own check refuses
}

using TKillFocusEvent = std::function<void(QObject* sender, bool& stayOnControl)>;
using TGetErrorHint = std::function<void(QObject* sender, int errorCode, QString& errorHint)>;
using TNotifyEvent = std::function<void(QObject* sender)>;

// Runs an event handler when one is assigned; an exception it raises is
// reported and goes no further. Answers false when it raised.
template <class F, class... Args>
bool FireEvent(const F& handler, Args&&... args)
{
    if (!handler)
        return true;
    return RunGuarded([&] { handler(std::forward<Args>(args)...); });
}

// The validation state every edit of both families carries.
struct TEditValidationState {
    bool CanEmpty = true;
    int ErrorCode = 0;
    QString ErrorHint;
    bool ErrorShown = false;
    TKillFocusEvent OnKillFocus;
    TNotifyEvent OnShowError;       // sender: the balloon, just before it shows
    TGetErrorHint OnGetErrorHint;
};

// 2500 ms, 4000 for the mask, the decimals, the range error and an owner's refusal.
int DefaultHintTime(int errorCode);

// The one balloon of a family, the edit that made it and the application
// filter that hides it as soon as the user types or switches activity.
// Hiding goes to the current edit as a queued ErrorHint (0, 0).
class TEditBalloon {
public:
    // The family's balloon, or null.
    static TMessageWindowBase* Balloon(TEditFamily family);
    static QWidget* CurrentEdit(TEditFamily family);
    // Shows `hint` below `edit` (a TErrorHintTarget): the same text keeps a
    // running balloon; another text reuses it; else a new one is made.
    // `showError` runs with the balloon just before it shows. Returns the balloon.
    static TMessageWindowBase* Show(TEditFamily family, QWidget* edit, const QString& hint, int hintTime,
                                    const std::function<void(TMessageWindowBase*)>& showError);
    // Hides and frees the family's balloon and removes the filter.
    static void Hide(TEditFamily family);
    // The balloon is shown and has buttons.
    static bool ShownWithButtons(TEditFamily family);
    // Clicks the balloon button with accelerator `ch` when the balloon belongs to `edit`.
    static bool ClickAccelerator(TEditFamily family, QWidget* edit, QChar ch);
};

// Asks the edit's parent form, then its parent, whether an invalid edit may be
// left (a non-zero answer lets it go).
bool LeaveInvalidAllowed(QWidget* edit);
