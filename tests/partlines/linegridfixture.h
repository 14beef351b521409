// Test support: a string grid with a number, a list and a choice editor, and its fixture.
#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include "partlines/inplaceeditors.h"
#include "partlines/linegridbase.h"
#include "support/widgetkit.h"
#include "support/waits.h"

using namespace widgetkit;

// Float editor in column 1, list-only combo 'Kasse', 'Bank' in column 2, choice editor
// elsewhere, the memo on the second line.
class TestGrid : public T_StringGrid {
public:
    using T_StringGrid::T_StringGrid;
    int cellEditorCalls = 0;

protected:
    void GetCellEditor(bool& secondLine, QWidget*& editor, bool& show) override
    {
        ++cellEditorCalls;
        TStringGridModel* m = Model();
        show = m->Options() & goEditing;
        if (secondLine) {
            SecondEdit()->setPlainText(m->Cells(-2, m->Row()));
            editor = SecondEdit();
            return;
        }
        const QString text = m->Cells(m->Col(), m->Row());
        if (m->Col() == 1) {
            if (!FloatEdit()->Typed()) {
                // As the line grid does the first time: one key down, so the editor shows the text as given.
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Help, Qt::NoModifier);
                QApplication::sendEvent(FloatEdit(), &key);
            }
            FloatEdit()->setText(text);
            editor = FloatEdit();
        } else if (m->Col() == 2) {
            ComboEdit()->SetItems({QStringLiteral("Kasse"), QStringLiteral("Bank")});
            ComboEdit()->FreeText = false;
            ComboEdit()->setText(text);
            editor = ComboEdit();
        } else {
            ChoiceEdit()->setText(text);
            editor = ChoiceEdit();
        }
    }
};

struct GridFixture : ::testing::Test {
    TStringGridModel model;
    std::unique_ptr<QWidget> window;
    TestGrid* grid = nullptr;

    void Make(QWidget* host = nullptr, QSize size = QSize(420, 300))
    {
        if (!host) {
            window = std::make_unique<QWidget>();
            host = window.get();
        }
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        grid = new TestGrid(host);
        layout->addWidget(grid);
        model.SetDefaultRowHeight(19);
        model.SetRowCount(6);
        grid->SetModel(&model);
        ShowOffscreen(host, size);
        host->activateWindow();
        (void)QTest::qWaitForWindowActive(host, widgetkit::kStateWaitMs);
        grid->setFocus(Qt::OtherFocusReason);
        ProcessEvents();
    }
    void Editing(TGridOptions extra = 0) { grid->SetOptions(model.Options() | goEditing | extra); }
    QWidget* Viewport() const { return grid->viewport(); }
};

