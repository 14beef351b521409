// The German captions and hints of the long-text editor commands.
#include "longtext/actions/rvamessages.h"

#include <QHash>

namespace {

// Maps message numbers to German interface texts through one hash that is built on first use and
// only read afterwards. RVAMessage looks a number up in it and returns the text as stored, with
// its mnemonic signs, bars, placeholders and line break tags, so splitting, formatting and display
// are left to the caller. The numbers are the link between callers and texts: a text may be
// reworded freely, but moving it to another number changes what callers get. The entries are
// grouped by topic, not sorted, which makes no difference to the hash.
const QHash<int, QString>& Table()
{
    // The lambda runs once, on the first call. C++ guards the initialisation of a local static, so
    // two threads calling at the same moment still build a single table.
    static const QHash<int, QString> table = [] {
        QHash<int, QString> t;
        // The texts are UTF-8 bytes and have to be decoded as such; read as Latin-1, an "Ö" would
        // turn into two characters. Inserting a number a second time replaces its earlier text, so
        // a new entry needs a number that is still free.
        auto put = [&t](int n, const char* text) { t.insert(n, QString::fromUtf8(text)); };
        // File commands.
        put(18, "&Neu");
        // In a command pair the caption has one number and the hint the next. The bar in the hint
        // separates a short title from the long description, and "&" in a caption marks the letter
        // used as its keyboard mnemonic.
        put(19, "Neu|Erstellt ein leeres neues Dokument");
        put(20, "&Öffnen...");
        put(21, "Öffnen|Öffnet ein Dokument von der Festplatte");
        put(22, "&Speichern");
        put(23, "Speichern|Speichert das Dokument auf Festplatte");
        put(24, "Speichern &Unter...");
        // Hand-written hints are not derived from their captions: this title keeps its dots, while
        // the one of 21 has none. A reworded caption therefore needs its hint changed by hand.
        put(25, "Speichern Unter...|Speichert das Dokument mit einem neuen Namen auf Festplatte");
        put(26, "&Exportieren...");
        put(27, "Exportieren|Exportiert das Dokument in einem anderen Format");
        // The numbers 56 and 57 belong to inserting a file and stand here by topic; 28 to 35,
        // which follow 27 in number, are entered with the print commands at the end.
        put(56, "&Datei...");
        put(57, "Datei einfügen|Fügt den Inhalt einer Datei in das Dokument ein");
        // Edit commands.
        put(36, "Ausschnei&den");
        put(37, "Ausschneiden|Schneidet den markierten Bereich aus und speichert diesen in der Zwischenablage");
        put(38, "&Kopieren");
        put(39, "Kopieren|Kopiert den markierten Bereich und speichert diesen in der Zwischenablage");
        put(40, "E&infügen");
        put(41, "Einfügen|Fügt den Inhalt der Zwischenablage ein");
        put(42, "Einfügen al&s...");
        put(43, "Einfügen als|Fügt den Inhalt der Zwischenablage im angegebenen Format ein");
        put(44, "&Alles markieren");
        put(45, "Alles markieren|Wählt das gesamte Dokument aus");
        put(46, "&Rückgängig");
        put(47, "Rückgängig|Macht die letzte Aktion rückgängig");
        put(48, "&Wiederherstellen");
        put(49, "Wiederherstellen|Wiederherstellen der letzten rückgängig gemachten Aktion");
        // Find and replace.
        put(50, "&Suchen...");
        put(51, "Suchen|Sucht nach dem angegebenen Text im Dokument");
        put(52, "&Weitersuchen");
        put(53, "Weitersuchen|Fortsetzen der letzten Suchanfrage");
        put(54, "&Ersetzen...");
        put(55, "Ersetzen|Suchen und ersetzen des angegebenen Textes im Dokument");
        // Lists.
        put(66, "&Nummerierung und Aufzählungszeichen...");
        // The text after the bar speaks of the selected paragraphs, so it fits the dialog command,
        // which works on a whole selection.
        put(67, "Nummerierung und Aufzählungszeichen|Hinzufügen oder bearbeiten der Nummerierung bzw. des Aufzählungszeichens für die markierten Absätze");
        put(68, "&Aufzählungszeichen");
        put(69, "Aufzählungszeichen|Hinzufügen oder löschen eines Aufzählungszeichens für diesen Absatz");
        put(70, "&Nummerierung");
        put(71, "Nummerierung|Hinzufügen oder löschen einer Nummerierung für diesen Absatz");
        // Paragraphs.
        put(84, "&Absatz...");
        put(85, "Absatz|Ändern der Absatzattribute");
        put(86, "&Einzug vergrößern");
        put(87, "Einzug vergrößern|Linken Einzug des markierten Absatzes vergrößern");
        put(88, "Einzug &verkleinern");
        put(89, "Einzug verkleinern|Linken Einzug des markierten Absatzes verkleinern");
        put(90, "&Zeilenumbruch");
        put(91, "Zeilenumbruch|Zeilenumbruch für den markierten Absatz ein- oder ausschalten");
        put(92, "&Linksbündig");
        put(93, "Linksbündig|Richtet den markierten Text linksbündig aus");
        put(94, "&Rechtsbündig");
        put(95, "Rechtsbündig|Richtet den markierten Text rechtsbündig aus");
        put(96, "&Zentriert");
        put(97, "Zentriert|Richtet den markierten Text zentriert aus");
        put(98, "&Blocksatz");
        put(99, "Blocksatz|Richtet den markierten Text im Blocksatz aus");
        put(100, "Absatz &Hintergrundfarbe...");
        put(101, "Absatz Hintergrundfarbe|Ändern der Hintergrundfarbe des Absatzes");
        put(102, "&Einfacher Zeilenabstand");
        put(103, "Einfacher Zeilenabstand|Den Zeilenabstand auf eine Zeile setzen ");
        put(104, "1,5-facher Zeile&nabstand");
        put(105, "1,5-facher Zeilenabstand|Den Zeilenabstand auf 1,5 Zeilen setzen");
        put(106, "&Doppelter Zeilenabstand");
        put(107, "Doppelter Zeilenabstand|Den Zeilenabstand auf 2 Zeilen setzen");
        put(108, "A&bsatz Rahmen und Hintergrundfarbe...");
        put(109, "Absatz Rahmen und Hintergrundfarbe|Ändern des Rahmens und der Hintergrundfarbe für diesen Absatz");
        // Characters.
        put(162, "&Schriftart...");
        put(163, "Schriftart|Ändern der Schriftart für den markierten Text");
        put(164, "&Fett");
        put(165, "Fett|Setzen oder löschen des Attributs Fett für den markierten Text");
        put(166, "&Kursiv");
        put(167, "Kursiv|Setzen oder löschen des Attributs Kursiv für den markierten Text");
        put(168, "&Unterstrichen");
        put(169, "Unterstrichen|Setzen oder löschen des Attributs Unterstrichen für den markierten Text");
        put(170, "&Durchgestrichen");
        put(171, "Durchgestrichen|Setzen oder löschen des Attributs Durchgestrichen für den markierten Text");
        // From here the font size has two pairs of commands: 172 to 175 speak of steps of 10%, 176
        // to 179 of steps of one point. The captions differ only in that wording, so keep it when
        // editing them.
        put(172, "Schriftart ver&größern");
        put(173, "Schriftart vergrößern|Höhe des markierten Texts um 10% vergrößern");
        put(174, "Sc&hriftart verkleinern");
        put(175, "Schriftart verkleinern|Höhe des markierten Texts um 10% verkleinern");
        put(176, "Schriftart um einen Punkt verg&rößern");
        put(177, "Schriftart um einen Punkt vergrößern|Vergrößert die Höhe des markierten Texts um einen Punkt");
        // This caption has no "&", so it offers no mnemonic, unlike its counterpart 176.
        put(178, "Schriftart um einen Punkt verkleinern");
        put(179, "Schriftart um einen Punkt verkleinern|Verkleinert die Höhe des markierten Texts um einen Punkt");
        put(180, "&Alles Großbuchstaben");
        put(181, "Alles Großbuchstaben|Alle Buchstaben des markierten Texts in Großbuchstaben umwandeln");
        put(182, "&Linie über Text");
        put(183, "Linie über Text|Fügt eine Linie über dem markierten Text ein");
        put(184, "Text &Farbe...");
        put(185, "Text Farbe|Ändern der Farbe für den markierten Text");
        put(186, "Text Hinter&grund Farbe...");
        put(187, "Text Hintergrund Farbe|Ändert die Hintergrundfarbe des markierten Texts");
        put(188, "Recht&schreibprüfung");
        put(189, "Rechtschreibprüfung|Prüft die Rechtschreibung");
        // Writing direction.
        put(192, "Links nach Rechts");
        put(193, "Links nach Rechts|Setzt Schreibrichtung Links-nach-Rechts für markierten Text");
        put(194, "Rechts nach Links");
        put(195, "Rechts nach Links|Setzt Schreibrichtung Rechts-nach-Links für markierten Text");
        put(196, "Text Links nach Rechts");
        put(197, "Text Links nach Rechts|Setzt Schreibrichtung Links-nach-Rechts für markierten Text");
        put(198, "Text Rechts nach Links");
        put(199, "Text Rechts nach Links|Setzt Schreibrichtung Rechts-nach-Links für markierten Text");
        put(200, "Groß-/Kleinschreibung");
        put(201, "Groß-/Kleinschreibung|Ändert Groß-/Kleinschreibung für markierten Text");
        // File questions and errors.
        put(218, "Änderungen in %s speichern?");
        put(219, "Bitte bestätigen");
        // The two literals join into one string. The <br> is an HTML line break, so the text has
        // to be shown as rich text, and a name put in for %s is then read as HTML too.
        put(220, "%s kann Funktionalitäten enthalten die mit dem gewählten Speicherformat nicht kompatibel sind.<br>"
                 "Möchten Sie das Dokument wirklich in diesem Format speichern?");
        put(221, "Langtext-Format");
        put(222, "Fehler");
        // The blank at the end of the first literal is needed, because adjacent literals are
        // joined without a gap and "Datei" would run into "beschädigt".
        put(223, "Die Datei konnte nicht gelesen werden.<br>Mögliche Ursachen: Format nicht unterstützt, Datei "
                 "beschädigt oder von einem anderen Programm geöffnet.");
        put(225, "Die Datei konnte nicht gespeichert werden.<br>Mögliche Ursachen: kein freier Platz, Datenträger "
                 "schreibgeschützt oder nicht eingelegt, Datei von einem anderen Programm geöffnet, Datenträger "
                 "beschädigt.");
        // File filters.
        put(226, "Langtext-Dateien (*.rvf)|*.rvf");
        put(227, "RichText Dateien (*.rtf)|*.rtf");
        put(229, "Text Dateien (*.txt)|*.txt");
        put(230, "Text Dateien - Unicode (*.txt)|*.txt");
        put(231, "Text Dateien - Automatische Auswahl (*.txt)|*.txt");
        put(232, "HTML Dateien (*.htm;*.html)|*.htm;*.html");
        put(233, "HTML (*.htm;*.html)|*.htm;*.html");
        put(234, "HTML - Einfach (*.htm;*.html)|*.htm;*.html");
        // Search messages.
        put(235, "Suche beendet");
        put(236, "Suchtext '%s' nicht gefunden.");
        // One replacement has a text of its own because the German noun changes in the plural; 238
        // takes the count through %d. The caller has to choose between the two.
        put(237, "1 Eintrag ersetzt");
        put(238, "%d Einträge ersetzt.");
        // This question suits a search running forwards that reached the end; 240 is its mirror
        // image for a search running backwards.
        put(239, "Ende des Dokuments erreicht. Am Beginn des Dokuments fortsetzen?");
        put(240, "Anfang des Dokuments erreicht. Am Ende des Dokuments fortsetzen?");
        // Colours.
        put(241, "Transparent");
        put(242, "Auto");
        // A name's position decides its number, so the order is fixed: a name inserted in the
        // middle would shift all those after it to other numbers.
        const char* colours[] = {"Schwarz", "Braun", "Olivgrün", "Dunkelgrün", "Grünblau", "Dunkelblau", "Indigo",
            "Grau-80%", "Dunkelrot", "Orange", "Dunkelgelb", "Grün", "Blaugrün", "Blau", "Blaugrau", "Grau-50%",
            "Rot", "Hellorange", "Limone", "Meeresgrün", "Aqua", "Hellblau", "Violett", "Grau-40%", "Rosa", "Gold",
            "Gelb", "Strahlend Grün", "Türkis", "Himmelblau", "Pflaume", "Grau-25%", "Rose", "Bräunlich",
            "Hellgelb", "Hellgrün", "Helltürkis", "Blassblau", "Lila", "Weiss"};
        // The bound is the length of the array and has to change with it. The names take 243
        // ("Schwarz", i = 0) to 282 ("Weiss", i = 39).
        for (int i = 0; i < 40; ++i)
            put(243 + i, colours[i]);
        // Paste special.
        put(430, "Einfügen als");
        // This one has a mnemonic and a colon, as a label in front of a field does; 430 is the
        // same wording without them, fit for a title.
        put(431, "&Einfügen als:");
        put(432, "Rich Text Format");
        put(433, "HTML Format");
        // The same word is also stored as 303. Equal texts keep separate numbers, so one can be
        // reworded without touching the other.
        put(434, "Text");
        put(435, "Unicode Text");
        put(436, "Bitmapgrafik");
        put(437, "Metagrafik");
        // Paragraph dialog.
        put(519, "&Eingezogen");
        put(520, "&Hängend");
        // The numbers have gaps: 521 is not in the table, and asking for it gives an empty string.
        put(522, "Einfach");
        put(523, "1.5 Zeilen");
        put(524, "Zweizeilig");
        put(525, "Mehrfach");
        // Spelling items of the context menu.
        put(630, "&Alle ignorieren");
        put(631, "&Zum Wörterbuch hinzufügen");
        // Insert, table and object commands.
        put(58, "&Grafik...");
        // The title before the bar may say more than the caption: "Grafik" becomes "Grafik
        // einfügen", which can be understood outside the menu.
        put(59, "Grafik einfügen|Fügt eine Grafik von der Festplatte ein");
        put(60, "&Horizontale Linie");
        put(61, "Horizontale Linie einfügen|Fügt eine horizontale Linie in das Dokument ein");
        put(62, "Hyper&link...");
        put(63, "Hyperlink einfügen|Fügt einen Hyperlink in das Dokument ein");
        put(64, "&Symbol...");
        put(65, "Symbol einfügen|Fügt ein Symbol in das Dokument ein");
        put(72, "Hintergrundf&arbe...");
        put(73, "Hintergrundfarbe|Ändern der Hintergrundfarbe des Dokuments");
        put(74, "&Füllfarbe...");
        put(75, "Füllfarbe|Ändern der Hintergrundfarbe für den Text, den Absatz, die Tabellenzelle, die Tabelle oder das Dokument");
        put(76, "&Seitenumbruch einfügen");
        put(77, "Seitenumbruch einfügen|Fügt einen Seitenumbruch ein");
        put(78, "Seitenumbruch &löschen");
        put(79, "Seitenumbruch löschen|Löscht den Seitenumbruch");
        put(80, "Objekt &Einstellungen...");
        put(81, "Objekt Einstellungen|Einstellungen für das aktive Objekt festlegen");
        put(82, "&Hintergrund...");
        put(83, "Hintergrund|Ändern von Hintergrundfarbe und Hintergrundbild");
        // Inside the lambda this array hides the static of the same name, which is still being
        // initialised. A row holds a caption and a long description; the row's position gives both
        // numbers.
        const char* table[][2] = {
            {"Tabelle &einfügen...", "Fügt eine neue Tabelle ein"},
            {"Zeile &oberhalb einfügen", "Fügt eine neue Zeile oberhalb der markierten Zellen ein"},
            {"Zeile &unterhalb einfügen", "Fügt eine neue Zeile unterhalb der markierten Zellen ein"},
            {"Spalte &links einfügen", "Fügt eine neue Spalte links von den markierten Zellen ein"},
            {"Spalte &rechts einfügen", "Fügt eine neue Spalte rechts von den markierten Zellen ein"},
            {"&Zeilen löschen", "Löscht die Zeilen mit den markierten Zellen"},
            {"&Spalten löschen", "Löscht die Spalten mit den markierten Zellen"},
            {"&Tabelle löschen", "Löscht die Tabelle"},
            {"Zellen &verbinden", "Verbindet die markierten Zellen"},
            {"Zellen &teilen...", "Teilt die markierten Zellen"},
            {"Tabelle &markieren", "Markiert die gesamte Tabelle"},
            {"Zeilen m&arkieren", "Markiert die Zeilen"},
            {"S&palten markieren", "Markiert die Spalten"},
            {"Z&elle markieren", "Markiert die Zelle"},
            {"Zellinhalt &oben ausrichten", "Richtet den Inhalt der Zelle am oberen Rand aus"},
            {"Zellinhalt &mittig ausrichten", "Richtet den Inhalt der Zelle mittig aus"},
            {"Zellinhalt &unten ausrichten", "Richtet den Inhalt der Zelle am unteren Rand aus"},
            {"&Standard für vertikale Zellausrichtung",
             "Festlegend er Standardeinstellung für die vertikale Zellausrichtung"},
            {"Tabellen&eigenschaften...", "Ändern der Eigenschaften für die markierte Tabelle"},
            {"&Gitternetzlinien anzeigen", "Ein- oder ausschalten der Gitternetzlinien für Tabellen"},
            {"&Linker Rahmen", "Linken Zellrahmen ein- oder ausschalten"},
            {"&Rechter Rahmen", "Rechten Zellrahmen ein- oder ausschalten"},
            {"&Oberer Rahmen", "Oberen Zellrahmen ein- oder ausschalten"},
            {"&Unterer Rahmen", "Unteren Zellrahmen ein- oder ausschalten"},
            {"&Zellrahmen", "Gesamten Zellrahmen ein- oder ausschalten"},
            {"&Keine Rahmen", "Alle Zellrahmen ausschalten"},
        };
        // The 26 rows fill the numbers 110 to 161 exactly. A further row would land on 162 and 163
        // and replace the font command's texts, which were inserted earlier.
        for (int i = 0; i < 26; ++i) {
            // The hint's short part is the caption without "&" and a trailing "...".
            QString caption = QString::fromUtf8(table[i][0]);
            // A copy is trimmed, since the caption itself must keep its "&" and its dots.
            QString shortHint = caption;
            shortHint.remove(QLatin1Char('&'));
            if (shortHint.endsWith(QLatin1String("...")))
                shortHint.chop(3);
            t.insert(110 + 2 * i, caption);
            // Row 0 gives 110 "Tabelle &einfügen..." and 111 "Tabelle einfügen|Fügt eine neue
            // Tabelle ein"; row 25 gives 160 and 161.
            t.insert(111 + 2 * i, shortHint + QLatin1Char('|') + QString::fromUtf8(table[i][1]));
        }
        put(202, "&Nicht-druckbare Zeichen");
        put(203, "Nicht-druckbare Zeichen|Ein- oder ausblenden von nicht-druckbaren Zeichen, wie z.B. Absatzmarken, Tabulatoren und Leerzeichen.");
        put(205, "Abbrechen");
        put(222, "Fehler");
        // Belongs with the file errors 223 and 225 and is built like them: what failed, a line
        // break tag, then the possible causes.
        put(224, "Das Bild konnte nicht eingefügt werden.<br>Mögliche Ursachen: Bildformat nicht unterstützt, kein Bild in der Datei, Datei beschädigt oder von einem anderen Programm geöffnet.");
        put(303, "Text");
        put(304, "Absatz");
        put(305, "Tabelle");
        put(306, "Zelle");
        // The angle brackets are part of the text, so it needs escaping wherever it is shown as
        // HTML.
        put(345, "<<Auswahl>>");
        put(372, "Größenanga&ben merken für neue Tabellen");
        put(576, "Teilen in");
        put(578, "&Originalzellen");
        put(581, "&Verbinden vor dem Teilen");
        put(582, "Teilen wie Origina&lspalten");
        put(583, "Teilen wie O&riginalzeilen");
        put(584, "Zeilen hinzufügen");
        put(585, "Anza&hl der Zeilen:");
        // Print commands.
        put(28, "Druck&vorschau");
        put(29, "Druckvorschau|Zeigt wie das Dokument gedruckt wird");
        put(30, "&Drucken...");
        put(31, "Drucken|Setzt die Druckeinstellungen und druckt das Dokument");
        // Differs from 30 by the missing dots: that command lets the user set print options first,
        // this one prints directly.
        put(32, "&Drucken");
        put(33, "Drucken|Druckt das Dokument");
        put(34, "S&eite einrichten..");
        put(35, "Seite einrichten|Seitenränder, Papierformat, Seitenorientierung, Kopfzeilen und Fusszeilen einrichten");
        return t;
    }();
    // The reference stays valid after the call because the table is static; callers get no way to
    // change it.
    return table;
}

} // namespace

// A number without an entry gives an empty string and adds nothing to the table. No error is
// raised, so a mistyped number shows up as a blank caption.
QString RVAMessage(int number)
{
    return Table().value(number);
}

// The comparison is exact and case-sensitive: "German" is accepted, "german" and "Deutsch" are
// not.
bool RVAHasLanguage(const QString& name)
{
    return name == QLatin1String("German");
}
