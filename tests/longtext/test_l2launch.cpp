// Tests of opening a grid row's long text in its editor: default and named editors, failed saves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/classregistry.h"
#include "foundation/fileutils.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/storage/l2launch.h"
#include "partlines/datagridmodel.h"
#include "partlines/inplaceeditors.h"
#include "partlines/linegridbase.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "l2files.h"

// A registered editor of another kind: saves a fixed text.
class TTestEditor : public TCustomLongText2Editor {
    Q_OBJECT
public:
    // Q_INVOKABLE lists this constructor in the meta-object, which QMetaObject::newInstance needs
    // to build an object when just its class is known.
    Q_INVOKABLE explicit TTestEditor(QWidget* parent = nullptr) : TCustomLongText2Editor(parent) {}
    QString Text;
    // Lets a test make SaveContent report failure, so that Save's error path can run without a
    // broken disk.
    bool FailContent = false;
    bool IsEmpty() override { return Text.isEmpty(); }
    // Header value 0 is the not-printed mark: "0" stands for a text that is printed, as in the
    // folder and preview tests.
    void StoreHeader() override { Bridge->Header.SetText(0, QStringLiteral("0")); }
    bool SaveContent(QIODevice* stream) override
    {
        // Returns before the stream is touched, so a failed save has produced no content at all.
        if (FailContent)
            return false;
        TL2Document doc;
        QTextCursor(&doc).insertText(Text);
        return WriteBody(stream, &doc);
    }
    void ApplyState(bool) override {}
};

// A form that is no long-text editor.
class TNotAnEditor : public TForm {
    Q_OBJECT
public:
    // Invokable and registered like a real editor, so that a refusal must come from its base class
    // and not from a missing constructor or name.
    Q_INVOKABLE explicit TNotAnEditor(QWidget* parent = nullptr) : TForm(parent) {}
};

// A line grid whose second line is edited in the memo, as the order windows' grids do.
class TOrderLineGrid : public T_StringGrid {
public:
    using T_StringGrid::T_StringGrid;

protected:
    void GetCellEditor(bool& secondLine, QWidget*& editor, bool& show) override
    {
        TStringGridModel* m = Model();
        // Editing is offered just while goEditing is set, which is why the F4 test adds this
        // option to the grid before it calls ShowEditor.
        show = m->Options() & goEditing;
        if (secondLine) {
            // The second line's text is read from column -2 of the current row, whatever column is
            // selected.
            SecondEdit()->setPlainText(m->Cells(-2, m->Row()));
            editor = SecondEdit();
        } else {
            ChoiceEdit()->setText(m->Cells(m->Col(), m->Row()));
            editor = ChoiceEdit();
        }
    }
};

namespace {

std::unique_ptr<TDataGridModel> OrderGrid()
{
    auto grid = std::make_unique<TDataGridModel>();
    // Drops whatever columns a new model may have, so that the three added here are the only ones.
    grid->Columns().Clear();
    grid->Columns().Add()->SetFieldName(QStringLiteral("TColumn-1"));
    grid->Columns().Add()->SetFieldName(QStringLiteral("Bezeichnung1"));
    grid->Columns().Add()->SetFieldName(QStringLiteral("benutzer"));
    grid->SetRowCount(3);
    // The hooks an order window installs.
    grid->SetL2DataClass([] { return std::make_unique<TOrderL2Data>(); });
    grid->EditorClass = ExternalEditorClass();
    return grid;
}

// The cast gives null for any other data class. The tests use the result unchecked because
// OrderGrid installs a factory for TOrderL2Data.
TOrderL2Data* RowData(TDataGridModel& grid, int row)
{
    return dynamic_cast<TOrderL2Data*>(grid.GetRowLongText(row)->Data());
}

QString BodyText(const QString& file) { return ReadLongText(file).text; }

// Answers every editor the launcher shows; records the class shown.
struct EditorSeam {
    QStringList shown;
    std::function<int(TForm*)> answer;
    EditorSeam()
    {
        // The hook captures this pointer, so the seam must stay in place and alive as long as a
        // form can be shown.
        SetModalFormHook([this](TForm* f) -> std::optional<int> {
            shown << QString::fromLatin1(f->metaObject()->className());
            // Result 2 means cancelled and 1 confirmed. A seam without an answer therefore cancels
            // every form.
            return answer ? answer(f) : 2;
        });
    }
    // Clears the hook before its captured pointer goes stale, or a form shown by a later test
    // would call into a destroyed seam.
    ~EditorSeam() { SetModalFormHook({}); }
};

class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs again before each test and is not undone in TearDown, unlike the two test classes,
        // which are taken out so that other suites in the same program do not find them.
        RegisterLongTextEditors();
        RegisterClass<TTestEditor>();
        RegisterClass<TNotAnEditor>();
    }
    void TearDown() override
    {
        UnregisterClass(&TTestEditor::staticMetaObject);
        UnregisterClass(&TNotAnEditor::staticMetaObject);
    }
};

} // namespace

TEST_F(Launcher, GridRowOpensTheDefaultEditorOnItsWorkingFile)
{
    auto grid = OrderGrid();
    grid->SetRow(1);
    EditorSeam seam;
    seam.answer = [](TForm* f) {
        auto* e = qobject_cast<TDefaultLongTextEditor*>(f);
        EXPECT_EQ(e->Row, 1);
        e->RV->setPlainText(QStringLiteral("Zeile eins"));
        // The text has to be in the editor before FOKClick, which must succeed; the returned 1
        // then tells the launcher that the edit was confirmed.
        EXPECT_TRUE(e->FOKClick());
        return 1;
    };
    grid->OpenLongText(RowData(*grid, 1));
    ASSERT_EQ(seam.shown, QStringList{QStringLiteral("TDefaultLongTextEditor")});
    TOrderL2Data* d = RowData(*grid, 1);
    // State 2 marks an edited text. The other values met in these tests are 1 for loaded and 3 for
    // emptied.
    EXPECT_EQ(d->State, 2);
    EXPECT_EQ(BodyText(d->WorkFile), QStringLiteral("Zeile eins"));
    // The default editor leaves the row's "benutzer" text alone.
    EXPECT_EQ(grid->FieldCell(QStringLiteral("benutzer"), 1), QString());

    // A cancelled edit of a row never loaded forgets the name made for it.
    grid->SetRow(2);
    seam.answer = [](TForm*) { return 2; };
    grid->OpenLongText(RowData(*grid, 2));
    EXPECT_TRUE(RowData(*grid, 2)->WorkFile.isEmpty());
    // A loaded row keeps its working file on cancel.
    grid->SetRow(1);
    // The answer still returns 2, so this second opening of row 1 is cancelled and the body saved
    // by the first one must survive.
    grid->OpenLongText(RowData(*grid, 1));
    EXPECT_EQ(BodyText(RowData(*grid, 1)->WorkFile), QStringLiteral("Zeile eins"));
}

TEST_F(Launcher, F4InTheLineGridOpensTheDefaultEditor)
{
    // Declared before the window because locals are destroyed in reverse order: the grid that uses
    // the model has to go first.
    auto model = OrderGrid();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new TOrderLineGrid(&window);
    layout->addWidget(grid);
    grid->SetModel(model.get());
    grid->SetOptions(model->Options() | goEditing);
    widgetkit::ShowOffscreen(&window, QSize(420, 200));
    // Keyboard focus needs an active window. The result of the wait is dropped, since the focus
    // check before the key press catches a failure.
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window, widgetkit::kStateWaitMs);
    model->FocusCell(1, 1);
    grid->setFocus(Qt::OtherFocusReason);
    EditorSeam seam;
    seam.answer = [](TForm* f) {
        auto* e = qobject_cast<TDefaultLongTextEditor*>(f);
        // A form of another class must not crash here; the comparison of class names further down
        // reports it instead.
        if (e) {
            e->RV->setPlainText(QStringLiteral("per F4"));
            EXPECT_TRUE(e->FOKClick());
        }
        return 1;
    };
    grid->ShowEditor();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Goes to whichever widget has the focus after ShowEditor, the route of a real key press, and
    // not straight to the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    widgetkit::ProcessEvents();
    ASSERT_EQ(seam.shown, QStringList{QStringLiteral("TDefaultLongTextEditor")});
    EXPECT_EQ(BodyText(RowData(*model, 1)->WorkFile), QStringLiteral("per F4"));
    EXPECT_EQ(RowData(*model, 1)->State, 2);
    EXPECT_GE(grid->InplaceCol(), 0);   // the grid's editor is open again
}

TEST_F(Launcher, RowEditorClassByName)
{
    auto grid = OrderGrid();
    grid->SetRow(1);
    EditorSeam seam;
    seam.answer = [](TForm* f) {
        // Any other form is cancelled, so a wrong launch writes nothing and shows up in the
        // recorded class names.
        auto* e = qobject_cast<TTestEditor*>(f);
        if (!e)
            return 2;
        e->Text = QStringLiteral("vom Testeditor");
        e->Save();
        return 1;
    };
    // The field holds Name=Value lines separated by CRLF. The class comes from the LineClass line,
    // and the unrelated Farbe line must still be there after the edit.
    grid->SetFieldCell(QStringLiteral("benutzer"), 1, QStringLiteral("Farbe=rot\r\nLineClass=TTestEditor"));
    EXPECT_EQ(GetRowEditorClass(grid.get(), 1), QStringLiteral("TTestEditor"));
    grid->OpenLongText(RowData(*grid, 1));
    EXPECT_EQ(seam.shown, QStringList{QStringLiteral("TTestEditor")});
    EXPECT_EQ(BodyText(RowData(*grid, 1)->WorkFile), QStringLiteral("vom Testeditor"));
    EXPECT_EQ(grid->FieldCell(QStringLiteral("benutzer"), 1), QStringLiteral("Farbe=rot\r\nLineClass=TTestEditor"));

    // The grid's one-shot class is stored in the row after a confirmed edit.
    grid->SetRow(2);
    // Row 2 has no LineClass line yet, so the class can come from this property alone. It must be
    // empty afterwards, or the next row opened would get the same editor.
    grid->LongTextEditorClassName = QStringLiteral("TTestEditor");
    grid->OpenLongText(RowData(*grid, 2));
    EXPECT_EQ(GetRowEditorClass(grid.get(), 2), QStringLiteral("TTestEditor"));
    EXPECT_TRUE(grid->LongTextEditorClassName.isEmpty());

    // Unknown and unrelated classes open nothing.
    seam.shown.clear();
    grid->SetRow(1);
    // The first name is not registered at all; the second is registered but does not derive from
    // TCustomLongText2Editor. Both have to be refused before a form is shown, so the hook records
    // nothing.
    for (const char* name : {"TGibtEsNicht", "TNotAnEditor"}) {
        grid->SetFieldCell(QStringLiteral("benutzer"), 1, QStringLiteral("LineClass=") + QLatin1String(name));
        grid->OpenLongText(RowData(*grid, 1));
    }
    EXPECT_TRUE(seam.shown.isEmpty()) << seam.shown.join(QLatin1Char(',')).toStdString();
}

TEST_F(Launcher, BaseClassRowsOpenNothingAndFailedSavesKeepTheFile)
{
    // SetL2DataClass is not called for this model, so its rows keep the default data class.
    // Opening one must show no form although an EditorClass is set.
    TDataGridModel plain;
    plain.EditorClass = ExternalEditorClass();
    plain.SetRowCount(2);
    EditorSeam seam;
    plain.SetRow(1);
    plain.OpenLongText(plain.GetRowLongText(1)->Data());
    EXPECT_TRUE(seam.shown.isEmpty());

    // A failing SaveContent: the old file and the state stay, the error is raised.
    testsupport::TempFolder tmp;
    TOrderL2Data data;
    data.WorkFile = testsupport::WriteFile(tmp.file(QStringLiteral("w.RVF")), "alt");
    data.State = 1;
    TTestEditor e;
    // No launcher takes part here, so the Bridge must be given its data by hand before Save.
    e.Bridge->Data = &data;
    e.Text = QStringLiteral("neu");
    e.FailContent = true;
    EXPECT_THROW(e.Save(), EFileError);
    EXPECT_EQ(testsupport::ReadFile(data.WorkFile), QByteArray("alt"));
    EXPECT_EQ(data.State, 1);
    // Emptied: the working file goes, state 3; text again: state 2.
    e.Text.clear();
    // FailContent is still true, yet this Save must not throw: emptying a text does not depend on
    // SaveContent succeeding.
    e.Save();
    EXPECT_EQ(data.State, 3);
    EXPECT_FALSE(QFileInfo::exists(data.WorkFile));
    e.FailContent = false;
    e.Text = QStringLiteral("wieder");
    // The working file is gone at this point, so Save has to create it again. BodyText reads it
    // under whatever name data.WorkFile then holds.
    e.Save();
    EXPECT_EQ(data.State, 2);
    EXPECT_EQ(BodyText(data.WorkFile), QStringLiteral("wieder"));
}

#include "test_l2launch.moc"
