// Tests that every attribute the editor commands set survives saving and opening again.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QtEndian>

#include "longtext/actions/rvalist.h"
#include "longtext/actions/rvalistgallery.h"
#include "longtext/actions/rvapara.h"
#include "longtext/actions/rvatext.h"
#include "l2files.h"
#include "support/widgetkit.h"
#include "uikit/flatcontrols.h"

using testsupport::ReadFile;
using testsupport::TempFolder;

namespace {

// The index of an entry is the paragraph number that FormatEverything and CheckEverything both
// use, so inserting or moving a line shifts every later number in both. Entry 0 has 14 letters,
// one for each character attribute at positions 0 to 13. Entry 10 is 479 characters long, so that
// a paragraph which still wrapped would show more than one line.
const QStringList kLines{
    QStringLiteral("abcdefghijklmn"), QStringLiteral("links"), QStringLiteral("rechts"), QStringLiteral("mitte"),
    QStringLiteral("block"), QStringLiteral("einzug"), QStringLiteral("prozent"), QStringLiteral("zwischen"),
    QStringLiteral("mindestens"), QStringLiteral("genau"), QStringLiteral("umbruch ").repeated(60).trimmed(),
    QStringLiteral("rtl"), QStringLiteral("farbe"), QStringLiteral("polster"), QStringLiteral("b0"),
    QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3"),
    QStringLiteral("frei"), QStringLiteral("neu"), QStringLiteral("frei"), QStringLiteral("alpha")};

// An unknown number gives an invalid block rather than an error, since findBlockByNumber works
// that way; callers stay within 0 to 23.
QTextBlock Para(TLongTextEdit* rv, int n)
{
    return rv->document()->findBlockByNumber(n);
}

// The format of character i of the first paragraph.
QTextCharFormat Char(TLongTextEdit* rv, int i)
{
    QTextCursor c(rv->document());
    // A cursor reports the format of the character before it, so character i is read from position
    // i + 1: 0 for "a" means position 1. The first paragraph starts at document position 0, so no
    // offset is added.
    c.setPosition(i + 1);
    return c.charFormat();
}

void Select(TLongTextEdit* rv, int from, int to)
{
    QTextCursor c(rv->document());
    // The anchor goes to the start and the caret to the end, so a command that looks at the
    // caret's format sees the last selected character.
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    rv->setTextCursor(c);
}

void SelectChar(TLongTextEdit* rv, int i)
{
    Select(rv, i, i + 1);
}

void SelectParas(TLongTextEdit* rv, int first, int last)
{
    // One position past the start of the last paragraph is enough to pull that paragraph into the
    // selection, because paragraph commands work on whole blocks. The last paragraph must not be
    // empty, or the end would run into the next one.
    Select(rv, Para(rv, first).position(), Para(rv, last).position() + 1);
}

// A paragraph outside any list yields an empty string, so a lost list shows up as a failed
// comparison and not as a null access.
QString Marker(TLongTextEdit* rv, int n)
{
    const QTextBlock b = Para(rv, n);
    return b.textList() ? b.textList()->itemText(b) : QString();
}

// Hands back both halves of the spacing: the number as the result and its kind through the
// reference, because 20 means nothing without knowing whether it is a percentage or a height.
int Spacing(const QTextBlockFormat& f, TRVLineSpacingType& type)
{
    int value = 0;
    ParaLineSpacing(f, value, type);
    return value;
}

// Every attribute set by its command in the editor window.
void FormatEverything(TDefaultLongTextEditor* e)
{
    TLongTextEdit* rv = e->RV;
    rv->setFocus();
    rv->document()->setPlainText(kLines.join(QLatin1Char('\n')));
    // The selection must be in place before this runs, since Refresh and trigger act on what is
    // selected at that moment. A disabled Qt action ignores trigger(), so the state is refreshed
    // first. The editor becomes the target through SetControl.
    auto run = [&](TrvAction* a) {
        e->addAction(a);
        a->SetControl(rv);
        a->Refresh();
        a->trigger();
    };
    // Applies chosen font fields to one character without showing the dialog. Each call makes a
    // new action, so the mask and values of one call can't carry over to the next; only fields
    // named in Mask are meant to change.
    auto fontEx = [&](int i, const std::function<void(TRVFontInfo&)>& set) {
        auto* a = new TrvActionFontEx(e);
        a->UserInterface = false;
        set(a->Info);
        SelectChar(rv, i);
        run(a);
    };

    SelectChar(rv, 0);
    run(new TrvActionFontBold(e));
    SelectChar(rv, 1);
    run(new TrvActionFontItalic(e));
    SelectChar(rv, 2);
    run(new TrvActionFontUnderline(e));
    SelectChar(rv, 3);
    run(new TrvActionFontStrikeout(e));
    SelectChar(rv, 4);
    run(new TrvActionFontOverline(e));
    SelectChar(rv, 5);
    run(new TrvActionFontAllCaps(e));
    fontEx(6, [](TRVFontInfo& i) {
        i.Mask = rvfimFontName | rvfimSize;
        i.Name = QStringLiteral("DejaVu Serif");
        i.Size = 13;
    });
    auto* color = new TrvActionFontColor(e);
    color->UserInterface = rvacNone;
    color->SetColor(RGBToTColor(153, 51, 0));
    SelectChar(rv, 7);
    run(color);
    auto* back = new TrvActionFontBackColor(e);
    back->UserInterface = rvacNone;
    back->SetColor(RGBToTColor(255, 255, 0));
    SelectChar(rv, 8);
    run(back);
    fontEx(9, [](TRVFontInfo& i) {
        i.Mask = rvfimVShift;
        i.VShift = -30;
    });
    fontEx(10, [](TRVFontInfo& i) {
        i.Mask = rvfimCharScale;
        i.CharScale = 150;
    });
    fontEx(11, [](TRVFontInfo& i) {
        i.Mask = rvfimCharSpacing;
        i.CharSpacing = 2;
    });
    SelectChar(rv, 12);
    run(new TrvActionTextRTL(e));
    // A link whose hover background equals its background: the background command changes both.
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org"));
    SelectChar(rv, 13);
    // The link goes straight into the document because no command here creates one. It carries no
    // background of its own yet, normal or hover, and the check later expects both to be 0, 255,
    // 0. The selection of character 13 stays in place for the command that follows.
    rv->textCursor().mergeCharFormat(link);
    auto* hover = new TrvActionFontBackColor(e);
    hover->UserInterface = rvacNone;
    hover->SetColor(RGBToTColor(0, 255, 0));
    run(hover);

    // An empty selection at the paragraph's start: the paragraph commands then act on the block
    // that holds the caret.
    auto atPara = [&](int n) { Select(rv, Para(rv, n).position(), Para(rv, n).position()); };
    atPara(1);
    run(new TrvActionAlignLeft(e));
    atPara(2);
    run(new TrvActionAlignRight(e));
    atPara(3);
    run(new TrvActionAlignCenter(e));
    atPara(4);
    run(new TrvActionAlignJustify(e));
    auto* para = new TrvActionParagraph(e);
    para->UserInterface = false;
    // ValidProperties plays the part that Mask plays for fonts: a field assigned below but missing
    // from this set would not be among the properties to apply. The negative first indent makes a
    // hanging line, starting at 48 - 12 = 36.
    para->Info.ValidProperties = rvpimLeftIndent | rvpimRightIndent | rvpimFirstIndent | rvpimSpaceBefore
                                 | rvpimSpaceAfter | rvpimKeepLinesTogether | rvpimKeepWithNext | rvpimTabs;
    para->Info.LeftIndent = 48;
    para->Info.RightIndent = 10;
    para->Info.FirstIndent = -12;
    para->Info.SpaceBefore = 6;
    para->Info.SpaceAfter = 4;
    para->Info.KeepLinesTogether = para->Info.KeepWithNext = true;
    para->Info.Tabs = {{50, rvtaRight, QStringLiteral(".")}, {100, rvtaCenter, QString()}};
    atPara(5);
    run(para);
    atPara(6);
    run(new TrvActionLineSpacing150(e));
    // The other spacing types have no command: set on the format.
    const struct {
        int para, value;
        TRVLineSpacingType type;
    } spacings[] = {{7, 4, rvlsSpaceBetween}, {8, 20, rvlsLineHeightAtLeast}, {9, 18, rvlsLineHeightExact}};
    for (const auto& s : spacings) {
        // Starts from a copy of the block's present format because setBlockFormat replaces the
        // whole format; a fresh one would drop whatever else the paragraph has.
        QTextBlockFormat f = Para(rv, s.para).blockFormat();
        SetParaLineSpacing(f, s.value, s.type);
        QTextCursor(Para(rv, s.para)).setBlockFormat(f);
    }
    atPara(10);
    run(new TrvActionWordWrap(e));
    atPara(11);
    run(new TrvActionParaRTL(e));
    auto* paraColor = new TrvActionParaColor(e);
    paraColor->UserInterface = rvacNone;
    paraColor->SetColor(RGBToTColor(204, 255, 204));
    atPara(12);
    run(paraColor);
    auto* padding = new TrvActionParaColorAndPadding(e);
    padding->UserInterface = rvacNone;
    padding->SetColor(RGBToTColor(204, 255, 204));
    padding->Padding = {4, 4, 4, 4};
    atPara(13);
    run(padding);

    auto* bullets = new TrvActionParaBullets(e);
    auto* inc = new TrvActionIndentInc(e);
    // Builds three levels by repetition: paragraphs 14 to 16 get bullets at level 0, then 15 and
    // 16 move in once, then 16 alone once more, ending at levels 0, 1 and 2.
    SelectParas(rv, 14, 16);
    run(bullets);
    SelectParas(rv, 15, 16);
    run(inc);
    atPara(16);
    run(inc);
    auto* numbering = new TrvActionParaNumbering(e);
    SelectParas(rv, 17, 19);
    run(numbering);
    // Paragraph 20 stays outside the list, so the numbering at 21 has to begin again at "1." and
    // not go on with "4.".
    atPara(21);
    run(numbering);
    auto* gallery = new TrvActionParaList(e);
    atPara(23);
    const TRVListStyle alpha = GalleryStyle(1, 4);
    // Calls the gallery's choice directly instead of triggering the action, so no gallery has to
    // be shown. The style passed gives the marker "a)" that the check looks for.
    gallery->ApplyChoice(rv, &alpha, -1, false, 1);
    // No paragraph refers to this style, so it survives only if the style sheet itself is saved.
    // It must be added last, as the check expects it at index 4 of 5.
    EnsureListStyleSheet(rv->document())->Add(GalleryStyle(1, 7));   // unused
}

// Runs once before saving and once after reopening. A failure in both points to a command, a
// failure only in the second to writing or reading the file. The ASSERT lines leave just this
// function, so the calling test goes on.
void CheckEverything(TDefaultLongTextEditor* e)
{
    TLongTextEdit* rv = e->RV;
    const QTextDocument* doc = rv->document();
    EXPECT_FALSE(rv->isReadOnly());
    EXPECT_EQ(rv->toPlainText(), kLines.join(QLatin1Char('\n')));
    EXPECT_TRUE(CharBold(Char(rv, 0)));
    // The neighbour of the bold character has to stay plain, which shows that an attribute covers
    // its one character and doesn't spread.
    EXPECT_FALSE(CharBold(Char(rv, 1)));
    EXPECT_TRUE(Char(rv, 1).fontItalic());
    EXPECT_TRUE(Char(rv, 2).fontUnderline());
    EXPECT_TRUE(Char(rv, 3).fontStrikeOut());
    EXPECT_TRUE(Char(rv, 4).fontOverline());
    EXPECT_TRUE(CharAllCaps(Char(rv, 5)));
    EXPECT_EQ(Char(rv, 6).fontFamilies().toStringList().value(0), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(CharSize(Char(rv, 6), doc), 13);
    EXPECT_EQ(CharColor(Char(rv, 7)), RGBToTColor(153, 51, 0));
    EXPECT_EQ(CharBackColor(Char(rv, 8)), RGBToTColor(255, 255, 0));
    EXPECT_EQ(CharVShift(Char(rv, 9)), -30);
    EXPECT_EQ(CharScale(Char(rv, 10)), 150);
    EXPECT_EQ(CharSpacing(Char(rv, 11)), 2);
    EXPECT_EQ(CharDirection(Char(rv, 12)), rvbdRightToLeft);
    EXPECT_EQ(CharBackColor(Char(rv, 13)), RGBToTColor(0, 255, 0));
    EXPECT_EQ(CharHoverBackColor(Char(rv, 13)), RGBToTColor(0, 255, 0));

    const TRVAlignment alignments[] = {rvaLeft, rvaRight, rvaCenter, rvaJustify};
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(ParaAlignment(Para(rv, n).blockFormat()), alignments[n - 1]) << n;
    const QTextBlockFormat indented = Para(rv, 5).blockFormat();
    EXPECT_EQ(ParaLeftIndent(indented), 48);
    EXPECT_EQ(ParaRightIndent(indented), 10);
    EXPECT_EQ(ParaFirstIndent(indented), -12);
    EXPECT_EQ(ParaSpaceBefore(indented), 6);
    EXPECT_EQ(ParaSpaceAfter(indented), 4);
    EXPECT_EQ(ParaOptions(indented), rvpaoKeepLinesTogether | rvpaoKeepWithNext);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(ParaTabs(indented), (QList<TRVTab>{{50, rvtaRight, QStringLiteral(".")}, {100, rvtaCenter, QString()}}));
    const struct {
        int para, value;
        TRVLineSpacingType type;
    } spacings[] = {{6, 150, rvlsPercent},
                    {7, 4, rvlsSpaceBetween},
                    {8, 20, rvlsLineHeightAtLeast},
                    {9, 18, rvlsLineHeightExact}};
    for (const auto& s : spacings) {
        TRVLineSpacingType type = rvlsPercent;
        EXPECT_EQ(Spacing(Para(rv, s.para).blockFormat(), type), s.value) << s.para;
        EXPECT_EQ(type, s.type) << s.para;
    }
    // No wrap: still not wrapping (one line however narrow), the family unchanged.
    const QTextBlock noWrap = Para(rv, 10);
    EXPECT_TRUE(ParaOptions(noWrap.blockFormat()) & rvpaoNoWrap);
    EXPECT_EQ(noWrap.layout()->lineCount(), 1);
    QTextCursor inNoWrap(noWrap);
    inNoWrap.setPosition(noWrap.position() + 1);
    // Asks whether the property exists, not which family is in use: a resolved font has a family
    // in any case, and only the missing property shows that none was written into the text.
    EXPECT_FALSE(inNoWrap.charFormat().hasProperty(QTextFormat::FontFamilies));
    EXPECT_EQ(ParaBiDiMode(Para(rv, 11).blockFormat()), rvbdRightToLeft);
    EXPECT_EQ(ParaBackColor(Para(rv, 12).blockFormat()), RGBToTColor(204, 255, 204));
    EXPECT_EQ(ParaPadding(Para(rv, 13).blockFormat()), (QList<int>{4, 4, 4, 4}));

    const QTextListFormat::Style bulletStyles[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                                   QTextListFormat::ListSquare};
    for (int level = 0; level < 3; ++level) {
        const QTextBlock b = Para(rv, 14 + level);
        // Ends the function before the list is dereferenced below.
        ASSERT_NE(b.textList(), nullptr) << level;
        EXPECT_EQ(BlockListLevel(b), level);
        EXPECT_EQ(b.textList()->format().style(), bulletStyles[level]);
    }
    EXPECT_EQ(Marker(rv, 17), QStringLiteral("1."));
    EXPECT_EQ(Marker(rv, 19), QStringLiteral("3."));
    EXPECT_EQ(Marker(rv, 21), QStringLiteral("1."));
    EXPECT_EQ(Marker(rv, 23), QStringLiteral("a)"));
    const TRVListStyleSheet* sheet = ListStyleSheet(doc);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->Styles.size(), 5);
    EXPECT_EQ(sheet->Styles.at(4).Levels, GalleryStyle(1, 7).Levels);
}

// The file's bytes with its body replaced.
QByteArray WithBody(const QByteArray& file, const QByteArray& body)
{
    // Everything before the first "TVLTBODY" is kept and the tag itself is cut off, so the new
    // body has to bring its own.
    const qsizetype at = file.indexOf("TVLTBODY");
    return file.left(at) + body;
}

// Layout is a four-byte tag, the data size as a little-endian 32-bit number, then the data. "XDOC"
// with "neu" gives 4 + 4 + 3 = 11 bytes, and an empty "END " gives 8. Four bytes of the tag are
// always read, hence the padding space in "END ".
QByteArray Chunk(const char* tag, const QByteArray& data)
{
    char b[4];
    qToLittleEndian(quint32(data.size()), b);
    return QByteArray(tag, 4) + QByteArray(b, 4) + data;
}

// GoogleTest builds a new fixture for each test, so each one gets its own folder, and the editors
// are registered before any file is opened.
class RvaRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { RegisterLongTextEditors(); }
    TempFolder tmp;
};

} // namespace

TEST_F(RvaRoundTrip, EveryAttributeSurvivesSavingAndReopening)
{
    QString name = tmp.file(QStringLiteral("format.RVF"));
    EditFile(name, [](TDefaultLongTextEditor* e) {
        FormatEverything(e);
        // Checks the live document first, so that the later check compares against a state known
        // to have been reached.
        CheckEverything(e);
        widgetkit::MouseClick(e->FOK, QPoint(10, 10));
    });
    EXPECT_EQ(ReadLongText(name).body, TBodyRead::Ok);
    EditFile(name, [](TDefaultLongTextEditor* e) { CheckEverything(e); });
}

TEST_F(RvaRoundTrip, OlderBodiesOpenLaterOnesStayUntouched)
{
    // A complete valid file serves as the shell; only its body is swapped, so nothing but the body
    // decides how the editor reacts.
    const QByteArray file = LongTextOf(QStringLiteral("x"));
    TL2Document doc;
    QTextCursor(&doc).insertText(QStringLiteral("alt"));
    const QByteArray end = Chunk("END ", {});
    QString v1 = testsupport::WriteFile(
        tmp.file(QStringLiteral("v1.RVF")),
        WithBody(file, QByteArray("TVLTBODY") + QByteArray::fromHex("01000000")
                           + Chunk("HTML", doc.toHtml().toUtf8()) + end));
    EditFile(v1, [](TDefaultLongTextEditor* e) {
        EXPECT_EQ(e->RV->toPlainText(), QStringLiteral("alt"));
        EXPECT_FALSE(e->RV->isReadOnly());
    });

    const QByteArray v3Bytes =
        WithBody(file, QByteArray("TVLTBODY") + QByteArray::fromHex("03000000") + Chunk("XDOC", "neu") + end);
    QString v3 = testsupport::WriteFile(tmp.file(QStringLiteral("v3.RVF")), v3Bytes);
    EditFile(v3, [](TDefaultLongTextEditor* e) {
        EXPECT_TRUE(e->RV->isReadOnly());
        EXPECT_FALSE(e->FOK->isEnabled());
        // The commands leave a read-only text alone.
        auto* bold = new TrvActionFontBold(e);
        bold->SetControl(e->RV);
        e->RV->selectAll();
        bold->trigger();
        EXPECT_FALSE(e->RV->document()->isModified());
    });
    // Comparing all bytes proves that opening and closing the editor wrote nothing back.
    EXPECT_EQ(ReadFile(v3), v3Bytes);
}
