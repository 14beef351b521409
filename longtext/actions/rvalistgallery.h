// "Nummerierung und Aufzählungszeichen": the gallery of list styles.
#pragma once
#include "longtext/editor/rvdialogs.h"
#include "longtext/storage/l2liststyles.h"

class QListWidget;
class QRadioButton;
class QTabWidget;
class TLongTextEdit;

// What the gallery answers: the style (none for "Ohne"), its number when the
// sheet holds an equal style (else -1), the restart switch and the start.
struct TRVListGalleryChoice {
    bool HasStyle = false;
    TRVListStyle Style;
    int StyleIndex = -1;
    bool UseStart = false;
    int StartFrom = 1;
};

// The tiles of the two pages: 0 bullets ("Ohne", the default bullets, all •,
// all ○, all ▪), 1 numbering ("Ohne", "1.", "1)", "(1)", "a)", "A.", "i.", "I.",
// "1. / •"). Tile 0 has no style.
int GalleryTileCount(int page);
TRVListStyle GalleryStyle(int page, int tile);

// "Nummerierung und Aufzählungszeichen".
class TRVListGalleryDialog : public TfrmRVBase {
    Q_OBJECT
public:
    explicit TRVListGalleryDialog(QWidget* parent = nullptr);
    // Preselects the tile equal to the caret's list.
    void SetEditor(TLongTextEdit* editor);
    TRVListGalleryChoice Choice() const;
    // Page 0 or 1 and its tile.
    void SelectTile(int page, int tile);

    QTabWidget* Pages = nullptr;
    QListWidget* Tiles[2] = {nullptr, nullptr};
    QRadioButton* ContinueRadio = nullptr;   // "Nummerierung &fortsetzen"
    QRadioButton* RestartRadio = nullptr;    // "Neu &beginnen"

private:
    const QTextDocument* doc_ = nullptr;
};

// Runs the gallery (through the modal-form seam); true and the choice on OK.
bool ExecuteListGallery(TLongTextEdit* editor, TRVListGalleryChoice& choice);
