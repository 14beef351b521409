// Tests of choosing documents: a registered provider, the file dialog, links into an edit.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTextEdit>
#include <stdexcept>

#include "documents/sending/docprovider.h"
#include "uikit/channels.h"
#include "foundation/classregistry.h"
#include "foundation/filedialogs.h"
#include "foundation/filelinks.h"
#include "foundation/settings.h"
#include "foundation/usermode.h"
#include "platform/seams.h"
#include "support/testsupport.h"

namespace {

// What the provider class received, and what it answers.
struct ProviderLog {
    int created = 0;
    // Holds the arguments of the latest call, since each call overwrites it.
    QStringList calls;
    QString answer;
    bool fail = false;
};
// The provider is created through the class registry, so a test never holds the object; both sides
// meet in this one static log.
ProviderLog& Log()
{
    static ProviderLog log;
    return log;
}

class TestDocumentProvider : public TFTorvelSimpleFunction {
    Q_OBJECT
public:
    // Q_INVOKABLE lets the registry create the object through its meta object, and the counter
    // shows how often that happened.
    Q_INVOKABLE TestDocumentProvider() { ++Log().created; }
    using TFTorvelSimpleFunction::Execute;
    void Execute(const QString& a1, const QString& a2, QString& a3, const QString& a4, const QString& a5) override
    {
        // The third argument is both input and output, so it is logged before the answer replaces
        // it. Logging also comes before the throw, which leaves that argument untouched.
        Log().calls = {a1, a2, a3, a4, a5};
        if (Log().fail)
            throw std::runtime_error("Dokumentenverwaltung nicht erreichbar");
        a3 = Log().answer;
    }
};

// A class of that name outside the function classes.
class NotAFunction : public QObject {
    Q_OBJECT
public:
    // Shares the counter with the real provider, so a count of 0 proves that neither was created.
    Q_INVOKABLE NotAFunction() { ++Log().created; }
};

class DocProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is static and would otherwise carry over from the previous test.
        Log() = ProviderLog();
        ctrl_ = false;
        // Both hooks read the members when called, so a test may change ctrl_ and answer_ at any
        // time after SetUp.
        SetKeyboardShiftHook([this] { return ctrl_ ? 4 : 0; });
        SetFileDialogAnswerHook([this](const TFileDialogRequest& r) {
            requests_ << r;
            TFileDialogAnswer a;
            a.files = answer_;
            return a;
        });
        a_ = testsupport::WriteFile(tmp_.file("docs/a b.pdf"), "a");
        b_ = testsupport::WriteFile(tmp_.file("docs/b.txt"), "b");
    }
    void TearDown() override
    {
        SetKeyboardShiftHook(nullptr);
        SetFileDialogAnswerHook(nullptr);
        // The registry outlives the fixture; a leftover alias would make the test without a
        // provider find one.
        UnregisterClass(&TestDocumentProvider::staticMetaObject);
        UnregisterClass(&NotAFunction::staticMetaObject);
    }
    bool ctrl_ = false;
    QStringList answer_;
    QList<TFileDialogRequest> requests_;
    testsupport::TempFolder tmp_;
    QString a_, b_;
};

TEST_F(DocProviderTest, CtrlWithoutProviderChoosesNothing)
{
    ctrl_ = true;
    EXPECT_TRUE(IsCtrlDown());
    QStringList list{"x"};
    // Ctrl does not fall back to the file dialog when there is no provider: the result is false
    // and the list keeps its entry.
    EXPECT_FALSE(AddFilesToList("TFAttachmentsForm-1", "Alle Dateien|*.*", list, true));
    EXPECT_EQ(list, QStringList{"x"});
    EXPECT_TRUE(requests_.isEmpty());

    // A class of that name that is no function class is not made.
    RegisterClassAlias(&NotAFunction::staticMetaObject, "TDocumentProvider");
    EXPECT_FALSE(AddFilesToList("TFAttachmentsForm-1", "Alle Dateien|*.*", list, true));
    EXPECT_EQ(Log().created, 0);
}

TEST_F(DocProviderTest, CtrlAsksTheRegisteredProvider)
{
    ctrl_ = true;
    RegisterClassAlias(&TestDocumentProvider::staticMetaObject, "TDocumentProvider");
    Log().answer = a_ + "\r\n" + b_ + "\r\n";
    QStringList list{"x"};
    EXPECT_TRUE(AddFilesToList("TFAttachmentsForm-1", "Alle Dateien|*.*", list, false));
    // The answer is split at its line ends, and the empty rest after the last one adds no entry.
    // Existing entries stay in front.
    EXPECT_EQ(list, (QStringList{"x", a_, b_}));
    EXPECT_EQ(Log().created, 1);
    ASSERT_EQ(Log().calls.size(), 5);
    EXPECT_EQ(Log().calls[0], "");
    EXPECT_EQ(Log().calls[1], "");
    EXPECT_EQ(Log().calls[2], "");
    EXPECT_EQ(Log().calls[3], "x");
    const QString pdf = GetTorvelSettings().PrinterDef->GetPdfFolder();
    // The fifth argument carries the settings as "Name=value" lines. MultiSelect is 1 and AdressID
    // 0 for a call through AddFilesToList.
    EXPECT_EQ(Log().calls[4], "Filter=Alle Dateien|*.*\r\nHandle=\r\nPDF_BackupDir=" + pdf +
                                  "\r\nDirektorieID=TFAttachmentsForm-1\r\nDirektorie=\r\nMultiSelect=1\r\nAdressID=0");
    EXPECT_TRUE(requests_.isEmpty());

    // The other values as given.
    QString result;
    // The handle arrives twice, as the second argument and in the settings text.
    InsertFiles("17", "", "P", result, false, 4711, "PDF|*.pdf");
    EXPECT_EQ(Log().calls[1], "17");
    EXPECT_TRUE(Log().calls[4].contains("\r\nHandle=17\r\n"));
    EXPECT_TRUE(Log().calls[4].contains("\r\nMultiSelect=0\r\nAdressID=4711"));

    // A provider that throws: to the caller, nothing added.
    Log().fail = true;
    list = {"x"};
    EXPECT_THROW(AddFilesToList("TFAttachmentsForm-1", "Alle Dateien|*.*", list, false), std::runtime_error);
    // The list is changed after the provider has returned, so an exception leaves it as it was.
    EXPECT_EQ(list, QStringList{"x"});
}

TEST_F(DocProviderTest, DialogFilesAsLinksOnceAndTheFolderRememberedPerPurpose)
{
    // A second purpose with its own folder; it must still hold "/anders/" after the dialogs for
    // the first one.
    UserModeWriteString("DIRS_TFAttachmentsForm-2", "/anders/");
    answer_ = {a_, b_};
    QStringList list;
    EXPECT_TRUE(AddFilesToList("TFAttachmentsForm-1", "Alle Dateien|*.*", list, true));
    QStringList links;
    AddFileLink(a_, links);
    AddFileLink(b_, links);
    EXPECT_EQ(list, links);
    ASSERT_EQ(requests_.size(), 1);
    EXPECT_TRUE(requests_[0].multiSelect);
    EXPECT_EQ(ReadRememberedFolder("TFAttachmentsForm-1"), tmp_.path() + "/docs/");

    // The same two files are chosen again. The call still reports success, but links already in
    // the list are not added twice.
    EXPECT_TRUE(AddFilesToList("TFAttachmentsForm-1", "Alle Dateien|*.*", list, true));
    EXPECT_EQ(list, links);
    ASSERT_EQ(requests_.size(), 2);
    // The folder kept from the first choice is where the second dialog opens.
    EXPECT_EQ(requests_[1].folder, tmp_.path() + "/docs/");
    EXPECT_EQ(ReadRememberedFolder("TFAttachmentsForm-2"), "/anders/");

    // Plain names, each once.
    QStringList names{a_};
    EXPECT_TRUE(AddFilesToList("TFAttachmentsForm-1", "Alle Dateien|*.*", names, false));
    // a_ was there already, so b_ alone is appended.
    EXPECT_EQ(names, (QStringList{a_, b_}));

    // Cancelled: nothing chosen, nothing remembered anew.
    answer_.clear();
    // Replaces the folder kept by the earlier choices, so that an overwrite by the cancelled
    // dialog would show.
    RememberFolder("TFAttachmentsForm-1", "/vorher/");
    EXPECT_FALSE(AddFilesToList("TFAttachmentsForm-1", "Alle Dateien|*.*", names, false));
    EXPECT_EQ(ReadRememberedFolder("TFAttachmentsForm-1"), "/vorher/");
    EXPECT_EQ(ReadRememberedFolder("nie"), "");
}

TEST_F(DocProviderTest, LinksReplaceTheSelectionOfARegisteredEdit)
{
    QLineEdit line("abcdef");
    // Selects "cd", two characters from position 2, so the links end up between "ab" and "ef".
    line.setSelection(2, 2);
    const QString id = RegisterInsertTarget(&line);
    EXPECT_NE(id, "0");
    // Registering the same edit again returns its existing handle.
    EXPECT_EQ(RegisterInsertTarget(&line), id);
    InsertFileLinksIntoEdit(id, {a_});
    EXPECT_EQ(line.text(), "ab" + MakeFileLinks({a_}, 3) + "ef");

    // Through the dialog with a handle: into the edit, not into the result.
    QTextEdit text;
    const QString textId = RegisterInsertTarget(&text);
    answer_ = {b_};
    QString result = "alt";
    InsertFiles(textId, "", "", result, true, 0, "Alle Dateien|*.*");
    // The old text "alt" is cleared although the links went into the edit, so a caller does not
    // insert them a second time.
    EXPECT_EQ(result, "");
    EXPECT_EQ(text.toPlainText().trimmed(), MakeFileLinks({b_}, 3).trimmed());

    // Gone, junk or zero: nothing anywhere.
    QString goneId;
    {
        // The edit is destroyed at the end of this block while its handle lives on; looking it up
        // must give null, not a dangling pointer.
        QLineEdit gone("x");
        goneId = RegisterInsertTarget(&gone);
    }
    for (const QString& handle : {goneId, QString("0"), QString("abc"), QString("-1"), QString(""),
                                  QString("99999999999999999999999"), QString(10000, '7')}) {
        // The list includes a number beyond 64 bits and one of 10000 digits, so conversion must
        // fail cleanly. The failure text is cut to 30 characters.
        EXPECT_EQ(InsertTargetOf(handle), nullptr) << handle.left(30).toStdString();
        InsertFileLinksIntoEdit(handle, {a_});
    }
    // Null gets "0", the handle that no real edit receives and that resolves to nothing.
    EXPECT_EQ(RegisterInsertTarget(nullptr), "0");
}

} // namespace

#include "test_docprovider.moc"
