// Tests of the text helpers: replacing, splitting, quoting, numbers, stamps, sorting, lists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include "foundation/strutils.h"
#include "platform/formatsettings.h"
#include "platform/seams.h"

namespace {
QString S(const char* utf8) { return QString::fromUtf8(utf8); }
}

TEST(StrUtils, ReplaceAllInText)
{
    // Matches ignore case, umlauts included, and are taken from left to right without overlap: in
    // "aaa" the first two letters become "R" and the single "a" left over stays. An empty search
    // text changes nothing. Where a letter has no counterpart in the other case, only the same
    // character matches.
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"ÄRGER ärger", "ä", "ae", "aeRGER aerger"},
        {"aBaBab", "ab", "x", "xxx"},
        {"aaa", "aa", "R", "Ra"},
        {"x-y-z", "-", "", "xyz"},
        {"abc", "", "x", "abc"},
        {"", "a", "x", ""},
        {"ab", "abc", "x", "ab"},
        {"Straße", "SS", "x", "Straße"},           // ß has no capital to fold to
        {"Œuvre œuvre", "œ", "oe", "oeuvre oeuvre"},
        {"ÿ Ÿ Ý", "Ÿ", "y", "y y Ý"},
        {"× ÷", "÷", "d", "× d"},                  // ÷ is no letter
        {"Zeile%nZeile%N", "%n", "\r\n", "Zeile\r\nZeile\r\n"},
        {"[NAME] und [name]", "[Name]", "Müller", "Müller und Müller"},
        {"漢字 漢", "漢", "x", "x字 x"},
    };
    for (const Case& c : cases) {
        QString text = S(c.text);
        ReplaceAllInText(text, S(c.search), S(c.replacement));
        EXPECT_EQ(text, S(c.expected)) << c.text << " / " << c.search;
    }
}

TEST(StrUtils, ReplaceAllInTextIsLinear)
{
    // Every character matches and every replacement is longer than what it replaces, so moving the
    // rest of the text at each match would take quadratic time. 200000 matches of two characters
    // each make 400000.
    QString text = QString(200000, QLatin1Char('a'));
    ReplaceAllInText(text, "A", "bb");
    EXPECT_EQ(text.size(), 400000);
    EXPECT_EQ(text.count(QLatin1Char('b')), 400000);
}

TEST(StrUtils, SplitString)
{
    struct Case {
        const char* separator;
        const char* text;
        // 0 means no limit. A positive count is the largest number of pieces, and the last one
        // keeps the remaining text with its separators: "a;b;c" with 2 gives "a" and "b;c". A
        // negative count gives an empty list.
        int count;
        // A value above 0 brings the list to exactly that length, filling up with empty texts or
        // dropping pieces from the end: "a;b" with 4 gets two empty ones, "a;b;c" with 2 loses
        // "c". 0 leaves the list alone.
        int finalLength;
        // A separator at the very end starts no further piece, so "a;b;" gives two and ";" gives
        // one empty piece. The separator is matched with its case: "ab" splits "xabyABz" only
        // once. An empty separator leaves the text whole.
        QStringList expected;
    } cases[] = {
        {";", "a;b;", 0, 0, {"a", "b"}},
        {";", "a;;b", 0, 0, {"a", "", "b"}},
        {";", "a;b;c", 2, 0, {"a", "b;c"}},
        {";", "a;b;", 2, 0, {"a", "b;"}},
        {";", ";", 0, 0, {""}},
        {";", "", 0, 0, {}},
        {";", "abc", -1, 0, {}},
        {"", "a;b", 0, 0, {"a;b"}},
        {"ab", "xabyABz", 0, 0, {"x", "yABz"}},
        {";", "a;b", 0, 4, {"a", "b", "", ""}},
        {";", "a;b;c", 0, 2, {"a", "b"}},
        {";", "", 0, 2, {"", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitString(c.separator, c.text, c.count, c.finalLength), c.expected)
            << c.text << " count " << c.count;
}

TEST(StrUtils, MarkersAndPositions)
{
    // Positions count from 1, and 0 means not found. In "banana" the search from 3 starts at the
    // first "n" and finds the "a" at 4. A start of 0 or beyond the length of 6 and an empty search
    // text also give 0.
    EXPECT_EQ(PosFrom("a", "banana", 3), 4);
    EXPECT_EQ(PosFrom("na", "banana", 4), 5);
    EXPECT_EQ(PosFrom("a", "banana", 0), 0);
    EXPECT_EQ(PosFrom("a", "banana", 7), 0);
    EXPECT_EQ(PosFrom("", "banana", 1), 0);
    EXPECT_EQ(PosFrom("x", "banana", 1), 0);
    EXPECT_EQ(ExtractBetween("x[1]y[2]", "[", "]"), "1");
    EXPECT_EQ(ExtractBetween("<<a>>", "<<", ">>"), "a");
    // The end marker counts only after the start marker, so a "]" that comes first does not make a
    // pair.
    EXPECT_EQ(ExtractBetween("a]b[c", "[", "]"), "");
    EXPECT_EQ(ExtractBetween("abc", "[", "]"), "");
    // The markers are replaced together with the text between them, and only the first pair is
    // touched. Without an end marker the text stays as it is.
    EXPECT_EQ(ReplaceBetween("x[1]y[2]", "Z", "[", "]"), "xZy[2]");
    EXPECT_EQ(ReplaceBetween("x[1y", "Z", "[", "]"), "x[1y");
    EXPECT_EQ(CollapseSpaces("a   b  c "), "a b c ");
    // Only the pair "\r\n" counts as a line break here; the single "\n" after "b" stays.
    EXPECT_EQ(ReplaceLineBreaks("a\r\nb\nc\r\n", "|"), "a|b\nc|");
}

TEST(StrUtils, QuotingAndShortening)
{
    // Only puts quotes around the text; quotes inside are not doubled, unlike in QuoteCommandArg
    // below.
    EXPECT_EQ(EncloseInDoubleQuotes("a\"b"), "\"a\"b\"");
    // One pair of quotes is removed, and only if the text both starts and ends with one. A single
    // quote character is not a pair, so it stays.
    struct {
        const char* in;
        const char* out;
    } strip[] = {{"\"abc\"", "abc"}, {"\"\"", ""}, {"\"abc", "\"abc"}, {"abc\"", "abc\""},
                 {"\"", "\""},       {"abc", "abc"}, {"\"a\"b", "\"a\"b"}};
    for (const auto& c : strip)
        EXPECT_EQ(StripOuterQuotes(c.in), c.out) << c.in;
    EXPECT_EQ(QuoteCommandArg("a\"b"), "\"a\"\"b\"");
    // An empty argument becomes a quoted space, so it is not an empty pair of quotes.
    EXPECT_EQ(QuoteCommandArg(""), "\" \"");
    // The second parameter adds a space after the closing quote, so that the next argument can be
    // appended directly.
    EXPECT_EQ(QuoteCommandArg("x", true), "\"x\" ");
    // The limit counts the characters kept, and the two dots come on top: limit 5 gives 7
    // characters. A text that is just as long as the limit is not shortened.
    EXPECT_EQ(ShortenTextEnd(S("Stückliste"), 5), S("Stück.."));
    EXPECT_EQ(ShortenTextStart(S("Stückliste"), 5), S("..kliste"));
    EXPECT_EQ(ShortenTextEnd("abc", 3), "abc");
    EXPECT_EQ(ShortenTextStart("abc", 5), "abc");
    // With an empty address the text itself serves as the address.
    EXPECT_EQ(MakeHtmlLink("Hier", ""), "<A href=\"Hier\">Hier</A>");
    EXPECT_EQ(MakeHtmlLink("Hier", "https://example.com"), "<A href=\"https://example.com\">Hier</A>");
}

TEST(StrUtils, HtmlToPlainText)
{
    // Tags vanish without a substitute, so "<BR>" joins the two lines. "&amp;" becomes "&", while
    // the other entities used here are dropped, in capitals too: "&NBSP;x&quot;y&lt;" leaves "xy".
    // A doubled line break shrinks to one, and a "<" that opens no tag stays.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<i><u>Text</u></i> &amp; mehr", "Text & mehr"},
        {"Zeile 1<BR>Zeile 2", "Zeile 1Zeile 2"},
        {"a\r\n\r\nb", "a\r\nb"},
        {"&NBSP;x&quot;y&lt;", "xy"},
        {"a < b", "a < b"},
        {"<font color=red>rot</font>", "rot"},
    };
    for (const auto& c : cases) {
        QString t = c.in;
        HtmlToPlainText(t);
        EXPECT_EQ(t, c.out) << c.in;
    }
}

TEST(StrUtils, ExtractEmailAddress)
{
    EXPECT_EQ(ExtractEmailAddress("Max Mustermann <max.mustermann@example.de>"), "max.mustermann@example.de");
    EXPECT_EQ(ExtractEmailAddress(S("\"Müller, Hans\" <h_mueller-1@mail.example.com>")),
              "h_mueller-1@mail.example.com");
    EXPECT_EQ(ExtractEmailAddress("  info@firma.de  "), "info@firma.de");
    // Without an address in angle brackets the trimmed text comes back, even if it is no mail
    // address, so callers cannot take the result as checked.
    EXPECT_EQ(ExtractEmailAddress("  kein Mail "), "kein Mail");
    QStringList list{"A <a@b.de>", "c@d.de"};
    // Replaces each entry in place, keeping order and number.
    ExtractEmailAddresses(list);
    EXPECT_EQ(list, QStringList({"a@b.de", "c@d.de"}));
}

TEST(StrUtils, Numbers)
{
    // What cannot be read as a number gives 0, and so does a value too large for a double such as
    // "1E999". Thousands separators are not accepted: "1.234,50" gives 0. Spaces around the number
    // are ignored.
    struct {
        const char* text;
        double value;
    } floats[] = {{"12,5", 12.5}, {"1.234,50", 0}, {"", 0}, {" 7 ", 7}, {"-0,25", -0.25},
                  {"abc", 0},     {"1E999", 0},   {"12.5", 0}};
    for (const auto& c : floats)
        EXPECT_DOUBLE_EQ(SafeStrToFloat(c.text), c.value) << c.text;
    // The separator is taken from the global format at the time of the call: "12.5" gave 0 above
    // and is a number from here on.
    GlobalFormat().decimalSeparator = QLatin1Char('.');
    EXPECT_DOUBLE_EQ(SafeStrToFloat("12.5"), 12.5);

    // The result is the second value minus the first, and a difference within the tolerance
    // becomes exactly 0: 0.0009 disappears, 0.002 stays and keeps its sign.
    EXPECT_EQ(FloatDiffOrZero(10, 10.0009), 0.0);
    EXPECT_NEAR(FloatDiffOrZero(10, 10.002), 0.002, 1e-12);
    EXPECT_NEAR(FloatDiffOrZero(10, 9.998), -0.002, 1e-12);
    // The limit itself still counts as zero, so for 0.001 neither IsAboveEpsilon nor
    // IsBelowMinusEpsilon holds. A value thus cannot be both near zero and above or below it.
    EXPECT_TRUE(IsNearZero(0.001));
    EXPECT_TRUE(IsNearZero(-0.001));
    EXPECT_FALSE(IsNearZero(0.0011));
    EXPECT_FALSE(IsAboveEpsilon(0.001));
    EXPECT_TRUE(IsAboveEpsilon(0.0011));
    EXPECT_TRUE(IsBelowMinusEpsilon(-0.0011));
    EXPECT_FALSE(IsBelowMinusEpsilon(-0.001));
    EXPECT_TRUE(TextToBool("1"));
    // The word "true" does not count; the text form is "1" and "0", as BoolToText writes it.
    EXPECT_FALSE(TextToBool("true"));
    EXPECT_EQ(BoolToText(true), "1");
    EXPECT_EQ(BoolToText(false), "0");
}

TEST(StrUtils, Stamps)
{
    // A date is a whole number and the time is a fraction of a day, so the two parts can be added.
    EXPECT_DOUBLE_EQ(StampToDateTime("20261224_235958123"),
                     EncodeDate(2026, 12, 24) + EncodeTime(23, 59, 58, 123));
    // The time part may be missing and then counts as midnight.
    EXPECT_DOUBLE_EQ(StampToDateTime("20261224"), EncodeDate(2026, 12, 24));
    EXPECT_DOUBLE_EQ(StampToDateTime("2026xx24_000000000"), 0);   // month 0
    // An impossible date and an impossible hour both make the whole stamp 0; a valid date is not
    // kept when its time is wrong.
    EXPECT_DOUBLE_EQ(StampToDateTime("20260230_000000000"), 0);
    EXPECT_DOUBLE_EQ(StampToDateTime("20261224_250000000"), 0);
    EXPECT_DOUBLE_EQ(StampToDateTime(""), 0);
    // The text form leaves out the milliseconds. The second argument is returned if the stamp
    // cannot be read.
    EXPECT_EQ(StampToDateTimeText("20261224_235958123", "-"), "24.12.2026 23:59:58");
    EXPECT_EQ(StampToDateTimeText("junk", "-"), "-");
}

TEST(StrUtils, Hashes)
{
    EXPECT_EQ(HashText(""), 0u);
    // Fixed numbers tie the hash to its present results, so a change to the calculation fails
    // here.
    EXPECT_EQ(HashText("AB"), 1106u);
    EXPECT_EQ(HashText(S("Stückliste ist eine lange Zeichenkette")), 26788693u);
    EXPECT_NE(NewGuidNumber(), NewGuidNumber());
}

TEST(StrUtils, Sorting)
{
    // Case does not matter, but "_" comes after all the letters, as in a comparison of capitals,
    // where "Z" is 0x5A and "_" is 0x5F. Folding to small letters would put "_x" first.
    QStringList list{"b", "_x", "A", "c", "B1", "a0"};
    SortStringsText(list);
    EXPECT_EQ(list, QStringList({"A", "a0", "b", "B1", "c", "_x"}));
    QStringList empty;
    SortStringsText(empty);
    EXPECT_TRUE(empty.isEmpty());

    // In short texts a run of digits counts as a number, so 2 comes before 10. "Position 2"
    // already has 10 characters and is compared as text, where "2" comes after "1". Equal numbers
    // written differently are still told apart: "x01" comes before "x1". A text that is the start
    // of another comes first.
    struct {
        const char* a;
        const char* b;
        int expected;
    } natural[] = {
        {"Pos2", "Pos10", -1},
        {"Pos10", "Pos2", 1},
        {"Position 2", "Position 10", 1},   // 10 or more characters: digit runs compare as text
        {"a", "a", 0},
        {"Pos", "Pos1", -1},
        {"Pos1", "Pos", 1},
        {"b1", "a2", 1},
        {"x01", "x1", -1},
    };
    for (const auto& c : natural)
        EXPECT_EQ(NaturalCompareStr(c.a, c.b), c.expected) << c.a << " " << c.b;
    QStringList positions{"Pos10", "Pos", "Pos2", "Pos1"};
    std::sort(positions.begin(), positions.end(),
              [](const QString& a, const QString& b) { return NaturalCompareStr(a, b) < 0; });
    EXPECT_EQ(positions, QStringList({"Pos", "Pos1", "Pos2", "Pos10"}));
}

TEST(StrUtils, StringListEx)
{
    // Names are compared without regard to case until CaseSensitive is set.
    TStringListEx list;
    list.Add("Name=Müller");
    list.Add("ort=Köln=Mitte");
    list.Add("ohne");
    EXPECT_EQ(list.IndexOfName("ORT"), 1);
    // The name ends at the first "="; later ones belong to the value.
    EXPECT_EQ(list.GetValue("Ort"), S("Köln=Mitte"));
    EXPECT_EQ(list.ExtractName("a=b"), "a");
    EXPECT_EQ(list.ExtractName("ab"), "");
    // An index outside the list and a line without a separator both give an empty value instead of
    // failing.
    EXPECT_EQ(list.ValueFromIndex(-1), "");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    EXPECT_EQ(list.IndexOfName("ohne"), -1);
    list.CaseSensitive = true;
    EXPECT_EQ(list.IndexOfName("ORT"), -1);
    // An existing name keeps its place and gets the new value; an unknown one is appended at the
    // end.
    list.SetValue("ort", "Bonn");
    list.SetValue("Neu", "1");
    EXPECT_EQ(list, QStringList({"Name=Müller", "ort=Bonn", "ohne", "Neu=1"}));
    // Setting an empty value removes the whole entry, so an empty value cannot be stored this way.
    list.SetValue("Name", "");
    EXPECT_EQ(list.IndexOfName("Name"), -1);

    TStringListEx other;
    // The other list differs in separator and case rule, and assigning it must carry over both
    // settings along with the lines.
    other.SetNameValueSeparator(QLatin1Char(':'));
    other.CaseSensitive = false;
    other.Assign(QStringList{"A:1", "b:2"});
    list.Assign(other);
    EXPECT_EQ(list.NameValueSeparator(), QLatin1Char(':'));
    EXPECT_FALSE(list.CaseSensitive);
    EXPECT_EQ(list.GetValue("B"), "2");

    int changing = 0, changed = 0;
    // Filled before the handlers are set, so the counters see only what the following calls do.
    list.Assign(QStringList{"3", "1", "2"});
    list.OnChanging = [&] { ++changing; };
    list.OnChange = [&] { ++changed; };
    // The comparison gets the list and two indexes, not the texts, and the sign of its result
    // decides the order. The whole sort reports one change, however many lines move.
    list.CustomSort([](TStringListEx& l, int a, int b) { return l[a].toInt() - l[b].toInt(); });
    EXPECT_EQ(list, QStringList({"1", "2", "3"}));
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);

    list.SetSorted(true);
    // In a sorted list Add chooses the place itself, by text and not by number: "15" goes between
    // "1" and "2".
    list.Add("15");
    EXPECT_EQ(list, QStringList({"1", "15", "2", "3"}));
    list.CustomSort([](TStringListEx&, int, int) { return 0; });   // kept sorted: no custom sort
    EXPECT_EQ(changing, 2);   // only the sort of SetSorted

    TIntegerList ints;
    EXPECT_EQ(ints.Add(7), 0);
    EXPECT_EQ(ints.Add(-3), 1);
    EXPECT_EQ(ints.IndexOf(-3), 1);
    EXPECT_EQ(ints.IndexOf(5), -1);
    EXPECT_EQ(ints.Count(), 2);

    auto* id = new TID("X1");
    EXPECT_EQ(id->ID, "X1");
    // Takes the pointer by reference, deletes the object and clears the variable.
    FreeAndNilObject(id);
    EXPECT_EQ(id, nullptr);
}

TEST(StrUtils, CopyStreamData)
{
    QBuffer src, dst;
    src.setData("hello world");
    dst.setData("..........!!");
    src.open(QIODevice::ReadWrite);
    dst.open(QIODevice::ReadWrite);
    // The source position must have no effect here: without a third argument the copy starts at
    // the beginning. The 11 bytes of "hello world" cover the first 11 of 12 in the target, and its
    // last "!" stays. Both streams are then set back to 0.
    src.seek(6);
    CopyStreamData(src, dst);
    EXPECT_EQ(dst.data(), QByteArray("hello world!"));
    EXPECT_EQ(src.pos(), 0);
    EXPECT_EQ(dst.pos(), 0);
    src.seek(6);
    // With 1 as the third argument the copy starts at the source's current position: from 6 it
    // takes "world" and writes it over the start of the target.
    CopyStreamData(src, dst, 1);
    EXPECT_EQ(dst.data().left(5), QByteArray("world"));
    src.seek(src.size());
    CopyStreamData(src, dst, 1);   // nothing left to copy
    EXPECT_EQ(dst.data().left(5), QByteArray("world"));
}

TEST(StrUtils, WaitWithMessagesProcessesEvents)
{
    qint64 now = 0;
    // Time is simulated: ticks come from now, and only sleeping moves it forward. The test takes
    // no real 100 ms, but it would hang if the wait neither slept nor ended by itself.
    SetTickHook([&] { return now; });
    SetSleepHook([&](int ms) { now += ms; });
    bool fired = false;
    // A timer of 0 ms fires only when events are processed, so it proves that the wait runs the
    // event loop.
    QTimer::singleShot(0, [&] { fired = true; });
    WaitWithMessages(100);
    EXPECT_TRUE(fired);
    EXPECT_GE(now, 100);
    // Going over by less than 10 ms shows that the wait sleeps in short steps and keeps handling
    // events in between.
    EXPECT_LT(now, 110);
}

TEST(StrUtils, WindowFunctions)
{
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    QWidget child(&window);
    child.setGeometry(10, 20, 50, 30);
    window.show();
    ForceForegroundWindow(&window);
    QApplication::processEvents();
    // The point is the child's lower left corner: x is 10 and y is 20 + 30 = 50 in the window,
    // converted to screen coordinates.
    EXPECT_EQ(GetPointBelowControl(&child), window.mapToGlobal(QPoint(10, 50)));

    DisableRedraw(&window);
    EXPECT_FALSE(window.updatesEnabled());
    EnableRedraw(&window);
    EXPECT_TRUE(window.updatesEnabled());
    ProcessPaintMessages();

    // Key 0 stands for no key, so only the shift state is compared: nothing is held, which fits 0
    // but not ssShift.
    EXPECT_TRUE(IsKeyWithShiftDown(0, 0));
    EXPECT_FALSE(IsKeyWithShiftDown(0, ssShift));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    // The key is sent to the child and not to the window, yet it is noticed: the state follows the
    // key events of the whole application. The matching release must be sent too, or the key would
    // still count as held.
    QApplication::sendEvent(&child, &press);
    EXPECT_TRUE(IsKeyWithShiftDown(Qt::Key_F2, 0));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(&child, &release);
    EXPECT_FALSE(IsKeyWithShiftDown(Qt::Key_F2, 0));
}

// A place in a message (a socket folder, a path, a host name) is kept whole and laid out on one
// line at every width of a box (a line break after its "/" or "-" would cut it); the rest still
// wraps and everything is shown literally.
TEST(StrUtils, HtmlEscapeKeepingPlacesKeepsAPlaceOnOneLine)
{
    const QString text = QStringLiteral("Der Datenbankserver ist nicht erreichbar (Server /tmp/h5e/sock-dir/x, Port 5432, "
                                        "Datenbank <db>, Host db-1.example.org, Datei C:\\Daten\\a-b.txt).");
    // The punctuation that follows a place without a space belongs to the unbroken piece, so it is
    // part of the expected text.
    const QStringList places = {QStringLiteral("/tmp/h5e/sock-dir/x,"), QStringLiteral("db-1.example.org,"),
                                QStringLiteral("C:\\Daten\\a-b.txt).")};
    // the widths at which the place is broken, laid out from `html`
    const auto broken = [&](const QString& html, const QString& place) {
        QList<int> widths;
        // From far narrower than the sentence to several words on a line, so the possible break
        // falls at many different spots.
        for (int width = 60; width <= 700; width += 3) {
            QTextDocument doc;
            doc.setHtml(html);
            doc.setTextWidth(width);
            const QString plain = doc.toPlainText();
            const int at = int(plain.indexOf(place));
            // A width of -1 marks a place that is missing from the laid out text. The result is
            // then not empty, and the check fails instead of passing for lack of anything to
            // compare.
            if (at < 0)
                return QList<int>{-1};
            const QTextBlock block = doc.findBlock(at);
            QTextLayout* layout = block.layout();
            // A text layout counts from the start of its block, while the position found is that
            // of the whole document.
            const int from = at - block.position();
            // The place is whole if its first and last characters are on the same line.
            if (layout->lineForTextPosition(from).lineNumber()
                != layout->lineForTextPosition(from + int(place.size()) - 1).lineNumber())
                widths << width;
        }
        return widths;
    };
    for (const QString& place : places) {
        SCOPED_TRACE(place.toStdString());
        EXPECT_TRUE(HtmlEscapeKeepingPlaces(text).contains("<nobr>" + HtmlEscape(place) + "</nobr>"));
        EXPECT_EQ(broken(HtmlEscapeKeepingPlaces(text), place), QList<int>{});
    }
    QTextDocument doc;
    doc.setHtml(HtmlEscapeKeepingPlaces(text));
    // The round trip through the document must give the text back exactly: "<db>" is shown and not
    // taken as a tag, and the unbroken pieces add or lose no characters.
    EXPECT_EQ(doc.toPlainText(), text);
    // Without a place in the text the result equals that of plain escaping.
    EXPECT_EQ(HtmlEscapeKeepingPlaces(QStringLiteral("a <b> & c")), HtmlEscape(QStringLiteral("a <b> & c")));
}
