// Long-text editor's toolbar: buttons, font boxes and their states.
#pragma once
#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include "editcontrols/dccombobox.h"
#include "longtext/editor/rvcontroller.h"
#include "uikit/formbase.h"

class QToolButton;
class TFlatButton;
class TFlatSpeedButton;
class ToxPopupMenu;

// The read-only font-name box: a typed letter selects the next font with it.
class TFontNameBox : public TDCComboBox {
    Q_OBJECT
public:
    explicit TFontNameBox(QWidget* parent = nullptr);
    std::function<void(QKeyEvent* e)> OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// The tool bar of the rich-text editors: menu row, format row, edit and table row.
class TFToolbar : public TForm {
    Q_OBJECT
public:
    explicit TFToolbar(QWidget* owner = nullptr);
    ~TFToolbar() override;

    // ---- controls ----
    QWidget* PMainMenu = nullptr;
    TFlatButton* Main_File = nullptr;
    TFlatButton* Main_Extra = nullptr;
    TFlatButton* Main_Insert = nullptr;
    QWidget* PtopC = nullptr;
    QWidget* TBToolbarFontA = nullptr;
    QWidget* PFont = nullptr;
    TFontNameBox* FontName = nullptr;
    TDCComboBox* FontSize = nullptr;
    TFlatSpeedButton* fsTextBlock = nullptr;
    QWidget* PUndo_Edit_Table = nullptr;
    QWidget* TBToolbarEdit = nullptr;
    QWidget* TBToolbarTables = nullptr;
    QToolButton* TBXItemSmartTable = nullptr;
    ToxPopupMenu* MPOP = nullptr;

    // ---- fields ----
    quint16 LastKey = 0;
    int SearchStart = 0;
    QPointer<TFRVController> Controller;
    TRVTextBlockEvent OnTextBlock;
    int ComputedHeight = 0;
    int SavedLeft[3] = {1, 84, 168};   // "Datei", "Spezial", "Einfügen"
    bool FontsListed = false;
    QString DefaultFontName = QStringLiteral("Tahoma");
    int DefaultFontSize = 10;
    int Tag = 0;

    void Init(TFRVController* controller, const TFontInfo* fontInfo);
    void ApplyOptions(quint16 options);
    void FillFontNames();
    // The button bound to the command, none when the command is missing.
    QToolButton* Button(TRVActionId id) const;
    QToolButton* Button(const QString& commandName) const;
    // Binds buttons whose commands joined since.
    void BindButtons();

    // Handlers.
    void FormResize();
    void PFontResize();
    void Main_FileBeforeClick(QObject* sender, bool& clicked);
    void MPOPPopup(ToxPopupMenu* sender);
    void TBXItemSmartTableClick();
    void fsTextBlockClick();
    void FontNameChange();
    void FontSizeChange();
    void FontNameExit();
    void FontSizeExit();
    void FontNameKeyDown(QKeyEvent* e);
    // The font box's size text as a size (8 when no number, 2..144).
    static int FontSizeOf(const QString& text);
    // Sets the font boxes without running their change handlers.
    void ShowFont(const QString& family, int pointSize);

    // The last menu button pressed.
    QPointer<QWidget> MenuButton;

protected:
    void FormShow() override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void ApplyFont(bool size);
    void TakeTypedSize();
    void ReturnToText();
    void SetButtonShown(TRVActionId id, bool shown);
    void MoveFontPanel(QWidget* row);
    QMap<TRVActionId, QToolButton*> buttons_;
    QMap<TRVActionId, bool> wanted_;   // shown by the options
    bool applying_ = false;
    bool sizeTyped_ = false;   // a typed size waits for Enter or leaving the box
    QString typedName_;          // the start of a font name typed in quick succession
    QElapsedTimer typedNameAt_;
};
