// What happens after saving, printing and sending a document, per document kind.
#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

// What happens after saving, printing and sending a document, per document kind.
enum class TAutoActionMode { aa_none, aa_manual, aa_auto };
enum class TAutoActionMailType { aa_html, aa_pdf, aa_text };

struct TAutoActionItem {
    TAutoActionMode PDFFileAfterClose = TAutoActionMode::aa_none;
    TAutoActionMode PDFFileAfterSave = TAutoActionMode::aa_none;
    TAutoActionMode WVLAfterSave = TAutoActionMode::aa_none;
    TAutoActionMode WVLAfterClose = TAutoActionMode::aa_none;
    TAutoActionMode PrintAfterSendClose = TAutoActionMode::aa_none;
    bool SendAfterPrintClose = false;
    TAutoActionMailType DefaultMailType = TAutoActionMailType::aa_html;
    QString BCC;
    bool SLayout = false;
    bool NextDocByClose = false;

    bool operator==(const TAutoActionItem&) const = default;
    // True when no action is switched on.
    bool IsOff() const;
};

// The collection of automatic actions; stored as the component stream of one
// "TAutoActionItemsWrapper" with the collection property "AutoActionItems".
class TAutoActionItems {
public:
    int Count() const { return int(items_.size()); }
    // Item Index; nullptr outside the collection.
    TAutoActionItem* GetItem(int index);
    const TAutoActionItem* GetItem(int index) const;
    TAutoActionItem& Add();
    void Clear() { items_.clear(); }
    // Adds items with everything off until there are `count`.
    void FillUp(int count);

    // Replaces the collection by the stream's; a stream that cannot be read
    // (anything but the wrapper with known properties and values) leaves it empty.
    void LoadFromStream(const QByteArray& stream);
    QByteArray SaveToStream() const;

private:
    std::vector<TAutoActionItem> items_;
};
