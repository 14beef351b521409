// Test support for the editor commands: boxes answered, the default editor window shown.
#pragma once
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QList>
#include <QObject>
#include <QTest>
#include <QTextCursor>
#include <QTextTable>
#include <memory>
#include <optional>

#include "foundation/messagebox.h"
#include "foundation/modaldialog.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvactionsresource.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/rvcontroller.h"
#include "support/widgetkit.h"
#include "support/waits.h"

namespace rvatest {

// Answers every message box: questions from the list ("Nein" when empty).
struct Boxes {
    QList<TMessageBoxRequest> Asked;
    QList<bool> Answers;
    Boxes()
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            Asked << r;
            TMessageBoxAnswer a;
            a.accepted = r.kind == TMessageBoxKind::Question && !Answers.isEmpty() && Answers.takeFirst();
            return a;
        });
    }
    ~Boxes() { SetMessageBoxHook({}); }
    QStringList Texts() const
    {
        QStringList texts;
        for (const TMessageBoxRequest& r : Asked)
            texts << r.text;
        return texts;
    }
};

// The real boxes of the editor's commands (no message-box hook): the symbol and
// text of each; with `show` each one shows and takes the keys until it closes.
struct ShownBoxes {
    QList<QMessageBox::Icon> Icons;
    QStringList Texts;
    explicit ShownBoxes(bool show = false)
    {
        SetMessageBoxHook({});
        SetModalDialogHook([this, show](QDialog* d) -> std::optional<int> {
            auto* box = qobject_cast<QMessageBox*>(d);
            if (!box)
                return std::nullopt;
            Icons << box->icon();
            Texts << box->text();
            if (show) {
                box->show();
                box->activateWindow();
                (void)QTest::qWaitForWindowActive(box, widgetkit::kStateWaitMs);
                box->hide();
                widgetkit::ProcessEvents();
            }
            return 0;
        });
    }
    ~ShownBoxes() { SetModalDialogHook({}); }
};

// The default editor window shown and active, with a plain edit box, a control
// panel and the commands added to the window.
struct EditorWindow {
    std::unique_ptr<TDefaultLongTextEditor> Window;
    QObject Module;   // owns the commands and the panel
    TRVAControlPanel* Panel = nullptr;
    QLineEdit* Line = nullptr;

    EditorWindow()
    {
        InitRVActions();
        Window = std::make_unique<TDefaultLongTextEditor>();
        // The commands under test stand alone: no controller registration, no module commands.
        UnregisterRVEditor(Window->RV);
        for (QAction* a : Window->actions())
            Window->removeAction(a);
        Line = new QLineEdit(Window->Panel2);
        Window->Panel2->layout()->addWidget(Line);
        Panel = new TRVAControlPanel(&Module);
        Panel->SetDefaultControl(nullptr);
        widgetkit::ShowOffscreen(Window.get());
        Window->activateWindow();
        (void)QTest::qWaitForWindowActive(Window.get(), widgetkit::kStateWaitMs);
        Edit()->setFocus();
        Settle();
    }
    ~EditorWindow()
    {
        // Commands go before the window they were added to.
        const QList<QObject*> children = Module.children();
        qDeleteAll(children);
        Window.reset();
    }
    TLongTextEdit* Edit() const { return Window->RV; }
    template <class T>
    T* Add()
    {
        auto* a = new T(&Module);
        ApplyRVActionKey(a);
        Window->addAction(a);
        return a;
    }
    // Runs the zero-delay refresh and other pending events.
    static void Settle() { widgetkit::ProcessEvents(); }
    void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        widgetkit::KeyClick(w, key, mods);
        Settle();
    }
    void SetText(const QString& text)
    {
        Edit()->setPlainText(text);
        Settle();
    }
    void Select(int from, int to)
    {
        QTextCursor c = Edit()->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        Edit()->setTextCursor(c);
        Settle();
    }
    QString Selected() const { return Edit()->textCursor().selectedText(); }
};

// A table's cell texts, a row a line, cells joined by "|".
inline QStringList CellRows(QTextTable* t)
{
    QStringList rows;
    for (int r = 0; r < t->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columns(); ++c) {
            QTextCursor a = t->cellAt(r, c).firstCursorPosition();
            a.setPosition(t->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
            cells << a.selectedText();
        }
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace rvatest
