// The send dialog's text tools: remembered texts, the PDF default text, the
// salutation, the subject template and the document's upper and lower text.
#include "documents/sending/senddlg.h"

#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>

#include "documents/links/salutations.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/mailtextpaths.h"
#include "foundation/apperrors.h"
#include "uikit/filelinkmenu.h"
#include "foundation/filelinks.h"
#include "foundation/messagebox.h"
#include "foundation/rtfreader.h"
#include "foundation/strutils.h"
#include "platform/colors.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/menuhtml.h"
#include "uikit/oxmenu.h"
#include "uikit/richeditlinks.h"
#include "editcontrols/textbox.h"
#include "uikit/transparentcheckbox.h"

namespace {

// Supplies the texts of the send dialog's message body and edits its subject template. Remembered
// texts are loaded into BodyHistory and offered in the body's popup menu; the tag of a clicked
// item then decides in BodyHistoryItemClick whether a text is put in, edited, remembered or made
// the PDF default. Line breaks take three forms: LF going into the editor, CR LF coming out of it,
// and [ENTER] inside a remembered text. BodyChanged and InitialBody are shared state that tells a
// default text from a typed one, so LoadBodyTexts must run before the methods that compare with
// InitialBody.
const QString kEnter = QStringLiteral("[ENTER]");
const QString kSalutationTag = QStringLiteral("[BRIEFANREDE]");
const QString kCrLf = QStringLiteral("\r\n");
const QString kNewPage = QStringLiteral("<-----NEUE SEITE-----\u00AC");
// The number of items the body menu has before the variable ones are added. The popup deletes from
// this index on and the click handler matches captions below it, so it must change together with
// the menu's fixed items.
const int kDesignedBodyItems = 7;
const int kMaxHistory = 20;
const int kMaxMenuText = 50;
// The fixed tags must stay outside 0 to 100 and 1000 to 1200, the ranges that BodyHistoryItemClick
// reads as indexes into the history.
const int kTagPdfDefault = -30;
const int kTagRemember = -92;
const int kTagEditTexts = 999;
const int kTagEditLine = 1000;
const int kTagSubject = -200;
const int kTagSpelling = -900;
const int kTagProtection = -950;

// The body with CR LF line breaks, as stored and compared.
QString WithCrLf(QString text)
{
    // The first replacement also hits the LF of an existing CR LF, and the second repairs that:
    // "a\r\nb" turns into "a\r\r\nb" and back into "a\r\nb", while "a\nb" simply becomes "a\r\nb".
    text.replace(QLatin1Char('\n'), kCrLf);
    text.replace(QStringLiteral("\r\r\n"), kCrLf);
    return text;
}

QString Normalized(const QString& text)
{
    QString s = text;
    s.replace(kCrLf, QStringLiteral("\n"));
    return s;
}

// Line breaks are levelled first, so a CR LF text from BodyText and an LF text straight from the
// editor compare as equal. Case and outer blanks still count.
bool SameText(const QString& a, const QString& b) { return Normalized(a) == Normalized(b); }

// A history line shown as a menu caption: one line, at most 50 characters, escaped.
QString HistoryCaption(const QString& line)
{
    QString s = line;
    s.replace(kEnter, QStringLiteral(" "), Qt::CaseInsensitive);
    s = s.trimmed();
    // The cut comes before the escaping, so it cannot split an HTML entity. A line of 60
    // characters gives its first 50 plus "...", 53 in all before escaping.
    if (s.size() > kMaxMenuText)
        s = s.left(kMaxMenuText) + QStringLiteral("...");
    return HtmlEscape(s);
}

} // namespace

// Turns RTF into plain text by loading it into an editor that is never shown and reading its text
// back. Empty, unreadable or failing input gives an empty string, so callers can insert the result
// without a check.
QString SendDocumentPlainText(const QByteArray& rtf)
{
    if (rtf.isEmpty())
        return QString();
    try {
        QPlainTextEdit edit;
        edit.setFont(QFont(QStringLiteral("Tahoma")));
        edit.resize(600, 600);
        // QBuffer needs a modifiable byte array to point to, hence the copy of the const
        // parameter; it must outlive the stream.
        QByteArray bytes = rtf;
        QBuffer stream(&bytes);
        if (!stream.open(QIODevice::ReadOnly) || !StreamRtfIntoRichEdit(&edit, &stream))
            return QString();
        QString text = edit.toPlainText();
        // The page-break marker is text in the editor at this point and would otherwise end up in
        // the mail.
        text.remove(kNewPage);
        return WithCrLf(text);
    } catch (const std::exception&) {
        // a stored text that cannot be read offers nothing in its place, as an empty one does
        return QString();
    }
}

QString TSendDlg::BodyText() const { return WithCrLf(subbody->toPlainText()); }

void TSendDlg::SetBodyText(const QString& text) { subbody->setPlainText(Normalized(text)); }

// Inserts at the cursor and replaces a selection if there is one; the rest of the body stays.
void TSendDlg::InsertIntoBody(const QString& text)
{
    subbody->setFocus();
    subbody->textCursor().insertText(Normalized(text));
}

void TSendDlg::LoadBodyTexts()
{
    if (MailTextPaths) {
        QStringList history;
        MailTextPaths->LoadList(history, kSmallBodyFile);
        // The cut to 20 comes before blank lines are dropped, so fewer can remain: 25 lines with 3
        // blank ones among the first 20 leave 17.
        while (history.size() > kMaxHistory)
            history.removeLast();
        history.erase(std::remove_if(history.begin(), history.end(),
                                     [](const QString& l) { return l.trimmed().isEmpty(); }),
                      history.end());
        BodyHistory = history;
        QStringList pdf;
        MailTextPaths->LoadList(pdf, kSmallBodyPdfDefaultFile);
        // An empty list leaves PdfDefaultBody as it was, so a missing default does not wipe the
        // one already set.
        if (!pdf.isEmpty())
            PdfDefaultBody = pdf.join(kCrLf);
    }
    // Taken from the editor even without MailTextPaths, as the later comparisons need the starting
    // text in any case.
    InitialBody = subbody->toPlainText();
}

// Swaps the default text when the mail format changes. PDF puts its own text into an untouched
// body; HTML or plain text takes it out again if it is still unedited and brings back InitialBody.
// A text the user wrote survives both ways.
void TSendDlg::ApplyFormatToBody()
{
    if (scpdf->Checked() && !BodyChanged) {
        SetBodyText(PdfBodyWithSalutation());
        // Marks the body as filled, so a second call with PDF still checked does not set the text
        // again. It also lets the loop below run once the format changes.
        BodyChanged = true;
    }
    for (TsCheckBox* box : {schtml, sctxt}) {
        if (!box->Checked() || !BodyChanged)
            continue;
        if (SameText(BodyText(), PdfBodyWithSalutation()))
            subbody->clear();
        // Also true when the user emptied the body by hand, so the starting text returns then too.
        // With BodyChanged false again, a later switch to PDF may put its text in.
        if (subbody->toPlainText().isEmpty()) {
            SetBodyText(InitialBody);
            BodyChanged = false;
        }
    }
}

void TSendDlg::subbodyChange()
{
    // ProgramChange is the guard for changes made by the program; while it is set, they do not
    // count as typing.
    if (!ProgramChange)
        BodyChanged = true;
}

void TSendDlg::subbodyEnter()
{
    QPalette pal = subbody->palette();
    pal.setColor(QPalette::Base, Qt::white);
    subbody->setPalette(pal);
    // Selects everything while the body is unchanged or equals the starting text, so that typing
    // replaces it. A text that was changed and differs keeps its cursor, or the first key would
    // wipe it.
    if (!(BodyChanged && !SameText(subbody->toPlainText(), InitialBody)))
        subbody->selectAll();
}

void TSendDlg::subbodyExit()
{
    QPalette pal = subbody->palette();
    pal.setColor(QPalette::Base, Pmailtype->palette().color(QPalette::Window));
    subbody->setPalette(pal);
}

void TSendDlg::subbodyHyperlinkClick(const QString& link) { OpenFileLink(link); }

// Rebuilds the variable part of the body menu each time, since history, format and document may
// have changed. The fixed items are only enabled or hidden. A history entry appears twice: at the
// top level for putting it in, and below the edit item for changing it.
void TSendDlg::PopupMenu_sendbodyHisPopup()
{
    ToxPopupMenu* menu = PopupMenu_sendbodyHis;
    const bool selection = subbody->textCursor().hasSelection();
    menu->Items(0)->SetEnabled(selection);
    menu->Items(1)->SetEnabled(selection);
    menu->Items(2)->SetEnabled(true);
    OberenText1->SetVisible(Document && !Document->UpperText.isEmpty());
    OberenUnterenText1->SetVisible(Document && !Document->LowerText.isEmpty());
    // Removed from the end so that the remaining indexes stay valid, and taken out of the menu
    // before being deleted.
    while (menu->Count() > kDesignedBodyItems) {
        TMenuItem* extra = menu->Items(menu->Count() - 1);
        menu->Remove(extra);
        delete extra;
    }
    const auto click = [this](TMenuItem* item) { BodyHistoryItemClick(item); };
    if (!BodyHistory.isEmpty()) {
        // Separators get no click handler. Their tag is the default 0, the same as that of the
        // first history entry, so the tag alone does not tell them apart.
        AddSendMenuItem(menu, QStringLiteral("-"), {});
        for (int i = 0; i < BodyHistory.size(); ++i)
            AddSendMenuItem(menu, HistoryCaption(BodyHistory.at(i)), click, i);
    }
    AddSendMenuItem(menu, QStringLiteral("-"), {});
    if (scpdf->Checked())
        AddSendMenuItem(menu, QStringLiteral("Aktuellen Text als Standard für PDF übernehmen"), click, kTagPdfDefault);
    AddSendMenuItem(menu, QStringLiteral("Text merken"), click, kTagRemember);
    // With a history this item only opens its submenu and has no click of its own; with none, the
    // click leads to entering a new text.
    TMenuItem* edit = AddSendMenuItem(menu, QStringLiteral("Texte manuell bearbeiten.."),
                                      BodyHistory.isEmpty() ? click : std::function<void(TMenuItem*)>(), kTagEditTexts);
    for (int i = 0; i < BodyHistory.size(); ++i)
        AddSendMenuItem(menu, HistoryCaption(BodyHistory.at(i)), click, kTagEditLine + i, edit);
    if (MailTextPaths && !MailTextPaths->Number.isEmpty())
        AddSendMenuItem(menu, QStringLiteral("Standard-Betreffzeile ändern.."), click, kTagSubject);
    if (FindAutoLiveSpell()) {
        AddSendMenuItem(menu, QStringLiteral("-"), {});
        AddSendMenuItem(menu, QStringLiteral("Rechtschreibung"), click, kTagSpelling);
    }
    if (scpdf->Checked()) {
        AddSendMenuItem(menu, QStringLiteral("-"), {});
        AddSendMenuItem(menu, QStringLiteral("PDF Schutz ändern"), click, kTagProtection);
    }
}

// Writes the history after an edit. If nothing but blanks is left, the file is deleted instead of
// being saved empty. Without MailTextPaths the change lives only in memory.
void TSendDlg::SaveBodyHistory()
{
    if (!MailTextPaths)
        return;
    if (BodyHistory.join(QString()).trimmed().isEmpty()) {
        BodyHistory.clear();
        MailTextPaths->DeleteFile(kSmallBodyFile);
    } else {
        MailTextPaths->SaveList(BodyHistory, kSmallBodyFile);
    }
}

void TSendDlg::EditBodyHistoryLine(int index)
{
    // An index outside the list, such as the -1 passed by the menu, means a new entry that starts
    // with a prompt text.
    const bool isNew = index < 0 || index >= BodyHistory.size();
    QString text = isNew ? QStringLiteral("Geben Sie hier Ihren Text ein..") : BodyHistory.at(index);
    text.replace(kEnter, kCrLf, Qt::CaseInsensitive);
    QStringList lines = text.split(kCrLf);
    const QString caption = QStringLiteral("Texte bearbeiten|Sie dürfen den Platzhalter <b>") +
                            MakeHtmlLink(kSalutationTag, kSalutationTag) + QStringLiteral("</b> verwenden.<br><br>");
    // Any result other than 1 leaves the history and its file untouched.
    if (ShowFullMemo(0, 0, false, lines, caption, 20000, nullptr, 0,
                     QStringLiteral("SendTargetChanger.SmallBody.Editor"), true) != 1)
        return;
    QString result = lines.join(kCrLf).trimmed();
    // An entry must stay one line of the list, so breaks are stored as marks: "a\r\nb" becomes
    // "a[ENTER]b". The second replacement catches a lone LF, and has to come after the CR LF one
    // or a CR would be left behind.
    result.replace(kCrLf, kEnter);
    result.replace(QLatin1Char('\n'), kEnter);
    if (isNew) {
        if (result.isEmpty())
            return;
        BodyHistory << result;
    } else if (result.isEmpty()) {
        // Emptying the text is the way to delete an entry.
        BodyHistory.removeAt(index);
    } else {
        BodyHistory[index] = result;
    }
    SaveBodyHistory();
}

// Puts the current body at the top of the history, with the salutation swapped for its placeholder
// so the text fits other addressees. "Hello Ann,\r\nThanks" with the salutation "Hello Ann," is
// stored as "[BRIEFANREDE][ENTER]Thanks". The unchanged starting text is not stored.
void TSendDlg::RememberBody()
{
    if (SameText(subbody->toPlainText(), InitialBody))
        return;
    QString text = BodyText().trimmed();
    const QString salutation = Salutation.trimmed();
    // An empty search text would match at every position and put the placeholder between all
    // characters.
    if (!salutation.isEmpty())
        text.replace(salutation, kSalutationTag, Qt::CaseInsensitive);
    text = text.trimmed();
    text.replace(kCrLf, kEnter);
    // Compared in stored form, after the replacements; a match leaves the order as it is.
    if (BodyHistory.contains(text))
        return;
    // Newest first, because LoadBodyTexts keeps the first 20 lines: a 21st entry pushes out the
    // last one at the next load.
    BodyHistory.insert(0, text);
    if (MailTextPaths)
        MailTextPaths->SaveList(BodyHistory, kSmallBodyFile);
}

void TSendDlg::EditSubjectTemplate()
{
    if (!MailTextPaths)
        return;
    QString links;
    const auto link = [](const QString& s) { return MakeHtmlLink(s, s); };
    links += link(QStringLiteral("[TYP]")) + QLatin1Char(' ') + link(QStringLiteral("[NUMMER]")) + QLatin1Char(' ') +
             link(QStringLiteral("[KNR]")) + QLatin1Char(' ') + link(QStringLiteral("[DATE]")) +
             link(QStringLiteral("[REF]")) + QLatin1Char(' ');
    for (int i = 1; i <= 10; ++i)
        links += link(QStringLiteral("[INFO%1] ").arg(i));
    const QString caption =
        QStringLiteral("Betreffzeile bearbeiten|Sie dürfen einen beliebigen Text eintragen, als Platzhalter dürfen "
                       "verwendet werden:<br><b>") +
        links + QStringLiteral("</b><br>") + QStringLiteral("Beispiel:<br>") +
        QStringLiteral("Eingabe hier:\tSie erhalten hiermit Ihre [TYP] Nr. [NUMMER]<br>") +
        QStringLiteral("Ergebnis:\tSie erhalten hiermit Ihre Rechnung Nr. 283712<br>");
    QStringList lines = MailTextPaths->LoadSubjectTemplate().split(kCrLf);
    if (ShowFullMemo(0, 0, false, lines, caption, 20000, nullptr, 0, QStringLiteral("SendTargetChanger.Subject.Editor"),
                     true) != 1)
        return;
    // The template is stored before the subject is built anew, and cancelling the editor skips
    // both.
    MailTextPaths->SaveSubjectTemplate(lines);
    SetSubject(MailTextPaths->BuildSubject(QString()));
}

// Handles both kinds of menu item. Fixed ones are recognised by position and caption, the added
// ones by their tag.
void TSendDlg::BodyHistoryItemClick(TMenuItem* item)
{
    if (!item)
        return;
    const int tag = item->Tag();
    const QString caption = item->Caption();
    // Tested before the tags, because a fixed item whose tag is 0 would otherwise put in the first
    // history entry. Submenu items have a parent and skip this block.
    if (item->Parent() == nullptr && PopupMenu_sendbodyHis->IndexOf(item) >= 0 &&
        PopupMenu_sendbodyHis->IndexOf(item) < kDesignedBodyItems) {
        if (caption == QLatin1String("Ausschneiden"))
            subbody->cut();
        else if (caption == QLatin1String("Kopieren"))
            PopupMenuCopy(subbody);
        else if (caption == QLatin1String("Einfügen"))
            subbody->paste();
        else if (caption == QLatin1String("Alles markieren")) {
            subbody->setFocus();
            subbody->selectAll();
        }
        return;
    }
    if (tag >= 0 && tag <= 100) {
        // Guards against a tag beyond the current end of the history.
        if (tag >= BodyHistory.size())
            return;
        QString text = BodyHistory.at(tag);
        text.replace(kEnter, kCrLf, Qt::CaseInsensitive);
        // The placeholder takes the salutation of the present address, the reverse of what
        // RememberBody did. The result replaces the whole body.
        text.replace(kSalutationTag, Salutation, Qt::CaseInsensitive);
        SetBodyText(text);
        // Cleared after the text is set, so that a change notice raised by setting it cannot turn
        // the flag on again.
        if (SameText(subbody->toPlainText(), InitialBody))
            BodyChanged = false;
    } else if (tag == kTagEditTexts) {
        EditBodyHistoryLine(-1);
    } else if (tag >= kTagEditLine && tag <= kTagEditLine + 200) {
        EditBodyHistoryLine(tag - kTagEditLine);
    } else if (tag == kTagRemember) {
        try {
            RememberBody();
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
    } else if (tag == kTagPdfDefault) {
        try {
            QString text = BodyText();
            const QString salutation = Salutation.trimmed();
            if (!salutation.isEmpty())
                text.replace(salutation, kSalutationTag, Qt::CaseInsensitive);
            if (MailTextPaths)
                MailTextPaths->SaveList(text.split(kCrLf), kSmallBodyPdfDefaultFile);
            // Reached only when saving did not throw, so a failed save keeps the old default in
            // memory too.
            PdfDefaultBody = BodyText();
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
    } else if (tag == kTagSubject) {
        EditSubjectTemplate();
    } else if (tag == kTagSpelling) {
        if (TAutoLiveSpell* spell = FindAutoLiveSpell())
            spell->CheckEditor(subbody, 3);
    } else if (tag == kTagProtection) {
        GetExtSpooler().AskPdfProtection(true, QStringLiteral("<b>Schutz ändern für PDF-eMail:</b> ") + DefaultSubject());
    }
}

void TSendDlg::OberenText1Click()
{
    if (!Document)
        return;
    // A body that still holds the built-in PDF text gives way to the document's text; anything
    // else is kept and the text goes in at the cursor.
    if (BodyText().trimmed() == SendDlgBuiltInPdfBody().trimmed())
        subbody->clear();
    if (!Document->UpperText.isEmpty())
        InsertIntoBody(SendDocumentPlainText(Document->UpperText));
}

void TSendDlg::OberenUndUnterenText1Click()
{
    if (!Document)
        return;
    const QString body = BodyText().trimmed();
    if (body == SendDlgBuiltInPdfBody().trimmed() ||
        body == QStringLiteral("Diese Email enthält einen Anhang im PDF-Format."))
        subbody->clear();
    // Either part may be empty; the line break between them is inserted all the same.
    InsertIntoBody(SendDocumentPlainText(Document->UpperText).trimmed() + kCrLf +
                   SendDocumentPlainText(Document->LowerText).trimmed());
}

// Offers the names known for the address in a menu below the button. If there is no hook or it
// reports none, the address's salutation is inserted directly, or a message says that nothing is
// stored.
void TSendDlg::fsbrfanClick()
{
    TSalutationNameHook names = SalutationNameHook();
    if (names && names(AddressText, nullptr, SalutationList)) {
        const QPoint below = fsbrfan->mapToGlobal(QPoint(0, fsbrfan->height()));
        NamesMenu->SetPopupComponent(subbody);
        NamesMenu->Popup(below.x(), below.y());
        return;
    }
    const QString salutation = Salutation.trimmed();
    if (salutation.isEmpty()) {
        SBShowMessage(QStringLiteral("Bei der Adresse ist <b>nichts hinterlegt</b>."));
        return;
    }
    InsertIntoBody(salutation + QLatin1Char(' '));
}

void TSendDlg::NamesMenuPopup()
{
    // Emptied on each opening, as the entries depend on the current address. Without a fill hook
    // the menu stays empty.
    while (NamesMenu->Count() > 0) {
        TMenuItem* item = NamesMenu->Items(NamesMenu->Count() - 1);
        NamesMenu->Remove(item);
        delete item;
    }
    if (TSalutationMenuHook fill = SalutationMenuHook())
        fill(NamesMenu, AddressText, SalutationList, Salutation, [this](TMenuItem* item) { NamesMenuItemClick(item); });
}

void TSendDlg::NamesMenuItemClick(TMenuItem* item)
{
    if (!item)
        return;
    // Captions may carry markup for display, which must not get into the mail.
    const QString caption = StripHtmlTags(item->Caption()).trimmed();
    if (!caption.isEmpty())
        InsertIntoBody(caption + QLatin1Char(' '));
}

// Reminds the user to adapt the text, but only in mail mode and while the body is still the
// built-in PDF text.
void TSendDlg::FlatButton_change_faxnumberMouseEnter()
{
    if (!MailMode() || BodyText().trimmed() != SendDlgBuiltInPdfBody().trimmed())
        return;
    QWidget* hint = weiterHint_;
    // Built on the first visit and then reused; the dialog is its parent and deletes it.
    if (!hint) {
        hint = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint);
        weiterHint_ = hint;
        hint->setObjectName(QStringLiteral("WeiterHint"));
        auto* row = new QHBoxLayout(hint);
        auto* icon = new QLabel(hint);
        const int size = hint->style()->pixelMetric(QStyle::PM_SmallIconSize);
        icon->setPixmap(hint->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size));
        auto* text = new QLabel(
            QStringLiteral("<b>Hinweis</b><br>Ändern Sie Bitte den Text nach Ihren Wünschen."), hint);
        text->setObjectName(QStringLiteral("WeiterHintText"));
        row->addWidget(icon);
        row->addWidget(text);
        QPalette pal = hint->palette();
        pal.setColor(QPalette::Window, ToQColor(0xFF0000));
        // White text: navy on the blue background cannot be read.
        pal.setColor(QPalette::WindowText, ToQColor(0xFFFFFF));
        hint->setPalette(pal);
        text->setPalette(pal);
        hint->setAutoFillBackground(true);
        FlatButton_change_faxnumber->OnMouseLeave = [hint](QObject*) { hint->hide(); };
    }
    // The size must be settled first, since the height is used to place the hint right above the
    // button.
    hint->adjustSize();
    const QPoint at = FlatButton_change_faxnumber->mapToGlobal(QPoint(0, -hint->height()));
    hint->move(at);
    hint->show();
}
