// The paragraph dialog "Absatz": indents, spacing, keeping together and tabs.
#include "longtext/actions/rvaparadialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "longtext/actions/rvafontdialog.h"
#include "longtext/actions/rvamessages.h"

namespace {

// "1,5" or "1.5" as a number; false for anything else.
bool ReadDecimal(const QString& text, double& v)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    v = t.toDouble(&ok);
    return ok && std::isfinite(v);
}

QString TabText(const TRVTab& t)
{
    const QString align = t.Align == rvtaRight ? QStringLiteral("Rechts")
                          : t.Align == rvtaCenter ? QStringLiteral("Zentriert")
                                                  : QStringLiteral("Links");
    return t.Leader.isEmpty() ? QStringLiteral("%1 %2").arg(t.Position).arg(align)
                              : QStringLiteral("%1 %2 %3").arg(t.Position).arg(align, t.Leader);
}

} // namespace

TRVParagraphDialog::TRVParagraphDialog(int leftMargin, int rightMargin, QWidget* parent) : TfrmRVBase(parent)
{
    SetCaption(QStringLiteral("Absatz"));
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    layout->addWidget(Pages);

    auto* main = new QWidget(Pages);
    auto* mainLayout = new QVBoxLayout(main);
    auto* alignBox = new QGroupBox(QStringLiteral("Ausrichtung"), main);
    auto* alignLayout = new QHBoxLayout(alignBox);
    AlignmentBox = new QComboBox(alignBox);
    // The order has to follow the values of TRVAlignment, because SetInfo, ReadInfo and the
    // preview convert between index and alignment by a plain cast.
    AlignmentBox->addItems({QStringLiteral("Linksbündig"), QStringLiteral("Rechtsbündig"), QStringLiteral("Zentriert"),
                            QStringLiteral("Blocksatz")});
    alignLayout->addWidget(AlignmentBox);
    mainLayout->addWidget(alignBox);

    auto* indentBox = new QGroupBox(QStringLiteral("Einzug"), main);
    auto* indentForm = new QFormLayout(indentBox);
    // An indent may be negative by up to the page margin, so that text can reach into it: a margin
    // of 20 gives a lower bound of -20. A negative margin counts as zero.
    LeftSpin = NewEmptySpin(indentBox, -qMax(0, leftMargin), 2000);
    RightSpin = NewEmptySpin(indentBox, -qMax(0, rightMargin), 2000);
    // Holds only the size of the first-line indent; the two radio buttons beside it carry the
    // sign.
    FirstSpin = NewEmptySpin(indentBox, 0, 2000);
    indentForm->addRow(QStringLiteral("&Links:"), LeftSpin);
    indentForm->addRow(QStringLiteral("&Rechts:"), RightSpin);
    auto* firstRow = new QHBoxLayout;
    firstRow->addWidget(FirstSpin);
    // Both buttons have the same parent, which is what makes Qt treat them as alternatives.
    IndentedRadio = new QRadioButton(RVAMessage(519), indentBox);
    HangingRadio = new QRadioButton(RVAMessage(520), indentBox);
    IndentedRadio->setChecked(true);
    firstRow->addWidget(IndentedRadio);
    firstRow->addWidget(HangingRadio);
    auto* firstLabel = new QLabel(QStringLiteral("&Erste Zeile:"), indentBox);
    // The row's field is a layout and not a widget, so the accelerator of the label has to be tied
    // to the spin box by hand.
    firstLabel->setBuddy(FirstSpin);
    indentForm->addRow(firstLabel, firstRow);
    mainLayout->addWidget(indentBox);

    auto* spaceBox = new QGroupBox(QStringLiteral("Abstand"), main);
    auto* spaceForm = new QFormLayout(spaceBox);
    BeforeSpin = NewEmptySpin(spaceBox, 0, 2000);
    AfterSpin = NewEmptySpin(spaceBox, 0, 2000);
    spaceForm->addRow(QStringLiteral("&Vor:"), BeforeSpin);
    spaceForm->addRow(QStringLiteral("&Nach:"), AfterSpin);
    SpacingBox = new QComboBox(spaceBox);
    // SetInfo and ReadInfo depend on this order: entries 0 to 2 mean 100, 150 and 200 percent, and
    // entry 3 takes its value from the text field.
    for (int n = 522; n <= 525; ++n)
        SpacingBox->addItem(RVAMessage(n));
    SpacingValue = new QLineEdit(spaceBox);
    spaceForm->addRow(QStringLiteral("&Zeilenabstand:"), SpacingBox);
    spaceForm->addRow(QStringLiteral("&Wert:"), SpacingValue);
    connect(SpacingBox, &QComboBox::currentIndexChanged, this, [this](int i) { SpacingValue->setEnabled(i == 3); });
    mainLayout->addWidget(spaceBox);

    KeepLinesBox = new QCheckBox(QStringLiteral("Zeilen nicht trennen"), main);
    // The third state stands for paragraphs that differ; ReadInfo then leaves the property out.
    KeepLinesBox->setTristate(true);
    KeepWithNextBox = new QCheckBox(QStringLiteral("Nicht vom nächsten Absatz trennen"), main);
    KeepWithNextBox->setTristate(true);
    mainLayout->addWidget(KeepLinesBox);
    mainLayout->addWidget(KeepWithNextBox);

    Preview = new QTextEdit(main);
    Preview->setReadOnly(true);
    Preview->setFixedHeight(110);
    // The preview works at half size, so the margin is halved here like the lengths in
    // UpdatePreview.
    Preview->document()->setDocumentMargin(qMax(0, leftMargin) / 2.0);
    mainLayout->addWidget(Preview);
    Pages->addTab(main, QStringLiteral("Absatz"));

    auto* tabsPage = new QWidget(Pages);
    auto* tabsLayout = new QVBoxLayout(tabsPage);
    auto* tabForm = new QFormLayout;
    TabPosition = new QSpinBox(tabsPage);
    TabPosition->setRange(0, 2000);
    tabForm->addRow(QStringLiteral("&Position:"), TabPosition);
    auto* alignRow = new QHBoxLayout;
    TabLeft = new QRadioButton(QStringLiteral("Links"), tabsPage);
    TabCenter = new QRadioButton(QStringLiteral("Zentriert"), tabsPage);
    TabRight = new QRadioButton(QStringLiteral("Rechts"), tabsPage);
    TabLeft->setChecked(true);
    for (QRadioButton* r : {TabLeft, TabCenter, TabRight})
        alignRow->addWidget(r);
    tabForm->addRow(QString(), alignRow);
    TabLeader = new QLineEdit(tabsPage);
    TabLeader->setMaxLength(1);
    tabForm->addRow(QStringLiteral("&Füllzeichen:"), TabLeader);
    tabsLayout->addLayout(tabForm);
    TabList = new QListWidget(tabsPage);
    tabsLayout->addWidget(TabList);
    auto* tabButtons = new QHBoxLayout;
    TabSet = new QPushButton(QStringLiteral("&Setzen"), tabsPage);
    TabDelete = new QPushButton(QStringLiteral("&Löschen"), tabsPage);
    TabDeleteAll = new QPushButton(QStringLiteral("&Alle löschen"), tabsPage);
    for (QPushButton* b : {TabSet, TabDelete, TabDeleteAll})
        tabButtons->addWidget(b);
    tabsLayout->addLayout(tabButtons);
    Pages->addTab(tabsPage, QStringLiteral("Tabulatoren"));
    connect(TabSet, &QPushButton::clicked, this, [this] {
        TRVTab t;
        t.Position = TabPosition->value();
        t.Align = TabRight->isChecked() ? rvtaRight : TabCenter->isChecked() ? rvtaCenter : rvtaLeft;
        t.Leader = TabLeader->text();
        // Setting a tab at a position already in use replaces it. The sort below keeps the list
        // ordered by position after an insertion.
        auto same = std::find_if(tabs_.begin(), tabs_.end(), [&](const TRVTab& o) { return o.Position == t.Position; });
        if (same != tabs_.end())
            *same = t;
        else
            tabs_ << t;
        std::sort(tabs_.begin(), tabs_.end(), [](const TRVTab& a, const TRVTab& b) { return a.Position < b.Position; });
        tabsUsed_ = true;
        ShowTabs();
    });
    connect(TabDelete, &QPushButton::clicked, this, [this] {
        // ShowTabs lists tabs_ in its own order, so the row is also the index into tabs_. It is -1
        // when nothing is selected.
        const int row = TabList->currentRow();
        if (row < 0 || row >= tabs_.size())
            return;
        // Taking the tab out of tabs_ is not enough, because applying the result merges that list
        // with each paragraph's own tabs. The position is noted so that the tab is removed there
        // too.
        deleted_ << tabs_.takeAt(row).Position;
        tabsUsed_ = true;
        ShowTabs();
    });
    connect(TabDeleteAll, &QPushButton::clicked, this, [this] {
        tabs_.clear();
        // Also reaches tabs the list does not show because only some of the paragraphs have them.
        // Tabs set afterwards still count, since deletion is applied first.
        deleteAll_ = true;
        tabsUsed_ = true;
        ShowTabs();
    });

    // Connected only after all the fields exist: UpdatePreview reads them all, and the initial
    // settings above need no preview.
    for (QSpinBox* s : {LeftSpin, RightSpin, FirstSpin, BeforeSpin, AfterSpin})
        connect(s, &QSpinBox::valueChanged, this, &TRVParagraphDialog::UpdatePreview);
    connect(AlignmentBox, &QComboBox::currentIndexChanged, this, &TRVParagraphDialog::UpdatePreview);
    connect(HangingRadio, &QRadioButton::toggled, this, &TRVParagraphDialog::UpdatePreview);

    AddOkCancel(layout);
}

void TRVParagraphDialog::SetInfo(const TRVParaInfo& info)
{
    const int m = info.ValidProperties;
    // Index -1 shows an empty box when the paragraphs differ; ReadInfo then reports no alignment
    // unless the user picks one.
    AlignmentBox->setCurrentIndex((m & rvpimAlignment) ? int(info.Alignment) : -1);
    auto put = [](QSpinBox* s, bool known, int v) {
        if (known)
            s->setValue(qBound(s->minimum() + 1, v, s->maximum()));
        else
            SetSpinEmpty(s);
    };
    put(LeftSpin, m & rvpimLeftIndent, info.LeftIndent);
    put(RightSpin, m & rvpimRightIndent, info.RightIndent);
    // Splits the value into size and sign: -30 shows as 30 with the hanging button chosen.
    put(FirstSpin, m & rvpimFirstIndent, std::abs(info.FirstIndent));
    (info.FirstIndent < 0 ? HangingRadio : IndentedRadio)->setChecked(true);
    put(BeforeSpin, m & rvpimSpaceBefore, info.SpaceBefore);
    put(AfterSpin, m & rvpimSpaceAfter, info.SpaceAfter);
    if (!(m & rvpimLineSpacing)) {
        // An unknown spacing is shown as the free entry without text. ReadDecimal refuses the
        // empty text, so an untouched field changes nothing.
        SpacingBox->setCurrentIndex(3);
        SpacingValue->clear();
    } else if (info.LineSpacing == 100 || info.LineSpacing == 150 || info.LineSpacing == 200) {
        SpacingBox->setCurrentIndex(info.LineSpacing == 100 ? 0 : info.LineSpacing == 150 ? 1 : 2);
        SpacingValue->clear();
    } else {
        SpacingBox->setCurrentIndex(3);
        // Percent becomes a factor with a decimal comma: 125 is shown as "1,25".
        SpacingValue->setText(QString::number(info.LineSpacing / 100.0).replace(QLatin1Char('.'), QLatin1Char(',')));
    }
    KeepLinesBox->setCheckState(!(m & rvpimKeepLinesTogether) ? Qt::PartiallyChecked
                                : info.KeepLinesTogether   ? Qt::Checked
                                                           : Qt::Unchecked);
    KeepWithNextBox->setCheckState(!(m & rvpimKeepWithNext) ? Qt::PartiallyChecked
                                   : info.KeepWithNext     ? Qt::Checked
                                                           : Qt::Unchecked);
    tabs_ = (m & rvpimTabs) ? info.Tabs : QList<TRVTab>();
    Pages->setTabEnabled(1, m & rvpimTabs);
    ShowTabs();
    // Fields already holding the right value emit no signal, so the preview is drawn here in any
    // case.
    UpdatePreview();
}

TRVParaInfo TRVParagraphDialog::ReadInfo() const
{
    TRVParaInfo info;
    // The mask is built anew from the fields and not taken over from SetInfo. A field that was
    // empty and has been filled in by the user is therefore applied to all the paragraphs.
    int m = 0;
    if (AlignmentBox->currentIndex() >= 0) {
        m |= rvpimAlignment;
        info.Alignment = TRVAlignment(AlignmentBox->currentIndex());
    }
    auto get = [&m](const QSpinBox* s, int bit, int& v) {
        if (SpinEmpty(s))
            return;
        m |= bit;
        v = s->value();
    };
    get(LeftSpin, rvpimLeftIndent, info.LeftIndent);
    get(RightSpin, rvpimRightIndent, info.RightIndent);
    get(FirstSpin, rvpimFirstIndent, info.FirstIndent);
    // Restores the sign taken off in SetInfo. For an empty field this only negates 0, and its bit
    // stays clear.
    if (HangingRadio->isChecked())
        info.FirstIndent = -info.FirstIndent;
    get(BeforeSpin, rvpimSpaceBefore, info.SpaceBefore);
    get(AfterSpin, rvpimSpaceAfter, info.SpaceAfter);
    const int choice = SpacingBox->currentIndex();
    if (choice >= 0 && choice < 3) {
        m |= rvpimLineSpacing;
        info.LineSpacing = choice == 0 ? 100 : choice == 1 ? 150 : 200;
    } else {
        double v = 0;
        if (ReadDecimal(SpacingValue->text(), v)) {
            m |= rvpimLineSpacing;
            // The factor is held between 0.1 and 10, that is 10 to 1000 percent: "1,25" gives 125
            // and "0,05" gives 10. Rounding matters because 1.15 * 100 lies just below 115 and
            // would be cut to 114.
            info.LineSpacing = int(std::lround(qBound(0.1, v, 10.0) * 100));
        }
    }
    if (KeepLinesBox->checkState() != Qt::PartiallyChecked) {
        m |= rvpimKeepLinesTogether;
        info.KeepLinesTogether = KeepLinesBox->checkState() == Qt::Checked;
    }
    if (KeepWithNextBox->checkState() != Qt::PartiallyChecked) {
        m |= rvpimKeepWithNext;
        info.KeepWithNext = KeepWithNextBox->checkState() == Qt::Checked;
    }
    // Tabs are passed on only after one of the three buttons has changed something; otherwise each
    // paragraph keeps its own.
    if (tabsUsed_) {
        m |= rvpimTabs;
        info.Tabs = tabs_;
        info.DeleteAllTabs = deleteAll_;
        info.TabsToDelete = deleted_;
    }
    info.ValidProperties = m;
    return info;
}

void TRVParagraphDialog::ShowTabs()
{
    TabList->clear();
    for (const TRVTab& t : std::as_const(tabs_))
        TabList->addItem(TabText(t));
}

void TRVParagraphDialog::UpdatePreview()
{
    const QString grey = QStringLiteral("Vorheriger Absatz Vorheriger Absatz Vorheriger Absatz");
    // The text is rebuilt on each call and consists of three paragraphs, of which the middle one,
    // block number 1, shows the settings.
    Preview->setPlainText(grey + QLatin1Char('\n') + QStringLiteral("Beispieltext ").repeated(12) + QLatin1Char('\n')
                          + grey);
    QTextBlockFormat f;
    if (AlignmentBox->currentIndex() >= 0)
        SetParaAlignment(f, TRVAlignment(AlignmentBox->currentIndex()));
    if (!SpinEmpty(LeftSpin))
        f.setLeftMargin(qMax(0, LeftSpin->value()) / 2.0);
    if (!SpinEmpty(RightSpin))
        f.setRightMargin(qMax(0, RightSpin->value()) / 2.0);
    if (!SpinEmpty(FirstSpin))
        f.setTextIndent((HangingRadio->isChecked() ? -FirstSpin->value() : FirstSpin->value()) / 2.0);
    if (!SpinEmpty(BeforeSpin))
        f.setTopMargin(BeforeSpin->value() / 2.0);
    if (!SpinEmpty(AfterSpin))
        f.setBottomMargin(AfterSpin->value() / 2.0);
    QTextCursor c(Preview->document()->findBlockByNumber(1));
    c.setBlockFormat(f);
}

bool ExecuteParagraphDialog(TRVParaInfo& info, TLongTextEdit* editor)
{
    const int margin = editor ? int(editor->PageMargin()) : 0;
    TRVParagraphDialog dialog(margin, margin);
    dialog.AfterConstruction();
    // The fields are filled after the construction step and before the dialog opens.
    dialog.SetInfo(info);
    if (dialog.ShowModal() != mrOk)
        return false;
    // Overwritten as a whole, and only on OK: after Cancel the caller still holds the values it
    // passed in.
    info = dialog.ReadInfo();
    return true;
}
