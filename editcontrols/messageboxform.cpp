// The message box form: its text, symbol, buttons, input fields and keys.
#include "editcontrols/messageboxform.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <memory>

#include "editcontrols/popupwindow.h"
#include "foundation/apperrors.h"
#include "foundation/formsetup.h"
#include "foundation/htmllabel.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/formlook.h"
#include "foundation/glyphs.h"

namespace {
// The layout width the button and field positions are worked out from; FormCreate and the
// constructor size the form to it, and right-hand controls are placed by subtracting from it.
const int kClientWidth = 406;
const int kButtonPanelHeight = 35;
const int kButtonTop = 5;
const int kButtonHeight = 25;
const int kFieldHeight = 21;
const int kHelpWidth = 60;
// The space around the text and the symbol left of it.
const int kMargin = 12;
const int kSymbolSize = 32;

// Rows of the drop-down list: highlighted when selected, else odd rows light yellow.
// The box's rows: odd rows yellow, the selected row highlighted, text from x 5.
void DrawBoxRow(TPopupListBase* list, QPainter& p, int index, const QRect& rect, int state)
{
    const bool selected = state & odSelected;
    // Index 0 is white and index 1 yellow. A negative index leaves a remainder of 0 or -1, so it
    // counts as white.
    QColor back = index % 2 == 1 ? QColor(254, 245, 188) : QColor(Qt::white);
    QColor ink = list->palette().color(QPalette::Text);
    if (selected) {
        back = ToQColor(tcolor::clHighlight);
        ink = ToQColor(tcolor::clHighlightText);
    }
    p.fillRect(rect, back);
    const QRect r = rect.adjusted(5, 1, -1, 0);
    // An index outside the list still gets its background painted, but with empty text instead of
    // a read past the end.
    const QString text = index >= 0 && index < list->Count() ? list->Items().at(index) : QString();
    p.setPen(ink);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
}

// The symbol beside the text of messages and questions: the icon theme's picture, else ours.
class TBoxSymbol : public QWidget {
public:
    TBoxSymbol(QWidget* parent, const QString& themeName, const QString& glyph) : QWidget(parent)
    {
        const QIcon themed = ThemeIcon({themeName});
        // The theme may deliver a pixmap smaller or larger than 32 pixels; paintEvent stretches
        // whatever is stored here to the widget's rectangle.
        picture_ = themed.isNull() ? LoadGlyph(glyph) : themed.pixmap(kSymbolSize, kSymbolSize).toImage();
        setObjectName(QStringLiteral("Symbol"));
        setGeometry(kMargin, kMargin, kSymbolSize, kSymbolSize);
    }
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), picture_);
    }
private:
    QImage picture_;
};

// The parent owns the button through Qt's object tree, so callers keep plain pointers. The
// rectangle is relative to that parent, which for some buttons is an area inside a panel.
TFlatButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, const QRect& r)
{
    auto* b = new TFlatButton(parent);
    b->setObjectName(name);
    b->SetCaption(caption);
    b->setGeometry(r);
    b->SetTabStop(true);
    return b;
}

// The panel starts hidden. SetKind decides which one is shown, and VisiblePanel relies on the
// others having been hidden explicitly.
TFlatPanel* MakePanel(QWidget* parent, const QString& name)
{
    auto* p = new TFlatPanel(parent);
    p->setObjectName(name);
    p->hide();
    return p;
}

// HandleKey asks this so that pressing Shift or Ctrl alone, perhaps as the start of a shortcut,
// does not close a message.
bool IsModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr;
}

// Without a primary screen the answer is false, and the form keeps its small fonts and button
// widths.
bool WiderThan800()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s && s->geometry().width() > 800;
}

// The lines of a field entry: empty text, start value, suggestions.
QString EntryLine(const QStringList& lines, int i) { return i < lines.size() ? lines.at(i) : QString(); }

// The pattern tries CR LF first so that the pair counts as one break. Empty lines are kept because
// the callers read by position: "Name", an empty line and "A" give three entries, with the start
// value empty at index 1.
QStringList EntryLines(const QString& entry)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return entry.split(breaks);
}

// Opening braces are dropped and each closing brace ends an item, so "{Ja}{Nein}" becomes
// "Ja}Nein}" and then the items "Ja" and "Nein". Text after the last closing brace is ignored, and
// without a closing brace the list is empty.
QStringList ChoiceItems(const QString& firstLine)
{
    QString rest = firstLine;
    rest.remove(QLatin1Char('{'));
    QStringList items;
    qsizetype start = 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest.at(i) == QLatin1Char('}')) {
            items << rest.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    return items;
}

// Runs a prepared box modally and frees it in every case.
int RunBox(std::unique_ptr<TFSB_BOX>& box) { return box->ShowModal(); }

// SetKind has to run before SetInformation, which reads the stored kind to choose the symbol and
// whose choice SetKind would reset. The caller still sets what is special to the kind before
// running the box.
std::unique_ptr<TFSB_BOX> NewBox(const TMessageBoxRequest& r)
{
    auto box = std::make_unique<TFSB_BOX>(nullptr);
    box->SetKind(r.kind);
    box->SetInformation(r.information);
    box->SetCaption(r.caption);
    box->SetText(r.text);
    box->SetHelpText(r.helpText);
    return box;
}
}

// ---- the input field ----

TBoxComboBox::TBoxComboBox(QWidget* parent) : TDCComboBox(parent)
{
    ItemHeight = 19;
    DropDownCount = 20;
    OnDrawItem = DrawBoxRow;
    setFixedHeight(kFieldHeight);
}

// The class's own enumerators hide the global ones of the same name, hence the "::" in the call to
// the base. The text is read before the style changes and put back only for the editable style.
void TBoxComboBox::SetStyle(TStyle style)
{
    style_ = style;
    const QString text = Text();
    TDCComboBox::SetStyle(style == csDropDown ? ::csDropDown : ::csDropDownList);
    if (style == csDropDown)
        setText(text);
}

void TBoxComboBox::SetItems(const QStringList& items)
{
    TDCComboBox::SetItems(items);
    // The drop-down shows as many rows as there are items, between 1 and 20: no items give 1, 7
    // items give 7 and 50 items give 20.
    DropDownCount = qMax(1, qMin(20, int(items.size())));
}

// In the list style a text can only be shown by choosing its item, so the items must be set first.
// A search result outside the list ends as index -1 in SetItemIndex.
void TBoxComboBox::SetText(const QString& text)
{
    if (style_ == csDropDown)
        setText(text);
    else
        SetItemIndex(FindItemByText(text, false));
}

// Indexes outside the current items become -1, no selection, so callers may pass a search result
// or a default unchecked. The check uses the items present now, so SetItems comes first.
void TBoxComboBox::SetItemIndex(int index)
{
    TDCComboBox::SetItemIndex(index >= 0 && index < Items().size() ? index : -1);
}

// ---- the form ----

TFSB_BOX::TFSB_BOX(QWidget* owner) : TForm(owner, QStringLiteral("FSB_BOX"))
{
    SetSetupKind(TFormSetupKind::None);
    SetBorderStyle(bsDialog);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint);
    SetPosition(poScreenCenter);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    resize(kClientWidth, 120);

    // Message panel.
    Pmsg = MakePanel(this, QStringLiteral("Pmsg"));
    // The three symbols are children of the form, not of the panels, and share one place at the
    // top left. SetKind and SetInformation keep at most one of them visible.
    MessageSymbol = new TBoxSymbol(this, QStringLiteral("dialog-warning"), QStringLiteral("MV_INVALIDVALUE"));
    InfoSymbol = new TBoxSymbol(this, QStringLiteral("dialog-information"), QStringLiteral("MV_INFO"));
    InfoSymbol->hide();
    QuestionSymbol = new TBoxSymbol(this, QStringLiteral("dialog-question"), QStringLiteral("MV_HELP"));
    PmsgArea = new TFlatPanel(Pmsg);
    PmsgArea->setObjectName(QStringLiteral("PmsgArea"));
    PmsgArea->setGeometry(kClientWidth - 110, 0, 110, kButtonPanelHeight);
    FB_BREAK2 = MakeButton(PmsgArea, QStringLiteral("FB_BREAK2"), QStringLiteral("&Schließen"),
                           QRect(2, kButtonTop, 106, kButtonHeight));
    // Placed 6 pixels left of the button area: 406 - 110 - 60 - 6 gives x 230, and the button ends
    // at 290 before the area begins at 296.
    FBhelpS = MakeButton(Pmsg, QStringLiteral("FBhelpS"), QStringLiteral("&Hilfe"),
                         QRect(kClientWidth - 110 - kHelpWidth - 6, kButtonTop, kHelpWidth, kButtonHeight));

    // Question panel.
    Pquestion = MakePanel(this, QStringLiteral("Pquestion"));
    FB_OK = MakeButton(Pquestion, QStringLiteral("FB_OK"), QStringLiteral("&Ja"),
                       QRect(kClientWidth - 196, kButtonTop, 90, kButtonHeight));
    FB_BREAK1 = MakeButton(Pquestion, QStringLiteral("FB_BREAK1"), QStringLiteral("&Nein"),
                           QRect(kClientWidth - 100, kButtonTop, 90, kButtonHeight));
    FBhelpQ = MakeButton(Pquestion, QStringLiteral("FBhelpQ"), QStringLiteral("&Hilfe"),
                         QRect(kClientWidth - 196 - kHelpWidth - 6, kButtonTop, kHelpWidth, kButtonHeight));
    // Has the same place as FB_BREAK1 and stays hidden for two-button questions. SetQuestionCancel
    // shows it and moves the other buttons left to make room.
    FB_QCANCEL = MakeButton(Pquestion, QStringLiteral("FB_QCANCEL"), QStringLiteral("&Abbrechen"),
                            QRect(kClientWidth - 100, kButtonTop, 90, kButtonHeight));
    FB_QCANCEL->hide();

    // Input panel: the input row over the buttons.
    Pinput = MakePanel(this, QStringLiteral("Pinput"));
    FlatPanel1 = new TFlatPanel(Pinput);
    FlatPanel1->setObjectName(QStringLiteral("FlatPanel1"));
    Label1 = new QLabel(QStringLiteral("Eingabe:"), FlatPanel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(6, 2, 52, kFieldHeight);
    FINPE = new TBoxComboBox(FlatPanel1);
    FINPE->setObjectName(QStringLiteral("FINPE"));
    FINPE->SetEmptyText(QStringLiteral("Eingabe"));
    FINPE->setGeometry(60, 2, kClientWidth - 66, kFieldHeight);
    PinputArea = new TFlatPanel(Pinput);
    PinputArea->setObjectName(QStringLiteral("PinputArea"));
    FB_ICANCEL = MakeButton(PinputArea, QStringLiteral("FB_ICANCEL"), QStringLiteral("&Abbrechen"),
                            QRect(7, kButtonTop, 100, kButtonHeight));
    FB_IOK = MakeButton(PinputArea, QStringLiteral("FB_IOK"), QStringLiteral("&Übernehmen"),
                        QRect(111, kButtonTop, 100, kButtonHeight));
    FB_HELPI = MakeButton(Pinput, QStringLiteral("FB_HELPI"), QStringLiteral("&Hilfe"),
                          QRect(8, 0, kHelpWidth, kButtonHeight));

    FP_help = MakePanel(this, QStringLiteral("FP_help"));

    // Each chain covers the buttons of one panel, since only one panel is shown at a time. Fields
    // made later by AddField are chained there.
    setTabOrder(FINPE, FB_IOK);
    setTabOrder(FB_IOK, FB_ICANCEL);
    setTabOrder(FB_ICANCEL, FB_HELPI);
    setTabOrder(FB_OK, FB_BREAK1);
    setTabOrder(FB_BREAK1, FB_QCANCEL);
    setTabOrder(FB_QCANCEL, FBhelpQ);
    setTabOrder(FB_BREAK2, FBhelpS);

    FB_OK->SetModalResult(mrOk);
    FB_IOK->SetModalResult(mrOk);
    FB_BREAK1->SetModalResult(mrCancel);
    FB_ICANCEL->SetModalResult(mrCancel);
    FB_QCANCEL->SetModalResult(mrCancel);
    FB_BREAK2->SetModalResult(mrOk);
    // Enter on a button answers through its select-next event.
    const auto answerOnEnter = [this](int result) {
        // Codes other than 13 return untouched, so other ways of leaving the button keep their
        // normal handling. For 13 the move is refused and the box is answered instead.
        return [this, result](QWidget*&, QWidget*&, quint16 code, bool& accept) {
            if (code != 13)
                return;
            accept = false;
            SetModalResult(result);
        };
    };
    FB_OK->OnSelectNext = answerOnEnter(mrOk);
    FB_IOK->OnSelectNext = answerOnEnter(mrOk);
    FB_BREAK2->OnSelectNext = answerOnEnter(mrOk);
    FB_BREAK1->OnSelectNext = answerOnEnter(mrCancel);
    FB_ICANCEL->OnSelectNext = answerOnEnter(mrCancel);
    FB_QCANCEL->OnSelectNext = answerOnEnter(mrCancel);
    for (TFlatButton* help : { FBhelpS, FBhelpQ, FB_HELPI })
        help->OnClick = [this](QObject* sender) { ShowHelp(sender); };

    // Must stay last: FormCreate resizes and colours the panels, areas and buttons created above
    // and reads their widths.
    FormCreate();
}

// Finishes what the constructor began: it creates the two HTML labels, enlarges fonts and buttons
// on wide screens and then derives the input area's width from the final button sizes.
void TFSB_BOX::FormCreate()
{
    SetColor(tcolor::clWhite);
    PlaceFormOnMonitor(this, false);
    DoFormSetup(this, true);

    TextLabel = new TSBHTM(this);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    HelpLabel = new TSBHTM(FP_help);
    HelpLabel->setObjectName(QStringLiteral("HelpLabel"));
    for (TSBHTM* label : { TextLabel, HelpLabel }) {
        label->SetAlign(alTop);
        label->SetAutoSizeType(asVertical);
        label->SetAutoSizing(true);
        label->OnLinkClick = [this](QObject*) { LinkClick(); };
    }
    // Puts the text behind its siblings, so that it cannot cover the symbols and panels created
    // before it.
    TextLabel->lower();

    if (WiderThan800()) {
        QFont labelFont = TextLabel->font();
        labelFont.setPointSize(10);
        TextLabel->setFont(labelFont);
        HelpLabel->setFont(labelFont);
        QFont formFont = font();
        formFont.setPointSize(9);
        setFont(formFont);
        // Set again after the form's own font, so the labels end at 10 points whatever the form's
        // change to 9 points passed on to them.
        TextLabel->setFont(labelFont);
        HelpLabel->setFont(labelFont);
        // The area grows from 110 to 121 pixels while its right edge stays at the form's edge; the
        // button inside becomes 117 wide and the help button moves to x 219.
        const int area = int(PmsgArea->width() * 1.1);
        PmsgArea->setGeometry(kClientWidth - area, 0, area, kButtonPanelHeight);
        FB_BREAK2->setGeometry(2, kButtonTop, area - 4, kButtonHeight);
        FBhelpS->move(kClientWidth - area - kHelpWidth - 6, kButtonTop);
        const int cancelWidth = int(FB_ICANCEL->width() * 1.2);
        const int okWidth = int(FB_IOK->width() * 1.2);
        FB_ICANCEL->setGeometry(7, kButtonTop, cancelWidth, kButtonHeight);
        FB_IOK->setGeometry(7 + cancelWidth + 4, kButtonTop, okWidth, kButtonHeight);
    }
    // Taken from the final place of FB_IOK, so it fits both sizes: 111 + 100 + 4 gives 215, and
    // with the widened buttons 131 + 120 + 4 gives 255.
    const int inputArea = FB_IOK->x() + FB_IOK->width() + 4;
    PinputArea->setGeometry(kClientWidth - inputArea, 0, inputArea, kButtonPanelHeight);

    FlatPanel1->setGeometry(0, 0, kClientWidth, FINPE->height() + 4);
    for (TFlatPanel* p : { Pmsg, Pquestion, Pinput })
        p->SetColor(tcolor::clBtnFace);
    for (TFlatPanel* p : { PmsgArea, PinputArea })
        p->SetColor(tcolor::clBtnFace);
    FP_help->SetColor(tcolor::clWhite);
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Caps the height at 70 percent of the screen, for example 756 of 1080 pixels. Later resizes
    // in FormShow and ShowHelp are held to this limit by Qt.
    if (s)
        setMaximumHeight(qRound(s->geometry().height() * 0.7));
    resize(kClientWidth, height());
}

// Shows the symbol and panel of the kind and hides the rest. Input and Fields share Pinput; for
// Fields the single label and field are hidden because AddField puts its own controls into the
// same row.
void TFSB_BOX::SetKind(TMessageBoxKind kind)
{
    kind_ = kind;
    MessageSymbol->setVisible(kind == TMessageBoxKind::Message);
    InfoSymbol->hide();
    QuestionSymbol->setVisible(kind == TMessageBoxKind::Question);
    Pmsg->setVisible(kind == TMessageBoxKind::Message);
    Pquestion->setVisible(kind == TMessageBoxKind::Question);
    Pinput->setVisible(kind == TMessageBoxKind::Input || kind == TMessageBoxKind::Fields);
    const bool fields = kind == TMessageBoxKind::Fields;
    Label1->setVisible(!fields);
    FINPE->setVisible(!fields);
}

// Swaps the warning symbol for the information symbol. It works on messages only; for other kinds
// both stay hidden.
void TFSB_BOX::SetInformation(bool on)
{
    const bool message = kind_ == TMessageBoxKind::Message;
    MessageSymbol->setVisible(message && !on);
    InfoSymbol->setVisible(message && on);
}

void TFSB_BOX::SetText(const QString& prepared) { TextLabel->SetLines(QStringList { prepared }); }

// The text is only stored here and laid out when ShowHelp runs. An empty text hides the help
// buttons of all panels.
void TFSB_BOX::SetHelpText(const QString& prepared)
{
    helpText_ = prepared;
    for (TFlatButton* help : { FBhelpS, FBhelpQ, FB_HELPI })
        help->setVisible(!prepared.isEmpty());
}

// Also changes the meaning of Escape: with the button hidden, HandleKey answers mrOk instead of
// mrCancel.
void TFSB_BOX::SetHideCancel(bool hide)
{
    hideCancel_ = hide;
    FB_ICANCEL->setVisible(!hide);
}

// With three buttons the first two move left by 96 pixels: FB_OK from 210 to 114 and FB_BREAK1
// from 306 to 210, which frees 306 for FB_QCANCEL. "Nein" then answers mrNo, so that the caller
// can tell it from cancelling.
void TFSB_BOX::SetQuestionCancel(bool on)
{
    FB_QCANCEL->setVisible(on);
    const int shift = on ? 96 : 0;
    FB_OK->move(kClientWidth - 196 - shift, kButtonTop);
    FB_BREAK1->move(kClientWidth - 100 - shift, kButtonTop);
    FBhelpQ->move(kClientWidth - 196 - shift - kHelpWidth - 6, kButtonTop);
    const int no = on ? mrNo : mrCancel;
    FB_BREAK1->SetModalResult(no);
    // Replaces the handler from the constructor, which answers mrCancel. Without this, Enter on
    // the button would give a different result than a click in the three-button form.
    FB_BREAK1->OnSelectNext = [this, no](QWidget*&, QWidget*&, quint16 code, bool& accept) {
        if (code != 13)
            return;
        accept = false;
        SetModalResult(no);
    };
}

// Creates a field in the shared input row and lays out the row anew. The returned field belongs to
// FlatPanel1, so the caller may set it up but must not delete it.
TBoxComboBox* TFSB_BOX::AddField(const QString& caption)
{
    auto* field = new TBoxComboBox(FlatPanel1);
    field->setObjectName(QStringLiteral("Field%1").arg(fields_.size() + 1));
    QLabel* label = nullptr;
    if (!caption.isEmpty()) {
        label = new QLabel(caption, FlatPanel1);
        label->setObjectName(QStringLiteral("FieldLabel%1").arg(fields_.size() + 1));
        // Shows the caption literally, so markup characters in a caller's text are not taken as
        // rich text.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setBuddy(field);
        label->show();
    }
    fields_ << field;
    // A null entry is added for a field without caption, keeping both lists the same length, since
    // LayoutFields pairs them by index.
    fieldLabels_ << label;
    const int n = int(fields_.size());
    if (n > 1)
        setTabOrder(fields_.at(n - 2), field);
    LayoutFields();
    return field;
}

// Divides the row evenly among the fields and needs at least one, as their number is the divisor;
// AddField calls it after appending and FormShow checks first. Two fields get 394 / 2 = 197 pixels
// each, starting at x 1 and x 199.
void TFSB_BOX::LayoutFields()
{
    const int share = qMax(1, (kClientWidth - 12) / int(fields_.size()));
    int left = 1;
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        int fieldLeft = left;
        if (QLabel* label = fieldLabels_.at(i)) {
            // The caption whole where the share allows it, the field gets the rest.
            const int need = label->fontMetrics().horizontalAdvance(label->text()) + 4;
            // A caption takes at most half the share. With a share of 197, one needing 140 pixels
            // gets 98; the field then starts at 103 and keeps 95 pixels.
            const int width = qMax(1, qMin(need, share / 2));
            label->setGeometry(left + 2, 2, width, kFieldHeight);
            fieldLeft = left + 2 + width + 2;
        }
        fields_.at(i)->setGeometry(fieldLeft, 2, qMax(1, left + share - fieldLeft), kFieldHeight);
        left += share + 1;
    }
}

// Tests isHidden rather than isVisible, because children of a form not yet shown are not visible
// even when their panel has been chosen.
TFlatPanel* TFSB_BOX::VisiblePanel() const
{
    if (!Pquestion->isHidden())
        return Pquestion;
    if (!Pinput->isHidden())
        return Pinput;
    return Pmsg;
}

// Beside a symbol the text starts at 2 * 12 + 32 = 56, otherwise at the plain margin of 12.
int TFSB_BOX::TextLeft() const
{
    return kind_ == TMessageBoxKind::Message || kind_ == TMessageBoxKind::Question ? 2 * kMargin + kSymbolSize
                                                                                   : kMargin;
}

// Depends on the label's current height, so the label must be measured first. With a symbol the
// result is at least 24 + 32 = 56, even for a one-line text.
int TFSB_BOX::TextAreaHeight() const
{
    const bool symbol = kind_ == TMessageBoxKind::Message || kind_ == TMessageBoxKind::Question;
    return 2 * kMargin + qMax(TextLabel->height(), symbol ? kSymbolSize : 0);
}

// Stacks the parts from the bottom edge upwards: the help panel if open, then the panel of the
// kind. It does not measure or change the form's size, so it can be called from resizeEvent
// without causing another resize.
void TFSB_BOX::Realign()
{
    const int w = width();
    TextLabel->setGeometry(TextLeft(), kMargin, qMax(1, w - TextLeft() - kMargin), TextLabel->height());
    int bottom = height();
    if (!FP_help->isHidden()) {
        bottom -= FP_help->height();
        FP_help->setGeometry(0, bottom, w, FP_help->height());
        HelpLabel->setGeometry(kMargin, 0, qMax(1, w - 2 * kMargin), HelpLabel->height());
    }
    TFlatPanel* panel = VisiblePanel();
    // The input panel holds the field row, the button row and 8 pixels of spacing: 25 + 35 + 8 =
    // 68.
    const int panelHeight = panel == Pinput ? FlatPanel1->height() + kButtonPanelHeight + 8 : kButtonPanelHeight;
    bottom -= panelHeight;
    panel->setGeometry(0, bottom, w, panelHeight);
    if (panel == Pinput) {
        const int buttonsTop = FlatPanel1->height() + 4;
        PinputArea->move(w - PinputArea->width(), buttonsTop);
        FB_HELPI->move(8, buttonsTop + kButtonTop);
    }
}

void TFSB_BOX::resizeEvent(QResizeEvent* e)
{
    TForm::resizeEvent(e);
    Realign();
}

// Fixes the final size just before the box is used. The order matters: the label gets its width,
// is measured at that width, and only then is the form's height taken from it.
void TFSB_BOX::FormShow()
{
    SetColor(tcolor::clWhite);
    TextLabel->setGeometry(TextLeft(), kMargin, qMax(1, width() - TextLeft() - kMargin), TextLabel->height());
    TextLabel->Measure();
    const int textHeight = TextAreaHeight();
    TFlatPanel* panel = VisiblePanel();
    panel->move(0, textHeight + 2);
    // The constants are the panel height from Realign plus the 2 pixel gap: 68 + 2 for input and
    // 35 + 2 otherwise. A message text 80 pixels high gives 104 + 37 = 141.
    resize(width(), textHeight + (panel == Pinput ? 70 : 37));
    if (!fields_.isEmpty())
        LayoutFields();   // in the form's final font
    // Called directly because a resize to the same size sends no resize event.
    Realign();
    // Done here and not in the constructor, so that fields added in between and the inner widgets
    // of the combo boxes are watched too.
    for (QWidget* w : findChildren<QWidget*>())
        WatchKeys(w);
    WatchKeys(this);
    if (!isActiveWindow()) {
        raise();
        activateWindow();
    }
    // The focus of the call.
    switch (kind_) {
    case TMessageBoxKind::Message: FB_BREAK2->setFocus(); break;
    case TMessageBoxKind::Question: (defaultNo_ ? FB_BREAK1 : FB_OK)->setFocus(); break;
    case TMessageBoxKind::Input: FINPE->setFocus(); break;
    case TMessageBoxKind::Fields:
        if (!fields_.isEmpty())
            fields_.first()->setFocus();
        break;
    }
}

// Opens the help text below the buttons and grows the form by its height. The label needs its
// width before it is measured, as its height follows from the line breaks.
void TFSB_BOX::ShowHelp(QObject* sender)
{
    if (helpText_.isEmpty())
        return;
    HelpLabel->resize(qMax(1, width() - 2 * kMargin), HelpLabel->height());
    HelpLabel->SetLines(QStringList { helpText_ });
    HelpLabel->Measure();
    FP_help->resize(width(), HelpLabel->height() + 5);
    // Shown before the form grows, because Realign reserves room only for a help panel that is not
    // hidden.
    FP_help->show();
    resize(width(), height() + FP_help->height());
    Realign();
    // Disabling the button keeps a second click from adding the help panel's height to the form
    // again.
    if (auto* button = qobject_cast<QWidget*>(sender))
        button->setEnabled(false);
}

void TFSB_BOX::LinkClick()
{
    // Set before closing, so that event() does not pull the box back to the front when the link
    // causes it to lose activation.
    linkClicked_ = true;
    SetModalResult(mrCancel);
}

// Qt runs the filter installed last first. Removing and installing again puts the form ahead of
// other filters and keeps repeated calls from stacking up.
void TFSB_BOX::WatchKeys(QWidget* w)
{
    w->removeEventFilter(this);
    w->installEventFilter(this);
}

// The focus may sit on a widget inside a combo box, such as its line edit, so ancestors are
// accepted as well as the field itself.
bool TFSB_BOX::InField(QWidget* w) const
{
    for (const TBoxComboBox* f : fields_)
        if (w == f || f->isAncestorOf(w))
            return true;
    return w && (w == FINPE || FINPE->isAncestorOf(w));
}

bool TFSB_BOX::FieldDroppedDown() const
{
    if (FINPE->IsDroppedDown())
        return true;
    for (const TBoxComboBox* f : fields_)
        if (f->IsDroppedDown())
            return true;
    return false;
}

bool TFSB_BOX::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && isVisible()) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Keys of widgets in another window, such as a separate drop-down, are left alone.
        // HandleKey gets the application's focus widget, which can differ from the watched one.
        if (w && w->window() == this)
            return HandleKey(QApplication::focusWidget(), static_cast<QKeyEvent*>(e));
    }
    return TForm::eventFilter(watched, e);
}

// Returning true swallows the key; false lets it go on to its widget. The checks before the switch
// apply to all kinds, and their order decides who gets a key first.
bool TFSB_BOX::HandleKey(QWidget* focus, QKeyEvent* e)
{
    const int key = e->key();
    if (key == Qt::Key_F1)
        return true;
    // With a list open, Escape, Enter and the arrows belong to the list and must not answer the
    // box.
    if (FieldDroppedDown())
        return false;
    const bool plain = !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    switch (kind_) {
    case TMessageBoxKind::Message:
        // A key pressed without Shift, Ctrl or Alt closes the message, Escape included.
        // Combinations such as Ctrl+C go on to the focused widget, while Escape with a modifier is
        // swallowed without closing.
        if (plain && !IsModifierKey(key)) {
            SetModalResult(mrOk);
            return true;
        }
        return key == Qt::Key_Escape;
    case TMessageBoxKind::Question:
        if (key == Qt::Key_Escape) {
            SetModalResult(mrCancel);
            return true;
        }
        if ((key == Qt::Key_Left || key == Qt::Key_Right)
            && (focus == FB_OK || focus == FB_BREAK1 || focus == FB_QCANCEL)) {
            QList<TFlatButton*> row{FB_OK, FB_BREAK1};
            if (FB_QCANCEL->isVisible())
                row << FB_QCANCEL;
            const int at = int(row.indexOf(static_cast<TFlatButton*>(focus)));
            // A step of size - 1 goes one back without a negative remainder. With three buttons,
            // Left on the first gives (0 + 2) % 3 = 2, the last one.
            const int step = key == Qt::Key_Right ? 1 : int(row.size()) - 1;
            row.at((at + step) % row.size())->setFocus();
            return true;
        }
        return false;
    case TMessageBoxKind::Input:
    case TMessageBoxKind::Fields:
        if (key == Qt::Key_Escape) {
            SetModalResult(hideCancel_ ? mrOk : mrCancel);
            return true;
        }
        // Enter answers from within a field only; on a button it passes through and is answered by
        // the button's OnSelectNext.
        if (enter && InField(focus)) {
            SetModalResult(mrOk);
            return true;
        }
        // Arrows move the focus only between the two buttons. Within a field neither test matches,
        // so the cursor keys still work in the text.
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            if (focus == FB_IOK && FB_ICANCEL->isVisible() && FB_ICANCEL->isEnabled()) {
                FB_ICANCEL->setFocus();
                return true;
            }
            if (focus == FB_ICANCEL) {
                FB_IOK->setFocus();
                return true;
            }
        }
        return false;
    }
    return false;
}

bool TFSB_BOX::event(QEvent* e)
{
    // Activation is taken back only from other programs, never from a window of ours.
    if (e->type() == QEvent::WindowDeactivate && !linkClicked_) {
        QPointer<TFSB_BOX> self(this);
        // The zero timer waits until the event loop runs again, when a window of this program that
        // took the activation is already known as active. The box may be closed by then, hence the
        // guarded pointer and the visibility check.
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible() && !QApplication::activeWindow()
                && QGuiApplication::applicationState() != Qt::ApplicationActive) {
                self->raise();
                self->activateWindow();
            }
        });
    }
    return TForm::event(e);
}

// ---- the box of the SB… functions ----

TMessageBoxAnswer RunMessageBoxForm(const TMessageBoxRequest& r)
{
    TMessageBoxAnswer a;
    auto box = NewBox(r);
    switch (r.kind) {
    case TMessageBoxKind::Message:
        RunBox(box);
        break;
    case TMessageBoxKind::Question: {
        // Exactly three items turn the question into one with three buttons; any other number
        // leaves it at two.
        const bool threeWay = r.hasItems && r.items.size() == 3;
        box->SetQuestionCancel(threeWay);
        box->SetDefaultNo(r.defaultNo);
        const int result = RunBox(box);
        a.accepted = result == mrOk;
        // The first button is reported by accepted alone. "Nein" returns the second item, while
        // "Abbrechen" and Escape both return the third.
        if (threeWay && !a.accepted)
            a.text = r.items.at(result == mrNo ? 1 : 2);
        break;
    }
    case TMessageBoxKind::Input: {
        box->SetHideCancel(r.hideCancel);
        TBoxComboBox* field = box->FINPE;
        QFont f = field->font();
        f.setBold(r.inputStyle & fsBold);
        f.setItalic(r.inputStyle & fsItalic);
        f.setUnderline(r.inputStyle & fsUnderline);
        f.setStrikeOut(r.inputStyle & fsStrikeOut);
        field->setFont(f);
        // Items come before the style and the index, because SetItemIndex rejects indexes beyond
        // the items already set.
        if (r.hasItems)
            field->SetItems(r.items);
        if (r.byIndex) {
            field->SetStyle(TBoxComboBox::csDropDownList);
            field->SetItemIndex(field->FindItemByText(r.defaultText, false));
        } else {
            field->SetText(r.defaultText);
        }
        if (RunBox(box) != mrOk)
            break;
        a.accepted = true;
        // By index the answer is the position as a number, so choosing the third item gives "2";
        // otherwise it is the text without surrounding spaces.
        a.text = r.byIndex ? QString::number(field->ItemIndex()) : field->Text().trimmed();
        break;
    }
    case TMessageBoxKind::Fields: {
        for (const QString& entry : r.items) {
            const QStringList lines = EntryLines(entry);
            const QString first = EntryLine(lines, 0), start = EntryLine(lines, 1);
            const bool choice = first.contains(QLatin1Char('{'));
            // The hint is also the field's caption: a start value hides the empty text.
            TBoxComboBox* field = box->AddField(choice ? QString() : first.trimmed());
            if (choice) {
                const QStringList items = ChoiceItems(first);
                field->SetItems(items);
                field->SetStyle(TBoxComboBox::csDropDownList);
                // The start values "1" and "0" stand for the first and second choice: with
                // "{Ja}{Nein}", "1" selects "Ja" and "0" selects "Nein". Other values are looked
                // up as item text.
                int index = start == QLatin1String("1") ? 0 : start == QLatin1String("0") ? 1 : int(items.indexOf(start));
                // An unknown start value falls back to the first choice, as does "0" when there is
                // only one item.
                if (index < 0 || index >= items.size())
                    index = 0;
                field->SetItemIndex(index);
            } else {
                field->SetEmptyText(first);
                field->SetItems(lines.mid(2));
                field->SetText(start);
            }
        }
        if (RunBox(box) != mrOk)
            break;
        a.accepted = true;
        // The texts come back in the order of the request's entries, one per field, and unlike the
        // single input they are not trimmed.
        for (TBoxComboBox* field : box->Fields())
            a.fields << field->Text();
        break;
    }
    }
    return a;
}

// Must run before a message box is requested through the runner if that request is to be shown
// with this form.
void InstallMessageBoxForm() { SetMessageBoxRunner(&RunMessageBoxForm); }
