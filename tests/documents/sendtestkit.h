// Test support for sending: the large text window answered, printer settings, an address table.
#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "foundation/adressexobject.h"
#include "documents/spooler/extspooler.h"
#include "foundation/adressextrasetup.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "support/widgetkit.h"
#include "uikit/flatbutton.h"
#include "uikit/formbase.h"
#include "uikit/richeditlinks.h"
#include "editcontrols/textbox.h"

namespace sendtestkit {

// Answers the large text window: shows it, keeps the text it showed, then "&Fertig" with
// `answer` as the new text, or "&Abbrechen" without one. Nothing for other forms.
inline std::optional<int> AnswerFullMemo(TForm* form, const std::optional<QString>& answer, QStringList& shown)
{
    auto* memo = qobject_cast<TFMemoAdrFullform*>(form);
    if (!memo)
        return std::nullopt;
    memo->show();
    widgetkit::ProcessEvents();
    shown << memo->Editor()->toPlainText();
    if (!answer) {
        memo->FlatButton1->Click();
        return mrCancel;
    }
    memo->Editor()->setPlainText(*answer);
    memo->FlatButton2->Click();
    return memo->ModalResult();
}

// The printer settings with the PDF folder (and the fax printer when given), every message box
// answered with its text kept in `messages`, the spooler's tables opened; false when they are not.
inline bool OpenSendSpooler(TExtSpooler& spooler, const QString& pdfFolder, QStringList& messages,
                            const QString& faxPrinter = QString())
{
    TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
    def.Reset();
    def.PdfFolder = pdfFolder;
    if (!faxPrinter.isEmpty())
        def.FaxPrinter = faxPrinter;
    ResetSpoolerInstallFlag();
    SetMessageBoxHook([&messages](const TMessageBoxRequest& r) {
        messages << r.text;
        return TMessageBoxAnswer{true, {}, {}};
    });
    return spooler.OpenSpool(true);
}

// The address table of the send tests (ID, KNR, ADR_42_, ORT, ABT, NNAME, MEMO, EXTB; ID unique),
// made in the connection's folder and opened.
inline std::unique_ptr<db::SqlTable> CreateAddressTable(db::DbConnection& conn)
{
    conn.CreateTable({QStringLiteral("ADRESSEN"),
                      {{"ID", db::FieldType::Integer}, {"KNR", db::FieldType::String, 20},
                       {"ADR_42_", db::FieldType::String, 10}, {"ORT", db::FieldType::String, 40},
                       {"ABT", db::FieldType::String, 40}, {"NNAME", db::FieldType::String, 40},
                       {"MEMO", db::FieldType::Memo}, {"EXTB", db::FieldType::Blob}},
                      {{QStringLiteral("ID"), {QStringLiteral("ID")}, db::ixUnique}}});
    auto table = std::make_unique<db::SqlTable>(&conn, QStringLiteral("ADRESSEN"));
    table->Open();
    return table;
}

// The extra address columns of the send tests: "Telefon" (a fax number) and "Email".
inline void UseSendAddressFields()
{
    auto& fields = GetTorvelSettings().ExtraAddressFields;
    fields.fill(TExtraAddressField());
    fields[0] = {10, 0, QStringLiteral("Telefon"), 1};
    fields[1] = {11, 1, QStringLiteral("Email"), 0};
    GetAdressExtraSetup().LoadFromStream(QByteArray(), QString());
    SetAddressExTextIndex(2);
}

// The memo of Herr Muster's address: contact "(Büro)", his salutation, fax "0711 123-45" and
// mail "info@firma.de".
inline QByteArray MusterMemo()
{
    QStringList memo(21);
    memo[0] = TAdressExObject::Marker;
    memo[1] = QStringLiteral("(Büro)");
    memo[2] = QStringLiteral("a@");
    memo[3] = QStringLiteral("Sehr geehrter Herr Muster,");
    memo[11] = QStringLiteral("0711 123-45");
    memo[12] = QStringLiteral("info@firma.de");
    return memo.join(QStringLiteral("\r\n")).toUtf8();
}

} // namespace sendtestkit
