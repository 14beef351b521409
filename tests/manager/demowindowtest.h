// A test of the main window as a user meets it: a demo data folder, the window started on
// it, message boxes collected, the selected list's stored text read back.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "foundation/messagebox.h"
#include "manager/partlisteditor.h"
#include "manager/partlistmanager.h"
#include "manager/partlistpane.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/formbase.h"

// The widget a user's keys reach in `window`: the focused one, else the window's own focus.
inline QWidget* KeyTargetIn(QWidget* window)
{
    QWidget* w = QApplication::focusWidget();
    return w ? w : window->focusWidget() ? window->focusWidget() : window;
}
// A key pressed and released as a user does, into `window`'s focused widget.
inline void KeyInto(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    widgetkit::KeyClick(KeyTargetIn(window), key, mods);
    widgetkit::ProcessEvents();
}
// `text` typed key by key into `window`'s focused widget.
inline void TypeInto(QWidget* window, const QString& text)
{
    widgetkit::TypeText(KeyTargetIn(window), text);
    widgetkit::ProcessEvents();
}

class DemoWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.file("demo");
        ASSERT_EQ(testsupport::MakeDemoFolder(folder, 100, 3), "");
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer{};
        });
    }
    void TearDown() override
    {
        window.reset();
        SetModalFormHook({});
        SetMessageBoxHook({});
    }
    // The program as a user starts it on the folder.
    void Start()
    {
        window.reset();
        window = std::make_unique<TFExternalPartlistController>(QStringList{"partlist", folder, "1"});
        widgetkit::ShowOffscreen(window.get(), QSize(1100, 650));
        ASSERT_TRUE(QTest::qWaitFor([&] { return (window->Ready() && window->NamesChecked()) || window->StartFailed(); }, widgetkit::kStateWaitMs));
        ASSERT_TRUE(window->Ready()) << boxes.join("|").toStdString();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    }
    TDataGrid* Grid() const { return window->Editor()->Grid(); }
    TDataGridModel& Model() const { return window->Editor()->Model(); }
    void Click(QWidget* widget, QPoint pos)
    {
        widgetkit::PointerClick(widget, pos, Qt::LeftButton, 100);
        widgetkit::ProcessEvents();
    }
    // A click into the first text line of the cell of `field` in grid row `row`.
    void ClickCell(const char* field, int row)
    {
        const QRect r = Grid()->CellRect(Model().IndexOfFieldName(QString::fromLatin1(field)), row);
        Click(Grid()->viewport(), QPoint(r.center().x(), r.top() + Model().DefaultRowHeight() / 2));
    }
    QWidget* KeyTarget() const { return KeyTargetIn(window.get()); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { KeyInto(window.get(), key, mods); }
    void Type(const QString& text) { TypeInto(window.get(), text); }
    // The stored text of the selected list, as another program reads it.
    QByteArray StoredBytes()
    {
        const int org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
        db::DbConnection c;
        c.Open(folder, db::stLocal);
        db::SqlTable lists(&c, "PARTLIST", "IDORGPART");
        lists.Open();
        return lists.FindKey({org}) ? lists.FieldByName("DATA")->AsBytes() : QByteArray();
    }

    testsupport::TempFolder dir;
    QString folder;
    std::unique_ptr<TFExternalPartlistController> window;
    QStringList boxes;
};
