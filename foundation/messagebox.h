// The program's one modal box for telling, asking and asking for input.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/fontstyles.h"

// The program's one modal box for telling, asking and asking for input.
// Texts are written in the label's HTML subset (<B>, <BR>, <FONT color=...>,
// links); data put into a text must be escaped first (HtmlEscape, MakeHtmlLink).
// Every call creates the box, shows it modally and frees it. An empty caption
// means the application title. Off the main thread a message is shown later
// on the main thread, and questions and inputs answer as cancelled.


// "<B>Möglicher Fehler:</B><BR>", put before an exception text.
QString SBErrorPrefix();
// The application title "Stücklisten-Modul", the caption of a box without one.
QString ApplicationTitle();

void SBShowMessage(const QString& text, const QString& helpText = QString(), const QString& caption = QString());
// A message of good news (something done as asked): the information symbol instead of the warning.
void SBShowInfo(const QString& text, const QString& helpText = QString(), const QString& caption = QString());
// Which button of a question has the focus, so that Enter answers with it.
enum class TBoxDefault { Yes, No };
// True only when answered with "Ja". A question whose "Ja" destroys something passes
// TBoxDefault::No, so that Enter answers "Nein".
bool SBAskYesNo(const QString& text, const QString& helpText = QString(), const QString& caption = QString(),
                TBoxDefault defaultButton = TBoxDefault::Yes);
// "Ja", "Nein" and "Abbrechen"; Esc and closing the box are "Abbrechen". A hook sees a question
// with those three items: accepted is "Ja", the text "Abbrechen" is that, anything else "Nein".
enum class TBoxAnswer { Yes, No, Cancel };
TBoxAnswer SBAskYesNoCancel(const QString& text, const QString& helpText = QString(),
                            const QString& caption = QString());
// Text mode: the typed text without outer blanks, "" when cancelled.
// Index mode (byIndex with items): the selected item's index as text, "-1" for none or a cancel.
QString SBInputEx(const QString& defaultText, const QString& text, const QString& helpText, const QString& caption,
                  bool hideCancel, bool byIndex, const QStringList* items, TFontStyles inputStyle = 0);
QString SBInputHelp(const QString& defaultText, const QString& text, const QString& helpText,
                    bool hideCancel = false, bool byIndex = false, const QStringList* items = nullptr);
QString SBInput(const QString& defaultText, const QString& text, bool hideCancel = false, bool byIndex = false,
                const QStringList* items = nullptr);
// One field per entry; an entry's lines: empty text, start value, suggestions
// ("{Ja}{Nein}" as first line makes a choice). True when accepted; then the
// entries hold the values, else they stay as they were.
bool SBInputFields(QStringList& fields, const QString& text);

// The text as the label gets it: CR LF and "<BR>" (any case) break lines,
// leading empty lines go, after the 21st line only "................" and the last line follow;
// a line longer than 2,000 characters is cut there and ends in "...".
QString PrepareBoxText(const QString& text);

// ---- test seam ----

enum class TMessageBoxKind { Message, Question, Input, Fields };

// What a box would show.
struct TMessageBoxRequest {
    TMessageBoxKind kind = TMessageBoxKind::Message;
    QString text;          // prepared as PrepareBoxText does
    QString helpText;      // prepared; empty: no help button
    QString caption;       // the application title when none was given
    QString defaultText;   // input: the start value
    QStringList items;     // input: the list; fields: the entries
    bool hasItems = false;
    bool hideCancel = false;
    bool byIndex = false;  // index mode is on (byIndex with items)
    bool defaultNo = false;   // question: "Nein" has the focus
    TFontStyles inputStyle = 0;
    bool information = false;   // message: good news (SBShowInfo)
};

// The hook's answer. Question: accepted is "Ja". Input: accepted gives `text`
// as the result, not accepted the cancel result ("" or "-1"). Fields: accepted
// replaces the entries by `fields` (as far as given).
struct TMessageBoxAnswer {
    bool accepted = false;
    QString text;
    QStringList fields;
};

using TMessageBoxHook = std::function<TMessageBoxAnswer(const TMessageBoxRequest&)>;
// With a hook no window opens: every SB… call hands the hook its request and
// returns its answer. An empty hook restores the real box.
void SetMessageBoxHook(TMessageBoxHook hook);
TMessageBoxHook MessageBoxHook();

// The real box: the form's layer installs it at start (InstallMessageBoxForm).
// Without it a message goes to the log and questions and inputs answer as cancelled.
void SetMessageBoxRunner(TMessageBoxHook runner);
