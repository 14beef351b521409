// Round-trip property of HTML put into a long text (paste, drop and file import
// share the way in): what goes in is saved as a body that opens again and saves
// as the same bytes; what stays out leaves the text as it was.
#pragma once
#include "fuzz/roundtrip_longtext.h"
#include "longtext/actions/rvacomponents.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/editor/longtextedit.h"

namespace roundtrip {

inline QString HtmlIntoLongText(const QByteArray& html)
{
    TRVAControlPanel panel;
    TRvHtmlImporter importer;
    panel.SetRVHTMLImporter(&importer);
    TLongTextEdit edit;
    edit.setPlainText(QStringLiteral("vorher"));
    const QString before = edit.toHtml();
    const THtmlInsert done = InsertHtmlChecked(&edit, QString::fromUtf8(html));
    QTextDocument* doc = edit.document();
    doc->setTextWidth(600);
    (void)doc->size();
    if (done != THtmlInsert::Inserted)
        return edit.toHtml() == before ? QString() : QStringLiteral("HTML left out changed the text");
    const QByteArray saved = BodyBytes(doc);
    TL2Document back;
    TL2BodyExtras extras;
    if (ReadBodyBytes(saved, back, extras) != TBodyRead::Ok)
        return QStringLiteral("saved text refused");
    if (back.toPlainText() != doc->toPlainText())
        return QStringLiteral("saved text reads back different");
    if (BodyBytes(&back, extras) != saved)
        return QStringLiteral("second save of the text differs");
    return QString();
}

} // namespace roundtrip
