// Component streams of one wrapper object whose only property is a collection.
#pragma once
#include "platform/stream/componentstream.h"

#include <initializer_list>

// Component streams of one unnamed wrapper object whose only property is a
// collection (price tiers, typed address items, ...): written and read strictly.

enum class TItemPropertyKind { Text, Float, Integer, Boolean };

struct TItemPropertyDef {
    const char* Name;
    TItemPropertyKind Kind;
};

// "TPF0", the class, an empty name, the collection property (left out when there are no items).
QByteArray WriteCollectionStream(const QString& rootClass, const QString& property,
                                 std::vector<TStreamCollectionItem> items);

// Accepts only a stream of rootClass with no other property than `property` and no
// children, whose items carry only the given properties with values of their kind
// (a float also takes an integer, an integer must fit 32 bits). Names compare without
// regard to ASCII case. Empty bytes give no items. False (items empty) for anything else.
bool ReadCollectionStream(const QByteArray& bytes, const QString& rootClass, const QString& property,
                          std::initializer_list<TItemPropertyDef> itemProperties,
                          std::vector<TStreamCollectionItem>& items);
