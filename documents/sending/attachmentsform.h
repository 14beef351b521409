// The window where the user puts a mail's attachments together.
#pragma once
#include <QStringList>

#include "documents/sending/sendwidgets.h"
#include "uikit/formbase.h"

class QLabel;
class TFlatButton;
class TFlatSpeedButton;
class TSplitterX;

// The list of the attachments window: the wheel and drawing as the window wants,
// a hint of its own and a colour that follows the focus.
class TAttachListBox : public THintListBox {
    Q_OBJECT
public:
    explicit TAttachListBox(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The window in which the user puts the attachments of a mail together: files of
// the standard folders, the clipboard or a drop, and the document's internal documents.
class TFAttachmentsForm : public TForm {
    Q_OBJECT
public:
    explicit TFAttachmentsForm(QWidget* parent = nullptr);
    ~TFAttachmentsForm() override;

    QLabel* Label1 = nullptr;
    TFlatButton* fatt1 = nullptr;
    TFlatButton* fatt2 = nullptr;
    TAttachListBox* attachlist = nullptr;
    TSplitterX* SplitterX1 = nullptr;
    QWidget* PITATT = nullptr;
    QLabel* LabelIntern = nullptr;
    TFlatSpeedButton* CheckAll = nullptr;
    TAttachListBox* IntAtt = nullptr;
    TFlatButton* FDelete = nullptr;
    TFlatButton* fclip = nullptr;
    TFlatButton* attprev = nullptr;
    TFlatButton* FlatButton_change_faxnumber = nullptr;
    QWidget* PButtons = nullptr;

    // How often each folder button was used in this window.
    int Used1 = 0;
    int Used2 = 0;
    // The window's tag: the address identity.
    int Tag = 0;

    // The standard folder and the standard PDF folder, each with a trailing separator.
    static QString StandardFolder();
    static QString StandardPdfFolder();

    void SetInternalDocuments(const QString& text);
    QStringList Lines() const;
    void SetLines(const QStringList& lines);
    // The ticked internal documents.
    QStringList CheckedInternal() const;

    void FormShow() override;
    void fatt1Click();
    void fatt2Click();
    void FDeleteClick();
    void fclipClick();
    void attprevClick();
    void CheckAllClick();
    // Adds the files as links, each once.
    void AddFiles(const QStringList& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FolderButton(int index);
    bool HandleKey(QKeyEvent* event);
};
