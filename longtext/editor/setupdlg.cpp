// "Vorgaben" of the letter editor and its settings: picture limits, sharpening, table columns.
#include "longtext/editor/setupdlg.h"

#include <QKeyEvent>
#include <algorithm>
#include <cmath>

#include "editcontrols/editdatatype.h"
#include "editcontrols/floatedit.h"
#include "foundation/formsetup.h"
#include "foundation/htmllabel.h"
#include "foundation/usermode.h"
#include "uikit/flatbutton.h"
#include "uikit/transparentcheckbox.h"

namespace {
// Each key is appended directly to the caller's prefix with no separator in between, so a prefix
// has to bring its own. The readers and writers below share these constants, which keeps both
// sides on the same setting.
const QString kDimX = QStringLiteral("TSetupDlg.LetterEditor.Pictures.Dim.X");
const QString kDimY = QStringLiteral("TSetupDlg.LetterEditor.Pictures.Dim.Y");
const QString kSharpen = QStringLiteral("TSetupDlg.LetterEditor.Pictures.Sharpen");
const QString kColWidth = QStringLiteral("TSetupDlg.LetterEditor.Tables.DefaultColWidth");
const QString kBorderless = QStringLiteral("TSetupDlg.LetterEditor.Tables.Borderless");
} // namespace

// Works in place on both arguments. Reading and writing both pass through here, so an out-of-range
// entry is pulled to the nearest bound: -5 becomes 0 and 1200 becomes 1000.
void ClampPictureLimits(int& x, int& y)
{
    x = std::clamp(x, 0, 1000);
    y = std::clamp(y, 0, 1000);
}

void ReadPictureLimits(const QString& prefix, int defaultX, int defaultY, int& x, int& y)
{
    x = UserModeReadInteger(prefix + kDimX, defaultX, QString(), true);
    y = UserModeReadInteger(prefix + kDimY, defaultY, QString(), true);
    // Clamping comes after the reads, so it covers stored values and the caller's defaults alike.
    ClampPictureLimits(x, y);
}

// Tenths are kept as an integer remainder, so no floating-point error can tip a half. For y = 5,
// 55 gives q = 5 and r = 5, and the odd q goes up to 6; for y = 15, 165 gives q = 16 and r = 5,
// and the even q stays. The remainder test assumes y is not negative, which the clamp in
// WritePictureLimits ensures.
int TableColWidthForHeight(int y)
{
    // Widened to 64 bits so that the product cannot overflow for a large y.
    const qint64 tenfold = qint64(y) * 11;
    qint64 q = tenfold / 10;
    const qint64 r = tenfold % 10;
    if (r > 5 || (r == 5 && q % 2 != 0))
        ++q;
    return int(q);
}

void WritePictureLimits(int x, int y, const QString& prefix)
{
    ClampPictureLimits(x, y);
    UserModeWriteInteger(prefix + kDimX, x);
    UserModeWriteInteger(prefix + kDimY, y);
    // Uses the clamped y and replaces whatever column width was stored under this prefix. A limit
    // of 300 stores 330; 1000 stores 1100, which ReadTableColWidth later returns as 500.
    WriteTableColWidth(TableColWidthForHeight(y), prefix);
}

bool ReadPictureSharpen(const QString& prefix)
{
    return UserModeReadBool(prefix + kSharpen, true, QString(), true);
}

void WritePictureSharpen(bool value, const QString& prefix)
{
    UserModeWriteBool(prefix + kSharpen, value);
}

int ReadTableColWidth(const QString& prefix)
{
    // The range is enforced here because WriteTableColWidth stores its value unchecked: a stored 0
    // comes back as 50.
    return std::clamp(UserModeReadInteger(prefix + kColWidth, 300, QString(), true), 50, 500);
}

void WriteTableColWidth(int value, const QString& prefix)
{
    UserModeWriteInteger(prefix + kColWidth, value);
}

bool ReadTablesBorderless(const QString& prefix)
{
    return UserModeReadBool(prefix + kBorderless, false, QString(), true);
}

void WriteTablesBorderless(bool value, const QString& prefix)
{
    UserModeWriteBool(prefix + kBorderless, value);
}

// ---- TSetupDlg ----

TSetupDlg::TSetupDlg(QWidget* parent) : TForm(parent)
{
    // Only builds the controls. KeyPrefix and the defaults are still unset at this point, so the
    // settings are loaded in FormShow.
    FormCreate();
}

void TSetupDlg::FormCreate()
{
    SetName(QStringLiteral("SetupDlg"));
    SetCaption(QStringLiteral("Vorgaben"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(368, 233);
    setMinimumSize(180, 100);

    auto html = [this](const QString& text, int x, int y, int w, int h) {
        auto* l = new TSBHTM(this);
        l->SetHTMLText({text});
        l->setGeometry(x, y, w, h);
        return l;
    };
    HTMPictures = html(QStringLiteral("Einfügen von Bildern:"), 8, 8, 170, 18);
    HTMWidth = html(QStringLiteral("Max. <B>Breite:</B>"), 16, 32, 90, 18);
    DCFloatEditX = new TDCFloatEdit(this);
    DCFloatEditX->setObjectName(QStringLiteral("DCFloatEditX"));
    HTMHeight = html(QStringLiteral("Max. <B>Höhe:</B>"), 16, 58, 90, 18);
    DCFloatEditY = new TDCFloatEdit(this);
    DCFloatEditY->setObjectName(QStringLiteral("DCFloatEditY"));
    // Both number fields share this setup; y places them at 30 and 56, two pixels above their
    // labels at 32 and 58.
    int y = 30;
    for (TDCFloatEdit* e : {DCFloatEditX, DCFloatEditY}) {
        e->DataType()->SetKind(deInteger);
        e->SetAlignment(taRightJustify);
        e->SetButtonExist(false);
        e->setGeometry(108, y, 70, 22);
        y += 26;
    }
    sCheckBoxSharpen = new TsCheckBox(this);
    sCheckBoxSharpen->setObjectName(QStringLiteral("sCheckBoxSharpen"));
    sCheckBoxSharpen->SetCaption(QStringLiteral("Bilder beim Zuschneiden schärfen"));
    sCheckBoxSharpen->setGeometry(16, 100, 250, 20);
    HTMNote = html(QStringLiteral("Sie können diese Funktion temporär<br>deaktivieren über das Menü<br><b><FONT "
                                  "color=\"#FF0000\">Bearbeiten</FONT></b><br><FONT color=\"#FF0000\">Bilder nicht "
                                  "automatisch zuschneiden</FONT></b>"),
                   190, 8, 170, 88);
    HTMTables = html(QStringLiteral("Einfügen von Tabellen:"), 8, 132, 170, 18);
    sCheckBoxTablesBorderLess = new TsCheckBox(this);
    sCheckBoxTablesBorderLess->setObjectName(QStringLiteral("sCheckBoxTablesBorderLess"));
    sCheckBoxTablesBorderLess->SetCaption(QStringLiteral("Unsichtbare Ränder"));
    sCheckBoxTablesBorderLess->setGeometry(16, 154, 160, 20);
    HTMCtrl = html(QStringLiteral("Alternativ <B>Strg </B> beim Erstellen halten"), 190, 154, 170, 34);

    FCancel = new TFlatButton(this);
    FCancel->setObjectName(QStringLiteral("FCancel"));
    FCancel->SetCaption(QStringLiteral("&Abbruch"));
    FCancel->setGeometry(176, 200, 90, 25);
    FCancel->OnClick = [this](QObject*) { FCancelClick(); };
    fok = new TFlatButton(this);
    fok->setObjectName(QStringLiteral("fok"));
    fok->SetCaption(QStringLiteral("&Fertig"));
    fok->setGeometry(270, 200, 90, 25);
    fok->OnClick = [this](QObject*) { fokClick(); };
    DoFormSetup(this, true);
}

// Fills the controls from the settings under KeyPrefix, so the prefix and default limits must be
// set before the dialog is shown.
void TSetupDlg::FormShow()
{
    int x = 0, y = 0;
    ReadPictureLimits(KeyPrefix, DefaultWidth, DefaultHeight, x, y);
    DCFloatEditX->SetValue(x);
    DCFloatEditY->SetValue(y);
    sCheckBoxTablesBorderLess->SetChecked(ReadTablesBorderless(KeyPrefix));
    sCheckBoxSharpen->SetChecked(ReadPictureSharpen(KeyPrefix));
}

void TSetupDlg::fokClick()
{
    auto value = [](TDCFloatEdit* e) {
        // Bounding the double first keeps the conversion to int in range; 1e12 becomes 1e9 here
        // and 1000 in WritePictureLimits. A NaN passes through the clamp, and the finite check
        // turns it into 0.
        const double v = std::clamp(e->Value(), -1e9, 1e9);
        return std::isfinite(v) ? int(std::nearbyint(v)) : 0;
    };
    // Also rewrites the table column width, even if the user changed only a check box.
    WritePictureLimits(value(DCFloatEditX), value(DCFloatEditY), KeyPrefix);
    WriteTablesBorderless(sCheckBoxTablesBorderLess->Checked(), KeyPrefix);
    WritePictureSharpen(sCheckBoxSharpen->Checked(), KeyPrefix);
    SetModalResult(mrOk);
}

// Nothing is written before fokClick, so cancelling needs no rollback.
void TSetupDlg::FCancelClick()
{
    SetModalResult(mrCancel);
}

void TSetupDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        FCancelClick();
        return;
    }
    // F3 confirms like "Fertig", including the writes.
    if (event->key() == Qt::Key_F3) {
        fokClick();
        return;
    }
    TForm::keyPressEvent(event);
}

void TSetupDlg::DialogKey(int key)
{
    if (key == Qt::Key_Escape)
        FCancelClick();
}

bool ShowSetupDlg(const QString& prefix, int defaultWidth, int defaultHeight)
{
    // The fields are filled before ShowModal because FormShow reads them. The result says only
    // whether the user confirmed; the chosen values are fetched with the Read functions under the
    // same prefix.
    TSetupDlg dlg;
    dlg.KeyPrefix = prefix;
    dlg.DefaultWidth = defaultWidth;
    dlg.DefaultHeight = defaultHeight;
    return dlg.ShowModal() == mrOk;
}
