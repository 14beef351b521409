// Dialogs of the long-text table and object commands: insert, size picker, split, fill, properties.
#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

#include "longtext/actions/docitems.h"
#include "longtext/editor/rvdialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTextDocument;
class QPushButton;
class TRVColorButton;

// Rows and columns the dialogs offer.
inline constexpr int kMaxDialogRowsCols = 100;

// "Tabelle einfügen": columns, rows, width and the box that keeps the values.
class TRVInsertTableDialog : public TfrmRVBase {
    Q_OBJECT
public:
    explicit TRVInsertTableDialog(QWidget* parent = nullptr);
    QSpinBox* ColsSpin = nullptr;
    QSpinBox* RowsSpin = nullptr;
    QComboBox* WidthType = nullptr;   // "Automatisch", "Pixel", "Prozent"
    QSpinBox* WidthSpin = nullptr;
    QCheckBox* cbRemember = nullptr;
    // Width as a length: positive pixels, negative percent, 0 automatic.
    int BestWidth() const;
    void SetBestWidth(int width);
};

// The table-size picker: 10 x 10 cells, "Abbrechen" until a cell is marked; the mouse
// or the arrow keys mark the block from the first cell on, a click or Return picks it,
// Esc cancels.
class TRVTableSizePicker : public QWidget {
    Q_OBJECT
public:
    explicit TRVTableSizePicker(QWidget* parent = nullptr);
    static constexpr int kCells = 10;
    QLabel* Info = nullptr;
    // Picks the cell (counting from 0) and closes.
    void Pick(int row, int column);
    // Marks the first cell, where the keys start when the picker is opened by a key.
    void MarkStart();
    void Cancel();
    // Called once: cancelled, row, column.
    std::function<void(bool cancelled, int row, int column)> OnClosed;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Finish(bool cancelled, int row, int column);
    // The marked block's last cell, kept inside the picker; -1: none.
    void SetHot(int row, int column);
    int hotRow_ = -1, hotCol_ = -1;
    bool done_ = false;
};

// The split dialog.
class TRVSplitCellsDialog : public TfrmRVBase {
    Q_OBJECT
public:
    explicit TRVSplitCellsDialog(QWidget* parent = nullptr);
    QRadioButton* rbSplitTo = nullptr;   // "Teilen in"
    QRadioButton* rbOriginal = nullptr;  // "&Originalzellen"
    QSpinBox* ColsSpin = nullptr;
    QSpinBox* RowsSpin = nullptr;
    QCheckBox* cbMerge = nullptr;        // "&Verbinden vor dem Teilen"
    QCheckBox* cbCols = nullptr;         // "Teilen wie Origina&lspalten"
    QCheckBox* cbRows = nullptr;         // "Teilen wie O&riginalzeilen"
    void UpdateEnabling();
};

// The fill-colour dialog: colour, the list it applies to and the padding.
class TRVFillColorDialog : public TfrmRVBase {
    Q_OBJECT
public:
    explicit TRVFillColorDialog(QWidget* parent = nullptr);
    TRVColorButton* ColorBox = nullptr;
    QComboBox* ApplyTo = nullptr;        // "Anwenden auf:"
    QList<QSpinBox*> PaddingSpins;       // left, top, right, bottom ("Innenabstand")
    QList<bool> Sides{false, false, false, false};
    bool ColorChosen = false;
    void AddEntry(const QString& text, int code);
    int Count() const { return int(codes_.size()); }
    QList<int> Codes() const { return codes_; }
    QStringList Entries() const;
    int SelectedCode() const;
    void SetPadding(const QList<int>& padding, const QList<bool>& sides);
    QList<int> GetPadding() const;

private:
    QList<int> codes_;
};

// The table background picture: "Ö&ffnen..." and the position "Keine", "Gekachelt", ...
class TfrmRVTableBack : public TfrmRVBase {
    Q_OBJECT
public:
    explicit TfrmRVTableBack(QWidget* parent = nullptr);
    QLabel* Preview = nullptr;
    QPushButton* btnOpen = nullptr;
    QComboBox* Position = nullptr;
    QByteArray PictureBytes;
    void btnOpenClick();
    void UpdatePreview();

protected:
    // A double click on the picture opens it like the button.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// "Objekt Einstellungen": the picture, line or table at the caret.
class TfrmRVItemProp : public TfrmRVBase {
    Q_OBJECT
public:
    explicit TfrmRVItemProp(QWidget* parent = nullptr);
    QTabWidget* Pages = nullptr;
    // Picture page.
    QWidget* pgImage = nullptr;
    QLabel* ImagePreview = nullptr;
    QPushButton* btnChangeImage = nullptr;
    QSpinBox* ImageWidth = nullptr;
    QSpinBox* ImageHeight = nullptr;
    QComboBox* WidthType = nullptr;      // "Originalgröße", "Pixel"
    QComboBox* HeightType = nullptr;
    QComboBox* ImageVAlign = nullptr;
    // Line page.
    QWidget* pgLine = nullptr;
    QSpinBox* LineWidth = nullptr;
    TRVColorButton* LineColor = nullptr;
    // Table page.
    QWidget* pgTable = nullptr;
    QComboBox* TableWidthType = nullptr; // "Automatisch", "Pixel", "Prozent"
    QSpinBox* TableWidth = nullptr;
    TRVColorButton* TableColor = nullptr;
    TRVColorButton* TableBorderColor = nullptr;
    TRVColorButton* CellBorderColor = nullptr;
    QSpinBox* TableBorderWidth = nullptr;
    QSpinBox* CellBorderWidth = nullptr;
    QSpinBox* CellPadding = nullptr;
    QSpinBox* HeadingRows = nullptr;
    QPushButton* btnTableBack = nullptr; // "Hintergrund..."

    // Takes the editor's current object; false when there is none to edit.
    bool GetFromEditor(TLongTextEdit* editor);
    // Applies the values as one undo step.
    void ApplyToEditor(TLongTextEdit* editor);
    void btnChangeImageClick();
    void btnTableBackClick();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QByteArray NewPictureBytes;
    QString TableBackName;
    QByteArray TableBackBytes;
    int TableBackPosition = 0;
    bool TableBackChanged = false;

private:
    bool showing_ = false;   // the dialog sets its own fields: no user's change
    QSize natural_;          // the picture's own size
    enum class Kind { None, Picture, Line, Table };
    Kind kind_ = Kind::None;
    int position_ = -1;
    QPointer<QTextDocument> doc_;
    TRVTableProps props_;
    void ShowPictureSize(const QByteArray& bytes);
};
