// Mail signatures of a document kind: their texts, attachments, hints and script blocks.
#pragma once
#include <QString>

// The hints of the send dialog's format boxes.
struct TSignHint {
    QString Html;   // the "HTML" box
    QString Text;   // the "Text" and "PDF(Anhang)" boxes
};

// The automatic mail signature of one kind of document: an HTML text, a plain text
// and attachment files, in "MAILSIGNING/" of the base folder.
class TSignBase {
public:
    // Kind 1 the HTML text, 2 the plain text, 3 the attachment list. An empty base
    // folder becomes the program's temporary folder on first use.
    TSignBase(int id, int kind, const QString& baseFolder);

    int Id = 0;
    int Kind = 1;
    QString BaseFolder;

    // "MAILSIGNING/", created.
    QString GetSigningFolder();
    // "ATTACH<Id>/" in the signature folder, created.
    QString GetAttachFolder();
    // "<Id>-<Kind>.TXT" in the signature folder.
    QString GetFileName();
    // The file's text; empty when it is missing.
    QString ReadText();
    // The existing attachment files not yet named in `exclude` (case ignored), one full
    // path a line. Only plain file names inside the attachment folder count.
    QString GetAttachments(const QString& exclude);
    // Kind is 2 afterwards.
    void GetHint(TSignHint& hint);

    // Replaces each script block ("[SCRIPTCODEBEGIN]" ... "[SCRIPTCODEEND]") of the text
    // by its result, left to right; inserted text is never scanned again. A failing
    // block gives "" unless raiseErrors (EScriptError).
    static void RunSignatureScripts(bool raiseErrors, QString& text, const QString& N, const QString& SL,
                                    const QString& I10, const QString& I9, const QString& I8, const QString& I7,
                                    const QString& I6, const QString& I5, const QString& I4, const QString& I3,
                                    const QString& I2, const QString& I1, const QString& NUM, const QString& B);

private:
    QString base();
};
