// Guarded groups of one shape given by columns.
#include "platform/db/guardedbatch.h"

#include <algorithm>
#include <type_traits>

namespace db {

// Holds guarded groups of one shape in flat arrays and expands them into GuardedWrite records on
// demand. The constructor fixes the layout, Add fills the parts strictly in turn, and ToGroups
// reads them back, with ToVariant turning an empty alternative into a null QVariant. Positions are
// computed from group and part, so the arrays must grow in step.
QVariant ToVariant(const GuardedValue& value)
{
    return std::visit(
        [](const auto& v) -> QVariant {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
                return QVariant();
            else
                return QVariant::fromValue(v);
        },
        value);
}

// Parts with 2 expected and 1 set, then 1 expected and 3 set, get offsets 0 and 3 and a stride of
// 7.
GuardedBatch::GuardedBatch(std::vector<Part> parts) : parts_(std::move(parts)), anyWrites_(parts_.size(), 0)
{
    for (const Part& p : parts_) {
        offsets_.push_back(stride_);
        stride_ += size_t(p.expect.size() + p.set.size());
    }
}

void GuardedBatch::Reserve(size_t groups)
{
    ids_.reserve(groups * parts_.size());
    writes_.reserve(groups * parts_.size());
    values_.reserve(groups * stride_);
}

void GuardedBatch::Clear()
{
    ids_.clear();
    writes_.clear();
    values_.clear();
    // Refilled, not cleared: Add indexes it by part and needs its full length.
    std::fill(anyWrites_.begin(), anyWrites_.end(), 0);
}

void GuardedBatch::Add(qint64 id, std::initializer_list<GuardedValue> expect, std::initializer_list<GuardedValue> set)
{
    if (parts_.empty())
        throw DbError(ErrorKind::General, "Die Werte passen nicht zu den Feldern des Schreibens.");
    // The count of ids tells whose turn it is: with 3 parts, the fifth Add fills part 1 of group
    // 1, both counted from 0.
    const size_t p = ids_.size() % parts_.size();
    const Part& part = parts_[p];
    // Checked before the first push, so a refused call leaves the arrays aligned.
    if (expect.size() != size_t(part.expect.size()) || (set.size() != 0 && set.size() != size_t(part.set.size())))
        throw DbError(ErrorKind::General, "Die Werte passen nicht zu den Feldern des Schreibens.");
    ids_.push_back(id);
    writes_.push_back(set.size() != 0 ? 1 : 0);
    anyWrites_[p] |= writes_.back();
    values_.insert(values_.end(), expect);
    // A part that is only checked still takes its slots, filled with nulls, or later groups would
    // be read from wrong offsets.
    if (set.size() != 0)
        values_.insert(values_.end(), set);
    else
        values_.resize(values_.size() + size_t(part.set.size()));
}

std::vector<GuardedGroup> GuardedBatch::ToGroups() const
{
    // Groups() divides whole, so a group still lacking parts is left out.
    std::vector<GuardedGroup> groups(Groups());
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t p = 0; p < parts_.size(); ++p) {
            const Part& part = parts_[p];
            GuardedWrite w{part.table, Id(g, p), {}, {}};
            for (qsizetype e = 0; e < part.expect.size(); ++e)
                w.expect.emplace_back(part.expect[e], ToVariant(Expected(g, p, size_t(e))));
            if (Writes(g, p))
                for (qsizetype s = 0; s < part.set.size(); ++s)
                    w.set.emplace_back(part.set[s], ToVariant(Set(g, p, size_t(s))));
            groups[g].push_back(std::move(w));
        }
    return groups;
}

} // namespace db
