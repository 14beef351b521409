// Strict writing and reading of component streams that hold one collection.
#include "platform/stream/collectionstream.h"

#include <limits>

namespace {

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Currency and date values count as floats too. An integer of 2147483648 is refused for Integer
// but accepted for Float.
bool FitsKind(const TStreamValue& v, TItemPropertyKind kind)
{
    switch (kind) {
    case TItemPropertyKind::Text:
        return v.IsText();
    case TItemPropertyKind::Float:
        return v.IsFloat() || v.IsInteger();
    case TItemPropertyKind::Integer:
        return v.IsInteger() && v.Int >= std::numeric_limits<std::int32_t>::min() &&
               v.Int <= std::numeric_limits<std::int32_t>::max();
    case TItemPropertyKind::Boolean:
        return v.IsBoolean();
    }
    return false;
}

// Checks only what the item carries: a defined property that is absent is no error, and an item
// without properties fits.
bool ItemFits(const TStreamCollectionItem& item, std::initializer_list<TItemPropertyDef> defs)
{
    for (const TStreamProperty& p : item.Properties.Items) {
        bool known = false;
        for (const TItemPropertyDef& d : defs)
            if (SameName(p.Name, QLatin1String(d.Name))) {
                if (!FitsKind(p.Value, d.Kind))
                    return false;
                known = true;
                break;
            }
        if (!known)
            return false;
    }
    return true;
}

} // namespace

QByteArray WriteCollectionStream(const QString& rootClass, const QString& property,
                                 std::vector<TStreamCollectionItem> items)
{
    TStreamObject o;
    o.ClassName = rootClass;
    // Without items the result is still a whole stream with the class name, not empty bytes;
    // ReadCollectionStream takes both as no items.
    if (!items.empty())
        o.Properties.Add(property, TStreamValue::Collection(std::move(items)));
    return WriteComponentStream(o);
}

bool ReadCollectionStream(const QByteArray& bytes, const QString& rootClass, const QString& property,
                          std::initializer_list<TItemPropertyDef> itemProperties,
                          std::vector<TStreamCollectionItem>& items)
{
    items.clear();
    if (bytes.isEmpty())
        return true;
    TStreamObject o;
    if (!ReadComponentStream(bytes, o) || !SameName(o.ClassName, rootClass) || !o.Children.empty())
        return false;
    // Collected apart from the caller's vector, so that items stays empty when a later check
    // fails.
    std::vector<TStreamCollectionItem> read;
    for (TStreamProperty& p : o.Properties.Items) {
        if (!SameName(p.Name, property) || p.Value.Type != TValueType::vaCollection)
            return false;
        // An earlier collection is replaced, not extended, and its items are never checked against
        // the definitions.
        read = std::move(p.Value.Items);      // a later value of the property wins
    }
    for (const TStreamCollectionItem& item : read)
        if (!ItemFits(item, itemProperties))
            return false;
    // Reached only when each item has passed, so the caller gets the whole collection or nothing.
    items = std::move(read);
    return true;
}
