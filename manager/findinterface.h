// The search bar embedded in other windows: record-by-record search and its hits.
#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "platform/db/dbtypes.h"

class QLabel;
class QProgressBar;
class TDCComboBox;
class TFlatButton;
namespace db { class DataSet; class Field; }

// The hits of a search: up to 200 bookmarks of one dataset, the current one, and
// the buttons "Vor" and "Zurück" whose clicks it takes over.
class TSimpleBookmarkList {
public:
    static constexpr int kMaxHits = 200;
    TSimpleBookmarkList(TFlatButton* next, TFlatButton* previous);

    void Clear(bool updateButtons);
    bool Add(db::DataSet* dataSet);
    void First(db::DataSet* dataSet);
    void Next();
    void Previous();
    int Count() const { return int(marks_.size()); }
    int Current() const { return current_; }
    // Runs after the dataset moved to a hit.
    std::function<void()> OnShowHit;
    // Takes the keys when the focused button goes off and the other one is off too.
    void SetFocusBack(QWidget* widget) { focusBack_ = widget; }

private:
    bool moveTo(int index);   // false: the hit is gone
    void step(int direction);
    void updateButtons(bool first);
    std::vector<db::Bookmark> marks_;
    int current_ = -1;
    db::DataSet* dataSet_ = nullptr;
    TFlatButton* next_;
    TFlatButton* previous_;
    QPointer<QWidget> focusBack_;
};

// Holds back user input while a walk over a dataset runs: mouse, keys and wheel
// reach only the allowed widgets (their Alt letters too); Esc runs `onEscape` when
// set. A window's close runs `onEscape` too (the walk stops as by Esc) and waits:
// it is made after the walk, unless the walk took it over to make it later itself.
class TWalkInputGuard : public QObject {
public:
    explicit TWalkInputGuard(std::vector<QPointer<QWidget>> allowed = {}, std::function<void()> onEscape = {});
    ~TWalkInputGuard() override;
    // The closes held back so far; the guard no longer makes them.
    std::vector<QPointer<QWidget>> TakeWaitingCloses() { return std::exchange(closeWaiting_, {}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool allowedTarget(QObject* watched) const;
    std::vector<QPointer<QWidget>> allowed_;
    std::function<void()> onEscape_;
    std::vector<QPointer<QWidget>> closeWaiting_;
};

// The search bar embedded into other windows over one dataset: the typed text is
// searched record by record through Matches; the hits are stepped with "Vor" and
// "Zurück". Subclasses give the rule and what happens around a search.
class TFFindInterface : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFFindInterface(QWidget* owner = nullptr, const QString& historyFile = QString(),
                                         const QString& historyKey = QString());
    ~TFFindInterface() override;

    db::DataSet* DataSet() const { return dataSet_; }
    void SetDataSet(db::DataSet* dataSet) { dataSet_ = dataSet; }
    TSimpleBookmarkList& Hits() { return hits_; }
    bool Searching() const { return searching_; }
    // Sets the cancel flag ("Abbrechen", Esc during a search).
    void CancelSearch() { cancel_ = true; }
    // The box text as typed.
    QString SearchText() const;
    // F3 of the hosting window: the box takes the focus with its text selected; false when
    // it cannot take it.
    bool FocusBox();
    // The data were read again: a failed search's line under the bar no longer stands.
    void ForgetFailure();

    virtual void Search();
    virtual void ShowHit() {}
    virtual bool BeforeSearch() { return true; }
    virtual void AfterSearch() {}
    virtual bool Matches() { return false; }

    TDCComboBox* DCCfullS;
    TFlatButton* flfinder;
    TFlatButton* fca;
    TFlatButton* fbprev;
    TFlatButton* fbnext;
    QProgressBar* fpfull;
    QLabel* Lbfullresult;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void flfinderClick();
    void showResult(const QString& text, bool failed = false);

    db::DataSet* dataSet_ = nullptr;
    TSimpleBookmarkList hits_;
    bool cancel_ = false;
    bool searching_ = false;
    bool failureShown_ = false;
    QString historyFile_, historyKey_;
};

// The search bar of the manager window and the article chooser: a record matches
// when the box text occurs in its fields joined without separators, both
// upper-cased. With `detachAfterScroll` the dataset's after-scroll handler rests
// during the walk and runs once afterwards.
class TFFindInterfaceA : public TFFindInterface {
    Q_OBJECT
public:
    TFFindInterfaceA(QWidget* owner, const QStringList& fields, bool detachAfterScroll);
    bool BeforeSearch() override;
    void AfterSearch() override;
    bool Matches() override;

private:
    QStringList fields_;
    std::vector<const db::Field*> searched_;   // the fields found, looked up once per search
    bool detach_;
    QString upperText_;
    std::function<void(db::DataSet&)> savedAfterScroll_;
};

// A flat button of a fixed size with its component name.
TFlatButton* MakeNamedButton(QWidget* parent, const char* name, const QString& caption, int width, int height = 25);

// Registers TFFindInterface by name.
void RegisterFindInterface();
