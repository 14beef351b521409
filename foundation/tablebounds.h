// How deep tables nest in a text and how much their nested paragraphs weigh.
#pragma once
#include <QtGlobal>

// Every reader, pasted, dropped and imported text and the table commands share
// these bounds. Qt lays the content of a table out again for each table around
// it, so a paragraph inside n > 1 tables weighs its length and kBlockWeight,
// times 2^(n-1); within both bounds a text reads and lays out at once.
// Paragraphs of tables not inside others weigh nothing.
inline constexpr int kMaxTableNesting = 10;
inline constexpr qint64 kMaxTableWeight = qint64(1) << 18;
inline constexpr qint64 kBlockWeight = 32;
// What goes in (read from RTF, pasted, dropped, imported, a new table) keeps the
// text at half the reader's weight: typing on in nested tables leaves room before
// a saved text would no longer open.
inline constexpr qint64 kMaxInsertedTableWeight = kMaxTableWeight / 2;

// The weight of a paragraph of `length` characters (with its end) at the depth.
constexpr qint64 BlockWeight(qint64 length, int depth)
{
    return depth < 2 ? 0 : (length + kBlockWeight) << (depth - 1);
}
