// The program's main window: the part lists, the selected list's lines, commands and search.
#pragma once
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "partlines/partliststore.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QTimer;
class TFFindInterfaceA;
class TFlatButton;
class TI_DBGrid;
class TPartListPane;
class TSplitterX;
class TWave;
struct TStartData;
namespace db { class DataSet; class DataSource; class DbConnection; class SqlTable; }

// The program's main window: the part lists on the left (name and number of each
// list's article), the selected list's lines on the right, the commands above, the
// search bar below. It owns the program's connection. Every shown list is scaled to
// its article's sales price; every save writes the list's total back into it.
class TFExternalPartlistController : public QWidget {
    Q_OBJECT
public:
    // `arguments`: the program's, the program itself first.
    explicit TFExternalPartlistController(const QStringList& arguments, QWidget* parent = nullptr);
    ~TFExternalPartlistController() override;

    QWidget* Ptop1;
    QLabel* lblHeader;
    TFlatButton* fnew;
    TFlatButton* fedit;
    TFlatButton* fcancel;
    TFlatButton* fdelcpmplete;
    TFlatButton* fcopy;
    TFlatButton* fupdate;
    QCheckBox* CheckBoxTextUpdate;
    QProgressBar* PG;
    TFlatButton* fstopRenew;      // "Abbrechen" while the prices are renewed
    QLabel* lbs;
    QWidget* PL;
    TI_DBGrid* DBG;
    TSplitterX* SplitterX1;
    QWidget* PC;
    QWidget* pBp;
    TFlatButton* FlatButton_cancel;
    TWave* Wave1;

    // The connection and the settings table "setup".
    std::unique_ptr<TStartData> AdsConnectionMain;
    db::DbConnection* Connection() const;
    // The price renewal's connection of its own (opened when first asked; throws when it cannot be).
    db::DbConnection* RenewalConnection();
    std::unique_ptr<db::SqlTable> AdsTablePartsOrg;   // "Artikelmain"
    std::unique_ptr<db::SqlTable> PartListTable;      // "PARTLIST" by "bzk"
    std::unique_ptr<db::DataSource> DataSource;

    TPartListPane* Editor() const { return editor_; }
    TFFindInterfaceA* SearchBar() const { return search_; }
    const QSet<int>& GoneArticles() const { return gone_; }
    bool Editing() const { return editing_; }
    bool Ready() const { return ready_; }
    // Every list's names checked against its article (the lists below the first rows are
    // checked right after the first paint).
    bool NamesChecked() const { return !namesPending_; }
    bool StartFailed() const { return failed_; }
    // The editor's column layout: the program folder's "PLUGINS/PS.COL".
    static QString GetPartListGridLayoutFileName();

    // Handlers by their names.
    void FormShow();
    void PartListEditorReady();
    void LoadSelectedPartList();
    void GotoSearchHitInEditor();
    int StorePartListText(const QString& text);
    void feditClick();
    void fcancelClick();
    void fnewClick();
    void fupdateClick();
    void fcopyClick();
    void fdelcpmpleteClick();
    void ProfitClick();
    void FlatButton_cancelClick();
    void DBGDblClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    bool FormCloseQuery();
    void SetEditing(bool on);
    // After "Speichern", stored or not: the keys go back to `worked` (the control the user worked
    // in), to its grid when that was a cell editor, else to the list grid.
    void FocusAfterSave(QWidget* worked);
    void SetListCommandsEnabled(bool on);
    void SetShownListCommandsEnabled();
    // Loads the selected list again when it could not be read (a click on it, Enter).
    void RetryFailedLoad();
    // Before a key moves the list panel: reads the lists it moves over first (a move to an end is
    // made here). False when they could not be read: said, and the key is not to move.
    bool ReadAheadInPanel(int key, Qt::KeyboardModifiers shift);
    void StartFailedAt(const std::exception* error);
    // Runs one step of the start; an error is reported as a failed start (false).
    bool RunStartStep(const std::function<void()>& step);
    void SynchroniseNames();
    bool CheckShownNames();
    void FinishNamesCheck();
    // Makes the list of the article and shows it; false (said) when none was made.
    bool MakeListFor(int articleId);
    // Says what became of making a list; true when there is one: the panel's cursor is on it.
    bool ShowMadeList(int org, const TCreateResult& made);
    // A delete (`listId`) or a make (-1) of the list of `org` whose outcome is not known: once
    // the server answers, the panel is read again and shows it.
    void AwaitOutcome(int org, qint64 listId);
    void ReadOutcome();
    // The save awaited: whether it is stored is said, and the list shown as stored.
    void ReadSaveOutcome();
    // Stores the lines being edited; true when stored, or when nothing changed since editing began.
    bool SaveCurrentList();
    void ResolveConflict(const TPartListConflict& conflict);
    // Loads the list the panel's cursor stands on. With `keepLines` a failed read leaves the
    // editor's lines and what was loaded as they are (said in a message): false then.
    bool LoadShownList(bool keepLines);
    void ShowTooLarge(const TOpenedPartList& opened, const QString& name);
    std::unique_ptr<db::SqlTable> RenewalArticles();
    void ResolveDeletion(const TPartListConflict& conflict, const QString& name);
    bool StoreAsNewList(int org);
    void ArmPaintProbe();
    int CurrentIdOrgPart() const;
    qint64 CurrentListId() const;
    void DropUnsavedNewList(qint64 id);
    // Puts the panel's cursor on the list shown; false when another workstation deleted it:
    // the user is told, the panel read again. `notDone` leads in a read error. `now`: the stored
    // list and price read.
    bool SelectShownList(const QString& notDone, TPartListStamp* now = nullptr);
    static QString NoNewListText();
    // Whether the program may end while a renewal batch whose answer was lost is not read back:
    // asks first.
    bool LeaveLostRenewal();
    // Reads the panel's lists again; the list the cursor then stands on is shown when it is
    // another than the one shown (never while editing).
    void RefreshPanel();
    // The data were read again: a failed search's line under the bar goes.
    void ReadAgain();

    QStringList args_;
    TPartListPane* editor_ = nullptr;
    TFFindInterfaceA* search_ = nullptr;
    QSet<int> gone_;              // the lists (record IDs) whose article the last read of it found gone
    int articleId_ = 0;
    bool oversized_ = false;
    bool shown_ = false;
    bool ready_ = false;
    bool failed_ = false;
    bool editing_ = false;        // "Bearbeiten" pressed: the list is open for changes
    bool layoutLoaded_ = false;
    bool walking_ = false;
    bool probeArmed_ = false;
    bool namesPending_ = false;   // the names check of every list waits for the first paint
    bool installRun_ = false;
    bool quietLoad_ = false;      // a failed load shows no message of its own
    bool notLoaded_ = false;      // the selected list could not be read
    qint64 newListId_ = -1;       // the record "Neu" made, until its list is first saved
    qint64 beforeNewId_ = -1;     // the list selected before "Neu" made one: selected again when it goes
    bool listCommandsOn_ = false; // the list commands are enabled (no start, editing or walk holds them)
    bool pressOnFailed_ = false;  // the list grid's mouse press is on the list that failed to load
    bool renewCancelled_ = false;
    QString editSnapshot_;
    QPointer<QWidget> workedIn_;  // the control of this window last focused outside the top row's commands
    QMetaObject::Connection focusWatch_;
    struct AwaitedOutcome {
        int org;
        qint64 listId;
        std::optional<TPartListStamp> save;   // a save whose answer was lost, made over this stamp
        QString name;                         // the list's BZK and ARTN
    };
    std::optional<AwaitedOutcome> outcome_;   // a write whose answer was lost, read when the server is back
    QTimer* outcomeTimer_ = nullptr;
    TPartListStore store_;        // the lists' loads, saves and deletes, each with its outcome
    TPartListStamp loaded_;       // the stored list and price the editor shows
    qint64 shownId_ = -1;         // the panel's record of the list shown; -1: none
    QString shownName_;           // its BZK and ARTN
    QByteArray damageNamed_;      // the damaged list last named (its record and text), named once per showing
    QByteArray tooLargeNamed_;    // the list too large to load last named (its record and text)
    std::unique_ptr<db::DbConnection> renewalConnection_;   // see RenewalConnection
};

// With TRAMVIK_PAINT_PROBE set, message boxes print their text and answer their default.
void InstallPaintProbeMessages();
