// Makes a demo data folder: the suite tables with German articles, part lists made
// of them, article movements, the settings rows the program reads and long texts
// of some articles.
//   demodata <folder> [--articles N] [--partlists N]
// The same arguments always give the same data.
#include "foundation/autoactions.h"
#include "foundation/orderhelpers.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2data.h"
#include "foundation/blobfields.h"
#include "foundation/suitetables.h"
#include "manager/partlinks.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "partlines/stepprices.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "platform/jpegcodec.h"
#include <QPainter>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QImage>
#include <QDir>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>

namespace {

// A small deterministic generator (no dependence on the library's random engines).
class Rng {
public:
    // The seed is the whole starting state, so two generators built with the same seed return the
    // same sequence on any platform.
    explicit Rng(quint64 seed) : s_(seed) {}
    quint32 next()
    {
        // The multiplication and addition wrap modulo 2^64, which is defined for unsigned types
        // and is part of the generator. The shift keeps the top 31 bits, because the low bits of
        // such a generator repeat after short periods. Results therefore run from 0 to 2147483647.
        s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(s_ >> 33);
    }
    // Returns 0 to n - 1. For n of zero or less it returns 0 without drawing a number, so the
    // sequence does not advance.
    int below(int n) { return n <= 0 ? 0 : int(next() % quint32(n)); }
    // The divisor is 2^31, one more than the largest value of next(), so the result starts at lo
    // and stays below hi before rounding.
    double range(double lo, double hi) { return lo + (hi - lo) * (next() / 2147483648.0); }
    // The list must not be empty: below(0) gives 0, and index 0 would then be out of range. The
    // reference points into the list, so it is valid only as long as the list is.
    template <typename T> const T& pick(const QList<T>& list) { return list[below(list.size())]; }
private:
    quint64 s_;
};

// One article group. The position of a group in the list from Groups() is its number: it goes into
// GRUP and is also the line number in the settings memos for names, factors, formulas and notes.
struct Group {
    QString name;
    // Written as text to settings row 651, while prices are computed from factorValue. The two
    // have to be changed together, for example "*1,8" and 1.8.
    QString factor;        // factor text of the group
    // Zero marks a group that adds a fixed amount instead of multiplying. The article loop then
    // uses purchase price + 5, matching the text "+5".
    double factorValue;
    double tax;
    // This list and the three after it need at least one entry each, since the article loop picks
    // from them without checking.
    QStringList nouns;
    QStringList sizes;
    QStringList details;
    QStringList units;
};

QList<Group> Groups()
{
    // New groups belong at the end. The article loop tests for index 4 to treat services
    // differently, and the set articles are put in group 2, so reordering would silently change
    // what those numbers mean.
    return {
        {"Schrauben", "*2", 2.0, 19,
         {"Sechskantschraube", "Senkkopfschraube", "Zylinderschraube", "Holzschraube", "Spanplattenschraube",
          "Sechskantmutter", "Hutmutter", "Unterlegscheibe", "Federring", "Gewindestange", "Dübel", "Blindniete"},
         {"M3", "M4", "M5", "M6", "M8", "M10", "M12", "4x30", "4x40", "5x50", "6x60", "8x80"},
         {"verzinkt", "Edelstahl A2", "Edelstahl A4", "galvanisch verzinkt", "schwarz", "Messing"},
         {"Stk", "Pak"}},
        {"Elektro", "*1,8", 1.8, 19,
         {"Mantelleitung NYM-J", "Steckdose", "Lichtschalter", "Wechselschalter", "Abzweigdose", "Sicherung",
          "LED-Leuchte", "Leuchtmittel", "Verlängerungskabel", "Kabelbinder", "Klemme", "Bewegungsmelder"},
         {"3x1,5", "5x1,5", "3x2,5", "16 A", "10 A", "230 V", "12 W", "IP44", "IP65", "2-fach", "3-fach"},
         {"weiß", "anthrazit", "Aufputz", "Unterputz", "für Feuchträume", "mit Kindersicherung"},
         {"Stk", "m"}},
        {"Werkzeug", "+5", 0, 19,
         {"Schraubendreher", "Hammer", "Kombizange", "Seitenschneider", "Wasserwaage", "Zollstock", "Bohrer",
          "Bit-Satz", "Cuttermesser", "Handsäge", "Feile", "Schraubzwinge"},
         {"klein", "mittel", "groß", "300 mm", "600 mm", "1000 mm", "Satz 10-teilig", "Satz 32-teilig"},
         {"mit Softgriff", "gehärtet", "Profiqualität", "Chrom-Vanadium", "isoliert bis 1000 V"},
         {"Stk"}},
        {"Holz", "*1,5", 1.5, 7,
         {"Brett Fichte", "Leiste Buche", "Platte Multiplex", "Kantholz Lärche", "Dachlatte", "OSB-Platte",
          "Leimholzplatte Eiche", "Sperrholz Birke"},
         {"18 mm", "21 mm", "24x48", "30x50", "2000 mm", "2500 mm", "1250x625"},
         {"gehobelt", "sägerau", "geschliffen", "kesseldruckimprägniert", "FSC-zertifiziert"},
         {"Stk", "m", "m²"}},
        {"Dienstleistung", "*2,2", 2.2, 19,
         {"Montage", "Anfahrt", "Arbeitsstunde Geselle", "Arbeitsstunde Meister", "Entsorgung", "Beratung",
          "Aufmaß", "Lieferung"},
         {"pauschal", "je Stunde", "Zone 1", "Zone 2", "bis 50 km"},
         {"werktags", "samstags", "mit Fahrzeug", "inklusive Kleinmaterial"},
         {"Std", "Pau"}},
    };
}

QString Ean13(Rng& rng)
{
    // Three fixed digits and nine random ones make the twelve digits that the check digit is
    // computed from.
    QString digits = "400";
    for (int i = 0; i < 9; ++i)
        digits += QChar('0' + rng.below(10));
    // The weights alternate 1, 3, 1, 3 from the left, as EAN-13 requires.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits[i].digitValue()) * (i % 2 ? 3 : 1);
    // The check digit fills the sum up to the next multiple of ten. For 400000000000 the sum is 4
    // and the digit is 6. The outer % 10 turns 10 into 0 when the sum is already a multiple of
    // ten; without it the character after '9' would be appended.
    digits += QChar('0' + (10 - sum % 10) % 10);
    return digits;
}

// Rounds to cents, with halves going away from zero: 0.125 becomes 0.13.
double Round2(double v) { return std::round(v * 100.0) / 100.0; }

// A generated product picture: a coloured tile with the article's name.
QByteArray ArticlePicture(int index, const QString& name, bool jpeg)
{
    QImage image(320, 240, QImage::Format_RGB32);
    // The hue depends on the article index alone, so no random number is used up. Index 25 gives
    // 925 % 360 = 205 for the background, and the ellipse below gets the opposite hue, 25.
    image.fill(QColor::fromHsv((index * 37) % 360, 90, 230));
    QPainter p(&image);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(QColor::fromHsv((index * 37 + 180) % 360, 160, 200));
    p.drawEllipse(QRect(40, 30, 240, 150));
    p.drawText(QRect(0, 190, 320, 40), Qt::AlignCenter, name);
    // Painting has to be finished before the image is encoded, because the painter is still alive
    // at that point and would otherwise remain active on it.
    p.end();
    if (jpeg)
        return EncodeJpeg(image, 85);
    QByteArray bytes;
    // The buffer writes straight into bytes, which is why bytes is declared first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// What later steps need to know about a stored article. Long texts, part links, part lists and
// movements work from these copies instead of reading the table again. Set articles are not added
// here.
struct Article {
    // The key read back after Post, so it is the value that other tables and file names can refer
    // to.
    qint64 id;
    QString artn, bzk, unit, memo;
    double vk;
};

// Long texts of every 20th article in "L2ROOT_PARTS": the first not printed, the
// second read-only, the third with a picture, the fourth taller than 500 pixels.
void WriteLongTexts(const QString& folder, const std::vector<Article>& all)
{
    const QString root = GetPartsRootFolder(folder);
    // Counts the long texts, not the articles. Text 0 belongs to the first article and has no
    // special feature; texts 1 to 4 belong to indexes 20, 40, 60 and 80. All four special cases
    // therefore appear only with at least 81 plain articles.
    int k = 0;
    for (size_t i = 0; i < all.size(); i += 20, ++k) {
        const Article& a = all[i];
        TAddMessage header = CreateAddMessage();
        // Both header flags are written for every text, as "0" where they do not apply.
        header.SetText(0, k == 1 ? "1" : "0");
        header.SetText(2, k == 2 ? "1" : "0");
        TL2Document doc;
        QTextCursor c(&doc);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        c.insertText(a.bzk + "\n", bold);
        // The explicit default format ends the bold type of the title; text inserted without a
        // format would otherwise carry on in bold.
        c.insertText(QString("Artikel %1, Einheit %2.\n").arg(a.artn, a.unit), QTextCharFormat());
        if (!a.memo.isEmpty())
            c.insertText(QString(a.memo).replace("\r\n", "\n") + "\n");
        // The picture is stored as a PNG resource of the document, and the text refers to it by
        // the name that AddPictureResource returns. The resource therefore has to exist before the
        // image format can be filled in.
        if (k == 3) {
            QImage img(160, 90, QImage::Format_RGB32);
            img.fill(QColor(70, 110, 170));
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            QTextImageFormat f;
            f.setName(AddPictureResource(&doc, png));
            c.insertImage(f);
            c.insertText("\n");
        }
        if (k == 4)
            for (int line = 1; line <= 60; ++line)
                c.insertText(QString("Arbeitsschritt %1: prüfen, montieren, dokumentieren.\n").arg(line));
        // The file is named after the article's id, so the articles must have been posted before
        // this runs. A file that cannot be opened is skipped and the loop goes on.
        QFile file(TOrderL2Data::RVFFileNameIn(root, QString::number(a.id)));
        if (file.open(QIODevice::WriteOnly))
            file.write(LongTextFileBytes(&header, &doc));
    }
}

// Linked articles of every 50th article: the next article with a fixed quantity,
// the one after it with a quantity multiplied by the main article's.
void WritePartLinks(const QString& folder, const std::vector<Article>& all)
{
    QByteArray text;
    // The bound i + 2 keeps both linked articles inside the list; with fewer than three articles
    // nothing is written. Ids 1, 2 and 3 at i = 0 give "1=2;3=1;2=x;". At i = 50 the last number
    // is "0,5", so whole and fractional quantities take turns.
    for (size_t i = 0; i + 2 < all.size(); i += 50)
        text += QString("%1=%2;%3=1;%4=x;\r\n")
                    .arg(all[i].id).arg(all[i + 1].id).arg(all[i + 2].id)
                    .arg(i % 100 ? "0,5" : "2").toUtf8();
    QFile file(TDIPartLink(folder).GetFileName());
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

// Appends one settings row. The list becomes the memo, one entry per line, and empty entries stay
// as blank lines. Without a list MemoItem is not set at all. The table must already be open.
void SetRow(db::SqlTable& setup, int ident, const QString& text, const QStringList& lines = {})
{
    setup.Append();
    setup.FieldByName("Ident")->SetAsInteger(ident);
    setup.FieldByName("StringItem")->SetAsString(text);
    if (!lines.isEmpty())
        setup.FieldByName("MemoItem")->SetAsString(lines.join("\r\n"));
    setup.Post();
}

// Like SetRow, but for memos that hold raw bytes, which must not pass through a text conversion.
// MemoItem is set even when memo is empty, whereas Logo is left alone when there is no logo.
void SetRowBytes(db::SqlTable& setup, int ident, const QString& text, const QByteArray& memo,
                 const QByteArray& logo = QByteArray())
{
    setup.Append();
    setup.FieldByName("Ident")->SetAsInteger(ident);
    setup.FieldByName("StringItem")->SetAsString(text);
    setup.FieldByName("MemoItem")->SetAsBytes(memo);
    if (!logo.isEmpty())
        setup.FieldByName("Logo")->SetAsBytes(logo);
    setup.Post();
}

// A small firm logo: a blue bar with a white square, as PNG.
QByteArray LogoPng()
{
    QImage image(48, 16, QImage::Format_RGB32);
    image.fill(QColor(0x1f, 0x4e, 0x8c));
    // Pixels 4 to 11 in both directions make a square of 8 by 8, centred in the height of 16.
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            image.setPixel(x, y, 0xffffffff);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The firm-wide rows the settings load reads, as a firm has them. Memos of bytes
// (a component stream, a compressed picture) only where memos hold bytes: the
// remote server keeps memos as text.
void WriteFirmSettings(db::SqlTable& setup, bool byteMemos)
{
    // The position of a line inside a memo carries its meaning in these rows, so entries should
    // not be sorted or dropped. Numbers are text with a decimal comma.
    SetRow(setup, 202, QString(), {"Nicht ändern", "LIEFERSCHEIN", "AUFTRAGSBESTÄTIGUNG", "RECHNUNG", "ANGEBOT"});
    SetRow(setup, 201, "MUSTER", {"REPARATUR", "", "WARTUNG"});
    SetRow(setup, 1501, QString(), {"Sehr geehrter Herr,", "Sehr geehrte Frau,", "Sehr geehrte Damen und Herren,",
                                     "Hallo,"});
    SetRow(setup, 1506, QString(), {"Kunden", "Lieferanten", "Interessenten", "Handwerker"});
    SetRow(setup, 1507, QString(), {"bei Zahlung bis zum ", " erhalten Sie 2% Skonto, das entspricht: ",
                                     "bei Zahlung bis zum ", " erhalten Sie 3% Skonto, das entspricht: ", "7"});
    SetRow(setup, 1508, QString(), {"Der Betrag ist bis zum ", " ohne Abzug zu bezahlen.", "Der Betrag ist bis zum ",
                                     " zu bezahlen.", "30"});
    SetRow(setup, 12019, QString(), {"2", "3", "5", "10", "15"});
    SetRow(setup, 16045, QString(), {"Normal", "Wichtig", "Sehr Wichtig", "Sofort"});
    SetRow(setup, 212, "A-0000");
    SetRow(setup, 666, "1101");
    SetRow(setup, 951, "1");
    SetRow(setup, 12000, "1");
    SetRow(setup, 9215, "1");
    SetRow(setup, 21002, "Nettobetrag:");
    SetRow(setup, 21009, "Beleg-Nr.:");
    // second currency: Swiss francs with 0.05 rounding
    SetRow(setup, 20012, "1");
    SetRow(setup, 20010, "0,9650");
    SetRow(setup, 200011, " CHF");
    SetRow(setup, 200030, "1");
    SetRow(setup, 20004, "Warenwert CHF:");
    // three charge lines in the in-memory table's CSV form
    SetRow(setup, 20, QString(), {
        "\"Versandkosten\",\"Versandkosten\",\"Versandkosten netto\",\"Versandkosten netto\",\"19\",\"6,9\"",
        "\"Verpackung\",\"Verpackung\",\"Verpackung netto\",\"Verpackung netto\",\"19\",\"2,5\"",
        "\"Mindermengenzuschlag\",\"Mindermengenzuschlag\",\"Mindermengenzuschlag netto\",\"Mindermengenzuschlag netto\",\"19\",\"10\""});
    // output setup: two text blocks
    SetRow(setup, 652, QString(), {"25", "18", "160", "Arial", "20", "8421504", "25", "40", "160", "Arial", "8", "0"});
    // extra contact columns of addresses
    SetRow(setup, 752, "0<br>Name<br>1", {
        "\"\",\"15\",\"0\",\"\",\"0\"",
        "\"Name\",\"120\",\"1\",\"\",\"1\"",
        "\"Telefon\",\"80\",\"0\",\"\",\"2\"",
        "\"Mobil\",\"80\",\"0\",\"\",\"3\"",
        "\"Fax\",\"80\",\"0\",\"\",\"4\"",
        "\"Email\",\"140\",\"0\",\"\",\"5\""});
    // extended address fields; the second is the extra address text
    const QStringList captions = {"Geburtstag", "Branche", "Umsatzsteuer-ID", "Bankverbindung", "Webseite",
                                  "Zuständig", "Region", "Kundenseit", "Bonität", "Bemerkung"};
    // Fills two parallel runs of rows, 2001 to 2010 with the captions and 3001 to 3010 with a
    // value for each. The value is "2" for i = 1, "1" for i = 0 and 2 to 4, and "0" from 5 on. The
    // bound must match the length of captions.
    for (int i = 0; i < 10; ++i) {
        SetRow(setup, 2001 + i, captions[i]);
        SetRow(setup, 3001 + i, i == 1 ? "2" : (i < 5 ? "1" : "0"));
    }
    // The empty strings keep the later entries on their line numbers. Removing one would move
    // everything after it up by a line.
    SetRow(setup, 1512, QString(), {
        "Bezeichnung1", "Bezeichnung2", "Bestellnummer",
        "Farbe=Farbe", "Material=Werkstoff", "Norm=Norm", "", "", "", "", "", "", "",
        "TUserCaptionOrders.Direct=1110000000", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
        "Lagerort", "Lieferant", "Gewicht", "Prüfung", "Zeichnung"});
    // three automatic actions
    TAutoActionItems actions;
    // Each item is filled first and then assigned to the slot that Add() returns; the order of the
    // Add() calls is the order in the stream. Fields not set here keep the defaults of
    // TAutoActionItem.
    TAutoActionItem invoice;
    invoice.PDFFileAfterSave = TAutoActionMode::aa_auto;
    invoice.DefaultMailType = TAutoActionMailType::aa_pdf;
    invoice.BCC = QStringLiteral("buchhaltung@firma-muster.de");
    actions.Add() = invoice;
    TAutoActionItem offer;
    offer.WVLAfterSave = TAutoActionMode::aa_manual;
    offer.NextDocByClose = true;
    actions.Add() = offer;
    TAutoActionItem delivery;
    delivery.PrintAfterSendClose = TAutoActionMode::aa_manual;
    delivery.SendAfterPrintClose = true;
    actions.Add() = delivery;
    // Where memos are text this row is left out completely, as the stream has no other field to go
    // into.
    if (byteMemos)
        SetRowBytes(setup, 1511, QString(), actions.SaveToStream());
    // HTML mail text
    SetRow(setup, 14500, QString(), {"<html><body><p>Sehr geehrte Damen und Herren,</p>",
                                      "<p>anbei erhalten Sie unsere Unterlagen.</p></body></html>"});
    SetRow(setup, 14501, QString(), {"2,5", "1,875", "1", "0", "0", "1"});
    // logo, compressed in the memo and in the field "Logo"
    const QByteArray logo = ZCompressBytes(LogoPng());
    // Unlike the row of actions, this one is written in both modes: with text memos the memo stays
    // empty and the logo is found in the field alone.
    SetRowBytes(setup, 8101, QString(), byteMemos ? logo : QByteArray(), logo);
}

// Two or three price tiers: from growing quantities on, growing discounts.
QByteArray Tiers(Rng& rng, const QString& unit)
{
    TStepPrices tiers;
    // Gives 2 or 3 tiers. The thresholds grow fivefold from the start value: 10, 50, 250, or 25,
    // 125, 625 for goods sold by the metre.
    const int count = 2 + rng.below(2);
    double quantity = unit == "m" ? 25 : 10;
    double discount = 0;
    for (int i = 0; i < count; ++i) {
        TStepPrice& t = tiers.Add();
        t.AValue = quantity;
        // Each step adds 2 to 5 points to the discount so far, so a higher tier always has a
        // higher discount. Steps of 3, 2 and 5 give 3, 5 and 10.
        discount += 2 + rng.below(4);
        t.Factor = discount;
        // The last tier alone carries a note, so the data has tiers with and without one.
        t.Info = i == count - 1 ? QStringLiteral("Großabnahme") : QString();
        quantity *= 5;
    }
    return TEKInfoLinesWrapper(&tiers).WriteStream();
}

// Returns the exit code as well, so that main can end with "return Usage()". Code 2 means wrong
// arguments, code 1 a failure while creating the data.
int Usage()
{
    std::fprintf(stderr, "Aufruf: demodata <Ordner> [--remote] [--articles N] [--partlists N]\n"
                         "  --remote: das Schema des Ordnernamens auf dem Datenbankserver (PGHOST, PGPORT, ...)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Lets the program run without a display. It has to happen before QGuiApplication is created,
    // which chooses its platform then; a value already set by the user is kept. The application
    // object itself is needed for fonts when drawing text.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString folder;
    int articles = 2000;
    int partLists = 50;
    bool remote = false;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        // An option that lacks its value, a second folder or an unknown option falls through to
        // Usage(). The index moves on inside the condition's branch so that the value is not taken
        // for the folder.
        if (args[i] == "--remote")
            remote = true;
        else if (args[i] == "--articles" && i + 1 < args.size())
            articles = args[++i].toInt(&ok);
        else if (args[i] == "--partlists" && i + 1 < args.size())
            partLists = args[++i].toInt(&ok);
        else if (folder.isEmpty() && !args[i].startsWith("--"))
            folder = args[i];
        else
            return Usage();
        // toInt clears ok for text that is not a whole number, so "--articles abc" ends here and
        // does not continue with 0.
        if (!ok)
            return Usage();
    }
    if (folder.isEmpty() || articles < 1 || articles > 10000000 || partLists < 0)
        return Usage();
    // every part list is a set article of its own and takes its lines from the other half
    if (partLists > articles / 2) {
        // Too many part lists are reduced with a message, not refused. With --articles 60 and the
        // default of 50 lists, the message names 100 as the number needed and 30 lists are made.
        std::fprintf(stderr, "demodata: %d Stücklisten brauchen mindestens %d Artikel (--articles); "
                             "angelegt werden %d Stücklisten.\n",
                     partLists, 2 * partLists, articles / 2);
        partLists = articles / 2;
    }

    QElapsedTimer timer;
    timer.start();
    try {
        if (remote) {
            // In remote mode folder is the name of a schema, and no local directory is created.
            db::DbConnection::CreateServerSchema(folder);
        } else if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "demodata: Der Ordner \"%s\" kann nicht angelegt werden.\n", qPrintable(folder));
            return 1;
        }
        // Declared before all the tables that point to it, so it is destroyed after them, also
        // when an exception leaves the block.
        db::DbConnection conn;
        conn.Open(folder, remote ? db::stRemote : db::stLocal);
        // Existing data is never added to: one known table is enough to stop, before any table or
        // row is written.
        for (const db::TableDef& def : suitetables::SuiteTableDefs())
            if (conn.TableExists(def.name)) {
                std::fprintf(stderr, "demodata: Der Ordner \"%s\" enthält bereits Daten (Tabelle %s).\n",
                             qPrintable(folder), qPrintable(def.name));
                return 1;
            }
        suitetables::CreateSuiteTables(conn);
        // PARTLIST has its own definition and is created here unless the call above has already
        // made it.
        if (!conn.TableExists("PARTLIST"))
            conn.CreateTable(PartListTableDef());

        Rng rng(20240611);
        const QList<Group> groups = Groups();
        // All rows are written in one transaction, which ends with the Commit after the movements.
        // An error in between jumps to the handler and does not reach the Commit.
        conn.BeginTransaction();

        // settings rows
        db::SqlTable setup(&conn, suitetables::kSettingsTable);
        setup.Open();
        SetRow(setup, 1, "TRAMVIK-DEMO-0001");
        SetRow(setup, 949, "19");
        SetRow(setup, 950, "7");
        SetRow(setup, 920, QString(), {"1Stk", "2m", "3kg", "4Std", "5Pak", "6l", "7m²", "8Pau"});
        SetRow(setup, 12018, QString(), {"lieferbar", "nicht lieferbar", "auf Anfrage"});
        SetRow(setup, 964, "2");
        SetRow(setup, 219, "0");
        // Four parallel lists with one entry per group. Groups without a note still add an empty
        // string, otherwise the note of "Elektro" would move to another group's line.
        QStringList names, factors, formulas, notes;
        for (const Group& g : groups) {
            names << g.name;
            factors << g.factor;
            formulas << "VKEK";
            // the electrical group sells by a price matrix
            notes << (g.name == "Elektro" ? QStringLiteral("TFupartspriceupdaterClass.UseVKPriceMatrix=1\t"
                                                            "TFupartspriceupdaterClass.VKPriceMatrix=0,10,2,10,100,EK*2+5")
                                          : QString());
        }
        SetRow(setup, 650, QString(), names);
        SetRow(setup, 651, QString(), factors);
        SetRow(setup, 660, QString(), formulas);
        SetRow(setup, 661, "100");
        SetRow(setup, 663, QString(), notes);
        WriteFirmSettings(setup, !remote);

        // articles; the last ones become the articles of the part lists
        db::SqlTable art(&conn, suitetables::kArticleTable);
        art.Open();
        Rng tierRng(20240612);      // its own sequence, so the other values stay as they were
        std::vector<Article> all;
        all.reserve(size_t(articles));
        // The set articles count towards the requested number: 2000 articles with 50 lists give
        // 1950 plain ones. Since lists are limited to half the articles, at least one plain
        // article remains.
        const int plain = articles - partLists;
        for (int i = 0; i < plain; ++i) {
            // From here on the order of the draws decides the data. An extra draw anywhere in the
            // loop changes all values after it, for this article and the following ones.
            const int gi = rng.below(groups.size());
            const Group& g = groups[gi];
            const QString noun = rng.pick(g.nouns);
            const QString bzk = noun + " " + rng.pick(g.sizes);
            const QString bzl = rng.pick(g.details);
            const QString unit = rng.pick(g.units);
            // Services cost 15 to 90. For goods the logarithm of the price is spread evenly
            // between 0.05 and 400, so cheap small parts are as common as expensive ones; an even
            // spread of the price itself would leave hardly any below one.
            const double ek = Round2(gi == 4 ? rng.range(15, 90) : std::exp(rng.range(std::log(0.05), std::log(400.0))));
            // A purchase price of 10.00 sells at 18.00 in "Elektro" (factor 1.8) and at 15.00 in
            // "Werkzeug", whose factorValue is 0.
            const double vk = g.factorValue > 0 ? Round2(ek * g.factorValue) : Round2(ek + 5);
            // The prefix comes from the group and the number from the running index, so numbers do
            // not repeat: the first article of "Schrauben" could be SCH-000001. Padding is to six
            // digits; larger numbers simply get longer.
            const QString artn = QString("%1-%2").arg(g.name.left(3).toUpper()).arg(i + 1, 6, 10, QChar('0'));
            art.Append();
            art.FieldByName("ARTN")->SetAsString(artn);
            art.FieldByName("BSTN")->SetAsString(QString("B%1").arg(rng.next() % 10000000, 7, 10, QChar('0')));
            art.FieldByName("EAN")->SetAsString(gi == 4 ? QString() : Ean13(rng));
            // The search word is the first word of the noun in lower case: "Brett Fichte" gives
            // "brett".
            art.FieldByName("MATCH0")->SetAsString(noun.section(' ', 0, 0).toLower());
            art.FieldByName("BZK")->SetAsString(bzk);
            art.FieldByName("BZL")->SetAsString(bzl);
            art.FieldByName("EINH")->SetAsString(unit);
            // below(10) is 0 in about one case of ten, and only then is the article marked as not
            // available.
            art.FieldByName("GR")->SetAsString(rng.below(10) ? "lieferbar" : "nicht lieferbar");
            art.FieldByName("GRUP")->SetAsInteger(gi);
            art.FieldByName("CFAC")->SetAsFloat(g.factorValue > 0 ? g.factorValue : 1000000005.0);
            art.FieldByName("EKEU")->SetAsFloat(ek);
            art.FieldByName("MiddEK")->SetAsFloat(Round2(ek * rng.range(0.95, 1.1)));
            art.FieldByName("VKEU")->SetAsFloat(vk);
            art.FieldByName("MWST")->SetAsFloat(g.tax);
            art.FieldByName("LAART")->SetAsBoolean(gi != 4);
            art.FieldByName("BST")->SetAsFloat(gi == 4 ? 0 : rng.below(500));
            art.FieldByName("FLAGA")->SetAsInteger(gi == 4 ? 0 : rng.below(20));
            art.FieldByName("FLAGB")->SetAsInteger(rng.below(8) == 0 ? 2 : 0);
            art.FieldByName("WEIGHT")->SetAsString(FloatToStr(Round2(rng.range(0.01, 5))));
            art.FieldByName("PACKUNIT")->SetAsString(unit == "Stk" ? QString("%1 Stk").arg(QList<int>{1, 10, 50, 100}[rng.below(4)]) : QString());
            // The price tiers are stored in THUMBNAIL, for every tenth article. They draw from
            // tierRng, so changing them leaves the main sequence untouched.
            if (i % 10 == 0)
                art.FieldByName("THUMBNAIL")->SetAsBytes(Tiers(tierRng, unit));
            if (i % 25 == 0) {
                // every 25th article has a picture, JPEG and bitmap by turns
                const bool jpeg = (i / 25) % 2 == 0;
                SaveStreamToBlobCompressed(art, ArticlePicture(i, bzk, jpeg), "IMG");
                // Has to match the format just written: 2 for JPEG, 1 for bitmap. Article 0 gets a
                // JPEG, article 25 a bitmap.
                art.FieldByName("GCLASS")->SetAsInteger(jpeg ? 2 : 1);
            }
            if (rng.below(3) == 0)
                art.FieldByName("MEM")->SetAsString(bzk + ", " + bzl + ".\r\nLieferung in handelsüblicher Verpackung.");
            art.Post();
            // The id is read after Post, when the row has been stored. The vector keeps the order
            // of creation, which the fixed intervals in WriteLongTexts and WritePartLinks count
            // on.
            all.push_back({art.FieldByName("ID")->AsLargeInt(), artn, bzk, unit,
                           art.FieldByName("MEM")->AsString(), vk});
        }

        // Long texts and part links are files below the folder, so they are written only where a
        // local folder exists.
        if (!remote) {
            WriteLongTexts(folder, all);
            WritePartLinks(folder, all);
        }

        // part lists: a set article each, three to twelve lines of other articles
        db::SqlTable lists(&conn, "PARTLIST");
        lists.Open();
        static const QStringList kits = {"Bausatz Regal", "Montageset Küche", "Elektroset Garage", "Werkzeugkoffer",
                                         "Gartenhaus Zubehör", "Schrankmontage", "Verteilerkasten komplett"};
        for (int i = 0; i < partLists; ++i) {
            const int lines = 3 + rng.below(10);
            TLineList items;
            double total = 0;
            for (int l = 0; l < lines && plain > 0; ++l) {
                // Lines draw from plain articles alone, so a set never contains another set. The
                // same article can turn up in more than one line of a list.
                const Article& a = all[size_t(rng.below(plain))];
                const int qty = 1 + rng.below(12);
                // Adds up the unrounded products; the total is rounded once when it is stored as
                // the set's price.
                total += qty * a.vk;
                TLine line;
                line[plfUnUsed] = "*";
                line[plfStueck] = QString::number(qty);
                line[plfEinheit] = a.unit;
                line[plfBezeichnung1] = a.bzk;
                line[plfArtikelnummer] = a.artn;
                line[plfEinzelbetrag] = FloatToStr(a.vk);
                line[plfIDArtikel] = QString::number(a.id);
                line[plfSummeBetrag] = FloatToStr(Round2(qty * a.vk));
                line[plfPos] = QString::number(l + 1);
                line[plfSecond] = a.memo;
                items.append(line);
            }
            const QString text = WritePartListText(0, items);
            // After the seven kit names the list starts again with a higher number: i = 8 gives
            // "Montageset Küche 2".
            const QString name = QString("%1 %2").arg(kits[i % kits.size()]).arg(i / kits.size() + 1);
            const QString artn = QString("SET-%1").arg(i + 1, 5, 10, QChar('0'));
            art.Append();
            art.FieldByName("ARTN")->SetAsString(artn);
            art.FieldByName("MATCH0")->SetAsString("set");
            art.FieldByName("BZK")->SetAsString(name);
            art.FieldByName("BZL")->SetAsString("Stückliste");
            art.FieldByName("EINH")->SetAsString("Stk");
            art.FieldByName("GR")->SetAsString("lieferbar");
            art.FieldByName("GRUP")->SetAsInteger(2);
            art.FieldByName("VKEU")->SetAsFloat(Round2(total));
            art.FieldByName("EKEU")->SetAsFloat(Round2(total / 2));
            art.FieldByName("MWST")->SetAsFloat(19);
            art.Post();
            const qint64 id = art.FieldByName("ID")->AsLargeInt();
            // every 50th list belongs to an article that is gone, every 20th carries stale names
            const bool gone = (i + 1) % 50 == 0;
            // Being gone takes precedence: list 100 is divisible by both 50 and 20 and counts as
            // gone, while 20, 40, 60 and 80 are stale. The set article is posted with its current
            // names in either case; only the PARTLIST row differs.
            const bool stale = !gone && (i + 1) % 20 == 0;
            lists.Append();
            lists.FieldByName("IdOrgPart")->SetAsInteger(gone ? int(9000000 + i) : int(id));
            lists.FieldByName("BZK")->SetAsString(stale ? name + " (alt)" : name);
            lists.FieldByName("ARTN")->SetAsString(stale ? "ALT-" + artn : artn);
            lists.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(text));
            lists.Post();
        }

        // movements: outgoing articles to a few addresses over the last two years
        db::SqlTable sub(&conn, suitetables::kArticleMovementTable);
        sub.Open();
        // A fifth of the plain articles, at least 10 but not more than there are: 1950 give 390,
        // 30 give 10 and 4 give 4. The result is never zero, which the division for the date
        // relies on.
        const int moves = std::min(plain, std::max(10, plain / 5));
        // A fixed start instead of today's date keeps the output the same on every run.
        const TDateTime start = EncodeDate(2024, 1, 1);
        for (int i = 0; i < moves && plain > 0; ++i) {
            const Article& a = all[size_t(rng.below(plain))];
            sub.Append();
            sub.FieldByName("ID_ART")->SetAsInteger(int(a.id));
            sub.FieldByName("ADR_ID")->SetAsInteger(1 + rng.below(40));
            // Integer division puts three movements in a row under one order number: 0 to 2 get
            // 1000, 3 to 5 get 1001.
            sub.FieldByName("ID_ORDER")->SetAsInteger(1000 + i / 3);
            sub.FieldByName("WIN")->SetAsInteger(rng.below(5) ? 1 : 0);
            // Spreads the movements evenly over 730 days in rising order. With 390 of them the
            // step is about 1.87 days, so most dates also have a time of day.
            sub.FieldByName("DATE_")->SetAsDateTime(start + i * (730.0 / moves));
            sub.FieldByName("MENGE")->SetAsFloat(1 + rng.below(20));
            sub.FieldByName("PREIS")->SetAsFloat(a.vk);
            sub.FieldByName("ARTN")->SetAsString(a.artn);
            sub.FieldByName("BZK")->SetAsString(a.bzk);
            sub.Post();
        }
        conn.Commit();
        // The article count printed includes the set articles, while the number of lists is the
        // one after any reduction.
        std::printf("demodata: %s mit %d Artikeln und %d Stücklisten angelegt (%lld ms).\n",
                    qPrintable(remote ? folder : QDir(folder).absolutePath()), articles, partLists, qint64(timer.elapsed()));
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "demodata: %s\n", e.what());
        return 1;
    }
    return 0;
}
