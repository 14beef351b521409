// The edit mask compiler and inserting, deleting and checking text against a mask.
#include "editcontrols/editmask.h"

#include <algorithm>

#include "foundation/strutils.h"
#include "platform/textcodec.h"

namespace {

// Characters that UnicodeToWin1252 cannot map are left out without notice, so listing one in a
// mask has no effect on the set.
void AddChar(std::bitset<256>& set, QChar ch)
{
    const int byte = UnicodeToWin1252(ch.unicode());
    if (byte >= 0)
        set.set(size_t(byte));
}

const std::bitset<256>& DigitSet()
{
    static const std::bitset<256> set = [] {
        std::bitset<256> s;
        for (int c = '0'; c <= '9'; ++c)
            s.set(size_t(c));
        return s;
    }();
    return set;
}

const std::bitset<256>& LetterSet()
{
    static const std::bitset<256> set = [] {
        std::bitset<256> s;
        for (int c = 'A'; c <= 'Z'; ++c)
            s.set(size_t(c));
        for (int c = 'a'; c <= 'z'; ++c)
            s.set(size_t(c));
        s.set(0xA8);
        s.set(0xB8);
        for (int c = 0xC0; c <= 0xFF; ++c)
            s.set(size_t(c));
        return s;
    }();
    return set;
}

// Keeps Count equal to the number of Items and ignores items beyond MaxMaskPositions. Capacity
// grows in steps of four up to that limit: the fifth item makes it (5 + 3) / 4 * 4 = 8.
void Push(TCompiledMask& compiled, const TMaskItem& item)
{
    if (compiled.Count >= MaxMaskPositions)
        return;
    compiled.Items.push_back(item);
    ++compiled.Count;
    if (compiled.Count > compiled.Capacity)
        compiled.Capacity = qint16(std::min(MaxMaskPositions, (compiled.Count + 3) / 4 * 4));
}

// Reads a list opened at mask[pos] ("[" or "("); pos ends behind the closing
// bracket. False when the list is not closed (pos then at the end).
bool ReadList(const QString& mask, int& pos, std::bitset<256>& set)
{
    const QChar close = mask[pos] == u'[' ? u']' : u')';
    ++pos;
    while (pos < mask.size()) {
        QChar c = mask[pos++];
        if (c == close)
            return true;
        // "#" takes the next character as it stands, so "[#]]" lists "]". A "#" at the very end
        // leaves the list unclosed.
        if (c == u'#') {
            if (pos >= mask.size())
                return false;
            c = mask[pos++];
        }
        AddChar(set, c);
    }
    return false;
}

// A class character at mask[pos - 1] with its list and repeat count.
void CompileClass(const QString& mask, int& pos, QChar cls, quint8& flags, TCompiledMask& compiled)
{
    const char16_t lower = cls == u'0' ? u'9' : cls.toLower().unicode();
    // The caller's flags carry the case bits from one class character to the next; only the
    // required bit is rewritten here. "0" and the capitals demand input, "9" and the small letters
    // make it optional.
    if (cls == u'0' || cls == u'A' || cls == u'L' || cls == u'C')
        flags |= mfRequired;
    else
        flags &= quint8(~mfRequired);
    TMaskItem item;
    item.Kind = 0;
    item.Flags = flags;
    const bool any = lower == u'c';
    if (lower == u'9')
        item.Chars = DigitSet();
    else if (lower == u'a')
        item.Chars = DigitSet() | LetterSet();
    else if (lower == u'l')
        item.Chars = LetterSet();
    if (pos < mask.size() && (mask[pos] == u'[' || mask[pos] == u'(')) {
        const bool round = mask[pos] == u'(';
        std::bitset<256> listed;
        // An unclosed list has moved pos to the end, so this class adds no position and compiling
        // stops.
        if (!ReadList(mask, pos, listed))
            return;
        // "c[xy]" accepts just x and y, "c(xy)" everything but them. For the other classes either
        // bracket widens the built-in set: "9[-]" takes a digit or a minus. An empty list after
        // "c" leaves Chars empty without Exclude, which MaskCharAllowed reads as any character.
        if (any) {
            item.Chars = listed;
            item.Exclude = round && listed.any();
        } else {
            item.Chars |= listed;
        }
    }
    qint64 repeat = 1;
    if (pos < mask.size() && mask[pos] == u'{') {
        const int close = mask.indexOf(u'}', pos + 1);
        if (close < 0) {
            pos = int(mask.size());
            return;
        }
        bool ok = false;
        repeat = mask.mid(pos + 1, close - pos - 1).toLongLong(&ok);
        // An unreadable count becomes 0 and, like a negative one, adds no position; "0{2}" adds
        // two.
        if (!ok)
            repeat = 0;
        pos = close + 1;
    }
    // Cut to the room left, so a huge count does not loop through pushes that would be ignored.
    repeat = std::min<qint64>(repeat, MaxMaskPositions - compiled.Count);
    for (qint64 n = 0; n < repeat; ++n)
        Push(compiled, item);
}

// Compiles what follows "!". "[ab]" gives one fixed position per character, "(,;)." gives a single
// position that accepts a comma or semicolon and writes a point, "#" escapes the next character,
// and anything else stands for itself.
void CompileLiteral(const QString& mask, int& pos, TCompiledMask& compiled)
{
    if (pos >= mask.size())
        return;
    TMaskItem item;
    item.Kind = 1;
    const QChar c = mask[pos];
    if (c == u'[') {
        ++pos;
        QString chars;
        while (pos < mask.size()) {
            QChar t = mask[pos++];
            if (t == u']') {
                // Positions are pushed only once the closing bracket is found, so an unclosed list
                // adds none of its characters.
                for (QChar l : chars) {
                    item.Char = l.unicode();
                    Push(compiled, item);
                }
                return;
            }
            if (t == u'#') {
                if (pos >= mask.size())
                    return;
                t = mask[pos++];
            }
            chars += t;
        }
        return;
    }
    if (c == u'(') {
        std::bitset<256> set;
        if (!ReadList(mask, pos, set) || pos >= mask.size())
            return;
        item.Char = mask[pos++].unicode();
        item.UseSet = true;
        item.Chars = set;
        Push(compiled, item);
        return;
    }
    if (c == u'#') {
        if (pos + 1 >= mask.size()) {
            pos = int(mask.size());
            return;
        }
        item.Char = mask[pos + 1].unicode();
        pos += 2;
        Push(compiled, item);
        return;
    }
    item.Char = c.unicode();
    ++pos;
    Push(compiled, item);
}

// Tells ApplyMask that its start may not move right: the position there must be filled, or the
// mask is used up. The second case also ends its retries.
bool StartsRequired(const TCompiledMask& compiled, int start)
{
    return start >= compiled.Count || IsRequiredInput(compiled.Items[size_t(start)]);
}

} // namespace

void ClearMask(TCompiledMask& compiled)
{
    compiled.Items.clear();
    compiled.Items.shrink_to_fit();
    compiled.Capacity = 0;
    compiled.Count = 0;
}

// Rebuilds `compiled` from scratch. Characters with no meaning in the mask language are dropped,
// so a fixed point must be written "!.", as in "00!.00".
void CompileMask(const QString& mask, TCompiledMask& compiled)
{
    ClearMask(compiled);
    quint8 flags = 0;
    int pos = 0;
    while (pos < mask.size() && compiled.Count < MaxMaskPositions) {
        const QChar c = mask[pos++];
        switch (c.unicode()) {
        case u'0': case u'9': case u'A': case u'a': case u'L': case u'l': case u'C': case u'c':
            CompileClass(mask, pos, c, flags, compiled);
            break;
        case u'<': {
            bool clearing = false;
            // A slash makes the letters after it in the same tag clear their bits instead of
            // setting them. The bits hold for later class characters until cleared, and literals
            // do not receive them. An unclosed tag swallows the rest of the mask.
            while (pos < mask.size()) {
                const QChar s = mask[pos++];
                if (s == u'>')
                    break;
                if (s == u'/')
                    clearing = true;
                else if (s == u'u' || s == u'l') {
                    const quint8 bit = s == u'u' ? mfLower : mfUpper;
                    flags = clearing ? quint8(flags & ~bit) : quint8(flags | bit);
                }
            }
            break;
        }
        case u'!':
            CompileLiteral(mask, pos, compiled);
            break;
        default:
            break;
        }
    }
}

// A character without a Windows-1252 byte counts as not in the set, so it passes an excluding or
// empty set but fails a listing one. Plain literals compare the UTF-16 unit and need no mapping.
bool MaskCharAllowed(const TMaskItem& item, QChar ch)
{
    const int byte = UnicodeToWin1252(ch.unicode());
    const bool inSet = byte >= 0 && item.Chars.test(size_t(byte));
    if (item.Kind == 1)
        return item.UseSet ? inSet : ch.unicode() == item.Char;
    if (item.Exclude)
        return !inSet;
    return inSet || item.Chars.none();
}

// At a literal position the mask's own character replaces the typed one, which is how an accepted
// substitute turns into the fixed character.
QChar MaskCharOutput(const TMaskItem& item, QChar ch)
{
    if (item.Kind == 1)
        return QChar(item.Char);
    char16_t c = ch.unicode();
    if (item.Flags & mfUpper)
        c = UpperChar(c);
    // The comparison keeps characters that are already small from being flipped to capitals.
    if ((item.Flags & mfLower) && UpperChar(c) == c)
        c = FlipCaseChar(c);
    return QChar(c);
}

// Lines the text up with the mask from left to right, skipping positions that need no input, and
// starts again one position further right when a required one does not match. Returns the start
// position, or -1 with `text` unchanged; 0 means that no position was skipped. Skipped literals
// are not added to the text. Without checkComplete an empty text fits.
int ApplyMask(QString& text, const TCompiledMask& compiled, bool checkComplete, int& endIndex)
{
    const int n = compiled.Count;
    const int len = int(text.size());
    if (len > n)
        return -1;   // every character needs a position of its own
    const TMaskItem* items = compiled.Items.data();
    QString result;
    result.reserve(len);
    int start = 0;
    for (;;) {
        result.clear();
        int i = start, k = 0;
        bool retry = false;
        while (k < len && i < n) {
            const TMaskItem& item = items[i];
            if (MaskCharAllowed(item, text[k])) {
                result += MaskCharOutput(item, text[k]);
                ++k;
                ++i;
            } else if (IsRequiredInput(item)) {
                if (StartsRequired(compiled, start))
                    return -1;
                ++start;
                retry = true;
                break;
            } else {
                ++i;
                // Records that a position was skipped, even when the first character did match
                // position 0.
                if (start == 0)
                    start = 1;
            }
        }
        if (retry)
            continue;
        endIndex = i;
        // The mask ran out before the text; a later start would leave even fewer positions.
        if (k < len)
            return -1;
        if (checkComplete && i < n) {
            // A required position is still open behind the text, so the text is moved right. With
            // mask "990" and text "5" the starts 0 and 1 leave the "0" open, and start 2 fits.
            int j = i;
            while (j < n && !IsRequiredInput(items[j]))
                ++j;
            if (j < n) {
                if (StartsRequired(compiled, start))
                    return -1;
                ++start;
                continue;
            }
        }
        text = result;
        return start;
    }
}

// Deletes the selection, or the one character at selStart when it is empty, then keeps removing
// characters until ApplyMask accepts the rest. Returns the mask index behind the last matched
// position.
int DeleteMaskRange(QString& text, const TCompiledMask& compiled, int selStart, int selEnd)
{
    QString copy = text;
    selStart = std::clamp(selStart, 0, int(copy.size()));
    selEnd = std::clamp(selEnd, selStart, int(copy.size()));
    copy.remove(selStart, selEnd == selStart ? 1 : selEnd - selStart);
    // A text longer than the mask cannot fit: drop the excess at once, in the
    // order the one-by-one deletion below would.
    if (copy.size() > compiled.Count) {
        qsizetype excess = copy.size() - compiled.Count;
        // Characters from selStart on go first, the tail after that. With 4 positions, 9
        // characters and selStart 6, the excess is 5: 2 are removed at index 6 and 3 from the end.
        const qsizetype middle = std::min<qsizetype>(excess, copy.size() - (selStart + 1));
        if (middle > 0) {
            copy.remove(selStart, middle);
            excess -= middle;
        }
        copy.chop(excess);
    }
    for (;;) {
        int end = 0;
        if (ApplyMask(copy, compiled, false, end) >= 0) {
            text = copy;
            return end;
        }
        if (copy.isEmpty())
            break;
        if (copy.size() > selStart + 1)
            copy.remove(selStart, 1);
        else
            copy.chop(1);
    }
    text = copy;
    return 0;
}

// Replaces the selection with the longest leading part of `inserted` that the mask accepts. Note
// the parameter order, selEnd before selStart. When nothing fits it returns false and leaves text
// and selection as they were.
bool InsertMaskText(QString& text, const QString& inserted, const TCompiledMask& compiled, int& selEnd,
                    int& selStart)
{
    QString base = text;
    int start = std::clamp(selStart, 0, int(base.size()));
    const int end = std::clamp(selEnd, start, int(base.size()));
    base.remove(start, end - start);
    const int full = int(inserted.size());
    // Longer insertions cannot fit: each character needs a position.
    int length = std::min<qsizetype>(full, compiled.Count - base.size());
    if (full > 0 && length < 1)
        return false;
    // With nothing to insert, the loop runs once at length 0 and just checks the text without its
    // selection.
    for (; length >= (full > 0 ? 1 : 0); --length) {
        QString candidate = base;
        candidate.insert(start, QStringView(inserted).left(length));
        int endIndex = 0;
        if (ApplyMask(candidate, compiled, false, endIndex) >= 0) {
            text = candidate;
            selStart = start + length;
            selEnd = selStart;
            // With mask "00!.00", typing "2" after "1" gives "12" and endIndex 2; the point is
            // then appended and both selection ends move from 2 to 3.
            AppendMaskLiterals(text, compiled, endIndex, selEnd, selStart);
            return true;
        }
    }
    return false;
}

// Appends the unbroken run of literals starting at mask index `from`, raising both counters by one
// for each, and stops at the first input position.
void AppendMaskLiterals(QString& text, const TCompiledMask& compiled, int from, int& counter1, int& counter2)
{
    for (int i = std::max(from, 0); i < compiled.Count && compiled.Items[size_t(i)].Kind == 1; ++i) {
        text += QChar(compiled.Items[size_t(i)].Char);
        ++counter1;
        ++counter2;
    }
}

// Removes the literals up to `index` together with the input character before them; without that
// character AppendMaskLiterals could put the same literals straight back. Does nothing if `index`
// is no literal or only literals precede it.
void TrimMaskLiterals(QString& text, const TCompiledMask& compiled, int index)
{
    if (index < 0 || index >= compiled.Count || compiled.Items[size_t(index)].Kind != 1)
        return;
    int j = index - 1;
    while (j >= 0 && compiled.Items[size_t(j)].Kind == 1)
        --j;
    if (j < 0)
        return;
    // For "12." with mask "00!.00" and index 2, j is 1, so 2 - 1 + 1 = 2 characters go and "1"
    // remains.
    text.chop(std::min<qsizetype>(index - j + 1, text.size()));
}
