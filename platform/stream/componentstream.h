// Component streams: values, properties, collections and objects, written and read.
#pragma once
#include "platform/stream/valuestream.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QIODevice;
struct TStreamProperty;
struct TStreamCollectionItem;

// One value of a component stream.
struct TStreamValue {
    TValueType Type = TValueType::vaNil;
    std::int64_t Int = 0;          // integer tags, booleans (0/1), currency in 1/10000
    long double Float = 0;         // extended, single, date
    QString Text;                  // texts and identifiers
    QByteArray Binary;
    QStringList Set;
    std::vector<TStreamValue> List;                 // vaList
    std::vector<TStreamCollectionItem> Items;       // vaCollection

    static TStreamValue Integer(std::int64_t v);    // tag by size
    static TStreamValue Boolean(bool v);
    static TStreamValue Float80(long double v);
    static TStreamValue Single(float v);
    static TStreamValue Currency(double v);
    static TStreamValue Date(double v);
    static TStreamValue String(const QString& v);   // tag by the text rule when written
    static TStreamValue WideString(const QString& v);
    static TStreamValue Ident(const QString& v);
    static TStreamValue BinaryData(const QByteArray& v);
    static TStreamValue SetOf(const QStringList& v);
    static TStreamValue ListOf(std::vector<TStreamValue> v);
    static TStreamValue Collection(std::vector<TStreamCollectionItem> v);
    static TStreamValue Nil();

    bool IsInteger() const;
    bool IsText() const;
    bool IsBoolean() const { return Type == TValueType::vaFalse || Type == TValueType::vaTrue; }
    bool IsFloat() const;
    // Conversions for readers that are lenient the way the stored files need:
    // a text for a number or a number for a text gives the fallback / its text.
    std::int64_t AsInteger(std::int64_t fallback = 0) const;
    long double AsFloat(long double fallback = 0) const;
    QString AsText() const;
    bool AsBoolean(bool fallback = false) const;

    bool operator==(const TStreamValue& o) const;
    bool operator!=(const TStreamValue& o) const { return !(*this == o); }
};

struct TStreamProperty {
    QString Name;     // nested properties are dotted: "Title.Font.Name"
    TStreamValue Value;
    bool operator==(const TStreamProperty& o) const { return Name == o.Name && Value == o.Value; }
};

// Properties with lookup by name (the last of equal names wins, as a reader assigning them would).
struct TStreamProperties {
    std::vector<TStreamProperty> Items;

    const TStreamValue* Find(const QString& name) const;
    void Add(const QString& name, TStreamValue value);
    QString Text(const QString& name, const QString& fallback = QString()) const;
    std::int64_t Integer(const QString& name, std::int64_t fallback = 0) const;
    long double Float(const QString& name, long double fallback = 0) const;
    bool Boolean(const QString& name, bool fallback = false) const;
    bool operator==(const TStreamProperties& o) const { return Items == o.Items; }
};

struct TStreamCollectionItem {
    bool HasIndex = false;    // the optional integer in front of an item
    std::int64_t Index = 0;
    TStreamProperties Properties;
    bool operator==(const TStreamCollectionItem& o) const
    {
        return HasIndex == o.HasIndex && (!HasIndex || Index == o.Index) && Properties == o.Properties;
    }
};

// One streamed object: class name, name, published values and owned children.
struct TStreamObject {
    QString ClassName;
    QString Name;
    int Flags = 0;            // filer flags of the prefix byte (1 inherited, 2 child position, 4 inline)
    std::int64_t ChildPos = 0;
    TStreamProperties Properties;
    std::vector<TStreamObject> Children;
    bool operator==(const TStreamObject& o) const
    {
        return ClassName == o.ClassName && Name == o.Name && Flags == o.Flags &&
               (!(Flags & 2) || ChildPos == o.ChildPos) && Properties == o.Properties && Children == o.Children;
    }
};

// Value and object layer on the value writer and reader.
void WriteStreamValue(TValueWriter& writer, const TStreamValue& value);
TStreamObject ReadStreamObject(TValueReader& reader);

// A whole component stream: "TPF0" and the root object. What is written reads back
// equal; names beyond 255 bytes, an empty class name, child positions and item
// indexes beyond 32 bits and nesting beyond MaxValueNesting raise std::exception.
QByteArray WriteComponentStream(const TStreamObject& object);
bool WriteComponentStream(QIODevice* device, const TStreamObject& object);
// False with the error text for a stream that breaks the rules; bytes after the object are ignored.
bool ReadComponentStream(const QByteArray& bytes, TStreamObject& object, QString* error = nullptr);
// Reads from the device's position; the device is left right after the object.
bool ReadComponentStream(QIODevice* device, TStreamObject& object, QString* error = nullptr);
