// Tests of mail signatures: folders and files, attachments, script blocks and their limits.
#include "documents/sending/signatures.h"
#include "partlines/scriptrunner.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Runs the script blocks on a copy of the text and returns the result; raise decides whether a
// failing block throws or turns into an empty string.
QString Sign(const QString& text, bool raise = false)
{
    QString t = text;
    // Scripts see these values in this order as N, SL, I10 down to I1, NUM and B, so I1 is "x" and
    // NUM is "4711".
    TSignBase::RunSignatureScripts(raise, t, "Max", "weiter", "i10", "i9", "i8", "i7", "i6", "i5", "i4", "i3",
                                   "i2", "x", "4711", "12,50");
    return t;
}

} // namespace

TEST(Signatures, FoldersAndFiles)
{
    testsupport::TempFolder base;
    // The first number picks the ATTACH folder and the first part of the file name, the second is
    // the Kind after the dash: 3 and 1 give 3-1.TXT.
    TSignBase sign(3, 1, base.path());
    EXPECT_EQ(sign.GetSigningFolder(), base.path() + "/MAILSIGNING/");
    EXPECT_TRUE(QFileInfo(base.path() + "/MAILSIGNING").isDir());
    EXPECT_EQ(sign.GetAttachFolder(), base.path() + "/MAILSIGNING/ATTACH3/");
    EXPECT_TRUE(QFileInfo(base.path() + "/MAILSIGNING/ATTACH3").isDir());
    EXPECT_EQ(sign.GetFileName(), base.path() + "/MAILSIGNING/3-1.TXT");
    // A missing file reads as empty text, not as an error.
    EXPECT_TRUE(sign.ReadText().isEmpty());
    testsupport::WriteFile(base.path() + "/MAILSIGNING/3-1.TXT", "<b>Gruß</b>");
    EXPECT_EQ(sign.ReadText(), "<b>Gruß</b>");
    // Windows-1252 files of the suite
    testsupport::WriteFile(base.path() + "/MAILSIGNING/3-2.TXT", "Gr\xfc\xdf");
    sign.Kind = 2;
    EXPECT_EQ(sign.ReadText(), "Grüß");
    // the suite's folders in other case
    testsupport::TempFolder other;
    // On a case-sensitive file system the existing lower-case folders must be found, not new
    // upper-case ones created beside them.
    QDir().mkpath(other.path() + "/mailsigning/attach7");
    testsupport::WriteFile(other.path() + "/mailsigning/7-2.txt", "klein");
    TSignBase lower(7, 2, other.path());
    EXPECT_EQ(lower.ReadText(), "klein");
    EXPECT_EQ(lower.GetAttachFolder(), other.path() + "/mailsigning/attach7/");

    // no base folder: the program's temporary folder
    TSignBase temp(1, 1, QString());
    EXPECT_TRUE(temp.GetSigningFolder().endsWith("/MAILSIGNING/"));
    // Asking for the folder also fills in BaseFolder, which was passed empty.
    EXPECT_FALSE(temp.BaseFolder.isEmpty());
}

TEST(Signatures, AttachmentsStayInTheirFolder)
{
    testsupport::TempFolder base;
    TSignBase sign(3, 2, base.path());
    // This call creates the folder, so it comes before the files are written into it.
    const QString folder = sign.GetAttachFolder();
    for (int i = 1; i <= 5; ++i)
        testsupport::WriteFile(folder + QStringLiteral("f%1.pdf").arg(i), "pdf");
    // The outside files really exist, so ../x and the link are refused for where they lead and not
    // because a file is missing.
    testsupport::WriteFile(base.path() + "/MAILSIGNING/x", "outside");
    testsupport::WriteFile(base.path() + "/geheim.txt", "outside");
    QFile::link(base.path() + "/geheim.txt", folder + "link.txt");
    QDir().mkpath(folder + "sub");
    testsupport::WriteFile(folder + "sub/y.pdf", "pdf");
    // The Kind 3 file lists attachments, one name per line. Only plain files directly in the
    // attachment folder pass; parent and absolute paths, the link, subfolder entries, folders,
    // blanks and missing files drop out.
    testsupport::WriteFile(base.path() + "/MAILSIGNING/3-3.TXT",
                           "f1.pdf\r\nf2.pdf\r\nF3.PDF\r\nf4.pdf\r\nf5.pdf\r\n../x\r\n/etc/passwd\r\n\r\n"
                           "link.txt\r\nsub/y.pdf\r\nsub\r\n.\r\n..\r\nfehlt.pdf\r\n");
    const QStringList all = sign.GetAttachments(QString()).split("\r\n");
    // F3.PDF comes back as f3.pdf, the spelling on disk.
    EXPECT_EQ(all, QStringList({folder + "f1.pdf", folder + "f2.pdf", folder + "f3.pdf", folder + "f4.pdf",
                                folder + "f5.pdf"}));
    // The list is read from the Kind 3 file, yet the object's own Kind must be unchanged
    // afterwards.
    EXPECT_EQ(sign.Kind, 2);
    // The argument holds files already attached. Paths are compared without regard to case, so
    // f2.pdf drops out and four of the five remain.
    const QStringList rest = sign.GetAttachments("/a.pdf\r\n" + folder.toLower() + "F2.PDF").split("\r\n");
    EXPECT_EQ(rest.size(), 4);
    EXPECT_FALSE(rest.contains(folder + "f2.pdf"));

    // only attachments: both hints name the first three files
    TSignHint hint;
    sign.GetHint(hint);
    const QString want = "\r\nAutomatische Signatur ist vorhanden!\r\nDateien: \r\nf1.pdf, f2.pdf, f3.pdf, ..";
    EXPECT_EQ(hint.Html, want);
    EXPECT_EQ(hint.Text, want);
    EXPECT_EQ(sign.Kind, 2);

    // texts only, no files
    testsupport::TempFolder base2;
    // Kind 1 feeds the HTML hint and Kind 2 the text hint, so with only 4-1.TXT present the text
    // hint stays empty.
    testsupport::WriteFile(base2.path() + "/MAILSIGNING/4-1.TXT", "<p>x</p>");
    TSignBase sign2(4, 1, base2.path());
    sign2.GetHint(hint);
    EXPECT_EQ(hint.Html, "\r\nAutomatische Signatur ist vorhanden!");
    EXPECT_TRUE(hint.Text.isEmpty());
    // The same hint object is used again, so GetHint must also clear what the previous call left
    // in it.
    TSignBase(5, 1, base2.path()).GetHint(hint);
    EXPECT_TRUE(hint.Html.isEmpty());
    EXPECT_TRUE(hint.Text.isEmpty());
}

TEST(Signatures, ScriptBlocks)
{
    // Each block is replaced by its own result: NUM gives 4711, and I1 + N gives "x" and "Max".
    EXPECT_EQ(Sign("A[SCRIPTCODEBEGIN]Result := NUM;[SCRIPTCODEEND]B[SCRIPTCODEBEGIN]Result := I1 + N;[SCRIPTCODEEND]"),
              "A4711BxMax");
    EXPECT_EQ(Sign("[SCRIPTCODEBEGIN]Result := SL + B + I10;[SCRIPTCODEEND]"), "weiter12,50i10");
    // a result holding a block stays text
    EXPECT_EQ(Sign("[SCRIPTCODEBEGIN]Result := '[SCRIPTCODE' + 'BEGIN]Result := 1;[SCRIPTCODE' + 'END]';"
                   "[SCRIPTCODEEND]!"),
              "[SCRIPTCODEBEGIN]Result := 1;[SCRIPTCODEEND]!");
    EXPECT_EQ(Sign("[SCRIPTCODEBEGIN]Result := N;[SCRIPTCODEEND]", false), "Max");
    // an empty block gives "" and the scan goes on
    EXPECT_EQ(Sign("a[SCRIPTCODEBEGIN][SCRIPTCODEEND]b[SCRIPTCODEBEGIN]Result := N;[SCRIPTCODEEND]"), "abMax");
    // unclosed and nested blocks
    EXPECT_EQ(Sign("a[SCRIPTCODEBEGIN]Result := 1;"), "a[SCRIPTCODEBEGIN]Result := 1;");
    EXPECT_EQ(Sign("kein Skript"), "kein Skript");
    // A block ends at the first end marker. Its content, with the inner begin marker, is no valid
    // script and gives "", and the rest stays as text.
    EXPECT_EQ(Sign("[SCRIPTCODEBEGIN]x[SCRIPTCODEBEGIN]Result := 1;[SCRIPTCODEEND]z[SCRIPTCODEEND]"),
              "z[SCRIPTCODEEND]");
    // a failing block: "" or the error
    EXPECT_EQ(Sign("a[SCRIPTCODEBEGIN]Result := ;[SCRIPTCODEEND]b"), "ab");
    EXPECT_THROW(Sign("a[SCRIPTCODEBEGIN]Result := ;[SCRIPTCODEEND]b", true), EScriptError);
}

TEST(Signatures, LoopingScriptEndsAtTheLimit)
{
    QElapsedTimer timer;
    timer.start();
    // The endless loop is broken off and, with raise off, treated like any failing block: it
    // leaves "".
    EXPECT_EQ(Sign("a[SCRIPTCODEBEGIN]while true do Result := 1;[SCRIPTCODEEND]b"), "ab");
    EXPECT_LT(timer.elapsed(), 30000);
}

TEST(Signatures, LargeSignatureFiles)
{
    testsupport::TempFolder base;
    QByteArray big;
    while (big.size() < 10 * 1024 * 1024)
        big += "Zeile mit Text [SCRIPTCODEBEGIN]Result := NUM;[SCRIPTCODEEND]\r\n";
    testsupport::WriteFile(base.path() + "/MAILSIGNING/1-2.TXT", big);
    TSignBase sign(1, 2, base.path());
    const QString text = sign.ReadText();
    // The content is plain ASCII, so characters and bytes match in number; equal sizes also show
    // that ReadText leaves the script blocks unrun.
    EXPECT_EQ(text.size(), big.size());
    QString attachments;
    // None of these 1000 files exists in the attachment folder, so the hint names no files and
    // reports only the signature text.
    for (int i = 0; i < 1000; ++i)
        attachments += QStringLiteral("datei%1.pdf\r\n").arg(i);
    testsupport::WriteFile(base.path() + "/MAILSIGNING/1-3.TXT", attachments.toUtf8());
    TSignHint hint;
    sign.GetHint(hint);
    EXPECT_EQ(hint.Text, "\r\nAutomatische Signatur ist vorhanden!");
}
