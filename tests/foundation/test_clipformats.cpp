// Tests of clipboard format numbers and MIME types, dropped and copied files.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "foundation/clipformats.h"
#include "support/testsupport.h"

using namespace testsupport;

TEST(ClipFormats, NumbersAndMimeTypes)
{
    // An empty name gives 0, and "15" and "1" stand for the fixed formats with these numbers.
    EXPECT_EQ(RegisterClipFormat(""), 0);
    EXPECT_EQ(RegisterClipFormat("15"), 15);
    EXPECT_EQ(RegisterClipFormat("1"), 1);
    // "17" is not taken as a number but registered like any other name, so it gets a value from
    // 0xC000 up, the range Windows uses for registered formats.
    const int seventeen = RegisterClipFormat("17");
    EXPECT_GE(seventeen, 0xC000);
    const int rtf = RegisterClipFormat("Rich Text Format");
    EXPECT_EQ(RegisterClipFormat("RICH TEXT FORMAT"), rtf);
    EXPECT_NE(rtf, seventeen);
    const struct {
        int format;
        QStringList types;
    } cases[] = {
        { 1, { "text/plain" } },
        { 7, { "text/plain" } },
        { 13, { "text/plain" } },
        { 15, { "text/uri-list" } },
        { rtf, { "text/rtf", "application/rtf" } },
        { RegisterClipFormat("HTML Format"), { "text/html" } },
        { RegisterClipFormat("UniformResourceLocator"), { "text/x-moz-url", "text/uri-list" } },
        { RegisterClipFormat("Shell IDList Array"), { "x-special/gnome-copied-files" } },
        { RegisterClipFormat("CF_KVDRAGDROPDATA"), { "application/x-cf-kvdragdropdata" } },
        { seventeen, { "application/x-cf-17" } },
        { 2, {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipFormatReadTypes(c.format), c.types) << c.format;
        // The first read type is also the one used for writing; for format 2 the list is empty and
        // value(0) gives an empty string.
        EXPECT_EQ(ClipFormatMimeType(c.format), c.types.value(0)) << c.format;
    }
}

TEST(ClipFormats, DropFilesAndCopiedFiles)
{
    EXPECT_EQ(JoinFolderNames("/a", { "x", "y" }), (QStringList { "/a/x", "/a/y" }));
    EXPECT_EQ(JoinFolderNames("/a/", { "x" }), QStringList { "/a/x" });
    // Without a folder the names are taken as whole paths, with no slash put in front.
    EXPECT_EQ(JoinFolderNames("", { "/b/x" }), QStringList { "/b/x" });
    // The blank and the UTF-8 bytes of ä are percent-encoded, and each entry ends in CR LF, also
    // the last one.
    EXPECT_EQ(MakeDropFilesData("/a", { "x y", "ä" }), "file:///a/x%20y\r\nfile:///a/%C3%A4\r\n");
    // A real folder is needed here, because the list stays empty for one that does not exist, as
    // the last check shows.
    TempFolder dir;
    EXPECT_EQ(MakeShellIdListData(dir.path(), { "x", "y" }),
              "copy\n" + QUrl::fromLocalFile(dir.path() + "/x").toEncoded() + "\n"
                  + QUrl::fromLocalFile(dir.path() + "/y").toEncoded());
    EXPECT_EQ(MakeShellIdListData(dir.path() + "/fehlt", { "x" }), "");

    QMimeData data;
    // Of the four entries only the first counts: the others are a web address, a broken escape and
    // a path with an encoded NUL.
    data.setData("x-special/gnome-copied-files", "copy\nfile:///a/x\nhttps://e.org/\n%%%\nfile:///a/b%00c\n");
    EXPECT_EQ(LocalFilesOf(&data), QStringList { "/a/x" });
    // The copied-files entry from above is still in the data, so this also shows that the URI list
    // takes precedence. The limit of 2 then cuts off the third file.
    data.setData("text/uri-list", MakeDropFilesData("/a", { "1", "2", "3" }));
    EXPECT_EQ(LocalFilesOf(&data, 2), (QStringList { "/a/1", "/a/2" }));
    EXPECT_TRUE(LocalFilesOf(nullptr).isEmpty());
}
