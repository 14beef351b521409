// Long-text files for the tests: written from a plain text and header values, read back.
#pragma once
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QTextCursor>
#include <QTimer>
#include <functional>
#include <vector>

#include "foundation/filedialogs.h"
#include "foundation/messagebox.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2launch.h"
#include "support/testsupport.h"

// A picture of one colour, encoded in the format ("PNG", "JPG", ...).
inline QByteArray EncodedPicture(int w, int h, const char* format, QColor color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// The file's bytes; the header holds exactly the given values (none: no header).
inline QByteArray LongTextOf(const QString& text, const std::vector<QString>& header = {})
{
    TAddMessage m;
    for (const QString& v : header)
        m.Values.push_back(TVariant::String(v));
    TL2Document doc;
    QTextCursor(&doc).insertText(text);
    return LongTextFileBytes(header.empty() ? nullptr : &m, &doc);
}

inline QString WriteLongText(const QString& path, const QString& text, const std::vector<QString>& header = {})
{
    return testsupport::WriteFile(path, LongTextOf(text, header));
}

struct TLongTextContent {
    TAddMessage header;
    QString text;
    TBodyRead body = TBodyRead::Damaged;
};

inline TLongTextContent ReadLongTextBytesAsText(const QByteArray& bytes)
{
    TLongTextContent c;
    TL2Document doc;
    c.body = ReadLongTextBytes(bytes, c.header, &doc);
    c.text = doc.toPlainText();
    return c;
}

inline TLongTextContent ReadLongText(const QString& path)
{
    return ReadLongTextBytesAsText(testsupport::ReadFile(path));
}

// Opens the editor through EditLongTextFile and runs `body` in it once shown.
inline int EditFile(QString& fileName, const std::function<void(TDefaultLongTextEditor*)>& body,
                    const TFirstPictureEvent& onFirst = {})
{
    bool ran = false;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* editor = qobject_cast<TDefaultLongTextEditor*>(form);
        if (!editor)
            return std::nullopt;
        QTimer::singleShot(0, editor, [&, editor] {
            ran = true;
            body(editor);
            if (editor->isVisible())
                editor->done(mrCancel);
        });
        return std::nullopt;
    });
    const int result = EditLongTextFile(fileName, nullptr, onFirst);
    SetModalFormHook({});
    EXPECT_TRUE(ran);
    return result;
}

// Long-text files opened in the editor: every box is answered as cancelled and its text
// kept in `boxes`; the hooks are cleared after each test.
class LongTextFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterLongTextEditors();
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer{};
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetFileDialogAnswerHook({});
        SetModalFormHook({});
    }
    // The bytes opened as a long-text file; `body` runs in the editor, whose changes are dropped.
    void EditBytes(const QByteArray& fileBytes, const std::function<void(TDefaultLongTextEditor*)>& body)
    {
        QString name = testsupport::WriteFile(tmp.file(QStringLiteral("text.RVF")), fileBytes);
        EditFile(name, [&](TDefaultLongTextEditor* e) {
            body(e);
            e->RV->document()->setModified(false);
        });
    }
    testsupport::TempFolder tmp;
    QStringList boxes;
};
