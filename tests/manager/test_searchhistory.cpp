// Tests of the search history: the twenty-one newest kept, Ctrl+Alt+Space, texts read back.
#include <gtest/gtest.h>

#include "editcontrols/dccombobox.h"
#include "manager/searchhistory.h"
#include "platform/programdir.h"
#include "support/storedtexts.h"
#include "support/testsupport.h"

#include <QFile>

namespace {
// Drives the search history of combo boxes through three free functions that add the box's text,
// load a box and toggle its automatic history. State passes from one box to the next through a
// history file and an INI file, so the tests check what was saved by loading it into a fresh box.
// The first test fills its list with the numbered texts t0 to t(n-1) built here.
QStringList Numbers(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QString("t%1").arg(i);
    return list;
}
} // namespace

TEST(SearchHistory, KeepsTwentyOneNewestFirst)
{
    const QString file = "searchtest.txt";
    TDCComboBox box;
    // The list starts full with t0 to t20, so one new text has to push the last one out.
    box.SetItems(Numbers(21));
    box.SetText("neu");
    AddSearchHistoryEntry(box, file, false);
    ASSERT_EQ(box.Items().size(), 21);
    EXPECT_EQ(box.Items().first(), "neu");
    // "neu" takes index 0 and moves the rest down by one: t19 goes from 19 to 20 and t20 drops
    // out.
    EXPECT_EQ(box.Items().at(20), "t19");

    // A present text is neither added nor moved.
    box.SetText("t5");
    AddSearchHistoryEntry(box, file, false);
    // After the insert t5 sits at 5 + 1 = 6; a move to the front would give 0.
    EXPECT_EQ(box.Items().indexOf("t5"), 6);

    TDCComboBox back;
    LoadSearchHistory(back, file, "Key1");
    EXPECT_EQ(back.Items(), box.Items());
    EXPECT_TRUE(back.AutoHistory);

    // Skip leaves file and items alone.
    box.SetText("other");
    AddSearchHistoryEntry(box, file, true);
    TDCComboBox again;
    LoadSearchHistory(again, file, "Key1");
    EXPECT_EQ(again.Items().first(), "neu");
}

TEST(SearchHistory, CtrlAltSpaceTogglesAndIsSwallowed)
{
    TDCComboBox box;
    LoadSearchHistory(box, "none.txt", "Suche");
    EXPECT_TRUE(box.AutoHistory);
    EXPECT_TRUE(box.Items().isEmpty());

    int key = Qt::Key_Space;
    // Ctrl+Space without Alt must leave both the key and the flag as they were.
    ToggleSearchAutoHistory(box, key, Qt::ControlModifier, "Suche");
    EXPECT_EQ(key, int(Qt::Key_Space));
    EXPECT_TRUE(box.AutoHistory);

    ToggleSearchAutoHistory(box, key, Qt::ControlModifier | Qt::AltModifier, "Suche");
    // The key is passed by reference, and 0 tells the caller that it has been used up.
    EXPECT_EQ(key, 0);
    EXPECT_FALSE(box.AutoHistory);
    const QByteArray ini = testsupport::ReadFile(ProgramFile("SearchAutoHistory.INI"));
    EXPECT_TRUE(ini.contains("[AUTO]")) << ini.constData();
    EXPECT_TRUE(ini.contains("Suche=0")) << ini.constData();

    TDCComboBox other;
    LoadSearchHistory(other, "none.txt", "Suche");
    // The flag is stored under the name passed in, so a new box given "Suche" starts switched off.
    EXPECT_FALSE(other.AutoHistory);
}

// A typed search text is saved and read back by another box exactly as typed.
TEST(SearchHistory, TextsReadBackExactly)
{
    for (const testsupport::StoredTextCase& c : testsupport::kStoredTexts) {
        SCOPED_TRACE(c.name);
        const QString file = "searchtexts.txt";
        // Without this, texts of the previous case would still be in the file and the one-item
        // comparison below would fail.
        QFile::remove(ProgramFile(file));
        TDCComboBox box;
        box.SetText(c.text);
        AddSearchHistoryEntry(box, file, false);
        TDCComboBox back;
        LoadSearchHistory(back, file, "Key2");
        EXPECT_EQ(back.Items(), QStringList({c.text}));
    }
}
