// Long texts of order grids: the folder index, icons, joined bodies and saving and loading rows.
#pragma once
#include <QIcon>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "partlines/gridcells.h"
#include "uikit/datamodule.h"

class QUuid;

// The index "IDX.TXT" of an order folder: "row=file name" per row with a stored long text.
class TL2Index {
public:
    QStringList Lines;
    void Clear() { Lines.clear(); }
    // Writes Folder + "IDX.TXT"; errors raise.
    void SaveTo(const QString& folder) const;
    // Reads Folder + "IDX.TXT" when it exists; an unreadable index leaves the list empty.
    void LoadFrom(const QString& folder);
    // Folder + the row's file name; empty without a line or for a name that is no
    // plain ".RVF" file name of the folder.
    QString FullPath(int row, const QString& folder) const;
    // Sets the row's line (an empty name removes it); lines stay in row order.
    void SetRow(int row, const QString& fileName);
    QString FileOf(int row) const;
};

// A plain file name ending in ".RVF": no folder part, no "..".
bool IsPlainRVFName(const QString& name);
// The file name of a GUID: its parts as decimal numbers joined by "-", then ".RVF".
QString GuidFileName(const QUuid& guid);
// Base and Name joined with separators ("" when both are empty).
QString JoinOrderFolder(const QString& base, const QString& name);

// The icons of long texts: 1 a row or file with long text, 3 one without.
class TRvLongDataModul : public TDataModule {
public:
    static TRvLongDataModul& Instance();
    QPixmap Icon(int index, bool disabled) const;
    static constexpr int IconSize = 24;

private:
    TRvLongDataModul();
    QIcon icons_[4];
};

// A plain text as a body (the font as default; margins kept or 0).
QByteArray PlainTextToBody(const QString& text, const QFont& font, bool keepMargins);
// One body holding the first document followed by the second; an unreadable part is left out.
QByteArray CombineBodies(const QByteArray& first, const QByteArray& second);

// The long-text service of order grids.
class TExternalOrderLongDraw : public TCustomExternalLongDraw {
public:
    TExternalOrderLongDraw();
    ~TExternalOrderLongDraw() override;

    struct TSnapshotRow {
        int Row = 0;
        std::unique_ptr<TLongTextObject2> Holder;
    };
    std::vector<TSnapshotRow> Snapshot;
    TL2Index Index;
    QString LoadedFolder;

    void DrawIcon(QWidget* window, int imageIndex, bool disabled, const QRect& rect) override;
    void DrawIconOnCanvas(QPainter* canvas, int imageIndex, bool disabled, const QRect& rect) override;
    int IconHeight() override { return TRvLongDataModul::IconSize + 3; }
    int IconWidth() override { return TRvLongDataModul::IconSize + 3; }
    // `text` brings the row's second line and receives the printable text: the
    // body bytes (one character per byte), or the row text for rows without long text.
    void GetPlainText(TLongTextObject2* holder, QString& text, bool plainText) override;
    char16_t GetColSpanMode(TLongTextObject2* holder) override;
    void SaveToFolder(TStringGridModel* grid, const QString& base, const QString& name) override;
    void LoadFromFolder(TStringGridModel* grid, const QString& base, const QString& name) override;
};
