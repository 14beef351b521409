#include "longtext/actions/rvamessages.h"

#include <QHash>

namespace {

const QHash<int, QString>& Table()
{
    static const QHash<int, QString> table = [] {
        QHash<int, QString> t;
        auto put = [&t](int n, const char* text) { t.insert(n, QString::fromUtf8(text)); };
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
        put(200, "Groß-/Kleinschreibung");
        put(201, "Groß-/Kleinschreibung|Ändert Groß-/Kleinschreibung für markierten Text");
        put(221, "Langtext-Format");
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
        put(237, "1 Eintrag ersetzt");
        put(238, "%d Einträge ersetzt.");
        put(239, "Ende des Dokuments erreicht. Am Beginn des Dokuments fortsetzen?");
        put(240, "Anfang des Dokuments erreicht. Am Ende des Dokuments fortsetzen?");
        // Colours.
        put(241, "Transparent");
        put(242, "Auto");
        const char* colours[] = {"Schwarz", "Braun", "Olivgrün", "Dunkelgrün", "Grünblau", "Dunkelblau", "Indigo",
            "Grau-80%", "Dunkelrot", "Orange", "Dunkelgelb", "Grün", "Blaugrün", "Blau", "Blaugrau", "Grau-50%",
            "Rot", "Hellorange", "Limone", "Meeresgrün", "Aqua", "Hellblau", "Violett", "Grau-40%", "Rosa", "Gold",
            "Gelb", "Strahlend Grün", "Türkis", "Himmelblau", "Pflaume", "Grau-25%", "Rose", "Bräunlich",
            "Hellgelb", "Hellgrün", "Helltürkis", "Blassblau", "Lila", "Weiss"};
        for (int i = 0; i < 40; ++i)
            put(243 + i, colours[i]);
        // Paste special.
        put(430, "Einfügen als");
        put(431, "&Einfügen als:");
        put(432, "Rich Text Format");
        put(433, "HTML Format");
        put(434, "Text");
        put(435, "Unicode Text");
        put(436, "Bitmapgrafik");
        put(437, "Metagrafik");
        return t;
    }();
    return table;
}

} // namespace

QString RVAMessage(int number)
{
    return Table().value(number);
}

bool RVAHasLanguage(const QString& name)
{
    return name == QLatin1String("German");
}
