// Long-text commands that insert pictures, lines, symbols and links; the link detection.
#include "longtext/actions/insertactions.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "foundation/apperrors.h"
#include "foundation/messagebox.h"
#include "longtext/actions/itemviews.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvactionsresource.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/actions/rvamessages.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/editor/rvhyperlinkdialog.h"
#include "longtext/pictures/docpictures.h"
#include "documents/opensavedialogs.h"

namespace {

constexpr qint64 kMaxPictureFile = 64 * 1024 * 1024;
constexpr int kMaxDetectedWord = 2048;

// The shared picture dialog: one file, PNG first.
QString DefaultPictureFileDialog(const QString& dialogName, const QString& folderKey)
{
    QString file;
    ExecuteOpenPictureDialog(dialogName, folderKey, false, 1, file);
    return file;
}

// The editor's text cursor with the change as one undo step.
template <class F>
void EditAsOneStep(TLongTextEdit* editor, F&& f)
{
    QTextCursor c = editor->textCursor();
    c.beginEditBlock();
    try {
        f(c);
    } catch (...) {
        c.endEditBlock();
        throw;
    }
    c.endEditBlock();
    editor->setTextCursor(c);
}

QString SelectedPlainText(const QTextCursor& c)
{
    return c.selectedText();
}

} // namespace

TRVPictureFileDialog& RVPictureFileDialog()
{
    static TRVPictureFileDialog dialog = DefaultPictureFileDialog;
    return dialog;
}

QByteArray ReadPictureFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPictureFile)
        return {};
    return f.readAll();
}

bool HasMultiCellSelection(TLongTextEdit* editor)
{
    return editor && editor->textCursor().hasComplexSelection();
}

// ---- picture, line, symbol ----

TrvActionInsertPicture::TrvActionInsertPicture(QObject* parent) : TrvAction(parent, 58) {}

void TrvActionInsertPicture::RefreshState(QWidget* target)
{
    TrvAction::RefreshState(target);
    if (isEnabled() && HasMultiCellSelection(GetEditor(target)))
        setEnabled(false);
}

void TrvActionInsertPicture::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor || !editor->CanChange())
        return;
    const QString file = RVPictureFileDialog() ? RVPictureFileDialog()(QStringLiteral("PartPictures.Template"),
                                                                       QStringLiteral("Part.Pictures.Dir"))
                                               : QString();
    if (file.isEmpty())
        return;
    if (QWidget* w = QApplication::activeWindow())
        w->repaint();
    bool ok = false;
    try {
        const QByteArray bytes = ReadPictureFile(file);
        if (!bytes.isEmpty()) {
            EditAsOneStep(editor, [&](QTextCursor& c) {
                InsertDocumentPicture(c, bytes, VAlign, StoreFileName ? file : QString());
            });
            ok = true;
        }
    } catch (const std::exception&) {
        // the message below says that the picture could not be inserted
        ok = false;
    }
    if (!ok)
        SBShowMessage(RVAMessage(224), QString(), RVAMessage(222));
}

TrvActionInsertHLine::TrvActionInsertHLine(QObject* parent) : TrvAction(parent, 60) {}

void TrvActionInsertHLine::RefreshState(QWidget* target)
{
    TrvAction::RefreshState(target);
    if (isEnabled() && HasMultiCellSelection(GetEditor(target)))
        setEnabled(false);
}

void TrvActionInsertHLine::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor || !editor->CanChange())
        return;
    QTextCursor c = editor->textCursor();
    InsertLine(c, Width & 0xFF, Color);
    editor->setTextCursor(c);
}

TrvActionInsertSymbol::TrvActionInsertSymbol(QObject* parent) : TrvAction(parent, 64) {}

void TrvActionInsertSymbol::RefreshState(QWidget* target)
{
    TrvAction::RefreshState(target);
    if (isEnabled() && HasMultiCellSelection(GetEditor(target)))
        setEnabled(false);
}

// ---- hyperlinks ----

TrvActionInsertHyperlink::TrvActionInsertHyperlink(QObject* parent) : TrvActionTextStyles(parent, 62) {}

TRVLinkLook TrvActionInsertHyperlink::Look() const
{
    TRVLinkLook look;
    look.Color = Color;
    look.HoverColor = HoverColor;
    look.BackColor = BackColor;
    look.HoverBackColor = HoverBackColor;
    look.Cursor = Cursor;
    look.Styles = Style;
    return look;
}

void TrvActionInsertHyperlink::ApplyToStyle(TLongTextEdit*, QTextCharFormat& style, int userData, int)
{
    if (userData == 1)
        MakeLinkFormat(style, target_, Look(), ValidProperties);
    else
        MakePlainFormat(style, QTextCharFormat(), ValidProperties);
}

QTextCharFormat TrvActionInsertHyperlink::StyleByNumber(TLongTextEdit* editor, int styleNo) const
{
    if (styleNo < 0)
        return editor->currentCharFormat();
    const QList<QTextFormat> all = editor->document()->allFormats();
    return styleNo < all.size() && all.at(styleNo).isCharFormat() ? all.at(styleNo).toCharFormat()
                                                                   : editor->currentCharFormat();
}

QTextCharFormat TrvActionInsertHyperlink::GetHyperlinkStyle(TLongTextEdit* editor, int styleNo)
{
    QTextCharFormat f = StyleByNumber(editor, styleNo);
    MakeLinkFormat(f, target_, Look(), ValidProperties);
    const int named = RVAEvents().DoStyleNeeded(this, f);
    const QList<QTextFormat> all = editor->document()->allFormats();
    if (named >= 0 && named < all.size() && all.at(named).isCharFormat())
        return all.at(named).toCharFormat();
    return f;
}

QTextCharFormat TrvActionInsertHyperlink::GetNonHyperlinkStyle(TLongTextEdit* editor, int styleNo)
{
    QTextCharFormat f = StyleByNumber(editor, styleNo);
    MakePlainFormat(f, QTextCharFormat(), ValidProperties);
    return f;
}

QString TrvActionInsertHyperlink::NormalizeTarget(const QString& target) const
{
    QString t = target.left(kMaxLinkTarget * 2);
    t.remove(QLatin1Char('\r'));
    t.remove(QLatin1Char('\n'));
    if (!SpaceFiller.contains(QLatin1Char(' ')))
        t.replace(QLatin1Char(' '), SpaceFiller);
    return t.left(kMaxLinkTarget);
}

void TrvActionInsertHyperlink::ApplyHyperlink(TLongTextEdit* editor, const QString& target)
{
    if (!editor || !editor->CanChange())
        return;
    QTextCursor outer = editor->textCursor();
    outer.beginEditBlock();
    target_ = target;
    ApplyConversion(editor, target.isEmpty() ? 0 : 1);
    QList<TRVItem> items;
    int first = 0, last = -1;
    GetSelectedItemRange(editor, items, first, last);
    QTextCursor c(editor->document());
    for (int i = qMax(0, first); i <= last && i < items.size(); ++i) {
        const TRVItem& item = items.at(i);
        if (item.Kind == TRVItemKind::Picture) {
            if (!SetToPictures)
                continue;
            QTextCharFormat f = item.Format;
            if (ValidProperties & rvhlJump) {
                f.setAnchor(!target.isEmpty());
                if (target.isEmpty())
                    f.clearProperty(QTextFormat::AnchorHref);
            }
            if (!target.isEmpty())
                f.setAnchorHref(target);
            c.setPosition(item.Position);
            c.setPosition(item.Position + 1, QTextCursor::KeepAnchor);
            c.setCharFormat(f);
        } else if (item.Kind == TRVItemKind::Table && OnApplyHyperlinkToItem) {
            OnApplyHyperlinkToItem(this, editor, item.Position, target);
        }
    }
    target_.clear();
    outer.endEditBlock();
}

void TrvActionInsertHyperlink::RefreshState(QWidget* target)
{
    bool enabled = false;
    try {
        TLongTextEdit* editor = GetEditor(target);
        if (BaseEnabled() && editor && !HasMultiCellSelection(editor)) {
            QList<TRVItem> items;
            int first = 0, last = -1;
            GetSelectedItemRange(editor, items, first, last);
            enabled = true;
            for (int i = qMax(0, first); i <= last && i < items.size(); ++i)
                if (items.at(i).Kind == TRVItemKind::Table)
                    enabled = false;
        }
    } catch (const std::exception&) {
        // asked at every idle step, where no box may open: a document it cannot read disables the action
        enabled = false;
    }
    setEnabled(enabled);
}

void TrvActionInsertHyperlink::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    // 1. Without a selection the link at the caret is selected.
    QTextCursor c = editor->textCursor();
    if (!c.hasSelection()) {
        QTextBlock block = c.block();
        auto select = [&](int from, int to) {
            c.setPosition(from);
            c.setPosition(to, QTextCursor::KeepAnchor);
            editor->setTextCursor(c);
        };
        const int pos = c.position();
        QTextFragment at, before, after;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.position() < pos && pos < f.position() + f.length())
                at = f;
            if (f.position() + f.length() == pos)
                before = f;
            if (f.position() == pos)
                after = f;
        }
        auto isLink = [](const QTextFragment& f) { return f.isValid() && IsLinkFormat(f.charFormat()); };
        if (isLink(at))
            select(at.position(), at.position() + at.length());
        else if (isLink(before))
            select(before.position(), before.position() + before.length());
        else if (isLink(after))
            select(after.position(), after.position() + after.length());
        else {
            const TPictureItem picture = PictureAtCaret(editor);
            if (picture.IsValid() && SetToPictures)
                select(picture.Position, picture.Position + 1);
        }
        c = editor->textCursor();
    }
    // 2. The current target over the selected range.
    QString current;
    const bool selected = c.hasSelection();
    if (selected) {
        QList<TRVItem> items;
        int first = 0, last = -1;
        GetSelectedItemRange(editor, items, first, last);
        bool found = false;
        for (int i = qMax(0, first); i <= last && i < items.size(); ++i) {
            const TRVItem& item = items.at(i);
            QString t;
            if (item.Kind == TRVItemKind::Text || (item.Kind == TRVItemKind::Picture && SetToPictures))
                t = item.Format.isAnchor() ? item.Format.anchorHref() : QString();
            else if (OnGetHyperlinkTargetFromItem)
                OnGetHyperlinkTargetFromItem(this, editor, item.Position, t);
            if (!found) {
                current = t;
                found = true;
            } else if (t != current) {
                current.clear();
                break;
            }
        }
    }
    // 3. The link text.
    QString text = selected ? SelectedPlainText(c) : QString();
    if (text.contains(QChar::ParagraphSeparator) || text.contains(QChar::LineSeparator) ||
        text.contains(QLatin1Char('\n')))
        text.clear();
    // 4. The dialog.
    TClass cls = nullptr;
    if (!FindActionPropertyClass(QStringLiteral("TTRVActionPropertyHyperLink"), cls))
        return;
    QObject* made = cls->newInstance(Q_ARG(QWidget*, nullptr));
    auto* dialog = qobject_cast<TTBaseRVActionProperty*>(made);
    if (!dialog) {
        delete made;
        return;
    }
    std::unique_ptr<TTBaseRVActionProperty> guard(dialog);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog->ReadOnly = !editor->CanChange();
    dialog->ShownOver = editor;
    dialog->TextColor = Color;
    dialog->BackColor = BackColor;
    dialog->HoverColor = HoverColor;
    dialog->HoverBackColor = HoverBackColor;
    if (selected) {
        if (dialog->TextEdit) {
            dialog->TextEdit->setEnabled(false);
            SetControlText(dialog, dialog->TextEdit, text.isEmpty() ? RVAMessage(345) : text);
            QPalette pal = dialog->TextEdit->palette();
            pal.setColor(QPalette::Base, ToQColor(tcolor::clBtnFace));
            dialog->TextEdit->setPalette(pal);
        }
        if (dialog->TargetEdit)
            SetControlText(dialog, dialog->TargetEdit, current);
    }
    dialog->AfterConstruction();
    TRVAFocusKeeper keeper;
    if (dialog->ShowModal() != mrOk)
        return;
    // 5. Colours, text and target back.
    Color = dialog->TextColor;
    BackColor = dialog->BackColor;
    HoverColor = dialog->HoverColor;
    HoverBackColor = dialog->HoverBackColor;
    const QString newText = dialog->TextEdit ? GetControlText(dialog, dialog->TextEdit) : QString();
    const QString newTarget = dialog->TargetEdit ? GetControlText(dialog, dialog->TargetEdit) : QString();
    guard.reset();
    if (!editor->CanChange())
        return;
    // 6. Applied.
    const QTextCharFormat before = editor->currentCharFormat();
    const QString normalized = NormalizeTarget(newTarget);
    if (selected) {
        ApplyHyperlink(editor, normalized);
    } else if (!newText.isEmpty()) {
        target_ = normalized;
        const QTextCharFormat link = normalized.isEmpty() ? before : GetHyperlinkStyle(editor, -1);
        target_.clear();
        EditAsOneStep(editor, [&](QTextCursor& cur) { cur.insertText(newText.left(kMaxLinkTarget), link); });
        // the keys typed next are plain again; with a selection this would undo the link
        editor->setCurrentCharFormat(before);
    }
}

void TrvActionInsertHyperlink::DetectURL(TLongTextEdit* editor)
{
    if (!editor || !editor->CanChange())
        return;
    QTextCursor c = editor->textCursor();
    if (c.hasSelection())
        return;
    const QTextBlock block = c.block();
    const int pos = c.position();
    QTextFragment item;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.position() < pos && pos <= f.position() + f.length()) {
            item = f;
            break;
        }
    }
    if (!item.isValid() || item.charFormat().isImageFormat() || IsLinkFormat(item.charFormat()))
        return;
    // 2. The word from the last blank before the caret.
    const QString text = item.text();
    const int inItem = pos - item.position();
    const int from = qMax(0, inItem - kMaxDetectedWord);
    const int blank = text.lastIndexOf(QLatin1Char(' '), inItem - 1);
    if (blank >= 0 && blank < from)
        return;
    int start = blank < 0 ? (from > 0 ? -1 : 0) : blank + 1;
    if (start < 0)
        return;   // a word longer than any address
    QString word = text.mid(start, inItem - start);
    int end = inItem;
    // 3. Enclosing characters.
    static const QString leading = QStringLiteral("\"'(<[{\u2018\u2019\u201C\u201D");
    static const QString trailing = QStringLiteral("\"'),:;>]}\u2018\u2019\u201C\u201D");
    if (!word.isEmpty() && leading.contains(word.front())) {
        word.remove(0, 1);
        ++start;
    }
    bool droppedTrailing = false;
    if (!word.isEmpty() && trailing.contains(word.back())) {
        word.chop(1);
        --end;
        droppedTrailing = true;
    }
    if (word.isEmpty())
        return;
    // 4. A web or e-mail address becomes a link.
    const bool web = IsWebAddress(word);
    const bool mail = !web && IsEmailAddress(word);
    if (!web && !mail)
        return;
    const QTextCharFormat before = editor->currentCharFormat();
    QTextCursor sel(editor->document());
    sel.setPosition(item.position() + start);
    sel.setPosition(item.position() + end, QTextCursor::KeepAnchor);
    // An address without scheme ("www.…") is a web page, not a file.
    const bool bare = web && word.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
    target_ = NormalizeTarget(mail ? QStringLiteral("mailto:") + word : bare ? QStringLiteral("http://") + word : word);
    const QTextCharFormat link = GetHyperlinkStyle(editor, int(editor->document()->allFormats().indexOf(item.charFormat())));
    target_.clear();
    sel.beginEditBlock();
    sel.setCharFormat(link);
    sel.endEditBlock();
    QTextCursor caret = editor->textCursor();
    caret.setPosition(item.position() + end);
    editor->setTextCursor(caret);
    if (droppedTrailing) {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(editor, &right);
    }
    editor->setCurrentCharFormat(before);
}

void TrvActionInsertHyperlink::TerminateHyperlink(TLongTextEdit* editor)
{
    if (!editor)
        return;
    const QTextCursor c = editor->textCursor();
    const QTextCharFormat current = editor->currentCharFormat();
    if (c.hasSelection() || !IsLinkFormat(current))
        return;
    const QTextBlock block = c.block();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.position() + f.length() == c.position() && f.charFormat() == current) {
            editor->setCurrentCharFormat(GetNonHyperlinkStyle(editor, -1));
            return;
        }
    }
}

// ---- registration ----

namespace {

TrvActionInsertHyperlink* ActiveHyperlinkAction()
{
    TFRVController* c = RVControllerIfAny();
    return c ? qobject_cast<TrvActionInsertHyperlink*>(c->Action(TRVActionId::InsertHyperlink))
             : nullptr;
}

} // namespace

void RegisterDocumentCommands()
{
    RegisterActionPropertyDialogs();
    InstallDocItemViews();
    TRVEditorSeams& s = RVEditorSeams();
    if (!s.DetectURL)
        s.DetectURL = [](TLongTextEdit* e) {
            if (TrvActionInsertHyperlink* a = ActiveHyperlinkAction())
                RunGuarded([&] { a->DetectURL(e); });
        };
    if (!s.TerminateHyperlink)
        s.TerminateHyperlink = [](TLongTextEdit* e) {
            if (TrvActionInsertHyperlink* a = ActiveHyperlinkAction())
                RunGuarded([&] { a->TerminateHyperlink(e); });
        };
    if (!s.NormalizeTarget)
        s.NormalizeTarget = [](const QString& t) {
            if (TrvActionInsertHyperlink* a = ActiveHyperlinkAction())
                return a->NormalizeTarget(t);
            QString n = t;
            n.remove(QLatin1Char('\r'));
            n.remove(QLatin1Char('\n'));
            return n;
        };
}
