// Round-trip property of the line grid's column layout (see roundtrip.h).
#pragma once
#include "partlines/columnlayout.h"
#include "partlines/datagridmodel.h"
#include "platform/stream/valuestream.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace roundtrip {

// A line grid like the part-list editor's: the code column, then field columns; with
// `programSettings` the program gives them captions, alignments and a pick list and
// marks one internal, as the editor does.
inline std::unique_ptr<TDataGridModel> LayoutLineGrid(bool fullStreaming, bool programSettings)
{
    struct Spec {
        const char* field;
        const char* caption;
        Qt::Alignment align;
        bool intern;
    };
    static const Spec specs[] = {
        {"TColumn-1", "", Qt::AlignLeft, false},        {"Pos.", "Pos.", Qt::AlignLeft, false},
        {"Stueck", "Menge", Qt::AlignRight, false},     {"Einheit", "Einheit", Qt::AlignLeft, false},
        {"Bezeichnung1", "Bezeichnung1", Qt::AlignLeft, false},
        {"Einzelbetrag", "Preis", Qt::AlignRight, false}, {"SummeBetrag", "Summe", Qt::AlignRight, false},
        {"intern", "intern", Qt::AlignLeft, true},
    };
    auto grid = std::make_unique<TDataGridModel>();
    grid->FullColumnsStreaming = fullStreaming;
    grid->Columns().Clear();
    for (const Spec& s : specs) {
        TColumn* c = grid->Columns().Add();
        c->SetFieldName(QString::fromLatin1(s.field));
        if (programSettings) {
            c->SetAlignment(s.align);
            c->Title().SetCaption(QString::fromUtf8(s.caption));
            c->Intern = s.intern;
            if (QLatin1String(s.field) == QLatin1String("Einheit"))
                c->PickList() = QStringList{QStringLiteral("Stk"), QStringLiteral("m")};
        }
    }
    grid->SetRowCount(2);
    for (int i = 0; i < grid->Columns().Count(); ++i)
        grid->Columns()[i]->SetWidth(specs[i].intern && programSettings ? -1 : 40 + i);
    return grid;
}

// A layout loaded into a fresh line grid and saved; the saved bytes loaded into another
// fresh grid save the same bytes: one cycle is the fixed point, merged or replaced.
inline QString LineColumnLayout(const QByteArray& bytes)
{
    for (bool fullStreaming : {false, true})
        for (bool programSettings : {true, false}) {
            QByteArray first;
            {
                auto grid = LayoutLineGrid(fullStreaming, programSettings);
                try {
                    LoadColumnsFromStream(*grid, bytes);
                } catch (const EReadError&) {
                    return QString();   // refused whole: nothing to compare
                }
                first = SaveColumnsToStream(*grid);
            }
            auto grid = LayoutLineGrid(fullStreaming, programSettings);
            try {
                LoadColumnsFromStream(*grid, first);
            } catch (const EReadError& e) {
                return QStringLiteral("written layout refused: ") + QString::fromUtf8(e.what());
            }
            if (SaveColumnsToStream(*grid) != first)
                return QStringLiteral("second cycle of the layout differs (%1, %2)")
                    .arg(fullStreaming ? QStringLiteral("replaced") : QStringLiteral("merged"),
                         programSettings ? QStringLiteral("program settings") : QStringLiteral("bare columns"));
        }
    return QString();
}

} // namespace roundtrip
