// The program's main window in tests: a demo data folder and the window started on it.
#pragma once
#include <QApplication>
#include <QProcess>
#include <QSize>
#include <QTest>
#include <QString>
#include <QStringList>
#include <memory>

#include "manager/partlistmanager.h"
#include "manager/partlistpane.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "support/widgetkit.h"

// Makes a demo data folder with `articles` articles and `lists` part lists.
inline bool MakeDemoFolder(const QString& folder, int articles, int lists)
{
    QProcess demo;
    demo.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata",
               {folder, "--articles", QString::number(articles), "--partlists", QString::number(lists)});
    return demo.waitForFinished(120000) && demo.exitCode() == 0;
}

// The main window on `folder` (local server), shown offscreen, once its start has run.
inline std::unique_ptr<TFExternalPartlistController> StartManagerWindow(const QString& folder)
{
    auto window = std::make_unique<TFExternalPartlistController>(QStringList{"partlist", folder, "1"});
    widgetkit::ShowOffscreen(window.get(), QSize(1100, 650));
    for (int i = 0; i < 200 && !(window->Ready() && window->NamesChecked()) && !window->StartFailed(); ++i)
        widgetkit::ProcessEvents();
    return window;
}

// Types into a cell of `editor` as a user does: the cell made current, the text typed, Enter.
inline void TypeIntoEditorCell(TPartListPane* editor, const char* field, int row, const QString& text)
{
    TDataGrid* dg = editor->Grid();
    dg->setFocus(Qt::OtherFocusReason);
    dg->FocusCell(false, editor->Model().IndexOfFieldName(QString::fromLatin1(field)), row, true);
    widgetkit::ProcessEvents();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dg;
    QTest::keyClicks(target, text);
    widgetkit::ProcessEvents();
    target = QApplication::focusWidget() ? QApplication::focusWidget() : dg;
    QTest::keyClick(target, Qt::Key_Return);
    widgetkit::ProcessEvents();
}
