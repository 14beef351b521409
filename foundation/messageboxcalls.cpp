// The message box calls: text preparation, captions, test hooks and main-thread checks.
#include "foundation/messagebox.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

namespace {
TMessageBoxHook g_hook;
TMessageBoxHook g_runner;

const int kMaxLines = 21;
// Longer lines are cut, so that no text keeps the box from opening.
const int kMaxLineLength = 2000;

// Without an application object this is false on every thread, so messages are dropped and
// questions answer as cancelled.
bool OnMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString Caption(const QString& caption) { return caption.isEmpty() ? ApplicationTitle() : caption; }

// Fills what all kinds of box share; the callers add their own fields afterwards. Preparing the
// texts here gives a test hook the same text as the real box.
TMessageBoxRequest Request(TMessageBoxKind kind, const QString& text, const QString& helpText,
                           const QString& caption)
{
    TMessageBoxRequest r;
    r.kind = kind;
    r.text = PrepareBoxText(text);
    r.helpText = helpText.isEmpty() ? QString() : PrepareBoxText(helpText);
    r.caption = Caption(caption);
    return r;
}

// The test hook, else the box; none when neither is there.
TMessageBoxHook Answerer() { return g_hook ? g_hook : g_runner; }
}

// ---- text ----

QString SBErrorPrefix() { return QStringLiteral("<B>Möglicher Fehler:</B><BR>"); }

QString ApplicationTitle() { return QStringLiteral("Stücklisten-Modul"); }

QString PrepareBoxText(const QString& text)
{
    static const QRegularExpression br(QStringLiteral("<BR>"), QRegularExpression::CaseInsensitiveOption);
    // The pair comes first in the pattern, otherwise CR LF would count as two breaks.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString t = text;
    // Both kinds of break are brought to CR LF before the split, and the split also takes a lone
    // CR or LF: "a\r\nb<BR>c\nd" gives the four lines a, b, c and d.
    t.replace(QLatin1String("\r\n"), QLatin1String("<BR>"));
    t.replace(br, QStringLiteral("\r\n"));
    const QStringList lines = t.split(lineBreak);
    const auto line = [&](qsizetype i) {
        const QString& l = lines.at(i);
        // The limit counts tags too; a line of 2,500 characters comes out with 2,003, dots
        // included.
        return l.size() > kMaxLineLength ? l.left(kMaxLineLength) + QLatin1String("...") : l;
    };
    QString result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // While the result is empty no break is added, which drops leading empty lines; empty
        // lines further down keep their break.
        if (!result.isEmpty())
            result += QLatin1String("<br>");
        result += line(i);
        // The index also counts the dropped leading lines. Of 30 lines the first 21, the dots and
        // the 30th are shown; exactly 21 lines get no dots.
        if (i == kMaxLines - 1 && i + 1 < lines.size()) {
            result += QLatin1String("<br>................<br>");
            result += line(lines.size() - 1);
            break;
        }
    }
    return result;
}

// ---- the functions ----

void SetMessageBoxHook(TMessageBoxHook hook) { g_hook = std::move(hook); }
// Returns a copy, so a test can keep the current hook and set it again afterwards.
TMessageBoxHook MessageBoxHook() { return g_hook; }
void SetMessageBoxRunner(TMessageBoxHook runner) { g_runner = std::move(runner); }

namespace {
void ShowMessage(const QString& text, const QString& helpText, const QString& caption, bool information)
{
    // The texts are captured by value, because the caller's references may be gone when the queued
    // call runs. That call enters this function again on the main thread; the caller goes on
    // without waiting.
    if (!OnMainThread()) {
        // Another thread's message waits for the main thread.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [text, helpText, caption, information] { ShowMessage(text, helpText, caption, information); },
                Qt::QueuedConnection);
        return;
    }
    // A local copy, so the function being run stays alive even if the hook or runner is replaced
    // during the call.
    const TMessageBoxHook hook = Answerer();
    if (!hook) {
        // The text is passed as an argument, so percent signs in it are not taken as format codes.
        qWarning("%s", qUtf8Printable(PrepareBoxText(text)));
        return;
    }
    TMessageBoxRequest r = Request(TMessageBoxKind::Message, text, helpText, caption);
    r.information = information;
    hook(r);
}
}

void SBShowMessage(const QString& text, const QString& helpText, const QString& caption)
{
    ShowMessage(text, helpText, caption, false);
}

void SBShowInfo(const QString& text, const QString& helpText, const QString& caption)
{
    ShowMessage(text, helpText, caption, true);
}

// False covers "Nein", a closed box, a call off the main thread and a missing box alike, so
// callers can take only true as consent.
bool SBAskYesNo(const QString& text, const QString& helpText, const QString& caption, TBoxDefault defaultButton)
{
    if (!OnMainThread())
        return false;
    const TMessageBoxHook hook = Answerer();
    if (!hook)
        return false;
    TMessageBoxRequest r = Request(TMessageBoxKind::Question, text, helpText, caption);
    // Moves the focus only; the result still depends on the accepted flag alone.
    r.defaultNo = defaultButton == TBoxDefault::No;
    return hook(r).accepted;
}

TBoxAnswer SBAskYesNoCancel(const QString& text, const QString& helpText, const QString& caption)
{
    if (!OnMainThread())
        return TBoxAnswer::Cancel;
    const TMessageBoxHook hook = Answerer();
    if (!hook)
        return TBoxAnswer::Cancel;
    TMessageBoxRequest r = Request(TMessageBoxKind::Question, text, helpText, caption);
    r.items = {QStringLiteral("Ja"), QStringLiteral("Nein"), QStringLiteral("Abbrechen")};
    r.hasItems = true;
    const TMessageBoxAnswer a = hook(r);
    if (a.accepted)
        return TBoxAnswer::Yes;
    // An answer not accepted counts as "Nein" unless its text is exactly "Abbrechen", so whoever
    // answers must send that word for a cancel, not an empty text.
    return a.text == QLatin1String("Abbrechen") ? TBoxAnswer::Cancel : TBoxAnswer::No;
}

QString SBInputEx(const QString& defaultText, const QString& text, const QString& helpText, const QString& caption,
                  bool hideCancel, bool byIndex, const QStringList* items, TFontStyles inputStyle)
{
    // Asking for an index without a list falls back to text mode, where a cancel gives "" and not
    // "-1".
    const bool indexMode = byIndex && items;
    const QString cancelled = indexMode ? QStringLiteral("-1") : QString();
    if (!OnMainThread())
        return cancelled;
    const TMessageBoxHook hook = Answerer();
    if (!hook)
        return cancelled;
    TMessageBoxRequest r = Request(TMessageBoxKind::Input, text, helpText, caption);
    r.defaultText = defaultText;
    r.hasItems = items != nullptr;
    if (items)
        r.items = *items;
    r.hideCancel = hideCancel;
    r.byIndex = indexMode;
    r.inputStyle = inputStyle;
    const TMessageBoxAnswer a = hook(r);
    // In text mode an accepted empty input and a cancel both give "", so the caller cannot tell
    // them apart.
    return a.accepted ? a.text : cancelled;
}

QString SBInputHelp(const QString& defaultText, const QString& text, const QString& helpText, bool hideCancel,
                    bool byIndex, const QStringList* items)
{
    return SBInputEx(defaultText, text, helpText, QString(), hideCancel, byIndex, items, 0);
}

QString SBInput(const QString& defaultText, const QString& text, bool hideCancel, bool byIndex,
                const QStringList* items)
{
    return SBInputEx(defaultText, text, QString(), QString(), hideCancel, byIndex, items, 0);
}

bool SBInputFields(QStringList& fields, const QString& text)
{
    if (fields.isEmpty() || !OnMainThread())
        return false;
    const TMessageBoxHook hook = Answerer();
    if (!hook)
        return false;
    TMessageBoxRequest r = Request(TMessageBoxKind::Fields, text, QString(), QString());
    // The request gets a copy, so the caller's entries stay as they were until the answer is
    // accepted.
    r.items = fields;
    r.hasItems = true;
    const TMessageBoxAnswer a = hook(r);
    if (!a.accepted)
        return false;
    // Runs to the shorter list: with three entries and two answers the third entry keeps its old
    // value, and surplus answers are ignored.
    for (qsizetype i = 0; i < fields.size() && i < a.fields.size(); ++i)
        fields[i] = a.fields.at(i);
    return true;
}
