// Long-text print commands: preview, print, quick print and page set-up.
#pragma once
#include <QPointer>

#include "longtext/actions/rvaction.h"
#include "longtext/printing/rvprint.h"

class QPainter;
class TrvActionPageSetup;
class TrvActionPrint;

enum TRVPageMarginsUnits { rvpmuMillimeters, rvpmuInches };

// Base of the three print commands: borrows a print component for one command
// and draws the page set-up's header and footer on every page.
class TrvCustomPrintAction : public TrvAction {
    Q_OBJECT
public:
    explicit TrvCustomPrintAction(QObject* parent, int messageNumber = 0);
    // Enabled with ActionsEnabled, not Disabled, an editor whose document is
    // not empty and at least one printer.
    void RefreshState(QWidget* target) override;

    // The panel's print component, else the owner's first one, else a new one
    // (created true); its page handler is stored and replaced by ours.
    void AcquirePrint(QObject* owner, TRVPrint*& print, bool& created);
    // The stored handler back; a component created here is freed.
    void ReleasePrint(TRVPrint* print, bool created);
    // The page handler: the stored one first, then header and footer.
    void DrawActionHeaderFooter(TRVPrint* sender, int page, QPainter* painter, bool preview, const QRect& pageRect,
                                const QRect& textRect);
    QString ExpandHeaderText(const QString& text, int page, int pageCount) const;

protected:
    // Lays the editor's document out on the component's pages and passes the
    // page starts to the editor; beeps when there is no page. Answers the pages.
    int LayoutPages(TRVPrint* print, TLongTextEdit* editor);
    // Runs the work; a print error is shown as "Druckerfehler: " + its message.
    template <class F>
    void Guarded(F&& work);

    // Acquired for one command, released on every exit.
    struct TPrintScope {
        TrvCustomPrintAction* Action;
        TRVPrint* Print = nullptr;
        bool Created = false;
        TPrintScope(TrvCustomPrintAction* action, QObject* owner);
        ~TPrintScope();
        TPrintScope(const TPrintScope&) = delete;
        TPrintScope& operator=(const TPrintScope&) = delete;
    };

private:
    TRVPagePrepaintEvent saved_;
};

class TrvActionPrintPreview : public TrvCustomPrintAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TrvActionPrintPreview(QObject* parent = nullptr);
    QPointer<TrvActionPrint> ActionPrint;
    bool Maximized = false;
    QPointer<TrvActionPageSetup> ActionPageSetup;
    // As the other print commands, but a preview needs no printer: without one the
    // pages show on the print component's page (A4) and "Drucken" is off.
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

class TrvActionPrint : public TrvCustomPrintAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TrvActionPrint(QObject* parent = nullptr);
    QString Title;
    void ExecuteOn(QWidget* target) override;
};

class TrvActionQuickPrint : public TrvCustomPrintAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TrvActionQuickPrint(QObject* parent = nullptr);
    QString Title;
    void ExecuteOn(QWidget* target) override;
};

// Page set-up; works without an editor.
class TrvActionPageSetup : public TrvAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TrvActionPageSetup(QObject* parent = nullptr);
    TRVPageMarginsUnits MarginsUnits = rvpmuMillimeters;
    std::function<void(QObject* sender)> OnChange;    // sender: the action
    std::function<void(QObject* sender)> OnExProp;    // sender: the window, before it is shown
    std::function<void(QObject* sender)> OnExChange;  // sender: the window, after the settings were applied
    bool AcceptsTarget(QWidget*) const override { return true; }
    // Enabled with ActionsEnabled, not Disabled, the panel's print component and a printer.
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

// At least one printer is known to the printing system.
bool HasAnyPrinter();
// The hint of a print command that is off because there is no printer.
const QString& NoPrinterReason();
