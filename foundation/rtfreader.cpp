// The RTF parser: character, paragraph, table, list and picture state into a document.
#include "foundation/rtfreader.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QIODevice>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <cmath>
#include <deque>
#include <algorithm>
#include <numeric>
#include <array>
#include <cctype>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/lazylayout.h"
#include "foundation/listlevels.h"
#include "platform/imagereading.h"
#include "platform/textcodec.h"

namespace {

constexpr qint64 kMaxRtfBytes = 16 * 1024 * 1024;
constexpr int kMaxDepth = 256;
// Lengths beyond what a long text lays out (10,000 points) are cut there.
constexpr int kMaxTwips = 200000;
// Cell definitions one row keeps.
constexpr int kMaxCellDefs = 256;
// A link's target read at most; links read at most.
constexpr int kMaxLinkLength = 8192;
constexpr int kMaxLinks = 10000;
// Styles of a style sheet read, and the character and paragraph words each keeps.
constexpr int kMaxStyles = 1024;
constexpr size_t kMaxStyleSteps = 64;
// Twips a list marker needs left of its text: a bullet and its gap.
constexpr int kListMarkRoom = 150;

// What a run's character format is made of.
struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int halfPoints = 0;   // 0: the edit's size
    int font = -1;
    int colour = 0;
    int highlight = 0;    // index into the colour table, 0 none
    int link = 0;         // into RtfParser::links, from 1; 0 none
    QTextCharFormat::VerticalAlignment vertical = QTextCharFormat::AlignNormal;   // \sub, \super
    friend bool operator==(const CharState&, const CharState&) = default;
};

size_t qHash(const CharState& s, size_t seed = 0)
{
    const int flags = int(s.bold) | int(s.italic) << 1 | int(s.underline) << 2 | int(s.strike) << 3;
    return qHashMulti(seed, flags, s.halfPoints, s.font, s.colour, s.highlight, s.link, int(s.vertical));
}

// What a paragraph's format is made of; lengths in twips.
struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0, right = 0, first = 0, before = 0, after = 0;
    bool leftGiven = false;   // \li in the paragraph
    int level = 0;        // table nesting, 0 outside tables
    int list = 0;         // \ls number; below 0 a list of \pn (index -1-list); 0 none
    int listLevel = 0;
    bool pageBreak = false;
    int lineSpacing = 0;      // \sl: at least (above 0) or exactly (below 0), or
    bool lineMultiple = false;   // \slmult1: in 240ths of a single line
    int heading = 0;          // \outlinelevel: the heading level from 1, 0 for body text
    friend bool operator==(const ParaState&, const ParaState&) = default;
};

struct RtfState {
    CharState chars;
    ParaState para;
    int skipAfterUnicode = 1;
    bool nestProps = false;   // in \nesttableprops: the row definition of a nested table
    int fieldLink = 0;        // the link of the field's instruction, for its result
    enum Dest {
        Text, Skip, FontTable, ColourTable, Picture, ListTable, LevelText, ListOverride, Pn, PnText, FieldInst,
        StyleSheet, Style, Shape, ShapeName, ShapeValue, PictureProps
    } dest = Text;
    bool shapePicture = false;   // in the value of a shape's picture property
};

// A side of a cell's border: \clbrdrt and the like with the \brdr words after it.
struct BorderSide {
    bool given = false;   // the side's word was there
    QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_None;
    int width = 0;        // \brdrw, twips
    int colour = 0;       // \brdrcf, into the colour table; 0 automatic
    friend bool operator==(const BorderSide&, const BorderSide&) = default;
};

// The sides in the order of the cell's format properties.
enum Side { kTop, kLeft, kBottom, kRight };
using BorderSides = std::array<BorderSide, 4>;

// A cell's definition in a row (\cellx and what comes before it).
struct CellDef {
    int right = 0;
    int shading = 0;   // \clcbpat: index into the colour table, 0 none
    bool mergeFirst = false, merged = false;     // \clmgf, \clmrg
    bool vMergeFirst = false, vMerged = false;   // \clvmgf, \clvmrg
    QTextCharFormat::VerticalAlignment vAlign = QTextCharFormat::AlignTop;   // \clvertalt, c, b
    BorderSides sides;
    friend bool operator==(const CellDef&, const CellDef&) = default;
};

struct RowDef {
    int left = 0;
    int gap = -1;   // \trgaph, twips; -1 not given
    int widthType = 0, width = 0;   // \trftsWidth, \trwWidth: 2 is in fiftieths of a percent
    bool border = false;
    bool borderDouble = false;   // a row side is a double line
    int borderWidth = 0;
    int borderColour = 0;        // \brdrcf of the row's sides
    std::vector<CellDef> cells;
    friend bool operator==(const RowDef&, const RowDef&) = default;
};

struct Picture {
    QByteArray bytes;
    bool known = false;   // PNG or JPEG
    int width = 0, height = 0;            // \picw, \pich: pixels
    int goalWidth = 0, goalHeight = 0;    // twips
    int scaleX = 100, scaleY = 100;
    bool shape = false;   // placed by a shape from its paragraph's top
    int posV = 0;         // posv of \picprop: 1 top, 2 centre, 3 bottom of the line; 0 on the baseline
    int wrap = 0;         // a shape's \shpwr: 2 square, 4 tight, 5 through wrap the text beside it
    int wrapSide = 0;     // \shpwrk: 0 both sides, 1 left only, 2 right only, 3 the larger side
    int left = 0, right = 0;   // \shpleft, \shpright: twips from the column's left
    int top = 0, bottom = 0;   // \shptop, \shpbottom: twips
    int posH = 0;         // posh: 1 left, 2 centre, 3 right; 0 by \shpleft
    int posRelH = -1;     // posrelh: 3 from its character; -1 not given
};

// A list level: its number kind (\levelnfc; 23 a bullet) and its text, where
// characters below 9 stand for the number of that level.
struct LevelDef {
    int nfc = 0;
    QString text;
    int left = -1;   // \li of the level in the list table, -1 none
    int first = 0;   // its \fi
};

struct ListDef {
    int id = 0;
    std::vector<LevelDef> levels;
};

// A piece of text in one character state, a paragraph's, cell's or row's end,
// or a picture. Positions fit an int: the input has at most 16 MB.
struct Run {
    enum Kind : unsigned char { Text, Paragraph, Cell, Row, Picture };
    int start = 0;          // in RtfParser::text
    int length = 0;
    int chars = -1;         // text: index into RtfParser::charStates
    Kind kind = Text;
    int index = -1;         // paragraph and cell ends: into paraStates; rows: rowDefs; pictures: pictures
    int level = 0;          // cells and rows: their table's nesting
};

// The control words the reader knows.
enum class Word : unsigned char {
    Other, Bin, F, Red, Green, Blue, Destination, FieldInstruction, FieldResult, FontTable, ColourTable,
    Sub, Super, NoSuperSub, Dn, Up, ClCbPat, Sl, SlMult, OutlineLevel,
    Par, Line, Tab, EmDash, EnDash, Bullet, LQuote, RQuote, LDblQuote, RDblQuote, B, I, Ul, UlNone, Strike,
    Fs, Cf, Uc, Plain, Pard, Ql, Qr, Qc, Qj, U, Highlight, Li, Ri, Fi, Sb, Sa, Page, PageBB, Cell, Row, Intbl,
    Itap, NestCell, NestRow, NestTableProps, TrowD, CellX, TrGaph, TrLeft, TrFtsWidth, TrWWidth, ClMgf, ClMrg, ClVmgf, ClVmrg,
    ClVertAlT, ClVertAlC, ClVertAlB,
    ClBrdrT, ClBrdrL, ClBrdrB, ClBrdrR, RowBorder, OtherBorder, BrdrSolid, BrdrDouble, BrdrDotted, BrdrDashed,
    BrdrDotDash, BrdrDotDotDash, BrdrGroove, BrdrRidge, BrdrInset, BrdrOutset, BrdrNone, BrdrW, BrdrCf, Pict,
    ShpPict, PngBlip, JpegBlip, PicW, PicH, PicWGoal, PicHGoal, PicScaleX, PicScaleY, ListTable, List, ListId, ListLevel, LevelNfc, LevelStartAt,
    LevelText, ListOverrideTable, ListOverride, Ls, Ilvl, Pn, PnLvlBlt, PnLvlBody, PnLvl, PnDec, PnUcLtr,
    PnLcLtr, PnUcRm, PnLcRm, PnTxtA, PnTxtB, Field, StyleSheet, S, Cs, SBasedOn, Deff, ChCbPat, Shp, ShpTxt,
    ShpSn, ShpSv, ShpWr, ShpWrk, ShpLeft, ShpRight, PicProp, PaperW, MargL, MargR, ShpTop, ShpBottom
};

struct KnownWord {
    std::string_view name;
    Word word;
};

// Sorted by name for the binary search; skipped destinations are Destination.
constexpr KnownWord kWords[] = {
    {"annotation", Word::Destination}, {"b", Word::B}, {"bin", Word::Bin}, {"blue", Word::Blue},
    {"box", Word::OtherBorder}, {"brdrb", Word::OtherBorder}, {"brdrbar", Word::OtherBorder},
    {"brdrbtw", Word::OtherBorder}, {"brdrcf", Word::BrdrCf}, {"brdrdash", Word::BrdrDashed},
    {"brdrdashd", Word::BrdrDotDash}, {"brdrdashdd", Word::BrdrDotDotDash}, {"brdrdashdotstr", Word::BrdrDotDash},
    {"brdrdashsm", Word::BrdrDashed}, {"brdrdb", Word::BrdrDouble}, {"brdrdot", Word::BrdrDotted},
    {"brdremboss", Word::BrdrRidge}, {"brdrengrave", Word::BrdrGroove}, {"brdrframe", Word::BrdrSolid},
    {"brdrhair", Word::BrdrSolid}, {"brdrinset", Word::BrdrInset}, {"brdrl", Word::OtherBorder},
    {"brdrnil", Word::BrdrNone}, {"brdrnone", Word::BrdrNone}, {"brdroutset", Word::BrdrOutset},
    {"brdrr", Word::OtherBorder}, {"brdrs", Word::BrdrSolid}, {"brdrsh", Word::BrdrSolid},
    {"brdrt", Word::OtherBorder}, {"brdrtbl", Word::BrdrNone}, {"brdrth", Word::BrdrSolid},
    {"brdrthtnlg", Word::BrdrDouble}, {"brdrthtnmg", Word::BrdrDouble}, {"brdrthtnsg", Word::BrdrDouble},
    {"brdrtnthlg", Word::BrdrDouble}, {"brdrtnthmg", Word::BrdrDouble}, {"brdrtnthsg", Word::BrdrDouble},
    {"brdrtnthtnlg", Word::BrdrDouble}, {"brdrtnthtnmg", Word::BrdrDouble}, {"brdrtnthtnsg", Word::BrdrDouble},
    {"brdrtriple", Word::BrdrDouble}, {"brdrw", Word::BrdrW}, {"brdrwavy", Word::BrdrSolid},
    {"brdrwavydb", Word::BrdrDouble}, {"bullet", Word::Bullet}, {"cb", Word::Highlight},
    {"cell", Word::Cell}, {"cellx", Word::CellX}, {"cf", Word::Cf}, {"chbrdr", Word::OtherBorder}, {"chcbpat", Word::ChCbPat},
    {"clbrdrb", Word::ClBrdrB}, {"clbrdrl", Word::ClBrdrL}, {"clbrdrr", Word::ClBrdrR},
    {"clbrdrt", Word::ClBrdrT}, {"clcbpat", Word::ClCbPat}, {"clmgf", Word::ClMgf}, {"clmrg", Word::ClMrg},
    {"clvertalb", Word::ClVertAlB}, {"clvertalc", Word::ClVertAlC}, {"clvertalt", Word::ClVertAlT}, {"clvmgf", Word::ClVmgf},
    {"clvmrg", Word::ClVmrg}, {"colorschememapping", Word::Destination}, {"colortbl", Word::ColourTable}, {"cs", Word::Cs},
    {"datastore", Word::Destination}, {"deff", Word::Deff}, {"dn", Word::Dn}, {"emdash", Word::EmDash}, {"endash", Word::EnDash}, {"f", Word::F},
    {"fi", Word::Fi}, {"field", Word::Field}, {"filetbl", Word::Destination}, {"fldinst", Word::FieldInstruction},
    {"fldrslt", Word::FieldResult}, {"fonttbl", Word::FontTable}, {"footer", Word::Destination},
    {"footerl", Word::Destination}, {"footerr", Word::Destination}, {"footnote", Word::Destination},
    {"fs", Word::Fs}, {"generator", Word::Destination}, {"green", Word::Green}, {"header", Word::Destination},
    {"headerl", Word::Destination}, {"headerr", Word::Destination}, {"highlight", Word::Highlight}, {"i", Word::I},
    {"ilvl", Word::Ilvl}, {"info", Word::Destination}, {"intbl", Word::Intbl}, {"itap", Word::Itap},
    {"jpegblip", Word::JpegBlip}, {"latentstyles", Word::Destination}, {"ldblquote", Word::LDblQuote},
    {"levelnfc", Word::LevelNfc}, {"levelnfcn", Word::LevelNfc}, {"levelnumbers", Word::Destination},
    {"levelstartat", Word::LevelStartAt}, {"leveltext", Word::LevelText}, {"li", Word::Li}, {"line", Word::Line},
    {"list", Word::List}, {"listid", Word::ListId}, {"listlevel", Word::ListLevel}, {"listname", Word::Destination},
    {"listoverride", Word::ListOverride}, {"listoverridetable", Word::ListOverrideTable},
    {"listtable", Word::ListTable}, {"listtext", Word::Destination}, {"lquote", Word::LQuote}, {"ls", Word::Ls},
    {"margl", Word::MargL}, {"margr", Word::MargR},
    {"nestcell", Word::NestCell}, {"nestrow", Word::NestRow}, {"nesttableprops", Word::NestTableProps},
    {"nonesttables", Word::Destination}, {"nonshppict", Word::Destination}, {"nosupersub", Word::NoSuperSub}, {"object", Word::Destination},
    {"outlinelevel", Word::OutlineLevel},
    {"page", Word::Page}, {"pagebb", Word::PageBB}, {"paperw", Word::PaperW}, {"par", Word::Par}, {"pard", Word::Pard},
    {"pgdsctbl", Word::Destination}, {"pich", Word::PicH}, {"pichgoal", Word::PicHGoal},
    {"picprop", Word::PicProp}, {"picscalex", Word::PicScaleX}, {"picscaley", Word::PicScaleY}, {"pict", Word::Pict}, {"picw", Word::PicW},
    {"picwgoal", Word::PicWGoal}, {"plain", Word::Plain}, {"pn", Word::Pn}, {"pndec", Word::PnDec},
    {"pngblip", Word::PngBlip}, {"pnlcltr", Word::PnLcLtr}, {"pnlcrm", Word::PnLcRm}, {"pnlvl", Word::PnLvl},
    {"pnlvlblt", Word::PnLvlBlt}, {"pnlvlbody", Word::PnLvlBody}, {"pntext", Word::Destination},
    {"pntxta", Word::PnTxtA}, {"pntxtb", Word::PnTxtB}, {"pnucltr", Word::PnUcLtr}, {"pnucrm", Word::PnUcRm},
    {"qc", Word::Qc}, {"qj", Word::Qj}, {"ql", Word::Ql}, {"qr", Word::Qr}, {"rdblquote", Word::RDblQuote},
    {"red", Word::Red}, {"revtbl", Word::Destination}, {"ri", Word::Ri}, {"row", Word::Row},
    {"rquote", Word::RQuote}, {"rsidtbl", Word::Destination}, {"s", Word::S}, {"sa", Word::Sa},
    {"sb", Word::Sb}, {"sbasedon", Word::SBasedOn}, {"sect", Word::Par}, {"shp", Word::Shp}, {"shpbottom", Word::ShpBottom}, {"shpgrp", Word::Shp},
    {"shpleft", Word::ShpLeft}, {"shppict", Word::ShpPict}, {"shpright", Word::ShpRight}, {"shptop", Word::ShpTop},
    {"shptxt", Word::ShpTxt},
    {"shpwr", Word::ShpWr}, {"shpwrk", Word::ShpWrk}, {"sl", Word::Sl}, {"slmult", Word::SlMult}, {"sn", Word::ShpSn},
    {"strike", Word::Strike}, {"stylesheet", Word::StyleSheet}, {"sub", Word::Sub}, {"super", Word::Super}, {"sv", Word::ShpSv}, {"tab", Word::Tab}, {"themedata", Word::Destination},
    {"trbrdrb", Word::RowBorder}, {"trbrdrh", Word::RowBorder}, {"trbrdrl", Word::RowBorder},
    {"trbrdrr", Word::RowBorder}, {"trbrdrt", Word::RowBorder}, {"trbrdrv", Word::RowBorder},
    {"trftsWidth", Word::TrFtsWidth}, {"trgaph", Word::TrGaph}, {"trleft", Word::TrLeft}, {"trowd", Word::TrowD},
    {"trwWidth", Word::TrWWidth}, {"u", Word::U}, {"uc", Word::Uc},
    {"ul", Word::Ul}, {"ulnone", Word::UlNone}, {"up", Word::Up}, {"xmlnstbl", Word::Destination},
};
static_assert(std::is_sorted(std::begin(kWords), std::end(kWords),
                             [](const KnownWord& a, const KnownWord& b) { return a.name < b.name; }));

Word LookUp(std::string_view name)
{
    const auto* it = std::lower_bound(std::begin(kWords), std::end(kWords), name,
                                      [](const KnownWord& k, std::string_view n) { return k.name < n; });
    return it != std::end(kWords) && it->name == name ? it->word : Word::Other;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Control characters other than the tab are no text; the writers leave them out too.
// U+FFFC marks an object in a document: as text it would be a picture without one.
bool IsText(char16_t c)
{
    return (c >= 0x20 && c != 0xFFFC) || c == u'\t';
}

// Borders are at most this wide (twips); word processors write up to 75.
constexpr int kMaxBorderTwips = 1000;

QTextFrameFormat::BorderStyle BorderStyleOf(Word w)
{
    switch (w) {
    case Word::BrdrDouble: return QTextFrameFormat::BorderStyle_Double;
    case Word::BrdrDotted: return QTextFrameFormat::BorderStyle_Dotted;
    case Word::BrdrDashed: return QTextFrameFormat::BorderStyle_Dashed;
    case Word::BrdrDotDash: return QTextFrameFormat::BorderStyle_DotDash;
    case Word::BrdrDotDotDash: return QTextFrameFormat::BorderStyle_DotDotDash;
    case Word::BrdrGroove: return QTextFrameFormat::BorderStyle_Groove;
    case Word::BrdrRidge: return QTextFrameFormat::BorderStyle_Ridge;
    case Word::BrdrInset: return QTextFrameFormat::BorderStyle_Inset;
    case Word::BrdrOutset: return QTextFrameFormat::BorderStyle_Outset;
    default: return QTextFrameFormat::BorderStyle_Solid;
    }
}

class RtfParser {
public:
    explicit RtfParser(const QByteArray& bytes) : in_(bytes) {}
    bool Parse();
    // The runs refer to `text`; equal neighbours are one run.
    QString text;
    qsizetype length = 0;   // of `text` in use
    std::vector<Run> runs;
    std::vector<CharState> charStates;   // each distinct one once
    std::vector<ParaState> paraStates;
    std::vector<RowDef> rowDefs;
    std::vector<Picture> pictures;
    std::vector<ListDef> lists;
    QHash<int, int> listOverrides;       // \ls number to \listid
    std::vector<LevelDef> pnLists;       // the lists of \pn
    QHash<int, QString> fonts;
    QList<QColor> colours;
    qsizetype paragraphs = 0;
    int picturesLeftOut = 0;
    int picturesBeyondCount = 0;   // of those, the ones past kMaxRtfPictures
    int trailingPara = -1;   // the state of the text after the last paragraph mark
    std::vector<QString> links;   // the targets of the links read
    qint64 cells = 0;             // cell ends read
    bool tooManyCells = false;    // more than kMaxRtfTableCells: reading stopped
    int defaultFont = -1;         // \deff: the font of text that names none
    int paperWidth = 0;           // \paperw, twips; 0 not given
    int marginLeft = 0, marginRight = 0;   // \margl, \margr

private:
    void Reserve(qsizetype n);
    void Append(char16_t c)
    {
        Reserve(1);
        out_[length++] = c;
    }
    bool StartText();
    int CharIndex(const CharState& chars);
    int ParaIndex(const ParaState& para);
    void EndText(qsizetype from);
    void Emit(char16_t c);
    void EmitBytes(const char* bytes, qsizetype n);
    void Paragraph();
    void EndParagraph(Run::Kind kind, int level);
    void EndRow(int level);
    void PageBreak();
    void FinishPicture();
    bool PlacingProperty() const;
    void PlacingValue();
    void FinishPn();
    void DestinationChar(char16_t c);
    RowDef& Def() { return rowDef_[st_.nestProps ? 1 : 0]; }
    ParaState TrailingState() const
    {
        ParaState para = st_.para;
        para.pageBreak = para.pageBreak || pageBreak_;
        para.level = 0;
        return para;
    }
    bool ControlWord(Word word, bool hasParam, int param);
    bool TextControlWord(Word word, bool hasParam, int param);
    void FontTableText(char16_t c);
    int FontNumber(int number);
    void FinishField();
    void BaseHeadings();
    void ApplyStyle(CharState& chars, ParaState* para, int key, int depth = 0);
    bool CharWord(CharState& c, Word w, bool hasParam, int param);
    static bool ParaWord(ParaState& p, Word w, bool hasParam, int param);

    const QByteArray& in_;
    char16_t* out_ = nullptr;   // the characters of `text`
    qsizetype pos_ = 0;
    std::vector<RtfState> stack_;
    RtfState st_;
    QHash<CharState, int> charIndex_;   // once there are many states
    int pendingSkip_ = 0;        // characters still skipped after \u
    char16_t highSurrogate_ = 0; // the first half of a character beyond U+FFFF
    bool ignorableNext_ = false; // \* seen: the group is skipped unless known
    bool groupStart_ = false;
    int fontNumber_ = -1;
    QString fontName_;
    QString fieldInstruction_;   // of the field being read
    // The style sheet: the character and paragraph words of each style (paragraph
    // styles by number, character styles above kCharStyles) and the style it is based on.
    struct StyleDef {
        struct Step {
            Word word;
            bool hasParam;
            int param;
        };
        std::vector<Step> steps;
        int basedOn = -1;
        QString name;
    };
    static constexpr int kCharStyles = 1 << 20;
    QHash<int, StyleDef> styles_;
    StyleDef style_;             // the style being defined
    int styleKey_ = 0;
    QString shapeProperty_;      // the name of the shape property being read
    QString shapeValue_;         // the value of a placing property (posh, posv) being read
    Picture shapePlace_;         // the placing words and properties of the shape being read
    int shapePictureIndex_ = -1; // the picture the shape being read gave, -1 none
    bool shapePictured_ = false; // the shape being read gave a picture
    bool fontsLeftOut_ = false;     // the font table held more than kMaxRtfFonts
    std::vector<int> fontNumbers_;  // of the fonts taken, sorted, once fonts were left out
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colourSet_ = false;
    // Tables: the row definitions of the outer and of nested tables, the cell
    // being defined and what a border word applies to.
    RowDef rowDef_[2];
    CellDef cell_;
    enum { NoBorder, CellBorder, RowBorder } borderOf_ = NoBorder;
    Side side_ = kTop;           // of the cell border being defined
    bool cellsOpen_ = false;     // cells since the last row's end
    size_t paragraphStart_ = 0;  // the first run of the paragraph being read
    bool pageBreak_ = false;     // the next paragraph starts a page
    Picture picture_;
    int nibble_ = -1;            // the first hex digit of a picture byte
    int listOverrideId_ = 0;
    struct {
        bool bullet = false;
        int level = 0, nfc = 0;
        bool after = false;
        QString before, afterText;
    } pn_;
};

// Room for `n` more characters in `text`.
void RtfParser::Reserve(qsizetype n)
{
    if (length + n <= text.size())
        return;
    text.resize(std::max(length + n, text.size() * 2));
    out_ = reinterpret_cast<char16_t*>(text.data());
}

// The index of a character state in `charStates`, added when new.
int RtfParser::CharIndex(const CharState& chars)
{
    // Texts have few states: a look through them is quicker than hashing.
    constexpr size_t kFew = 16;
    if (charStates.size() <= kFew) {
        for (size_t i = 0; i < charStates.size(); ++i)
            if (charStates[i] == chars)
                return int(i);
        if (charStates.size() < kFew) {
            charStates.push_back(chars);
            return int(charStates.size() - 1);
        }
        for (size_t i = 0; i < charStates.size(); ++i)
            charIndex_.insert(charStates[i], int(i));
    }
    auto it = charIndex_.constFind(chars);
    if (it == charIndex_.constEnd()) {
        it = charIndex_.insert(chars, int(charStates.size()));
        charStates.push_back(chars);
    }
    return *it;
}

// The index of a paragraph state; neighbours mostly share theirs.
int RtfParser::ParaIndex(const ParaState& para)
{
    const size_t n = paraStates.size();
    for (size_t i = n; i > 0 && i + 8 > n; --i)
        if (paraStates[i - 1] == para)
            return int(i - 1);
    paraStates.push_back(para);
    return int(n);
}

// Whether characters go into the text now.
bool RtfParser::StartText()
{
    if (st_.dest != RtfState::Text)
        return false;
    highSurrogate_ = 0;
    return true;
}

// The characters appended since `from` joined to the last run or a new one.
void RtfParser::EndText(qsizetype from)
{
    const qsizetype added = length - from;
    if (added == 0)
        return;
    if (!runs.empty() && runs.back().kind == Run::Text && charStates[size_t(runs.back().chars)] == st_.chars) {
        runs.back().length += int(added);
        return;
    }
    runs.push_back(Run {int(from), int(added), CharIndex(st_.chars)});
}

void RtfParser::Emit(char16_t c)
{
    if (st_.dest == RtfState::LevelText || st_.dest == RtfState::PnText || st_.dest == RtfState::FieldInst ||
        st_.dest == RtfState::ShapeName || st_.dest == RtfState::ShapeValue || st_.dest == RtfState::FontTable ||
        st_.dest == RtfState::Style) {
        DestinationChar(c);
        return;
    }
    if (!StartText())
        return;
    const qsizetype from = length;
    if (IsText(c))
        Append(c);
    EndText(from);
}

void RtfParser::EmitBytes(const char* bytes, qsizetype n)
{
    static const auto table = [] {
        std::array<char16_t, 256> t {};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = Win1252ToUnicode(uchar(b));
        return t;
    }();
    if (st_.dest == RtfState::LevelText || st_.dest == RtfState::PnText || st_.dest == RtfState::FieldInst ||
        st_.dest == RtfState::ShapeName || st_.dest == RtfState::ShapeValue || st_.dest == RtfState::FontTable ||
        st_.dest == RtfState::Style) {
        // A level's text keeps its number places (bytes below 9) as they are.
        for (qsizetype i = 0; i < n; ++i)
            DestinationChar(uchar(bytes[i]) < 0x20 ? char16_t(uchar(bytes[i])) : table[uchar(bytes[i])]);
        return;
    }
    if (n == 0 || !StartText())
        return;
    const qsizetype from = length;
    Reserve(n);
    char16_t* out = out_ + length;
    char16_t* const begin = out;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = table[uchar(bytes[i])];
        if (IsText(c))
            *out++ = c;
    }
    length += out - begin;
    EndText(from);
}

// A character of a list level's text or of a \pn number's text.
void RtfParser::DestinationChar(char16_t c)
{
    if (st_.dest == RtfState::LevelText) {
        if (lists.empty() || lists.back().levels.empty())
            return;
        QString& text = lists.back().levels.back().text;
        if (c != u';' && text.size() < 64)
            text += QChar(c);
    } else if (st_.dest == RtfState::PnText) {
        QString& text = pn_.after ? pn_.afterText : pn_.before;
        if (IsText(c) && text.size() < 64)
            text += QChar(c);
    } else if (st_.dest == RtfState::FieldInst) {
        if (fieldInstruction_.size() < kMaxLinkLength + 64)
            fieldInstruction_ += QChar(c);
    } else if (st_.dest == RtfState::ShapeName) {
        if (shapeProperty_.size() < 32)
            shapeProperty_ += QChar(c);
    } else if (st_.dest == RtfState::ShapeValue) {
        if (shapeValue_.size() < 16)
            shapeValue_ += QChar(c);
    } else if (st_.dest == RtfState::FontTable) {
        FontTableText(c);
    } else if (st_.dest == RtfState::Style) {
        if (c != u';' && IsText(c) && style_.name.size() < 64)
            style_.name += QChar(c);
    }
}

// Writer bases its headings ("Heading 1" ...) on its style "Heading": one its style
// sheet gives no base of its own takes that style's words where it has none, as
// Writer shows it.
void RtfParser::BaseHeadings()
{
    const auto heading = std::find_if(styles_.cbegin(), styles_.cend(), [](const StyleDef& style) {
        return style.name.trimmed().compare(QLatin1String("Heading"), Qt::CaseInsensitive) == 0;
    });
    if (heading == styles_.cend() || heading.key() >= kCharStyles)
        return;
    for (auto it = styles_.begin(); it != styles_.end(); ++it) {
        const QString name = it->name.trimmed();
        bool numbered = false;
        const int level = name.startsWith(QLatin1String("Heading "), Qt::CaseInsensitive)
                              ? QStringView(name).mid(8).toInt(&numbered)
                              : 0;
        if (numbered && level >= 1 && level <= 10 && it->basedOn < 0 && it.key() < kCharStyles &&
            it.key() != heading.key())
            it->basedOn = heading.key();
    }
}

void RtfParser::EndParagraph(Run::Kind kind, int level)
{
    ParaState para = st_.para;
    // a page break before a table's next row is none
    para.pageBreak = para.pageBreak || (pageBreak_ && kind == Run::Paragraph && para.level == 0);
    pageBreak_ = false;
    runs.push_back(Run {int(length), 0, -1, kind, ParaIndex(para), level});
    paragraphStart_ = runs.size();
    ++paragraphs;
}

void RtfParser::Paragraph()
{
    if (st_.dest == RtfState::Text)
        EndParagraph(Run::Paragraph, 0);
}

void RtfParser::EndRow(int level)
{
    const RowDef& def = rowDef_[level > 1 ? 1 : 0];
    if (rowDefs.empty() || !(rowDefs.back() == def))
        rowDefs.push_back(def);
    runs.push_back(Run {int(length), 0, -1, Run::Row, int(rowDefs.size() - 1), level});
    paragraphStart_ = runs.size();
    if (level <= 1)
        cellsOpen_ = false;
}

// \page: the paragraph read so far ends, the next starts a page.
void RtfParser::PageBreak()
{
    // no page breaks inside a table; right after a row's end the table may be over
    const bool afterRow = !cellsOpen_ && runs.size() == paragraphStart_ && !runs.empty() &&
                          runs.back().kind == Run::Row && runs.back().level <= 1;
    if (st_.para.level > 0 && !afterRow)
        return;
    if (runs.size() > paragraphStart_)
        Paragraph();
    pageBreak_ = true;
}

bool RtfParser::PlacingProperty() const
{
    return shapeProperty_ == QLatin1String("posh") || shapeProperty_ == QLatin1String("posv") ||
           shapeProperty_ == QLatin1String("posrelh");
}

// The value of posh, posrelh or posv just read: for the shape being read, or in \picprop for the picture.
void RtfParser::PlacingValue()
{
    bool ok = false;
    const int value = shapeValue_.trimmed().toInt(&ok);
    if (!ok || value < 0 || value > 5)
        return;
    if (st_.dest == RtfState::PictureProps) {
        picture_.posV = value;
    } else if (st_.dest == RtfState::Shape) {
        if (shapeProperty_ == QLatin1String("posh"))
            shapePlace_.posH = value;
        else if (shapeProperty_ == QLatin1String("posrelh"))
            shapePlace_.posRelH = value;
    }
}

void RtfParser::FinishPicture()
{
    shapePictured_ = true;
    Picture picture = std::exchange(picture_, Picture());
    picture.shape = st_.dest == RtfState::Shape;
    if (!picture.known || picture.bytes.isEmpty() || pictures.size() >= size_t(kMaxRtfPictures)) {
        ++picturesLeftOut;
        if (picture.known && !picture.bytes.isEmpty())
            ++picturesBeyondCount;
        return;
    }
    if (picture.shape)
        shapePictureIndex_ = int(pictures.size());
    pictures.push_back(std::move(picture));
    runs.push_back(Run {int(length), 0, -1, Run::Picture, int(pictures.size() - 1), 0});
}

// The link of the field instruction just read: HYPERLINK with its target, a
// place in it (\l) or both; switches with a value (\o, \t) are passed over.
void RtfParser::FinishField()
{
    const QString instruction = std::exchange(fieldInstruction_, QString());
    QStringView rest = QStringView(instruction).trimmed();
    if (!rest.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive) || links.size() >= size_t(kMaxLinks))
        return;
    rest = rest.mid(9);
    // The next argument, quoted or up to a blank; only unquoted ones are switches.
    bool quoted = false;
    const auto next = [&rest, &quoted]() {
        rest = rest.trimmed();
        QStringView arg;
        quoted = rest.startsWith(QLatin1Char('"'));
        if (quoted) {
            const qsizetype end = rest.indexOf(QLatin1Char('"'), 1);
            arg = rest.mid(1, end < 0 ? -1 : end - 1);
            rest = end < 0 ? QStringView() : rest.mid(end + 1);
        } else {
            qsizetype end = 0;
            while (end < rest.size() && !rest.at(end).isSpace())
                ++end;
            arg = rest.left(end);
            rest = rest.mid(end);
        }
        return arg;
    };
    QString target, place;
    while (!rest.trimmed().isEmpty()) {
        const QStringView arg = next();
        const bool isSwitch = !quoted && arg.startsWith(QLatin1Char('\\')) && arg.size() == 2;
        if (isSwitch && arg.at(1).toLower() == QLatin1Char('l'))
            place = next().toString();
        else if (isSwitch && (arg.at(1).toLower() == QLatin1Char('o') || arg.at(1).toLower() == QLatin1Char('t')))
            next();
        else if (!isSwitch && target.isEmpty())
            target = arg.toString();
    }
    if (!place.isEmpty())
        target += QLatin1Char('#') + place;
    target.remove(QLatin1Char('\r'));
    target.remove(QLatin1Char('\n'));
    if (target.isEmpty() || target.size() > kMaxLinkLength)
        return;
    links.push_back(target);
    st_.fieldLink = int(links.size());
}

// The paragraph's list from the \pn group just closed, unless \ls gave it one.
void RtfParser::FinishPn()
{
    if (st_.para.list > 0)
        return;
    LevelDef def;
    if (pn_.bullet) {
        def.nfc = 23;
        def.text = QString(QChar(1)) + (pn_.before.isEmpty() ? QString(QChar(0x2022)) : pn_.before.left(1));
    } else {
        // as a level's text: its length, then the number's place between the texts
        def.nfc = pn_.nfc;
        def.text = QChar(char16_t(pn_.before.size() + 1 + pn_.afterText.size())) + pn_.before +
                   QChar(char16_t(pn_.level)) + pn_.afterText;
    }
    size_t i = 0;
    while (i < pnLists.size() && !(pnLists[i].nfc == def.nfc && pnLists[i].text == def.text))
        ++i;
    if (i == pnLists.size()) {
        if (pnLists.size() >= 64)
            return;
        pnLists.push_back(def);
    }
    st_.para.list = -1 - int(i);
    st_.para.listLevel = pn_.level;
}

void RtfParser::FontTableText(char16_t c)
{
    if (c == u';') {
        if (fontNumber_ >= 0 && (fonts.size() < kMaxRtfFonts || fonts.contains(fontNumber_)))
            fonts.insert(fontNumber_, fontName_.trimmed());
        else if (fontNumber_ >= 0)
            fontsLeftOut_ = true;
        fontName_.clear();
    } else if (fontName_.size() < 256 && IsText(c)) {
        fontName_ += QChar(c);
    }
}

// The font a \f takes: its own, or after fonts were left out, the nearest taken.
int RtfParser::FontNumber(int number)
{
    if (!fontsLeftOut_ || fonts.isEmpty() || fonts.contains(number))
        return number;
    if (fontNumbers_.size() != size_t(fonts.size())) {
        fontNumbers_.assign(fonts.keyBegin(), fonts.keyEnd());
        std::sort(fontNumbers_.begin(), fontNumbers_.end());
    }
    const auto above = std::lower_bound(fontNumbers_.begin(), fontNumbers_.end(), number);
    if (above == fontNumbers_.begin())
        return *above;
    if (above == fontNumbers_.end() || qint64(number) - *(above - 1) <= qint64(*above) - number)
        return *(above - 1);
    return *above;
}

bool RtfParser::ControlWord(Word w, bool hasParam, int param)
{
    const bool first = groupStart_;
    groupStart_ = false;
    if (first && ignorableNext_) {
        ignorableNext_ = false;
        // Destinations after \* that are read; the rest are skipped.
        switch (w) {
        case Word::Cs:   // a character style of the style sheet
            if (st_.dest != RtfState::StyleSheet && st_.dest != RtfState::Style) {
                st_.dest = RtfState::Skip;
                return true;
            }
            break;
        case Word::FieldInstruction:
        case Word::FieldResult:
        case Word::ShpPict:
        case Word::NestTableProps:
        case Word::ListTable:
        case Word::ListOverrideTable:
        case Word::Pn:
            break;
        case Word::PicProp:   // a picture's placing properties
            if (st_.dest != RtfState::Picture) {
                st_.dest = RtfState::Skip;
                return true;
            }
            break;
        default:
            // the instructions of a shape hold its picture
            if (st_.dest == RtfState::Shape)
                break;
            st_.dest = RtfState::Skip;
            return true;
        }
    }
    if (w == Word::Bin) {
        if (!hasParam || param < 0 || param > in_.size() - pos_)
            return false;
        if (st_.dest == RtfState::Picture)
            picture_.bytes += in_.mid(pos_, param);
        pos_ += param;
        return true;
    }
    const int value = hasParam ? param : 0;
    switch (st_.dest) {
    case RtfState::Skip:
        return true;
    case RtfState::FontTable:
        if (w == Word::F && hasParam) {
            fontNumber_ = param;
        } else if (w == Word::U && hasParam) {
            FontTableText(char16_t(param < 0 ? param + 65536 : param));
            pendingSkip_ = st_.skipAfterUnicode;
        } else if (w == Word::Uc && hasParam && param >= 0 && param <= 16) {
            st_.skipAfterUnicode = param;
        } else if (w == Word::Destination) {
            st_.dest = RtfState::Skip;
        }
        return true;
    case RtfState::FieldInst:
    case RtfState::ShapeName:
    case RtfState::ShapeValue:
        if (w == Word::U && hasParam && param != 0)
            DestinationChar(char16_t(param < 0 ? param + 65536 : param)), pendingSkip_ = st_.skipAfterUnicode;
        return true;
    case RtfState::StyleSheet:
    case RtfState::Style:
        if (w == Word::S || w == Word::Cs) {
            styleKey_ = std::max(0, value) + (w == Word::Cs ? kCharStyles : 0);
        } else if (w == Word::SBasedOn) {
            style_.basedOn = std::max(0, value);
        } else if (w == Word::Destination) {
            st_.dest = RtfState::Skip;
        } else if (style_.steps.size() < kMaxStyleSteps) {
            CharState probe;
            ParaState para;
            if (CharWord(probe, w, hasParam, param) || ParaWord(para, w, hasParam, param))
                style_.steps.push_back({w, hasParam, param});
        }
        return true;
    case RtfState::PictureProps:
        if (w == Word::ShpSn) {
            st_.dest = RtfState::ShapeName;
            shapeProperty_.clear();
        } else if (w == Word::ShpSv && shapeProperty_ == QLatin1String("posv")) {
            st_.dest = RtfState::ShapeValue;
            shapeValue_.clear();
        } else if (w == Word::ShpSv || w == Word::Destination) {
            st_.dest = RtfState::Skip;
        }
        return true;
    case RtfState::Shape:
        switch (w) {
        case Word::ShpSn:
            st_.dest = RtfState::ShapeName;
            shapeProperty_.clear();
            break;
        case Word::ShpSv:
            st_.shapePicture = shapeProperty_ == QLatin1String("pib");
            if (PlacingProperty())
                st_.dest = RtfState::ShapeValue, shapeValue_.clear();
            else if (!st_.shapePicture)
                st_.dest = RtfState::Skip;
            break;
        case Word::ShpWr: shapePlace_.wrap = value; break;
        case Word::ShpWrk: shapePlace_.wrapSide = value; break;
        case Word::ShpLeft: shapePlace_.left = value; break;
        case Word::ShpRight: shapePlace_.right = value; break;
        case Word::ShpTop: shapePlace_.top = value; break;
        case Word::ShpBottom: shapePlace_.bottom = value; break;
        case Word::Pict:
            if (st_.shapePicture) {
                st_.dest = RtfState::Picture;
                picture_ = Picture();
                nibble_ = -1;
            } else {
                st_.dest = RtfState::Skip;
            }
            break;
        case Word::ShpTxt:
        case Word::Destination: st_.dest = RtfState::Skip; break;
        default: break;
        }
        return true;
    case RtfState::ColourTable:
        if (w == Word::Red) red_ = param, colourSet_ = true;
        else if (w == Word::Green) green_ = param, colourSet_ = true;
        else if (w == Word::Blue) blue_ = param, colourSet_ = true;
        return true;
    case RtfState::Picture:
        switch (w) {
        case Word::PngBlip:
        case Word::JpegBlip: picture_.known = true; break;
        case Word::PicW: picture_.width = value; break;
        case Word::PicH: picture_.height = value; break;
        case Word::PicWGoal: picture_.goalWidth = value; break;
        case Word::PicHGoal: picture_.goalHeight = value; break;
        case Word::PicScaleX: picture_.scaleX = value; break;
        case Word::PicScaleY: picture_.scaleY = value; break;
        case Word::PicProp: st_.dest = RtfState::PictureProps; break;
        case Word::Destination: st_.dest = RtfState::Skip; break;
        default: break;
        }
        return true;
    case RtfState::ListTable:
        if (w == Word::List && lists.size() < 1024) {
            lists.emplace_back();
        } else if (!lists.empty()) {
            ListDef& list = lists.back();
            if (w == Word::ListId) list.id = value;
            else if (w == Word::ListLevel && list.levels.size() < 9) list.levels.emplace_back();
            else if (w == Word::LevelNfc && !list.levels.empty()) list.levels.back().nfc = value;
            else if (w == Word::LevelText && !list.levels.empty()) st_.dest = RtfState::LevelText;
            else if (w == Word::Li && !list.levels.empty()) list.levels.back().left = std::clamp(value, 0, kMaxTwips);
            else if (w == Word::Fi && !list.levels.empty()) list.levels.back().first = std::clamp(value, -kMaxTwips, kMaxTwips);
        }
        if (w == Word::Destination)
            st_.dest = RtfState::Skip;
        return true;
    case RtfState::LevelText:
        if (w == Word::U && hasParam && param != 0)
            DestinationChar(char16_t(param < 0 ? param + 65536 : param)), pendingSkip_ = st_.skipAfterUnicode;
        return true;
    case RtfState::ListOverride:
        if (w == Word::ListOverride && listOverrides.size() < 1024) {
            listOverrideId_ = 0;   // its \listid and \ls follow
        } else if (w == Word::ListId) {
            listOverrideId_ = value;
        } else if (w == Word::Ls && value > 0) {
            listOverrides.insert(value, listOverrideId_);
        }
        return true;
    case RtfState::Pn:
        switch (w) {
        case Word::PnLvlBlt: pn_.bullet = true; break;
        case Word::PnLvlBody: pn_.bullet = false; break;
        case Word::PnLvl: pn_.bullet = false, pn_.level = std::clamp(value - 1, 0, 8); break;
        case Word::PnDec: pn_.nfc = 0; break;
        case Word::PnUcRm: pn_.nfc = 1; break;
        case Word::PnLcRm: pn_.nfc = 2; break;
        case Word::PnUcLtr: pn_.nfc = 3; break;
        case Word::PnLcLtr: pn_.nfc = 4; break;
        case Word::PnTxtA: st_.dest = RtfState::PnText, pn_.after = true; break;
        case Word::PnTxtB: st_.dest = RtfState::PnText, pn_.after = false; break;
        case Word::Destination: st_.dest = RtfState::Skip; break;
        default: break;
        }
        return true;
    case RtfState::PnText:
        if (w == Word::U && hasParam && param != 0)
            DestinationChar(char16_t(param < 0 ? param + 65536 : param)), pendingSkip_ = st_.skipAfterUnicode;
        return true;
    case RtfState::Text:
        return TextControlWord(w, hasParam, param);
    }
    return true;
}

// A word of the character format; false for any other.
bool RtfParser::CharWord(CharState& c, Word w, bool hasParam, int param)
{
    const bool on = !hasParam || param != 0;
    const int value = hasParam ? param : 0;
    switch (w) {
    case Word::B: c.bold = on; break;
    case Word::I: c.italic = on; break;
    case Word::Ul: c.underline = on; break;
    case Word::UlNone: c.underline = false; break;
    case Word::Strike: c.strike = on; break;
    case Word::Sub: c.vertical = on ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal; break;
    case Word::Super: c.vertical = on ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal; break;
    case Word::NoSuperSub: c.vertical = QTextCharFormat::AlignNormal; break;
    // lowered or raised by half-points (6 when not given): shown as sub- and superscript
    case Word::Dn: c.vertical = !hasParam || param > 0 ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal; break;
    case Word::Up: c.vertical = !hasParam || param > 0 ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal; break;
    case Word::Highlight:
    case Word::ChCbPat: c.highlight = std::max(0, value); break;
    case Word::Fs: if (hasParam && param > 0 && param <= 3276) c.halfPoints = param; break;
    case Word::F: if (hasParam) c.font = FontNumber(param); break;
    case Word::Cf: if (hasParam) c.colour = param; break;
    case Word::Plain: c = CharState {.link = c.link}; break;   // a field's link is no format
    default: return false;
    }
    return true;
}

// A word of the paragraph's spacing, indents or alignment (what a style may give
// it); false for any other.
bool RtfParser::ParaWord(ParaState& p, Word w, bool hasParam, int param)
{
    const int value = hasParam ? param : 0;
    const int twips = std::clamp(value, -kMaxTwips, kMaxTwips);
    switch (w) {
    case Word::Ql: p.align = Qt::AlignLeft; break;
    case Word::Qr: p.align = Qt::AlignRight; break;
    case Word::Qc: p.align = Qt::AlignHCenter; break;
    case Word::Qj: p.align = Qt::AlignJustify; break;
    case Word::Li: p.left = twips, p.leftGiven = true; break;
    case Word::Ri: p.right = twips; break;
    case Word::Fi: p.first = twips; break;
    case Word::Sb: p.before = std::max(0, twips); break;
    case Word::Sa: p.after = std::max(0, twips); break;
    case Word::Sl: p.lineSpacing = twips; break;
    case Word::SlMult: p.lineMultiple = value == 1; break;
    case Word::PageBB: p.pageBreak = true; break;
    // levels 0 to 8 are headings (shown as 1 to 6 at most), 9 and none body text
    case Word::OutlineLevel: p.heading = hasParam && param >= 0 && param <= 8 ? std::min(param + 1, 6) : 0; break;
    default: return false;
    }
    return true;
}

// The words of a style, after those of the style it is based on: its character
// words, and for a paragraph style named by a paragraph its paragraph words too,
// which the paragraph's own words after it change again.
void RtfParser::ApplyStyle(CharState& chars, ParaState* para, int key, int depth)
{
    const auto it = styles_.constFind(key);
    if (it == styles_.constEnd() || depth > 16)
        return;
    if (it->basedOn >= 0 && it->basedOn != key - (key >= kCharStyles ? kCharStyles : 0))
        ApplyStyle(chars, para, it->basedOn + (key >= kCharStyles ? kCharStyles : 0), depth + 1);
    for (const StyleDef::Step& step : it->steps)
        if (!CharWord(chars, step.word, step.hasParam, step.param) && para)
            ParaWord(*para, step.word, step.hasParam, step.param);
}

bool RtfParser::TextControlWord(Word w, bool hasParam, int param)
{
    if (CharWord(st_.chars, w, hasParam, param) || ParaWord(st_.para, w, hasParam, param))
        return true;
    const int value = hasParam ? param : 0;
    const int twips = std::clamp(value, -kMaxTwips, kMaxTwips);
    CharState& c = st_.chars;
    ParaState& p = st_.para;
    switch (w) {
    case Word::Destination: st_.dest = RtfState::Skip; break;
    case Word::FieldInstruction:
        st_.dest = RtfState::FieldInst;
        fieldInstruction_.clear();
        break;
    case Word::FontTable: st_.dest = RtfState::FontTable; break;
    case Word::ColourTable: st_.dest = RtfState::ColourTable; colours.clear(); break;
    case Word::Pict:
        st_.dest = RtfState::Picture;
        picture_ = Picture();
        nibble_ = -1;
        break;
    case Word::ListTable: st_.dest = RtfState::ListTable; break;
    case Word::ListOverrideTable: st_.dest = RtfState::ListOverride; break;
    case Word::Pn:
        st_.dest = RtfState::Pn;
        pn_ = {};
        break;
    case Word::NestTableProps: st_.nestProps = true; break;
    case Word::Par: Paragraph(); break;
    case Word::Page: PageBreak(); break;
    case Word::Line: Emit(QChar::LineSeparator); break;
    case Word::Tab: Emit(u'\t'); break;
    case Word::EmDash: Emit(0x2014); break;
    case Word::EnDash: Emit(0x2013); break;
    case Word::Bullet: Emit(0x2022); break;
    case Word::LQuote: Emit(0x2018); break;
    case Word::RQuote: Emit(0x2019); break;
    case Word::LDblQuote: Emit(0x201C); break;
    case Word::RDblQuote: Emit(0x201D); break;
    case Word::Uc: if (hasParam && param >= 0 && param <= 16) st_.skipAfterUnicode = param; break;
    case Word::S: if (hasParam) ApplyStyle(c, &p, std::max(0, param)); break;
    case Word::Cs: if (hasParam) ApplyStyle(c, nullptr, std::max(0, param) + kCharStyles); break;
    case Word::Deff: if (hasParam) defaultFont = param; break;
    case Word::PaperW: paperWidth = value; break;
    case Word::MargL: marginLeft = value; break;
    case Word::MargR: marginRight = value; break;
    case Word::Field: st_.fieldLink = 0; break;
    case Word::FieldResult: c.link = st_.fieldLink; break;
    case Word::StyleSheet: st_.dest = RtfState::StyleSheet; break;
    case Word::Shp:
        st_.dest = RtfState::Shape;
        shapePictured_ = false;
        shapeProperty_.clear();
        shapePlace_ = Picture();
        shapePictureIndex_ = -1;
        break;
    case Word::Pard: p = ParaState(); break;
    case Word::ClCbPat: cell_.shading = std::max(0, value); break;
    case Word::Ls: p.list = std::max(0, value); break;
    case Word::Ilvl: p.listLevel = std::clamp(value, 0, 8); break;
    case Word::Intbl: p.level = std::max(p.level, 1); break;
    case Word::Itap: p.level = std::clamp(value, 0, kMaxTableNesting); break;
    case Word::Cell:
    case Word::NestCell:
        if (p.level == 0) {
            Emit(u'\t');   // a cell outside any table: its text stays in line
        } else {
            const int level = w == Word::Cell ? 1 : p.level;
            EndParagraph(Run::Cell, level);
            cellsOpen_ = cellsOpen_ || level == 1;
            if (++cells > kMaxRtfTableCells) {
                tooManyCells = true;   // stopped before the tables cost their time
                return false;
            }
        }
        break;
    case Word::Row:
        if (p.level > 0 || cellsOpen_)
            EndRow(1);
        else
            Paragraph();
        break;
    case Word::NestRow: EndRow(std::max(2, p.level)); break;
    case Word::TrowD:
        Def() = RowDef();
        cell_ = CellDef();
        borderOf_ = NoBorder;
        break;
    case Word::TrGaph: Def().gap = std::clamp(value, 0, kMaxTwips); break;
    case Word::TrLeft: Def().left = twips; break;
    case Word::TrFtsWidth: Def().widthType = value; break;
    case Word::TrWWidth: Def().width = std::clamp(value, 0, kMaxTwips); break;
    case Word::ClMgf: cell_.mergeFirst = true; break;
    case Word::ClMrg: cell_.merged = true; break;
    case Word::ClVmgf: cell_.vMergeFirst = true; break;
    case Word::ClVmrg: cell_.vMerged = true; break;
    case Word::ClVertAlT: cell_.vAlign = QTextCharFormat::AlignTop; break;
    case Word::ClVertAlC: cell_.vAlign = QTextCharFormat::AlignMiddle; break;
    case Word::ClVertAlB: cell_.vAlign = QTextCharFormat::AlignBottom; break;
    case Word::CellX:
        if (Def().cells.size() < size_t(kMaxCellDefs)) {
            cell_.right = twips;
            Def().cells.push_back(cell_);
        }
        cell_ = CellDef();
        borderOf_ = NoBorder;
        break;
    case Word::ClBrdrT:
    case Word::ClBrdrL:
    case Word::ClBrdrB:
    case Word::ClBrdrR:
        borderOf_ = CellBorder;
        side_ = w == Word::ClBrdrT ? kTop : w == Word::ClBrdrL ? kLeft : w == Word::ClBrdrB ? kBottom : kRight;
        cell_.sides[side_] = BorderSide {.given = true};
        break;
    case Word::RowBorder: borderOf_ = RowBorder; break;
    case Word::OtherBorder: borderOf_ = NoBorder; break;
    case Word::BrdrSolid:
    case Word::BrdrDouble:
    case Word::BrdrDotted:
    case Word::BrdrDashed:
    case Word::BrdrDotDash:
    case Word::BrdrDotDotDash:
    case Word::BrdrGroove:
    case Word::BrdrRidge:
    case Word::BrdrInset:
    case Word::BrdrOutset:
        if (borderOf_ == CellBorder) cell_.sides[side_].style = BorderStyleOf(w);
        else if (borderOf_ == RowBorder) Def().border = true, Def().borderDouble |= w == Word::BrdrDouble;
        break;
    case Word::BrdrNone:
        if (borderOf_ == CellBorder) cell_.sides[side_].style = QTextFrameFormat::BorderStyle_None;
        break;
    case Word::BrdrW:
        if (borderOf_ == CellBorder) cell_.sides[side_].width = std::clamp(value, 0, kMaxBorderTwips);
        else if (borderOf_ == RowBorder)
            Def().borderWidth = std::max(Def().borderWidth, std::clamp(value, 0, kMaxBorderTwips));
        break;
    case Word::BrdrCf:
        if (borderOf_ == CellBorder) cell_.sides[side_].colour = std::max(0, value);
        else if (borderOf_ == RowBorder) Def().borderColour = std::max(0, value);
        break;
    case Word::U: {
        if (!hasParam)
            break;
        const int code = param < 0 ? param + 65536 : param;
        // a character beyond U+FFFF comes as two \u, its surrogates
        const char16_t high = highSurrogate_;
        if (code > 0 && code < 65536 && QChar::isHighSurrogate(char16_t(code))) {
            highSurrogate_ = char16_t(code);
        } else if (code > 0 && code < 65536 && QChar::isLowSurrogate(char16_t(code))) {
            if (high && StartText()) {
                const qsizetype from = length;
                Append(high);
                Append(char16_t(code));
                EndText(from);
            }
        } else if (code > 0 && code < 65536) {
            Emit(char16_t(code));
        }
        pendingSkip_ = st_.skipAfterUnicode;
        break;
    }
    default: break;
    }
    return true;
}

bool RtfParser::Parse()
{
    if (!in_.startsWith("{\\rtf"))
        return false;
    // At most one character per byte; the runs a guess.
    Reserve(in_.size());
    runs.reserve(size_t(in_.size() / 8));
    const char* const data = in_.constData();
    const qsizetype size = in_.size();
    while (pos_ < size) {
        const char c = data[pos_++];
        if (c == '{') {
            if (static_cast<int>(stack_.size()) >= kMaxDepth)
                return false;
            stack_.push_back(st_);
            groupStart_ = true;
            pendingSkip_ = 0;
            if (st_.dest == RtfState::StyleSheet) {
                // a style's definition
                st_.dest = RtfState::Style;
                style_ = {};
                styleKey_ = 0;
            }
            continue;
        }
        if (c == '}') {
            if (stack_.empty())
                return false;
            if (st_.dest == RtfState::ColourTable && colourSet_) {
                colours << QColor(red_ & 255, green_ & 255, blue_ & 255);
                colourSet_ = false;
            }
            const RtfState::Dest closed = st_.dest;
            if (stack_.size() == 1)
                trailingPara = ParaIndex(TrailingState());
            st_ = stack_.back();
            stack_.pop_back();
            groupStart_ = false;
            ignorableNext_ = false;
            if (closed == RtfState::Picture && (st_.dest == RtfState::Text || st_.dest == RtfState::Shape))
                FinishPicture();
            else if (closed == RtfState::Pn && st_.dest == RtfState::Text)
                FinishPn();
            else if (closed == RtfState::FieldInst && st_.dest != RtfState::FieldInst)
                FinishField();
            else if (closed == RtfState::Style && st_.dest == RtfState::StyleSheet &&
                     (styles_.size() < kMaxStyles || styles_.contains(styleKey_)))
                styles_.insert(styleKey_, std::move(style_));
            else if (closed == RtfState::StyleSheet && st_.dest != RtfState::StyleSheet)
                BaseHeadings();
            else if (closed == RtfState::Shape && st_.dest == RtfState::Text && !shapePictured_)
                ++picturesLeftOut;   // a shape without a picture: named as left out
            else if (closed == RtfState::ShapeValue)
                PlacingValue();
            if (closed == RtfState::Shape && st_.dest != RtfState::Shape && shapePictureIndex_ >= 0) {
                Picture& placed = pictures[size_t(std::exchange(shapePictureIndex_, -1))];
                placed.wrap = shapePlace_.wrap;
                placed.wrapSide = shapePlace_.wrapSide;
                placed.left = shapePlace_.left;
                placed.right = shapePlace_.right;
                placed.posH = shapePlace_.posH;
                placed.posRelH = shapePlace_.posRelH;
                placed.top = shapePlace_.top;
                placed.bottom = shapePlace_.bottom;
                // a picture without a size of its own is shown at its shape's
                if (placed.goalWidth <= 0 && placed.goalHeight <= 0 && shapePlace_.right > shapePlace_.left &&
                    shapePlace_.bottom > shapePlace_.top) {
                    placed.goalWidth = int(std::min<qint64>(kMaxTwips, qint64(shapePlace_.right) - shapePlace_.left));
                    placed.goalHeight = int(std::min<qint64>(kMaxTwips, qint64(shapePlace_.bottom) - shapePlace_.top));
                    placed.scaleX = placed.scaleY = 100;
                }
            }
            if (stack_.empty())
                return true;
            continue;
        }
        if (c == '\\') {
            if (pos_ >= size)
                return true;
            const char n = data[pos_];
            if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
                const qsizetype start = pos_;
                while (pos_ < size && pos_ - start < 32 && std::isalpha(static_cast<unsigned char>(data[pos_])))
                    ++pos_;
                const Word word = LookUp(std::string_view(data + start, size_t(pos_ - start)));
                bool hasParam = false;
                bool negative = false;
                long long value = 0;
                if (pos_ < size && data[pos_] == '-') {
                    negative = true;
                    ++pos_;
                }
                int digits = 0;
                while (pos_ < size && std::isdigit(static_cast<unsigned char>(data[pos_]))) {
                    if (digits++ < 10)
                        value = value * 10 + (data[pos_] - '0');
                    hasParam = true;
                    ++pos_;
                }
                if (pos_ < size && data[pos_] == ' ')
                    ++pos_;
                value = std::clamp(negative ? -value : value, -2147483647LL, 2147483647LL);
                if (word != Word::U && pendingSkip_ > 0) {
                    // Control words end the characters skipped after \u.
                    pendingSkip_ = 0;
                }
                if (!ControlWord(word, hasParam, static_cast<int>(value)))
                    return false;
                continue;
            }
            ++pos_;
            if (n == '*') {
                ignorableNext_ = true;
                continue;
            }
            if (n == '\'') {
                // Two hex digits; a cut escape gives nothing.
                int byte = 0;
                int digits = 0;
                while (digits < 2 && pos_ < size && HexDigit(data[pos_]) >= 0) {
                    byte = byte * 16 + HexDigit(data[pos_]);
                    ++pos_;
                    ++digits;
                }
                if (digits < 2)
                    byte = -1;
                if (pendingSkip_ > 0) {
                    --pendingSkip_;
                    continue;
                }
                if (byte < 0)
                    continue;
                const char b = char(byte);
                EmitBytes(&b, 1);
                continue;
            }
            groupStart_ = false;
            if (n == '\n' || n == '\r') Paragraph();
            else if (n == '~') Emit(0xA0);
            else if (n == '_') Emit(0x2011);
            else if (n == '\\' || n == '{' || n == '}') {
                if (pendingSkip_ > 0) { --pendingSkip_; continue; }
                Emit(char16_t(uchar(n)));
            }
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        groupStart_ = false;
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            continue;
        }
        if (st_.dest == RtfState::FontTable) {
            FontTableText(Win1252ToUnicode(uchar(c)));
            continue;
        }
        if (st_.dest == RtfState::Picture) {
            // Hex digits two to a byte; blanks and line ends between them.
            qsizetype i = pos_ - 1;
            for (; i < size; ++i) {
                const int d = HexDigit(data[i]);
                if (d < 0) {
                    if (data[i] == '\\' || data[i] == '{' || data[i] == '}')
                        break;
                    continue;
                }
                if (nibble_ < 0) {
                    nibble_ = d;
                } else {
                    picture_.bytes += char(nibble_ << 4 | d);
                    nibble_ = -1;
                }
            }
            pos_ = i;
            continue;
        }
        if (st_.dest == RtfState::ColourTable) {
            if (c == ';') {
                colours << (colourSet_ ? QColor(red_ & 255, green_ & 255, blue_ & 255) : QColor());
                red_ = green_ = blue_ = 0;
                colourSet_ = false;
            }
            continue;
        }
        // A run of plain bytes at once.
        qsizetype end = pos_;
        while (end < size && data[end] != '\\' && data[end] != '{' && data[end] != '}' && data[end] != '\r'
               && data[end] != '\n')
            ++end;
        EmitBytes(data + pos_ - 1, end - pos_ + 1);
        pos_ = end;
    }
    trailingPara = ParaIndex(TrailingState());
    return true;   // an unclosed group keeps what was read
}

QTextCharFormat CharFormat(const RtfParser& p, const CharState& s)
{
    QTextCharFormat f;
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setFontStrikeOut(s.strike);
    if (s.halfPoints > 0)
        f.setFontPointSize(s.halfPoints / 2.0);
    // text naming no font is in the default font; a file without \deff has its first
    const int font = s.font >= 0 ? s.font : p.defaultFont >= 0 ? p.defaultFont : 0;
    if (p.fonts.contains(font))
        f.setFontFamilies({ p.fonts.value(font) });
    if (s.colour > 0 && s.colour < p.colours.size() && p.colours.at(s.colour).isValid())
        f.setForeground(p.colours.at(s.colour));
    if (s.highlight > 0 && s.highlight < p.colours.size() && p.colours.at(s.highlight).isValid())
        f.setBackground(p.colours.at(s.highlight));
    if (s.vertical != QTextCharFormat::AlignNormal)
        f.setVerticalAlignment(s.vertical);
    if (s.link > 0) {
        f.setAnchor(true);
        f.setAnchorHref(p.links[size_t(s.link - 1)]);
    }
    return f;
}

bool ReadRtf(QIODevice* stream, QByteArray& bytes)
{
    if (!stream || !stream->isReadable() || !stream->seek(0))
        return false;
    if (const auto* buffer = qobject_cast<const QBuffer*>(stream)) {
        // The buffer's bytes shared, not copied.
        bytes = buffer->data();
        stream->seek(std::min<qint64>(bytes.size(), kMaxRtfBytes + 1));
        return bytes.size() <= kMaxRtfBytes;
    }
    bytes = stream->read(kMaxRtfBytes + 1);
    return bytes.size() <= kMaxRtfBytes;
}

// Why a reading inserts nothing: its tables' cells.
QString TablesTooLarge()
{
    return QStringLiteral("Der Text wurde nicht eingefügt: Seine Tabellen haben zusammen mehr als %1 Zellen, so "
                          "viele nimmt ein Langtext aus RTF nicht auf.")
        .arg(QLocale(QLocale::German, QLocale::Germany).toString(kMaxRtfTableCells));
}

// Reads and parses the stream for an edit; the parser refers to `bytes`.
bool ParseFor(const QObject* edit, QIODevice* stream, QByteArray& bytes, std::unique_ptr<RtfParser>& parser,
              QString* refused = nullptr)
{
    if (!edit || !ReadRtf(stream, bytes))
        return false;
    parser = std::make_unique<RtfParser>(bytes);
    if (parser->Parse())
        return true;
    if (parser->tooManyCells && refused)
        *refused = TablesTooLarge();
    return false;
}

// The characters the runs put in.
qsizetype RunsLength(const RtfParser& parser)
{
    return parser.length + parser.paragraphs;
}

// The text alone: paragraphs and rows as line ends, cells as tabs.
QString PlainText(const RtfParser& parser)
{
    QString text;
    text.reserve(RunsLength(parser));
    for (const Run& run : parser.runs) {
        switch (run.kind) {
        case Run::Text: text += QStringView(parser.text).mid(run.start, run.length); break;
        case Run::Paragraph:
        case Run::Row: text += QLatin1Char('\n'); break;
        case Run::Cell: text += QLatin1Char('\t'); break;
        case Run::Picture: break;
        }
    }
    return text;
}

// The document's own copy of a format just inserted, else the format itself.
// Qt looks a format up by its hash and then compares it with the one it holds:
// at once for the same data, property by property for a copy of its own. A
// new format is the last one the document holds; only the last few are
// looked at, so that many formats cost no search through all of them.
QTextCharFormat Stored(const QTextDocument* doc, const QTextCharFormat& format)
{
    const QList<QTextFormat> all = doc->allFormats();
    for (qsizetype i = all.size() - 1; i >= 0 && i >= all.size() - 8; --i)
        if (all.at(i) == format)
            return all.at(i).toCharFormat();
    return format;
}

// ---- the text's structure: paragraphs and tables, cells holding both ----

// A paragraph (runs first to last, its state, whether a paragraph mark ended
// it) or a table.
struct Node {
    int table = -1;
    int first = 0, last = 0;
    int para = -1;   // -1: the text after the last paragraph mark
    bool ended = false;
    bool trailing = false;   // the text after the last paragraph mark
};

struct CellContent {
    std::vector<Node> nodes;
};

struct TableRow {
    std::vector<CellContent> cells;
    int def = -1;
};

struct TableTree {
    std::vector<TableRow> rows;
    std::vector<CellContent> pending;   // the cells of the row being read
    CellContent current;                // the cell being read
};

class Tree {
public:
    Tree(const RtfParser& p, int depth);
    CellContent top;
    std::deque<TableTree> tables;

private:
    CellContent& Container(size_t depth) { return depth == 0 ? top : tables[size_t(open_[depth - 1])].current; }
    void Reach(size_t depth);
    void Place(const Node& node, int level);
    void CloseRow(TableTree& table, int def);

    std::vector<int> open_;   // the tables open, outermost first
    int depth_;               // tables deeper than this join the one at this depth
};

Tree::Tree(const RtfParser& p, int depth) : depth_(std::max(1, depth))
{
    int from = 0;
    for (int i = 0; i < int(p.runs.size()); ++i) {
        const Run& r = p.runs[size_t(i)];
        switch (r.kind) {
        case Run::Text:
        case Run::Picture: break;
        case Run::Paragraph: Place(Node {-1, from, i, r.index, true}, p.paraStates[size_t(r.index)].level); break;
        case Run::Cell: {
            Place(Node {-1, from, i, r.index, false}, r.level);
            TableTree& t = tables[size_t(open_.back())];
            if (t.pending.size() < size_t(kMaxCellDefs))
                t.pending.push_back(std::move(t.current));
            else
                t.pending.back().nodes.insert(t.pending.back().nodes.end(), t.current.nodes.begin(),
                                              t.current.nodes.end());
            t.current = {};
            break;
        }
        case Run::Row:
            if (from < i)   // text after the row's last cell: a cell of its own
                Place(Node {-1, from, i, -1, false}, r.level);
            Reach(size_t(std::clamp(r.level, 1, depth_)));
            CloseRow(tables[size_t(open_.back())], r.index);
            break;
        }
        if (r.kind != Run::Text && r.kind != Run::Picture)
            from = i + 1;
    }
    if (from < int(p.runs.size())) {
        // Text after the last paragraph mark: a paragraph with its format, unless
        // it goes into a paragraph holding text (the builder sees that).
        Place(Node {-1, from, int(p.runs.size()), p.trailingPara, false, true}, 0);
    }
    Reach(0);
}

// Opens tables down to the depth or closes those below it.
void Tree::Reach(size_t depth)
{
    while (open_.size() > depth) {
        CloseRow(tables[size_t(open_.back())], -1);
        // a table without a row (a row end with no cells of its own) is no table:
        // its node, the last of its container, goes
        const bool empty = tables[size_t(open_.back())].rows.empty();
        open_.pop_back();
        if (empty)
            Container(open_.size()).nodes.pop_back();
    }
    while (open_.size() < depth) {
        const int index = int(tables.size());
        tables.emplace_back();
        Container(open_.size()).nodes.push_back(Node {index});
        open_.push_back(index);
    }
}

void Tree::Place(const Node& node, int level)
{
    level = std::min(level, depth_);
    Reach(size_t(level));
    Container(size_t(level)).nodes.push_back(node);
}

// The deepest nesting, up to kMaxTableNesting, at which the paragraphs read in
// the tables weigh no more than kMaxInsertedTableWeight (paragraphs deeper joining it):
// the deepest the tables built may go.
int NestingWithinWeight(const RtfParser& p)
{
    std::array<qint64, kMaxTableNesting + 1> lengths {};   // paragraphs' lengths with their ends, by depth
    qint64 length = 0;
    for (const Run& r : p.runs) {
        int level = -1;
        switch (r.kind) {
        case Run::Text: length += r.length; break;
        case Run::Picture: ++length; break;
        case Run::Paragraph: level = p.paraStates[size_t(r.index)].level; break;
        case Run::Cell: level = r.level; break;
        case Run::Row: level = length > 0 ? r.level : -1; break;   // text after the last cell
        }
        if (level < 0)
            continue;
        lengths[size_t(std::clamp(level, 0, kMaxTableNesting))] += length + 1 + kBlockWeight;
        length = 0;
    }
    for (int depth = kMaxTableNesting; depth > 1; --depth) {
        qint64 weight = 0;
        for (int level = 2; level <= kMaxTableNesting; ++level)
            weight += lengths[size_t(level)] << (std::min(level, depth) - 1);   // as BlockWeight, summed
        if (weight <= kMaxInsertedTableWeight)
            return depth;
    }
    return 1;
}

// The cells read become a row (a table's end: only when there are some).
void Tree::CloseRow(TableTree& table, int def)
{
    if (!table.current.nodes.empty()) {
        table.pending.push_back(std::move(table.current));
        table.current = {};
    }
    if (table.pending.empty())
        return;
    if (def < 0 && !table.rows.empty())
        def = table.rows.back().def;
    table.rows.push_back(TableRow {std::move(table.pending), def});
    table.pending.clear();
}

// A cell's place in the table's grid and what goes in it.
struct PlacedCell {
    int row = 0, column = 0, rows = 1, columns = 1;
    int shading = 0;
    QTextCharFormat::VerticalAlignment vAlign = QTextCharFormat::AlignTop;
    bool vFirst = false, vMerged = false;
    std::vector<const CellContent*> contents;
    BorderSides sides;   // of the cells merged into it: the right of the last, the bottom of the lowest
};

// The text column of A4 with margins of 2 cm, as RTF is written for.
constexpr int kRtfColumnTwips = 9638;

struct TableLayout {
    int rows = 0, columns = 0;
    std::vector<int> widths;   // twips per column; empty when the cells have no widths
    bool border = false;       // of the rows, for tables whose cells name no sides
    bool borderDouble = false;
    int borderWidth = 0, borderColour = 0, gap = -1;
    double percent = 0;        // of the text's width the table takes; 0: as wide as its cells
    bool cellSides = false;    // a cell names a side: each cell has its own
    std::vector<PlacedCell> cells;
};

bool IsEmpty(const CellContent& c)
{
    return c.nodes.empty() || (c.nodes.size() == 1 && c.nodes[0].table < 0 && c.nodes[0].first == c.nodes[0].last);
}

// The grid of a table: the cells' right edges of all rows are its column
// bounds, so cells that are wider (or merged by \clmgf, \clmrg) span columns;
// \clvmrg cells join the cell above.
TableLayout LayOut(const RtfParser& p, const TableTree& t)
{
    TableLayout out;
    struct Cell {
        int left = 0, right = 0;
        const CellDef* def = nullptr;
        std::vector<const CellContent*> contents;
        BorderSides sides {};
        std::vector<int> joints;   // left edges of the \clmrg cells joined to it
    };
    std::vector<std::vector<Cell>> rows;
    bool widths = true;
    std::vector<int> bounds;
    for (const TableRow& row : t.rows) {
        const RowDef* def = row.def >= 0 ? &p.rowDefs[size_t(row.def)] : nullptr;
        if (def) {
            out.border = out.border || def->border;
            out.borderDouble = out.borderDouble || def->borderDouble;
            out.borderWidth = std::max(out.borderWidth, def->borderWidth);
            out.borderColour = std::max(out.borderColour, def->borderColour);
            out.gap = std::max(out.gap, def->gap);
            if (def->widthType == 2 && def->width > 0)
                out.percent = std::max(out.percent, std::min(100.0, def->width / 50.0));
        }
        std::vector<Cell> cells;
        int left = def ? def->left : 0;
        for (size_t i = 0; i < row.cells.size(); ++i) {
            const CellDef* cd = def && i < def->cells.size() ? &def->cells[i] : nullptr;
            if (cd)
                for (const BorderSide& side : cd->sides)
                    out.cellSides = out.cellSides || side.given;
            if (!cd || cd->right <= left)
                widths = false;
            const int right = cd ? cd->right : left;
            if (cd && cd->merged && !cd->mergeFirst && !cells.empty()) {
                // joined to the cell before
                cells.back().right = std::max(cells.back().right, right);
                cells.back().joints.push_back(left);
                cells.back().sides[kRight] = cd->sides[kRight];
                if (!IsEmpty(row.cells[i]))
                    cells.back().contents.push_back(&row.cells[i]);
            } else {
                cells.push_back(Cell {left, right, cd, {&row.cells[i]}, cd ? cd->sides : BorderSides {}, {}});
            }
            left = std::max(left, right);
        }
        // a merged cell keeps the columns it covers, also where no other row has them
        for (const Cell& c : cells) {
            bounds.push_back(c.left);
            bounds.push_back(c.right);
            bounds.insert(bounds.end(), c.joints.begin(), c.joints.end());
        }
        rows.push_back(std::move(cells));
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    if (bounds.size() < 2 || bounds.size() - 1 > size_t(kMaxRtfColumns))
        widths = false;
    if (widths) {
        out.columns = int(bounds.size() - 1);
        for (size_t i = 1; i < bounds.size(); ++i)
            out.widths.push_back(bounds[i] - bounds[i - 1]);
        // Cells across the whole text column (a word processor's full-width table) share the
        // text's width, so the outer lines drawn round them stay on the page.
        if (out.percent == 0 && qint64(bounds.back()) - bounds.front() >= kRtfColumnTwips - 15)
            out.percent = 100;
    } else {
        for (const auto& cells : rows)
            out.columns = std::max(out.columns, int(cells.size()));
        out.columns = std::clamp(out.columns, 1, kMaxRtfColumns);
    }
    out.rows = int(rows.size());
    // The cell that a \clvmrg cell below joins, by column.
    std::vector<int> above(size_t(out.columns), -1);
    for (int r = 0; r < out.rows; ++r) {
        std::vector<int> next(size_t(out.columns), -1);
        for (size_t i = 0; i < rows[size_t(r)].size(); ++i) {
            const Cell& c = rows[size_t(r)][i];
            PlacedCell placed;
            placed.row = r;
            if (widths) {
                placed.column = int(std::lower_bound(bounds.begin(), bounds.end(), c.left) - bounds.begin());
                placed.columns = int(std::lower_bound(bounds.begin(), bounds.end(), c.right) - bounds.begin()) -
                                 placed.column;
            } else {
                placed.column = int(i);
            }
            if (placed.column >= out.columns) {
                // beyond the last column: joined to the row's last cell
                if (!out.cells.empty() && out.cells.back().row == r)
                    out.cells.back().contents.insert(out.cells.back().contents.end(), c.contents.begin(),
                                                     c.contents.end());
                continue;
            }
            placed.columns = std::clamp(placed.columns, 1, out.columns - placed.column);
            placed.vFirst = c.def && c.def->vMergeFirst;
            placed.vMerged = c.def && c.def->vMerged;
            placed.shading = c.def ? c.def->shading : 0;
            placed.vAlign = c.def ? c.def->vAlign : QTextCharFormat::AlignTop;
            const int top = above[size_t(placed.column)];
            if (placed.vMerged && top >= 0 && out.cells[size_t(top)].columns == placed.columns &&
                out.cells[size_t(top)].row + out.cells[size_t(top)].rows == r) {
                PlacedCell& anchor = out.cells[size_t(top)];
                ++anchor.rows;
                anchor.sides[kBottom] = c.sides[kBottom];
                for (const CellContent* content : c.contents)
                    if (!IsEmpty(*content))
                        anchor.contents.push_back(content);
                next[size_t(placed.column)] = top;
                continue;
            }
            placed.contents = c.contents;
            placed.sides = c.sides;
            out.cells.push_back(std::move(placed));
            if (out.cells.back().vFirst || out.cells.back().vMerged)
                next[size_t(out.cells.back().column)] = int(out.cells.size() - 1);
        }
        above = std::move(next);
    }
    // Double lines of the rows, with no cell naming a side, are drawn as double cell sides are.
    if (out.border && out.borderDouble && !out.cellSides) {
        const BorderSide side {.given = true, .style = QTextFrameFormat::BorderStyle_Double,
                               .width = out.borderWidth, .colour = out.borderColour};
        for (PlacedCell& cell : out.cells)
            cell.sides.fill(side);
        out.cellSides = true;
    }
    return out;
}

// Puts the tree into a document at a cursor.
class Builder {
public:
    Builder(const RtfParser& p, const Tree& tree, const TRtfPictureSink& sink, QTextCursor& cursor)
        : p_(p), tree_(tree), sink_(sink)
    {
        formats_.reserve(p.charStates.size());
        for (const CharState& s : p.charStates)
            formats_.push_back(CharFormat(p, s));
        stored_.resize(p.charStates.size());
        names_.resize(p.pictures.size());
        rest_ = cursor.blockFormat();
        rest_.clearProperty(QTextFormat::PageBreakPolicy);
        base_ = cursor.blockFormat();
        base_.clearProperty(QTextFormat::ObjectIndex);
        // An indent step of a list, as the document being read into draws it.
        if (const QTextDocument* doc = cursor.document())
            listStep_ = std::max(1, qRound(doc->indentWidth() * 15));
    }
    void Nodes(QTextCursor& c, const std::vector<Node>& nodes, bool inCell);
    int Refused() const { return refused_; }
    // The text read begins with pictures on a line of their own.
    bool PictureLineFirst() const { return pictureLineFirst_; }

private:
    void Runs(QTextCursor& c, int first, int last, QTextCharFormat& caret);
    bool Image(int index, QTextImageFormat& image);
    bool PictureLine(QTextCursor& c, const Node& n, const QTextCharFormat& caret);
    void ApplyPara(QTextCursor& c, int para, QHash<QPair<int, int>, QPointer<QTextList>>& lists);
    void Table(QTextCursor& c, const TableTree& t);
    QTextTableCellFormat CellSidesFormat(QTextTableCellFormat f, const BorderSides& sides) const;
    const BorderSide* GridSide(const TableLayout& layout) const;
    QColor Colour(int index) const;
    void Shade(QTextTable* table, const TableLayout& layout) const;
    QTextListFormat ListFormat(const ParaState& para) const;
    static void MarkInTextFormat(const QTextBlock& block);
    LevelDef Level(const ParaState& para) const;
    bool Unmarked(const ParaState& para) const;
    int listStep_ = 600;   // twips

    const RtfParser& p_;
    const Tree& tree_;
    const TRtfPictureSink& sink_;
    std::vector<QTextCharFormat> formats_;
    std::vector<bool> stored_;
    std::vector<QString> names_;   // of pictures put in
    QTextBlockFormat base_;
    QTextBlockFormat rest_;        // of the caret's paragraph, its list too: what follows the last paragraph mark keeps it
    bool firstBlock_ = true;       // the caret's paragraph, still keeping its own format
    int refused_ = 0;              // pictures the sink did not take
    bool pictureLineFirst_ = false;
};

// The side a shape floats on when the text wraps around it: the one its \shpwrk leaves
// free of text, else its horizontal place, else the half of the column it stands in.
QTextFrameFormat::Position FloatSide(const Picture& picture)
{
    if (!picture.shape || (picture.wrap != 2 && picture.wrap != 4 && picture.wrap != 5))
        return QTextFrameFormat::InFlow;
    if (picture.wrapSide == 1 || picture.wrapSide == 2)
        return picture.wrapSide == 1 ? QTextFrameFormat::FloatRight : QTextFrameFormat::FloatLeft;
    if (picture.posH == 1 || picture.posH == 3)
        return picture.posH == 3 ? QTextFrameFormat::FloatRight : QTextFrameFormat::FloatLeft;
    // the text on the larger side, on the left of a centred one
    return qint64(picture.left) + picture.right >= kRtfColumnTwips ? QTextFrameFormat::FloatRight
                                                                   : QTextFrameFormat::FloatLeft;
}

// A shape that stands in its line as a character does: placed from its character
// (posrelh 3) with no distance to it, reaching above that line's baseline, the text
// neither beside nor above and below it (\shpwr3): the drawing a word processor
// anchors "as character" and writes without its wrap.
bool InLine(const Picture& picture)
{
    return picture.shape && picture.wrap == 3 && picture.posRelH == 3 && picture.left == 0 && picture.top < 0;
}

// A shape the text does not flow beside: \shpwr1 keeps the text above and below
// it, 3 puts it in front of or behind the text.
bool StandsAlone(const Picture& picture)
{
    return picture.shape && (picture.wrap == 1 || picture.wrap == 3) && !InLine(picture);
}

// The width of the file's text column: its page less its margins.
int ColumnTwips(const RtfParser& p)
{
    const int column = p.paperWidth - p.marginLeft - p.marginRight;
    return p.paperWidth > 0 && column >= 720 && column <= kMaxTwips ? column : kRtfColumnTwips;
}

// Where a shape on its own line stands: by its posh, else by the room its \shpleft
// and \shpright leave in the column: the same on both sides centred, none on the
// right at the right, else at the left indented by its room there (twips).
std::pair<Qt::Alignment, int> AlonePlace(const Picture& picture, int column)
{
    if (picture.posH == 2)
        return {Qt::AlignHCenter, 0};
    if (picture.posH == 3 || picture.posH == 5)
        return {Qt::AlignRight, 0};
    if (picture.posH == 1 || picture.posH == 4)
        return {Qt::AlignLeft, 0};
    constexpr qint64 slack = 60;   // a word processor's rounding
    const qint64 left = std::clamp<qint64>(picture.left, 0, column);
    const qint64 right = std::clamp<qint64>(qint64(column) - picture.right, 0, column);
    if (std::abs(left - right) <= slack && left > slack)
        return {Qt::AlignHCenter, 0};
    if (right <= slack && left > slack)
        return {Qt::AlignRight, 0};
    return {Qt::AlignLeft, left > slack ? int(left) : 0};
}

// The picture of `index` at its shown size: the goal scaled, else the picture's own
// scaled. False when the sink refused it, counted.
bool Builder::Image(int index, QTextImageFormat& image)
{
    const Picture& picture = p_.pictures[size_t(index)];
    QString& name = names_[size_t(index)];
    if (name.isEmpty())
        name = sink_(picture.bytes);
    if (name.isEmpty()) {
        ++refused_;
        return false;
    }
    image.setName(name);
    const double w = (picture.goalWidth > 0 ? picture.goalWidth / 15.0 : picture.width) * picture.scaleX / 100.0;
    const double h = (picture.goalHeight > 0 ? picture.goalHeight / 15.0 : picture.height) * picture.scaleY / 100.0;
    if (w >= 0.5 && h >= 0.5) {
        image.setWidth(std::min(32767.0, std::round(w)));
        image.setHeight(std::min(32767.0, std::round(h)));
    }
    return true;
}

// The shapes of a paragraph that no text stands beside (\shpwr1: text above and below,
// 3: in front of or behind it) go on a line of their own above the paragraph, placed
// as the shape is; the paragraph's text, and what the caret's paragraph held after
// the caret, follow in a paragraph of their own. False when there were none.
bool Builder::PictureLine(QTextCursor& c, const Node& n, const QTextCharFormat& caret)
{
    std::vector<QTextImageFormat> images;
    Qt::Alignment align = Qt::AlignLeft;
    int indent = 0;
    for (int i = n.first; i < n.last; ++i) {
        const Run& run = p_.runs[size_t(i)];
        if (run.kind != Run::Picture || !StandsAlone(p_.pictures[size_t(run.index)]))
            continue;
        QTextImageFormat image;
        if (!Image(run.index, image))
            continue;
        if (images.empty())
            std::tie(align, indent) = AlonePlace(p_.pictures[size_t(run.index)], ColumnTwips(p_));
        images.push_back(image);
    }
    if (images.empty())
        return false;
    if (c.positionInBlock() > 0)
        c.insertBlock(c.blockFormat(), caret);
    QTextBlockFormat text = c.blockFormat();
    const bool pageBreak = text.pageBreakPolicy() != QTextFormat::PageBreak_Auto ||
                           (n.para >= 0 && p_.paraStates[size_t(n.para)].pageBreak);
    text.clearProperty(QTextFormat::PageBreakPolicy);
    for (const QTextImageFormat& image : images)
        c.insertImage(image);
    c.insertBlock(text, caret);
    QTextBlock line = c.block().previous();
    if (QTextList* list = line.textList())
        list->remove(line);
    QTextBlockFormat f;
    f.setAlignment(align);
    if (indent > 0)
        f.setLeftMargin(indent / 15.0);
    if (pageBreak)
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(line).setBlockFormat(f);
    return true;
}

void Builder::Runs(QTextCursor& c, int first, int last, QTextCharFormat& caret)
{
    for (int i = first; i < last; ++i) {
        const Run& run = p_.runs[size_t(i)];
        if (run.kind == Run::Picture) {
            const Picture& picture = p_.pictures[size_t(run.index)];
            if (StandsAlone(picture))
                continue;   // on its line above the paragraph
            QTextImageFormat image;
            if (!Image(run.index, image))
                continue;
            // A shape the text flows around floats on its side; another stands beside its
            // paragraph from the top: its line's text at the picture's top.
            if (const QTextFrameFormat::Position side = FloatSide(picture); side != QTextFrameFormat::InFlow) {
                image.setProperty(QTextFormat::CssFloat, int(side));
                c.insertImage(image, side);
                continue;
            }
            if (InLine(picture)) {
                // on the baseline, or centred on it when its box reaches as far below it
                constexpr qint64 slack = 60;   // a word processor's rounding
                if (picture.bottom > slack && std::abs(qint64(picture.top) + picture.bottom) <= 2 * slack)
                    image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            } else if (picture.shape || picture.posV == 1)
                image.setVerticalAlignment(QTextCharFormat::AlignTop);
            else if (picture.posV == 2)
                image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            else if (picture.posV == 3)
                image.setVerticalAlignment(QTextCharFormat::AlignBottom);
            c.insertImage(image);
            continue;
        }
        if (run.kind != Run::Text)
            continue;
        // Qt copies the characters: no string of the run's own.
        const QString text = QString::fromRawData(p_.text.constData() + run.start, run.length);
        QTextCharFormat& format = formats_[size_t(run.chars)];
        c.insertText(text, format);
        if (!stored_[size_t(run.chars)]) {
            format = Stored(c.document(), format);
            stored_[size_t(run.chars)] = true;
        }
        caret = format;   // the format at the caret now
    }
}

// The list level of a paragraph in a list.
LevelDef Builder::Level(const ParaState& para) const
{
    if (para.list < 0)
        return p_.pnLists[size_t(-1 - para.list)];
    const int id = p_.listOverrides.value(para.list, -1);
    for (const ListDef& list : p_.lists)
        if (list.id == id && !list.levels.empty())
            return list.levels[std::min(size_t(para.listLevel), list.levels.size() - 1)];
    return {};
}

// A level without a number (\levelnfc255) and without a character of its own
// draws no mark: its paragraphs are in no list.
bool Builder::Unmarked(const ParaState& para) const
{
    if (para.list == 0)
        return true;
    const LevelDef level = Level(para);
    return level.nfc == 255 && std::none_of(level.text.begin() + std::min<qsizetype>(1, level.text.size()),
                                            level.text.end(), [](QChar ch) { return ch.unicode() > 0x20; });
}

// The marks of a list level: its number kind and the text around the number of
// level `index`, or its bullet.
QTextListFormat LevelMarks(const LevelDef& level, int index)
{
    QTextListFormat f;
    switch (level.nfc) {
    case 1: f.setStyle(QTextListFormat::ListUpperRoman); break;
    case 2: f.setStyle(QTextListFormat::ListLowerRoman); break;
    case 3: f.setStyle(QTextListFormat::ListUpperAlpha); break;
    case 4: f.setStyle(QTextListFormat::ListLowerAlpha); break;
    case 23:
    case 255: {
        const QChar m = level.text.isEmpty() ? QChar() : level.text.back();
        if (m == QLatin1Char('o') || m == QChar(0x25E6) || m == QChar(0x25CB))
            f.setStyle(QTextListFormat::ListCircle);
        else if (m == QChar(0x25AA) || m == QChar(0x25A0) || m == QChar(0xA7))
            f.setStyle(QTextListFormat::ListSquare);
        else
            f.setStyle(QTextListFormat::ListDisc);
        return f;
    }
    default: f.setStyle(QTextListFormat::ListDecimal); break;
    }
    // The text around the level's own number.
    const qsizetype at = level.text.indexOf(QChar(char16_t(index)), 1);
    if (at >= 0) {
        const auto printable = [](QString s) {
            s.removeIf([](QChar ch) { return ch.unicode() < 0x20; });
            return s;
        };
        f.setNumberPrefix(printable(level.text.mid(1, at - 1)));
        f.setNumberSuffix(printable(level.text.mid(at + 1)));
    }
    return f;
}

TReadListLevel ReadLevel(const LevelDef& level, int index)
{
    const QTextListFormat marks = LevelMarks(level, index);
    TReadListLevel l;
    l.Style = marks.style();
    l.Prefix = marks.numberPrefix();
    l.Suffix = marks.hasProperty(QTextFormat::ListNumberSuffix) ? marks.numberSuffix() : QString();
    l.LeftTwips = level.left;
    l.FirstTwips = level.first;
    l.Given = true;
    return l;
}

QTextListFormat Builder::ListFormat(const ParaState& para) const
{
    QTextListFormat f = LevelMarks(Level(para), para.listLevel);
    // A list at the margin (\li under an indent step at the first level, half a
    // step below) keeps its marker there; the rest is the paragraph's margin. Its
    // marker is drawn left of the text: text closer to the margin than a bullet and
    // its gap leaves it no room, such a list takes the first step.
    const bool atMargin = para.leftGiven && (para.left < listStep_ / 2 ||
                                             (para.listLevel == 0 && para.left < listStep_));
    const bool room = para.left >= kListMarkRoom;
    f.setIndent(atMargin ? (room ? 0 : 1) : para.listLevel + 1);
    // The list it belongs to, its level and the levels that list defines, for the
    // editor to make them its own.
    f.setProperty(kReadListProperty, para.list);
    f.setProperty(kListLevelProperty, para.listLevel);
    QList<TReadListLevel> levels(kReadListLevels);
    if (para.list < 0) {
        // no list table: the level stands where its paragraph does
        levels[para.listLevel] = ReadLevel(Level(para), para.listLevel);
        levels[para.listLevel].LeftTwips = para.leftGiven ? std::max(0, para.left) : -1;
        levels[para.listLevel].FirstTwips = para.first;
    } else {
        const int id = p_.listOverrides.value(para.list, -1);
        for (const ListDef& list : p_.lists)
            if (list.id == id) {
                for (size_t i = 0; i < list.levels.size() && i < size_t(kReadListLevels); ++i)
                    levels[qsizetype(i)] = ReadLevel(list.levels[i], int(i));
                break;
            }
        if (!levels[para.listLevel].Given)
            levels[para.listLevel] = ReadLevel(Level(para), para.listLevel);
    }
    f.setProperty(kReadListLevelsProperty, ReadListLevelsText(levels));
    return f;
}

void Builder::ApplyPara(QTextCursor& c, int index, QHash<QPair<int, int>, QPointer<QTextList>>& lists)
{
    const ParaState& para = p_.paraStates[size_t(index)];
    const bool caretBlock = std::exchange(firstBlock_, false);
    QTextBlockFormat f = caretBlock ? c.blockFormat() : base_;
    f.setAlignment(para.align);
    const auto length = [&f](int property, int twips) {
        if (twips != 0)
            f.setProperty(property, twips / 15.0);
        else
            f.clearProperty(property);
    };
    const bool listed = !Unmarked(para);
    const QPair<int, int> key(para.list, para.listLevel);
    // Qt deletes a list whose last paragraph leaves it: the pointer then goes null
    const QPointer<QTextList> list = listed ? lists.value(key) : nullptr;
    if (!listed) {
        f.clearProperty(kReadListLeftProperty);
        length(QTextFormat::BlockLeftMargin, para.left);
        length(QTextFormat::TextIndent, para.first);
    } else {
        // What the file indents beyond the list's steps stays as the paragraph's
        // margin; items of a list read before go by its steps.
        const int steps = (list ? list->format().indent() : ListFormat(para).indent()) * listStep_;
        length(QTextFormat::BlockLeftMargin, para.leftGiven ? std::max(0, para.left - steps) : 0);
        if (para.leftGiven)
            f.setProperty(kReadListLeftProperty, para.left);
        else
            f.clearProperty(kReadListLeftProperty);
    }
    length(QTextFormat::BlockRightMargin, para.right);
    length(QTextFormat::BlockTopMargin, para.before);
    length(QTextFormat::BlockBottomMargin, para.after);
    if (para.lineSpacing == 0 || (para.lineMultiple && para.lineSpacing < 0)) {
        f.clearProperty(QTextFormat::LineHeight);
        f.clearProperty(QTextFormat::LineHeightType);
    } else if (para.lineMultiple) {
        f.setLineHeight(std::min(para.lineSpacing, 2400) * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
    } else {
        f.setLineHeight(std::abs(para.lineSpacing) / 15.0,
                        para.lineSpacing > 0 ? QTextBlockFormat::MinimumHeight : QTextBlockFormat::FixedHeight);
    }
    if (para.pageBreak)
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    else if (!caretBlock)
        f.clearProperty(QTextFormat::PageBreakPolicy);
    if (para.heading > 0)
        f.setHeadingLevel(para.heading);
    else if (!caretBlock)
        f.clearProperty(QTextFormat::HeadingLevel);
    if (!listed) {
        if (!caretBlock || para.list != 0)
            f.clearProperty(QTextFormat::ObjectIndex);
        c.setBlockFormat(f);
        lists.removeIf([](const auto& entry) { return entry.key().first < 0; });   // a \pn list ends
        return;
    }
    f.clearProperty(QTextFormat::ObjectIndex);
    c.setBlockFormat(f);
    if (list)
        list->add(c.block());
    else
        lists.insert(key, c.createList(ListFormat(para)));
}

// A list item's number or bullet is drawn in its paragraph's character format:
// that of its text, as a word processor draws it, not the one before it.
void Builder::MarkInTextFormat(const QTextBlock& block)
{
    if (!block.textList() || block.length() < 2)
        return;
    QTextCursor first(block);
    first.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat text = first.charFormat();
    if (text.isImageFormat())
        return;
    // the look of the letters only
    QTextCharFormat f = block.charFormat();
    for (const int property : {int(QTextFormat::FontFamilies), int(QTextFormat::FontPointSize),
                               int(QTextFormat::FontWeight), int(QTextFormat::FontItalic)}) {
        if (text.hasProperty(property))
            f.setProperty(property, text.property(property));
        else
            f.clearProperty(property);
    }
    if (f != block.charFormat())
        QTextCursor(block).setBlockCharFormat(f);
}

void Builder::Nodes(QTextCursor& c, const std::vector<Node>& nodes, bool inCell)
{
    QHash<QPair<int, int>, QPointer<QTextList>> lists;
    QTextCharFormat caret = c.charFormat();
    caret.clearProperty(QTextFormat::ObjectType);
    int applied = -2;   // the paragraph state on the cursor's paragraph
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        if (n.table >= 0) {
            Table(c, tree_.tables[size_t(n.table)]);
            applied = -2;
            firstBlock_ = false;
            continue;
        }
        // A paragraph of the state of the one before takes its format with the
        // new paragraph, its list too; a page break it does not take. Text
        // without a paragraph mark going into a paragraph with text leaves that
        // paragraph's format as it is.
        const bool intoText = n.trailing && firstBlock_ && !c.block().text().isEmpty();
        const bool pictureLine = PictureLine(c, n, caret);
        pictureLineFirst_ = pictureLineFirst_ || (pictureLine && i == 0 && !inCell);
        if (n.para >= 0 && !intoText && (n.para != applied || p_.paraStates[size_t(n.para)].pageBreak)) {
            ApplyPara(c, n.para, lists);
            applied = n.para;
        }
        if (pictureLine && c.blockFormat().pageBreakPolicy() != QTextFormat::PageBreak_Auto) {
            // the break stands before the picture's line
            QTextBlockFormat f = c.blockFormat();
            f.clearProperty(QTextFormat::PageBreakPolicy);
            c.setBlockFormat(f);
        }
        firstBlock_ = false;
        Runs(c, n.first, n.last, caret);
        MarkInTextFormat(c.block());
        const Node* next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
        // A paragraph before a table ends with the table's start.
        if (next ? next->table < 0 : (n.ended && !inCell)) {
            QTextBlockFormat f = next ? c.blockFormat() : rest_;
            f.clearProperty(QTextFormat::PageBreakPolicy);
            c.insertBlock(f, caret);
        }
    }
}

// The cell's sides as the file gives them: a side named without a line and one
// not named are explicitly none, so that neither the table nor a neighbour's
// missing side draws one there.
QTextTableCellFormat Builder::CellSidesFormat(QTextTableCellFormat f, const BorderSides& sides) const
{
    static constexpr QTextFormat::Property kWidth[] = {
        QTextFormat::TableCellTopBorder, QTextFormat::TableCellLeftBorder, QTextFormat::TableCellBottomBorder,
        QTextFormat::TableCellRightBorder};
    static constexpr QTextFormat::Property kStyle[] = {
        QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellLeftBorderStyle,
        QTextFormat::TableCellBottomBorderStyle, QTextFormat::TableCellRightBorderStyle};
    static constexpr QTextFormat::Property kBrush[] = {
        QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellLeftBorderBrush,
        QTextFormat::TableCellBottomBorderBrush, QTextFormat::TableCellRightBorderBrush};
    for (size_t i = 0; i < sides.size(); ++i) {
        const BorderSide& side = sides[i];
        const bool drawn = side.style != QTextFrameFormat::BorderStyle_None;
        // a drawn line is at least a pixel wide; \brdrw of a double line is each of its
        // two lines and the gap between them, a pixel is 15 twips
        const qreal width = side.style == QTextFrameFormat::BorderStyle_Double
                                ? std::max(1.0, side.width * 3 / 15.0)
                                : drawn || side.width > 0 ? std::max(1.0, std::round(side.width / 15.0))
                                                          : 0.0;
        f.setProperty(kWidth[i], width);
        f.setProperty(kStyle[i], int(side.style));
        if (const QColor colour = Colour(side.colour); colour.isValid())
            f.setProperty(kBrush[i], QBrush(colour));
        else
            f.clearProperty(kBrush[i]);
    }
    return f;
}

// The side every cell has on all its sides when it is a single solid line a
// pixel wide: the table's grid draws just that. Else none.
const BorderSide* Builder::GridSide(const TableLayout& layout) const
{
    if (layout.cells.empty())
        return nullptr;
    const BorderSide& first = layout.cells.front().sides[kTop];
    const QColor colour = Colour(first.colour);
    for (const PlacedCell& cell : layout.cells)
        for (const BorderSide& side : cell.sides)
            if (!side.given || side.style != QTextFrameFormat::BorderStyle_Solid || std::round(side.width / 15.0) > 1 ||
                Colour(side.colour) != colour)
                return nullptr;
    return &first;
}

// A colour of the colour table; invalid for automatic.
QColor Builder::Colour(int index) const
{
    return index > 0 && index < p_.colours.size() ? p_.colours.at(index) : QColor();
}

void Builder::Table(QTextCursor& c, const TableTree& t)
{
    const TableLayout layout = LayOut(p_, t);
    if (layout.rows == 0 || layout.columns == 0)
        return;
    QTextTableFormat f;
    f.setBorderCollapse(true);
    f.setCellSpacing(0);
    // in quarter pixels, as a pixel is 15 twips and the writer rounds to twips
    f.setCellPadding(layout.gap >= 0 ? std::round(layout.gap / 15.0 * 4) / 4 : 4);
    // lines of no colour of their own are drawn black
    f.clearProperty(QTextFormat::FrameBorderBrush);
    const BorderSide* grid = layout.cellSides ? GridSide(layout) : nullptr;
    if (grid) {
        f.setBorder(1);
        f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        if (const QColor colour = Colour(grid->colour); colour.isValid())
            f.setBorderBrush(colour);
    } else if (layout.cellSides) {
        f.setBorder(0);   // the cells draw their sides
    } else if (layout.border) {
        f.setBorder(std::max(1.0, std::round(layout.borderWidth / 15.0)));
        f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    } else {
        f.setBorder(0);
    }
    if (!layout.widths.empty()) {
        // A table of a part of the text's width shares it out as its cells do.
        const double sum = std::accumulate(layout.widths.begin(), layout.widths.end(), 0.0);
        const bool relative = layout.percent > 0 && sum > 0;
        QList<QTextLength> widths;
        for (int w : layout.widths)
            widths << (relative ? QTextLength(QTextLength::PercentageLength, 100.0 * w / sum)
                                : QTextLength(QTextLength::FixedLength, w / 15.0));
        f.setColumnWidthConstraints(widths);
        if (relative)
            f.setWidth(QTextLength(QTextLength::PercentageLength, layout.percent));
    }
    QTextTable* table = c.insertTable(layout.rows, layout.columns, f);
    for (const PlacedCell& cell : layout.cells)
        if (cell.rows > 1 || cell.columns > 1)
            table->mergeCells(cell.row, cell.column, std::min(cell.rows, layout.rows - cell.row), cell.columns);
    if (layout.cellSides && !grid)
        for (const PlacedCell& cell : layout.cells) {
            QTextTableCell at = table->cellAt(cell.row, cell.column);
            at.setFormat(CellSidesFormat(at.format().toTableCellFormat(), cell.sides));
        }
    Shade(table, layout);
    for (const PlacedCell& cell : layout.cells) {
        QTextCursor in = table->cellAt(cell.row, cell.column).firstCursorPosition();
        for (size_t i = 0; i < cell.contents.size(); ++i) {
            if (i > 0)
                in.insertBlock();
            Nodes(in, cell.contents[i]->nodes, true);
        }
    }
    KeepListItemBeforeTableShown(table);
    c = table->lastCursorPosition();
    c.movePosition(QTextCursor::NextBlock);
}

// The cells' backgrounds of \clcbpat and their places in height of \clvertalc and \clvertalb.
void Builder::Shade(QTextTable* table, const TableLayout& layout) const
{
    for (const PlacedCell& cell : layout.cells) {
        const bool shaded =
            cell.shading > 0 && cell.shading < p_.colours.size() && p_.colours.at(cell.shading).isValid();
        if (!shaded && cell.vAlign == QTextCharFormat::AlignTop)
            continue;
        QTextTableCell at = table->cellAt(cell.row, cell.column);
        QTextTableCellFormat f = at.format().toTableCellFormat();
        if (shaded)
            f.setBackground(p_.colours.at(cell.shading));
        if (cell.vAlign != QTextCharFormat::AlignTop)
            f.setVerticalAlignment(cell.vAlign);
        at.setFormat(f);
    }
}

// The pictures read into a document so far, a child of the document: a later read
// into the same document names its pictures after them.
class TRtfPictureCount : public QObject {
public:
    using QObject::QObject;
    int Count = 0;
};

TRtfPictureCount& PictureCount(QTextDocument* doc)
{
    for (QObject* child : doc->children())
        if (auto* count = dynamic_cast<TRtfPictureCount*>(child))
            return *count;
    return *new TRtfPictureCount(doc);
}

// Pictures as byte resources of the document, under names of their own; one too
// costly to decode, or over the budget of this reading, is left out.
TRtfPictureSink ResourceSink(QTextDocument* doc, const std::shared_ptr<TPictureReadingBudget>& budget)
{
    return [doc, budget](const QByteArray& bytes) {
        if (!budget->Take(bytes))
            return QString();
        const int n = ++PictureCount(doc).Count;
        const QString name = QStringLiteral("rtfpic/%1").arg(n);
        doc->addResource(QTextDocument::ImageResource, QUrl(name), bytes);
        return name;
    };
}

// The cells of the tables as Qt makes them: rows times columns.
qint64 GridCells(const RtfParser& parser, const Tree& tree)
{
    qint64 cells = 0;
    for (const TableTree& table : tree.tables) {
        const TableLayout layout = LayOut(parser, table);
        cells += qint64(layout.rows) * layout.columns;
    }
    return cells;
}

// What the paragraphs of a table at `depth` and of the tables in it weigh, cells
// as Qt makes them: the ones filling a row up to the table's columns too, and
// paragraphs with their ends, the empty ones Qt keeps around tables too, as the
// document holding them weighs them.
qint64 GridWeight(const RtfParser& parser, const Tree& tree, const TableTree& table, int depth)
{
    const TableLayout layout = LayOut(parser, table);
    qint64 slots = qint64(layout.rows) * layout.columns;
    qint64 weight = 0;
    for (const PlacedCell& cell : layout.cells) {
        slots -= qint64(cell.rows) * cell.columns;
        // The cursor stands in an empty paragraph of its own: at the cell's start,
        // after a table, after the paragraph break between the cell's parts. Qt
        // keeps it before a table put there, and at the cell's end.
        bool empty = true;
        for (size_t part = 0; part < cell.contents.size(); ++part) {
            if (part > 0) {
                if (empty)
                    weight += BlockWeight(1, depth);
                empty = true;
            }
            for (const Node& node : cell.contents[part]->nodes) {
                if (node.table >= 0) {
                    if (empty)
                        weight += BlockWeight(1, depth);
                    weight += GridWeight(parser, tree, tree.tables[size_t(node.table)], depth + 1);
                    empty = true;
                    continue;
                }
                qint64 length = 0;
                for (int i = node.first; i < node.last; ++i) {
                    const Run& r = parser.runs[size_t(i)];
                    length += r.kind == Run::Text ? r.length : r.kind == Run::Picture ? 1 : 0;
                }
                weight += BlockWeight(length + 1, depth);
                empty = false;
            }
        }
        if (empty)
            weight += BlockWeight(1, depth);
    }
    // the cells no row of the text fills, each an empty paragraph
    return weight + std::max<qint64>(0, slots) * BlockWeight(1, depth);
}

// The text's tables, nested as deep as their cells, filled up as Qt makes
// them, weigh no more than a text takes in (paragraphs deeper joining them):
// what the editor would refuse after reading is flattened before it is built.
Tree TreeWithinWeight(const RtfParser& parser)
{
    for (int depth = NestingWithinWeight(parser);; --depth) {
        Tree tree(parser, depth);
        qint64 weight = 0;
        for (const Node& node : tree.top.nodes)
            if (node.table >= 0 && weight <= kMaxInsertedTableWeight)
                weight += GridWeight(parser, tree, tree.tables[size_t(node.table)], 1);
        if (depth <= 1 || weight <= kMaxInsertedTableWeight)
            return tree;
    }
}

// Returns the pictures left out.
// `budget` is that of the resource sink, when no sink is given.
int InsertParsed(QTextCursor& cursor, const RtfParser& parser, const Tree& tree, const TRtfPictureSink& pictures,
                 const std::shared_ptr<TPictureReadingBudget>& budget, bool* pictureLineFirst = nullptr)
{
    const TRtfPictureSink sink = pictures ? pictures : ResourceSink(cursor.document(), budget);
    Builder builder(parser, tree, sink, cursor);
    builder.Nodes(cursor, tree.top.nodes, false);
    if (pictureLineFirst)
        *pictureLineFirst = builder.PictureLineFirst();
    return parser.picturesLeftOut + builder.Refused();
}

} // namespace

QString PicturesLeftOutText(int leftOut, const TPictureReadingBudget& budget, int maxSide, int beyondCount)
{
    QStringList texts;
    const int other = leftOut - budget.Costly() - budget.Refused() - beyondCount;
    if (other > 0)
        texts << (maxSide > 0 ? QStringLiteral("%1 Bild(er) des Textes wurden nicht übernommen: Gelesen werden PNG- "
                                               "und JPEG-Bilder bis %2 × %2 Pixel.")
                                    .arg(other)
                                    .arg(maxSide)
                              : QStringLiteral("%1 Bild(er) des Textes wurden nicht übernommen: Gelesen werden PNG- "
                                               "und JPEG-Bilder.")
                                    .arg(other));
    if (budget.Costly() > 0)
        texts << QStringLiteral("%1 Bild(er) des Textes wurden nicht übernommen: Ein Bild darf beim Lesen "
                                "höchstens %2 Millionen Bildpunkte × Durchgänge kosten.")
                     .arg(budget.Costly())
                     .arg(kMaxJpegWork / 1000000);
    if (budget.Refused() > 0)
        texts << QStringLiteral("Die letzten %1 Bild(er) des Textes wurden nicht übernommen: Die Bilder eines "
                                "Textes dürfen beim Lesen zusammen höchstens %2 Millionen Bildpunkte × "
                                "Durchgänge kosten.")
                     .arg(budget.Refused())
                     .arg(kMaxReadingPictureWork / 1000000);
    if (beyondCount > 0)
        texts << QStringLiteral("Die letzten %1 Bild(er) des Textes wurden nicht übernommen: Aus einem Text werden "
                                "höchstens %2 Bilder gelesen.")
                     .arg(beyondCount)
                     .arg(kMaxRtfPictures);
    return texts.join(QLatin1Char('\n'));
}

bool StreamRtfIntoRichEdit(QTextEdit* edit, QIODevice* stream, QString* refused, QString* leftOut)
{
    QByteArray bytes;
    std::unique_ptr<RtfParser> parsed;
    if (!ParseFor(edit, stream, bytes, parsed, refused))
        return false;
    const Tree tree = TreeWithinWeight(*parsed);
    if (edit->acceptRichText() && GridCells(*parsed, tree) > kMaxRtfTableCells) {
        if (refused)
            *refused = TablesTooLarge();
        return false;
    }
    TLazyLayout lazy(edit->document(), RunsLength(*parsed));
    QTextCursor cursor = edit->textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const auto budget = std::make_shared<TPictureReadingBudget>();
    int left = 0;
    if (edit->acceptRichText())
        left = InsertParsed(cursor, *parsed, tree, {}, budget);
    else
        cursor.insertText(PlainText(*parsed));
    cursor.endEditBlock();
    edit->setTextCursor(cursor);
    if (leftOut)
        *leftOut = PicturesLeftOutText(left, *budget, 0, parsed->picturesBeyondCount);
    return true;
}

bool StreamRtfIntoDocument(QTextDocument* document, QIODevice* stream, const TRtfPictureSink& pictures, int* leftOut,
                           QString* refused, int* beyondCount, bool* pictureLineFirst)
{
    QByteArray bytes;
    std::unique_ptr<RtfParser> parsed;
    if (!ParseFor(document, stream, bytes, parsed, refused))
        return false;
    const Tree tree = TreeWithinWeight(*parsed);
    if (GridCells(*parsed, tree) > kMaxRtfTableCells) {
        if (refused)
            *refused = TablesTooLarge();
        return false;
    }
    TLazyLayout lazy(document, RunsLength(*parsed));
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    const auto budget = std::make_shared<TPictureReadingBudget>();
    const int left = InsertParsed(cursor, *parsed, tree, pictures, budget, pictureLineFirst);
    cursor.endEditBlock();
    if (leftOut)
        *leftOut = left;
    if (beyondCount)
        *beyondCount = parsed->picturesBeyondCount;
    return true;
}

bool StreamRtfIntoRichEdit(QPlainTextEdit* edit, QIODevice* stream)
{
    QByteArray bytes;
    std::unique_ptr<RtfParser> parser;
    if (!ParseFor(edit, stream, bytes, parser))
        return false;
    QTextCursor cursor = edit->textCursor();
    cursor.insertText(PlainText(*parser));
    edit->setTextCursor(cursor);
    return true;
}

void KeepListItemBeforeTableShown(QTextTable* table)
{
    if (!table || table->firstPosition() < 1)
        return;
    const QTextBlock before = table->document()->findBlock(table->firstPosition() - 1);
    // Qt leaves in place an empty paragraph with a background of its own (here none to see).
    if (!before.isValid() || !before.textList() || before.length() != 1 ||
        before.blockFormat().hasProperty(QTextFormat::BackgroundBrush))
        return;
    QTextBlockFormat keep;
    keep.setBackground(QBrush(Qt::NoBrush));
    QTextCursor(before).mergeBlockFormat(keep);
}
