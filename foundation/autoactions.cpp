// Automatic actions after saving, printing and sending: reading and writing their stream.
#include "foundation/autoactions.h"

#include "platform/stream/componentstream.h"

#include <QStringList>
#include <stdexcept>

namespace {

// Converts automatic-action items to and from a component stream. Loading parses the bytes into a
// property tree, and ReadItem turns each collection entry into an item by matching property names;
// saving goes the other way. Both directions share the name tables here, so a name changed in them
// changes what is read as well as what is written. Values equal to the defaults are left out when
// saving, and reading starts from a default item, which brings them back.
const QString kWrapper = QStringLiteral("TAutoActionItemsWrapper");
const QString kProperty = QStringLiteral("AutoActionItems");
// The position of a name is the numeric value of its enumerator: "aa_auto" is at index 2 and casts
// to TAutoActionMode::aa_auto. The list and the enum must keep the same order; the mail types
// follow the same rule.
const QStringList kModes = {QStringLiteral("aa_none"), QStringLiteral("aa_manual"), QStringLiteral("aa_auto")};
const QStringList kMailTypes = {QStringLiteral("aa_html"), QStringLiteral("aa_pdf"), QStringLiteral("aa_text")};

// Thrown by the readers below and caught in LoadFromStream, which drops its text.
struct Unreadable : std::runtime_error {
    Unreadable() : std::runtime_error("unreadable") {}
};

// The -1 of a name that is not found is refused here, because callers cast the result straight to
// an enum.
int IdentIndex(const TStreamValue& v, const QStringList& names)
{
    if (v.Type != TValueType::vaIdent)
        throw Unreadable();
    const int i = int(names.indexOf(v.Text));
    if (i < 0)
        throw Unreadable();
    return i;
}

bool BoolOf(const TStreamValue& v)
{
    if (!v.IsBoolean())
        throw Unreadable();
    return v.Type == TValueType::vaTrue;
}

// The mode properties by name, in their published order.
TAutoActionMode TAutoActionItem::*const kModeProps[] = {
    &TAutoActionItem::PDFFileAfterClose, &TAutoActionItem::PDFFileAfterSave, &TAutoActionItem::WVLAfterSave,
    &TAutoActionItem::WVLAfterClose, &TAutoActionItem::PrintAfterSendClose};
// Runs parallel to kModeProps: name i belongs to member i. The loops take their bound from
// kModeProps, so both arrays must grow together.
const char* const kModeNames[] = {"PDFFileAfterClose", "PDFFileAfterSave", "WVLAfterSave", "WVLAfterClose",
                                  "PrintAfterSendClose"};

TAutoActionItem ReadItem(const TStreamProperties& props)
{
    TAutoActionItem item;
    for (const TStreamProperty& p : props.Items) {
        bool known = false;
        for (size_t i = 0; i < std::size(kModeProps); ++i) {
            if (p.Name == QLatin1String(kModeNames[i])) {
                item.*kModeProps[i] = TAutoActionMode(IdentIndex(p.Value, kModes));
                known = true;
            }
        }
        if (known)
            continue;
        if (p.Name == QLatin1String("SendAfterPrintClose"))
            item.SendAfterPrintClose = BoolOf(p.Value);
        else if (p.Name == QLatin1String("DefaultMailType"))
            item.DefaultMailType = TAutoActionMailType(IdentIndex(p.Value, kMailTypes));
        else if (p.Name == QLatin1String("BCC")) {
            if (!p.Value.IsText())
                throw Unreadable();
            item.BCC = p.Value.Text;
        } else if (p.Name == QLatin1String("SLayout"))
            item.SLayout = BoolOf(p.Value);
        else if (p.Name == QLatin1String("NextDocByClose"))
            item.NextDocByClose = BoolOf(p.Value);
        else
            throw Unreadable();
    }
    return item;
}

} // namespace

bool TAutoActionItem::IsOff() const { return *this == TAutoActionItem(); }

TAutoActionItem* TAutoActionItems::GetItem(int index)
{
    return index >= 0 && index < Count() ? &items_[size_t(index)] : nullptr;
}

const TAutoActionItem* TAutoActionItems::GetItem(int index) const
{
    return index >= 0 && index < Count() ? &items_[size_t(index)] : nullptr;
}

// Growing the vector may move the items, so references and pointers from earlier Add or GetItem
// calls must not be used afterwards.
TAutoActionItem& TAutoActionItems::Add()
{
    items_.emplace_back();
    return items_.back();
}

// Never shrinks: FillUp(3) adds two items to one, but leaves five as they are.
void TAutoActionItems::FillUp(int count)
{
    while (Count() < count)
        Add();
}

void TAutoActionItems::LoadFromStream(const QByteArray& stream)
{
    // Cleared first, so that each early return below leaves the collection empty.
    items_.clear();
    if (stream.isEmpty())
        return;
    try {
        TStreamObject root;
        if (!ReadComponentStream(stream, root) || root.ClassName != kWrapper || !root.Children.empty())
            return;
        std::vector<TAutoActionItem> read;
        for (const TStreamProperty& p : root.Properties.Items) {
            if (p.Name != kProperty || p.Value.Type != TValueType::vaCollection)
                return;
            // If the property occurs twice, the later collection replaces the earlier one.
            read.clear();
            for (const TStreamCollectionItem& ci : p.Value.Items)
                read.push_back(ReadItem(ci.Properties));
        }
        items_ = std::move(read);
    } catch (const std::exception&) {
        // damaged automatic actions of the suite: none, as without a set-up
        items_.clear();
    }
}

QByteArray TAutoActionItems::SaveToStream() const
{
    std::vector<TStreamCollectionItem> items;
    for (const TAutoActionItem& it : items_) {
        TStreamCollectionItem ci;
        for (size_t i = 0; i < std::size(kModeProps); ++i)
            if (it.*kModeProps[i] != TAutoActionMode::aa_none)
                ci.Properties.Add(kModeNames[i], TStreamValue::Ident(kModes[int(it.*kModeProps[i])]));
        if (it.SendAfterPrintClose)
            ci.Properties.Add("SendAfterPrintClose", TStreamValue::Boolean(true));
        if (it.DefaultMailType != TAutoActionMailType::aa_html)
            ci.Properties.Add("DefaultMailType", TStreamValue::Ident(kMailTypes[int(it.DefaultMailType)]));
        if (!it.BCC.isEmpty())
            ci.Properties.Add("BCC", TStreamValue::String(it.BCC));
        if (it.SLayout)
            ci.Properties.Add("SLayout", TStreamValue::Boolean(true));
        if (it.NextDocByClose)
            ci.Properties.Add("NextDocByClose", TStreamValue::Boolean(true));
        // An item with everything off is still written, as an entry without properties, so the
        // items after it keep their index.
        items.push_back(std::move(ci));
    }
    TStreamObject root;
    root.ClassName = kWrapper;
    root.Properties.Add(kProperty, TStreamValue::Collection(std::move(items)));
    return WriteComponentStream(root);
}
