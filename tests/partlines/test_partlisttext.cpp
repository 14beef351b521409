// Tests of the part-list text format: layout, escapes, flags, size rule, damaged lines.
#include "foundation/currency.h"
#include "partlines/partlisttext.h"
#include "platform/textcodec.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

const QString kSep = QString(QChar(8));

TLine MakeLine(std::initializer_list<std::pair<int, QString>> fields)
{
    TLine line;
    for (const auto& [i, v] : fields)
        line[i] = v;
    return line;
}

TLine Schraube()
{
    return MakeLine({{plfStueck, "2"}, {plfEinheit, "Stk"}, {plfBezeichnung1, "Schraube"},
                     {plfEinzelbetrag, "1,5"}, {plfIDArtikel, "17"}});
}

// A text of exactly `size` characters: one long description line.
QString TextOfSize(qsizetype size)
{
    const QString head = kSep + QStringLiteral(";\"1\";;\"");
    const QString tail = QStringLiteral("\";;;;;;;;\r\n");
    return head + QString(size - head.size() - tail.size(), QLatin1Char('x')) + tail;
}

} // namespace

TEST(PartListText, WritesTheExactLayout)
{
    const QString text = WritePartListText(kPrintPartList | kPrintPrices, {Schraube()});
    EXPECT_EQ(text, QStringLiteral("Printable_pn_print=1\r\nPrintable_pn_addprices=1\r\n") + kSep +
                        QStringLiteral(";\"2\";\"Stk\";\"Schraube\";;;\"1,5\";\"17\";;;;\r\n"));
    EXPECT_EQ(WritePartListText(0, {}), kSep);
    EXPECT_EQ(WritePartListText(kPrintPrices, {}), QStringLiteral("Printable_pn_addprices=1\r\n") + kSep);

    qsizetype linePart = -1;
    WritePartListText(kPrintPartList, {Schraube(), Schraube()}, &linePart);
    EXPECT_EQ(linePart, 2 * QStringLiteral(";\"2\";\"Stk\";\"Schraube\";;;\"1,5\";\"17\";;;;\r\n").size());
    WritePartListText(kPrintPartList, {}, &linePart);
    EXPECT_EQ(linePart, 0);
}

TEST(PartListText, SpecialCharactersRoundTrip)
{
    TLine line;
    line[plfBezeichnung1] = QStringLiteral("Rohr 1\" 50% \r\nzweite");
    line[plfSecond] = QString(QChar(0)) + QStringLiteral("%n%%;");
    line[plfIntern] = WritePartListText(kPrintPartList, {Schraube()});   // a set inside a set
    const QString text = WritePartListText(0, {line});
    EXPECT_TRUE(text.contains(QStringLiteral("\"Rohr 1\"\" 50%% %c%nzweite\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"%0%%n%%%%;\"")));
    const TPartListContent back = ReadPartListText(text);
    ASSERT_EQ(back.lines.size(), 1);
    EXPECT_EQ(back.lines[0], line);
}

TEST(PartListText, EscapesAndUnescapes)
{
    const QString plain = QStringLiteral("nichts Besonderes \"x\"");
    EXPECT_EQ(EscapePartListField(plain).constData(), plain.constData());   // no copy
    EXPECT_EQ(EscapePartListField(QStringLiteral("a%b\rc\nd") + QChar(0)), QStringLiteral("a%%b%cc%nd%0"));

    struct Case { QString stored; QString field; };
    const Case cases[] = {
        {"100%%", "100%"}, {"a%cb%nc", "a\rb\nc"}, {"%0", QString(QChar(0))},
        {"50%", "50"},          // a final "%" is dropped
        {"%x%", "%x"},          // another pair stays
        {"%%%", "%"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnescapePartListField(c.stored), c.field) << c.stored.toStdString();
}

TEST(PartListText, HeaderFlags)
{
    struct Case { QString header; std::uint8_t flags; };
    const Case cases[] = {
        {"Printable_pn_print=1\r\nPrintable_pn_addprices=1\r\n", 3},
        {"printable_PN_print=1\r\n", 1},
        {"Printable_pn_print=2\r\n", 0},
        {"Printable_pn_print=1 \r\n", 0},
        {"PRINTABLE_PN_ADDPRICES=1", 2},
        {"Printable_pn_addprices=1\rPrintable_pn_print=1\n", 3},
        {"Printable_pn_print=0\r\nPrintable_pn_print=1\r\n", 0},   // the first line of a name counts
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadHeaderFlags(c.header + kSep + ";\"1\""), c.flags) << c.header.toStdString();
        EXPECT_EQ(ReadPartListText(c.header + kSep).flags, c.flags);
    }
    // Without character 8: lines only, no flags.
    const TPartListContent noSep = ReadPartListText(QStringLiteral("Printable_pn_print=1\r\n;\"3\";\"Stk\"\r\n"));
    EXPECT_EQ(noSep.flags, 0);
    ASSERT_EQ(noSep.lines.size(), 2);
    EXPECT_EQ(noSep.lines[0][0], QStringLiteral("Printable_pn_print=1"));
    EXPECT_EQ(noSep.lines[1][plfStueck], QStringLiteral("3"));
}

TEST(PartListText, ReaderKeepsWhatLinesHold)
{
    struct Case { const char* name; QString linePart; QList<QStringList> lines; };
    const Case cases[] = {
        {"leading line ends", "\r\n\r\n;\"1\"\r\n", {{"", "1"}}},
        {"runs are one end", ";\"1\"\r\n\r\n\n;\"2\"", {{"", "1"}, {"", "2"}}},
        {"nul and lone ends", QStringLiteral(";\"1\"") + QChar(0) + ";\"2\"\r;\"3\"\n;\"4\"",
         {{"", "1"}, {"", "2"}, {"", "3"}, {"", "4"}}},
        {"unclosed quote", ";\"Schra\"\"ube", {{"", "Schra\"ube"}}},
        {"unquoted fields", "*;2;Stk", {{"*", "2", "Stk"}}},
        {"after the closing quote", "\"a\"x\"b\";\"c\"", {{"a", "b", "c"}}},
        {"empty quoted", "\"\";\"x\"", {{"", "x"}}},
        {"more than twelve", "1;2;3;4;5;6;7;8;9;10;11;12;13;14",
         {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}}},
        {"final percent", "\"50%\"", {{"50"}}},
        {"empty", "", {}},
        {"only ends", "\r\n\r\n", {}},
    };
    for (const Case& c : cases) {
        TLineList lines;
        ParseLines(c.linePart, lines);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (qsizetype i = 0; i < lines.size(); ++i)
            for (int f = 0; f < kPartListFieldCount; ++f)
                EXPECT_EQ(lines[i][f], f < c.lines[i].size() ? c.lines[i][f] : QString()) << c.name << " " << f;
    }
}

TEST(PartListText, ReadFieldsAreIndependentTexts)
{
    const QString text = kSep + QStringLiteral(";\"2\";\"Stk\";\"Schr%%aube\"\r\n*;\"3\";\"m\"\r\n");
    QString unit;
    {
        TPartListContent content = ReadPartListText(text);
        ASSERT_EQ(content.lines.size(), 2);
        TLine& first = content.lines[0];
        // growing, changing or dropping one field leaves every other as read
        first[plfStueck] += QStringLiteral("0000");
        first[plfEinheit][0] = QLatin1Char('X');
        content.lines[1][plfUnUsed].clear();
        EXPECT_EQ(first[plfStueck], QStringLiteral("20000"));
        EXPECT_EQ(first[plfEinheit], QStringLiteral("Xtk"));
        EXPECT_EQ(first[plfBezeichnung1], QStringLiteral("Schr%aube"));
        EXPECT_EQ(content.lines[1][plfStueck], QStringLiteral("3"));
        EXPECT_EQ(QStringView(first[plfBezeichnung1].utf16()).toString(), QStringLiteral("Schr%aube"));
        unit = content.lines[1][plfEinheit];
    }
    // a field outlives the lines it was read with, and can grow alone
    unit += QStringLiteral("m");
    EXPECT_EQ(unit, QStringLiteral("mm"));

    // SplitField reads one field at a time, as the lines do; the line end stops it
    const QString line = QStringLiteral("*;\"a\"\"b\";;\"50%%\"\r\n\"x\"");
    qsizetype pos = 0;
    QString field;
    const QStringList expected = {"*", "a\"b", "a\"b", "50%"};
    const bool taken[] = {true, true, false, true};
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(SplitField(line, pos, field), taken[i]) << i;
        EXPECT_EQ(field, expected[i]) << i;
    }
    EXPECT_EQ(pos, line.size());
    EXPECT_FALSE(SplitField(line, pos, field));
}

TEST(PartListText, SizeRuleAndOversizedText)
{
    const QString fits = QStringLiteral("Printable_pn_print=1\r\n") + TextOfSize(99999 - 22);
    ASSERT_EQ(fits.size(), 99999);
    EXPECT_TRUE(PartListTextFits(fits));
    TPartListContent read = ReadPartListText(fits);
    EXPECT_FALSE(read.oversized);
    ASSERT_EQ(read.lines.size(), 1);
    EXPECT_EQ(read.flags, kPrintPartList);

    const QString big = QStringLiteral("Printable_pn_print=1\r\n") + TextOfSize(100000 - 22);
    ASSERT_EQ(big.size(), 100000);
    EXPECT_FALSE(PartListTextFits(big));
    read = ReadPartListText(big);
    EXPECT_TRUE(read.oversized);
    EXPECT_TRUE(read.lines.isEmpty());
    EXPECT_EQ(read.flags, kPrintPartList);

    // Writing and reading measure the same text: what is written under the limit reads back.
    TLine line;
    line[plfBezeichnung1] = QString(99999 - 16, QLatin1Char('y'));
    const QString written = WritePartListText(0, {line});
    ASSERT_EQ(written.size(), 99999);
    EXPECT_EQ(ReadPartListText(written).lines.size(), 1);

    const QString huge = TextOfSize(120000);
    const QString replaced = ReplaceHeader(kPrintPrices, huge);
    EXPECT_EQ(replaced, QStringLiteral("Printable_pn_addprices=1\r\n") + huge);
    EXPECT_EQ(ReplaceHeader(0, QStringLiteral("abc")), kSep + QStringLiteral("abc"));

    EXPECT_EQ(PartListSizeMessage(100000),
              QStringLiteral("Liste <b>zu umfangreich [0 %]</b>. Entfernen Sie Bitte einige Daten."));
    EXPECT_EQ(PartListSizeMessage(150000),
              QStringLiteral("Liste <b>zu umfangreich [50 %]</b>. Entfernen Sie Bitte einige Daten."));
}

TEST(PartListText, FieldNames)
{
    const char* names[] = {"UnUsed!", "Stueck", "Einheit", "Bezeichnung1", "Seriennummer", "Artikelnummer",
                           "Einzelbetrag", "ID_Artikel", "SummeBetrag", "Pos.", "Second", "intern"};
    for (int i = 0; i < kPartListFieldCount; ++i) {
        EXPECT_EQ(PartListFieldName(i), QLatin1String(names[i]));
        EXPECT_EQ(PartListFieldIndex(QString::fromLatin1(names[i])), i);
    }
    EXPECT_EQ(PartListFieldIndex(u"stueck"), -1);
    EXPECT_TRUE(PartListFieldName(12).isEmpty());
}

TEST(PartListText, PriceConversion)
{
    ResetCurrencySettings();
    KVCurrencySetup().AlterCurrency.Factor = 1.5;
    EXPECT_EQ(StoredToDisplayPriceText("100", true, false, 19), QStringLiteral("178,5"));
    EXPECT_EQ(DisplayToStoredPriceText("178,5", true, false, 19), QStringLiteral("100"));
    EXPECT_EQ(StoredToDisplayPriceText("100", false, true, 19), QStringLiteral("100"));
    EXPECT_EQ(StoredToDisplayPriceText("abc", true, false, 19), QStringLiteral("0"));
    KVCurrencySetup().AlterCurrency.Factor = 0;
    EXPECT_EQ(DisplayToStoredPriceText("50", true, true, 0), QStringLiteral("50"));
    EXPECT_DOUBLE_EQ(StoredToDisplayPrice(false, false, 7, 100), 107);
    ResetCurrencySettings();
}

TEST(PartListText, BadInputNeverThrows)
{
    QRandomGenerator rng(1234);
    QString noise(10 * 1024 * 1024 / 2, Qt::Uninitialized);
    for (QChar& c : noise)
        c = QChar(char16_t(rng.bounded(0, 0x180)));
    noise[5] = QChar(8);
    TPartListContent content;
    EXPECT_NO_THROW(ReadPartListText(noise, content));
    EXPECT_TRUE(content.oversized);
    // Under the limit the same noise parses as far as the rules reach.
    const QString part = noise.left(40000);
    EXPECT_NO_THROW(ReadPartListText(part, content));
    EXPECT_FALSE(content.lines.isEmpty());
    // Rewriting what was read gives the same lines again.
    const TPartListContent again = ReadPartListText(WritePartListText(content.flags, content.lines));
    EXPECT_EQ(again.lines, content.lines);
}

// Lines that are no line of the format are found by their number as the reader counts
// lines: garbage, a text cut off inside a line or a field, fields missing or too many.
TEST(PartListText, DamagedLinesAreFound)
{
    const QString sound = QStringLiteral(";\"2\";\"Stk\";\"Schraube\";;;\"1,5\";\"17\";;;;\r\n");
    const QString written = WritePartListText(kPrintPartList, {Schraube(), Schraube(), Schraube()});
    struct Case {
        const char* what;
        QString text;
        QList<int> damaged;
    } cases[] = {
        {"written by the program", written, {}},
        {"header alone", kSep, {}},
        {"no character 8", sound + sound, {}},
        {"runs of line ends", kSep + "\r\n\r\n" + sound + "\n\n" + sound + QChar(0) + sound, {}},
        {"cut inside a field", written.left(written.size() - 12), {3}},
        {"cut inside a line", written.left(written.size() - 5), {3}},
        {"cut right after a field", written.left(written.size() - 2 - QStringLiteral(";;;;").size()), {3}},
        {"without the last line end", written.left(written.size() - 2), {3}},
        {"garbage", kSep + "Hallo Welt\r\n" + sound + "\x01\x02;;x\r\n", {1, 3}},
        {"unquoted field", kSep + ";2;\"Stk\";;;;;;;;;\r\n", {1}},
        {"text after the closing quote", kSep + ";\"2\"x;;;;;;;;;;\r\n", {1}},
        {"unclosed quote", kSep + ";\"2;;;;;;;;;;\r\n", {1}},
        {"eleven fields", kSep + ";\"2\";;;;;;;;;\r\n", {1}},
        {"thirteen fields", kSep + ";\"2\";;;;;;;;;;;\r\n", {1}},
        {"doubled quotes inside", kSep + ";\"2\";\"a\"\"b\"\"\";;;;;;;;;\r\n" + sound, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DamagedPartListTextLines(c.text), c.damaged);
    }
    // a text the size rule keeps from being read is not looked into
    EXPECT_TRUE(DamagedPartListTextLines(kSep + QString(kPartListMaxSize, QLatin1Char('x'))).isEmpty());
}

// What the writer writes is never damaged, whatever its fields hold; the numbers of noise
// lie within the lines the reader reads.
TEST(PartListText, WrittenTextsAreNeverDamagedAndNumbersMatchTheReader)
{
    QRandomGenerator rng(77);
    const QString alphabet = QStringLiteral("ab;\"%\r\n") + QChar(0) + QChar(8) + QStringLiteral("äx ");
    for (int round = 0; round < 300; ++round) {
        TLineList lines;
        for (int l = rng.bounded(1, 5); l > 0; --l) {
            TLine line;
            // short fields, and in every fifth text long ones that run past many bytes without a stop
            for (QString& f : line.Fields)
                for (int n = rng.bounded(0, round % 5 == 0 ? 60 : 4); n > 0; --n)
                    f += alphabet[rng.bounded(int(alphabet.size()))];
            lines << line;
        }
        const QString text = WritePartListText(std::uint8_t(rng.bounded(4)), lines);
        ASSERT_TRUE(DamagedPartListTextLines(text).isEmpty()) << text.toStdString();

        QString noise;
        for (int n = rng.bounded(1, 200); n > 0; --n)
            noise += alphabet[rng.bounded(int(alphabet.size()))];
        TLineList read;
        ParseLines(noise, read);
        const QList<int> damaged = DamagedPartListLines(noise);
        for (int i = 0; i < damaged.size(); ++i) {
            ASSERT_GE(damaged[i], 1);
            ASSERT_LE(damaged[i], read.size()) << noise.toStdString();
            if (i > 0)
                ASSERT_GT(damaged[i], damaged[i - 1]);
        }
    }
}

// A text stored in Windows-1252 is read where its bytes stand as its decoded text is read where
// its characters stand: the same verdict, the same spans; written texts, texts cut or changed
// at one place, other headers and none.
TEST(PartListText, WrittenBytesReadAsTheirText)
{
    QRandomGenerator rng(115);
    const QString alphabet = QStringLiteral("ab;\"%\r\n0cn") + QChar(0) + QChar(8) + QStringLiteral("äx €") + QChar(0x81);
    int inPlace = 0;
    for (int round = 0; round < 3000; ++round) {
        TLineList lines;
        // in every third text more lines and long fields, whose quotes and escapes stand on both
        // sides of the 64 bytes a reader may take at once
        const bool longer = round % 3 == 0;
        for (int l = rng.bounded(0, longer ? 9 : 4); l > 0; --l) {
            TLine line;
            for (QString& f : line.Fields)
                for (int n = rng.bounded(0, longer && rng.bounded(3) == 0 ? 150 : 4); n > 0; --n)
                    f += rng.bounded(4) == 0 || !longer ? alphabet[rng.bounded(int(alphabet.size()))] : QChar(u'x');
            lines << line;
        }
        QString text = WritePartListText(std::uint8_t(rng.bounded(4)), lines);
        switch (round % 5) {
        case 1:
            text.truncate(rng.bounded(qint32(text.size()) + 1));
            break;
        case 2:
            if (!text.isEmpty())
                text[rng.bounded(qint32(text.size()))] = alphabet[rng.bounded(int(alphabet.size()))];
            break;
        case 3:
            text = rng.bounded(2) ? text.mid(text.indexOf(QChar(kPartListHeaderEnd)) + 1)
                                  : QStringLiteral("Printable_pn_addprices=1\r\nPrintable_pn_print=1\r\n") + text;
            break;
        case 4:
            text.insert(rng.bounded(qint32(text.size()) + 1), alphabet[rng.bounded(int(alphabet.size()))]);
            break;
        default:
            break;
        }
        QByteArray bytes;
        if (!ToWrittenWin1252(text, bytes))
            continue;
        std::vector<TPartListLineSpans> fromText, fromBytes;
        const bool read = ReadWrittenPartListText(text, fromText);
        ASSERT_EQ(ReadWrittenPartListBytes(bytes, fromBytes), read) << text.toStdString();
        if (!read)
            continue;
        ++inPlace;
        ASSERT_EQ(fromBytes.size(), fromText.size());
        for (size_t l = 0; l < fromText.size(); ++l) {
            EXPECT_EQ(fromBytes[l].fields, fromText[l].fields) << text.toStdString();
            EXPECT_EQ(fromBytes[l].escaped, fromText[l].escaped) << text.toStdString();
        }
    }
    EXPECT_GT(inPlace, 500);
}

// A field written as bytes is the field as written into the text, in Windows-1252: quotes,
// escapes and characters of the upper half alike; none where a character has no byte there.
TEST(PartListText, FieldWrittenAsBytesIsItsWrittenText)
{
    QStringList values{QString(), QStringLiteral("12,34"), QStringLiteral("Dübel \"5x50\" 100%"),
                       QStringLiteral("Zeile\r\nzwei") + QChar(0) + QStringLiteral("€"),
                       QStringLiteral("%c%n%%"), QString(1, QChar(0x81)), QString(70, QLatin1Char('x')),
                       QStringLiteral("ok ") + QChar(0x0411)};
    // one character of each kind at every place of a field of two blocks of eight and more:
    // escaped, of the upper half, without a byte, and the last ASCII one
    for (const QChar c : {QChar(u'"'), QChar(u'%'), QChar(u'\r'), QChar(u'\n'), QChar(0), QChar(u'€'), QChar(u'ü'),
                          QChar(0x80), QChar(0x81), QChar(0x0411), QChar(0x7f), QChar(0xff7f)})
        for (int at = 0; at < 19; ++at) {
            QString value(19, QLatin1Char('a'));
            value[at] = c;
            values << value;
        }
    for (const QString& value : values) {
        QString text;
        AppendWrittenField(value, text);
        QByteArray expected;
        const bool fits = AppendWin1252(text, expected);
        QByteArray out(value.size() * 2 + 2, '\xff');
        const qsizetype n = PutWrittenFieldWin1252(value, out.data());
        ASSERT_EQ(n >= 0, fits) << value.toStdString();
        if (fits)
            EXPECT_EQ(out.left(n), expected) << value.toStdString();
    }
}

TEST(PartListText, DamagedLinesMessage)
{
    const QString one = DamagedPartListMessage({3}, QStringLiteral("Regal <groß> R-1"));
    EXPECT_TRUE(one.contains(QStringLiteral("Die Stückliste [Regal &lt;groß&gt; R-1] ist beschädigt."))) << one.toStdString();
    EXPECT_TRUE(one.contains(QStringLiteral("Zeile 3 ist unvollständig"))) << one.toStdString();
    const QString three = DamagedPartListMessage({1, 4, 9}, QString());
    EXPECT_TRUE(three.contains(QStringLiteral("<b>Die Stückliste ist beschädigt.</b>"))) << three.toStdString();
    EXPECT_TRUE(three.contains(QStringLiteral("Die Zeilen 1, 4 und 9 sind"))) << three.toStdString();
    QList<int> many;
    for (int i = 1; i <= 25; ++i)
        many << i;
    const QString lots = DamagedPartListMessage(many, QString());
    EXPECT_TRUE(lots.contains(QStringLiteral("1, 2, 3, 4, 5, 6, 7, 8, 9, 10 und 15 weitere sind"))) << lots.toStdString();
}
