// Guarded groups of one shape given by columns: named once, their values without QVariant.
#pragma once
#include "platform/db/dbtypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <variant>
#include <vector>

namespace db {

// A value of a guarded write in storage form, as GuardedWrite holds it: none (null), an integer,
// a double, a truth value, bytes (blobs), a text.
using GuardedValue = std::variant<std::monostate, qint64, double, bool, QByteArray, QString>;
QVariant ToVariant(const GuardedValue& value);

// Guarded groups all of one shape, by columns: per part its table, the fields expected and those
// written, named once; per group and part its record, its expected values and, where the part is
// written, the values set. A batch kept from use to use keeps the room of its values.
class GuardedBatch {
public:
    struct Part {
        QString table;
        QStringList expect, set;
    };
    explicit GuardedBatch(std::vector<Part> parts);

    const std::vector<Part>& Parts() const { return parts_; }
    size_t Groups() const { return parts_.empty() ? 0 : ids_.size() / parts_.size(); }
    // room for `groups` groups
    void Reserve(size_t groups);
    // no groups, the room kept
    void Clear();
    // The next part of the group being made (a new group after its last part): its record, the
    // values expected and those set (none: the record is only checked), in the order of its fields.
    void Add(qint64 id, std::initializer_list<GuardedValue> expect, std::initializer_list<GuardedValue> set = {});

    qint64 Id(size_t group, size_t part) const { return ids_[group * parts_.size() + part]; }
    bool Writes(size_t group, size_t part) const { return writes_[group * parts_.size() + part] != 0; }
    // whether any group writes the part
    bool AnyWrites(size_t part) const { return anyWrites_[part] != 0; }
    const GuardedValue& Expected(size_t group, size_t part, size_t field) const
    {
        return values_[group * stride_ + offsets_[part] + field];
    }
    const GuardedValue& Set(size_t group, size_t part, size_t field) const
    {
        return values_[group * stride_ + offsets_[part] + size_t(parts_[part].expect.size()) + field];
    }
    // the same groups as GuardedWrite gives them
    std::vector<GuardedGroup> ToGroups() const;

private:
    std::vector<Part> parts_;
    std::vector<size_t> offsets_;   // per part, where its values begin in a group's
    size_t stride_ = 0;             // values per group
    std::vector<qint64> ids_;
    std::vector<char> writes_, anyWrites_;
    std::vector<GuardedValue> values_;
};

} // namespace db
