// The field's position table, its format runs and the hash indexes of its
// interning tables.
//
// Line starts: the table covers a prefix of the lines. A change to a covered
// line cuts the prefix back to that line; a change to a line past the prefix
// needs nothing. Each line carries the index the last walk gave it, which
// tells whether a changed line is covered (its slot in `lines` still holds
// it). Queries extend the prefix as far as they need, so edits near the end
// and queries near the last edit stay cheap whatever the number of lines.
//
// Format runs: the table of runs over the whole text is built by one walk
// over the cells when asked after the cell change count moved (every cell
// write, insertion and removal moves it), so reading the runs of a range
// does not read its cells while the text stays as it is.
//
// Interning: each table keeps a hash index of its entries beside it; a
// lookup compares only the entries whose hashes share a probe chain, and
// answers the first equal entry, as the linear search did.
#include "text/classic/RichEdit.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The smallest hash index built; it doubles while it is more than half full.
constexpr uint32_t kInternMinSlots = 16;
// Indices of formats are 16-bit in the cells: a table holds at most this many.
constexpr int32_t kInternTableLimit = 0xFFFF;

struct InternHasher {
    uint64_t value = 0xcbf29ce484222325ull;

    void byte(uint8_t b) {
        value ^= b;
        value *= 0x100000001b3ull;
    }
    void word(uint32_t w) {
        for (int i = 0; i < 4; ++i) {
            byte(static_cast<uint8_t>(w >> (8 * i)));
        }
    }
    void text(const ZinthString& s) {
        word(static_cast<uint32_t>(s.length()));
        for (int i = 0; i < s.length(); ++i) {
            byte(static_cast<uint8_t>(s.buffer()[i]));
        }
    }
};

// Hashes what ECharFormat::equals compares: the target folded to lower case
// up to its terminator, the flags without the metrics-valid bit.
uint64_t internHash(const ECharFormat& f) {
    InternHasher h;
    h.text(f.legacyFace);
    h.text(f.face);
    h.text(f.url);
    h.text(f.rawHtml);
    for (int i = 0; i < kCharFormatTargetBytes && f.target[i] != 0; ++i) {
        char c = f.target[i];
        h.byte(static_cast<uint8_t>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c));
    }
    h.word(static_cast<uint32_t>(f.size));
    h.word(f.color);
    h.word(static_cast<uint32_t>(f.letterSpacing));
    h.word(f.flags & ~kCharFormatMetricsValid);
    return h.value;
}

// Hashes what EParaFormat::equals compares.
uint64_t internHash(const EParaFormat& f) {
    InternHasher h;
    h.word(f.lineMarginCount);
    for (uint32_t i = 0; f.lineLeftMargins && f.lineRightMargins && i < f.lineMarginCount; ++i) {
        h.word(uint32_t{f.lineLeftMargins[i]} << 16 | f.lineRightMargins[i]);
    }
    h.word(static_cast<uint32_t>(f.leftMargin));
    h.word(static_cast<uint32_t>(f.rightMargin));
    h.word(static_cast<uint32_t>(f.align));
    h.word(static_cast<uint32_t>(f.indent));
    h.word(static_cast<uint32_t>(f.blockIndent));
    h.word(f.bullet ? 1u : 0u);
    h.word(static_cast<uint32_t>(f.tabStopCount));
    for (int i = 0; f.tabStops && i < f.tabStopCount; ++i) {
        h.word(static_cast<uint32_t>(f.tabStops[i]));
    }
    h.word(static_cast<uint32_t>(f.leading));
    return h.value;
}

uint32_t internFirstSlot(uint64_t hash, uint32_t slotCount) {
    return static_cast<uint32_t>(hash ^ (hash >> 32)) & (slotCount - 1);
}

void internPlace(RichEdit::FormatIndex& index, uint64_t hash, int32_t position) {
    uint32_t slot = internFirstSlot(hash, index.slotCount);
    while (index.slots[slot] != 0) {
        slot = (slot + 1) & (index.slotCount - 1);
    }
    index.slots[slot] = static_cast<uint32_t>(position) + 1;
}

// Indexes entries 0..count-1 into at least `slots` slots (a power of two);
// false when memory runs out (the index is then empty).
template <class Format>
bool internRebuild(RichEdit::FormatIndex& index, const Format* table, int32_t count, uint32_t slots) {
    while (slots < kInternMinSlots || slots / 2 < static_cast<uint32_t>(count) + 1) {
        slots = slots < kInternMinSlots ? kInternMinSlots : slots * 2;
    }
    std::free(index.slots);
    index.slots = static_cast<uint32_t*>(std::calloc(slots, sizeof(uint32_t)));
    index.slotCount = index.slots ? slots : 0;
    index.indexed = 0;
    if (!index.slots) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        internPlace(index, internHash(table[i]), i);
    }
    index.indexed = count;
    return true;
}

// The first entry equal to format, -1 when none is. Without an index
// (memory ran out) the table is searched in order.
template <class Format>
int internFind(RichEdit::FormatIndex& index, const Format* table, int32_t count, const Format& format,
               uint64_t hash) {
    if (index.indexed != count || index.slotCount == 0) {
        if (!internRebuild(index, table, count, index.slotCount)) {
            for (int32_t i = 0; i < count; ++i) {
                if (table[i].equals(format)) {
                    return i;
                }
            }
            return -1;
        }
    }
    int found = -1;
    for (uint32_t slot = internFirstSlot(hash, index.slotCount); index.slots[slot] != 0;
         slot = (slot + 1) & (index.slotCount - 1)) {
        int position = static_cast<int>(index.slots[slot]) - 1;
        if ((found < 0 || position < found) && table[position].equals(format)) {
            found = position;
        }
    }
    return found;
}

// Records a new last entry (position == indexed) in the index.
void internAppended(RichEdit::FormatIndex& index, uint64_t hash, int32_t position) {
    if (index.slotCount == 0 || index.indexed != position) {
        return;
    }
    if (static_cast<uint32_t>(position + 2) > index.slotCount / 2) {
        // Grown by the next lookup, which finds the index one entry short.
        return;
    }
    internPlace(index, hash, position);
    index.indexed = position + 1;
}

// The shared body of the two interning operations; an appended entry
// takes the tables' next change count.
template <class Format>
int internInto(const Format& format, Format*& table, int32_t& count, int32_t& capacity,
               RichEdit::FormatIndex& index, int32_t limit, uint64_t& changeCount) {
    uint64_t hash = internHash(format);
    int found = internFind(index, table, count, format, hash);
    if (found >= 0) {
        return found;
    }
    if (count >= limit) {
        return -1;
    }
    if (count == capacity) {
        int grownCapacity = capacity ? capacity * 2 : 1;
        auto* grown = new (std::nothrow) Format[static_cast<size_t>(grownCapacity)];
        if (!grown) {
            return -1;
        }
        for (int i = 0; i < count; ++i) {
            grown[i] = table[i];
        }
        delete[] table;
        table = grown;
        capacity = grownCapacity;
    }
    table[count] = format;
    internAppended(index, hash, count);
    changeCount = RichEdit::nextFormatChangeCount();
    return count++;
}

}  // namespace

// ---------------------------------------------------------------- line starts

void RichEdit::lineChanged(const ELine* line) {
    cellsChanged();
    int index = line->walkIndex;
    if (index >= 0 && index < m_coveredLines && lines[index] == line) {
        m_coveredLines = index;
    }
}

bool RichEdit::growLineStarts(int capacity) {
    if (capacity + 1 <= m_lineStartsCapacity) {
        return true;
    }
    size_t bytes = static_cast<size_t>(capacity + 1) * sizeof(int32_t);
    auto* starts = static_cast<int32_t*>(std::realloc(m_lineStarts, bytes));
    if (!starts) {
        return false;
    }
    m_lineStarts = starts;
    m_lineStarts[0] = 0;
    auto* firsts = static_cast<int32_t*>(std::realloc(m_paragraphFirst, bytes));
    if (!firsts) {
        return false;
    }
    m_paragraphFirst = firsts;
    m_lineStartsCapacity = capacity + 1;
    return true;
}

void RichEdit::coverLines(int upTo) const {
    int covered = m_coveredLines;
    for (; covered < upTo; ++covered) {
        ELine* line = lines[covered];
        line->walkIndex = covered;
        m_lineStarts[covered + 1] = m_lineStarts[covered] + line->length;
        m_paragraphFirst[covered] =
            covered == 0 || lines[covered - 1]->endsParagraph() ? covered : m_paragraphFirst[covered - 1];
    }
    m_coveredLines = std::max(m_coveredLines, upTo);
}

void RichEdit::freeWalkTables() {
    std::free(m_lineStarts);
    std::free(m_paragraphFirst);
    std::free(m_charIndex.slots);
    std::free(m_paraIndex.slots);
    m_lineStarts = m_paragraphFirst = nullptr;
    m_lineStartsCapacity = m_coveredLines = 0;
    m_charIndex = FormatIndex{};
    m_paraIndex = FormatIndex{};
    std::free(m_formatRuns);
    m_formatRuns = nullptr;
    m_formatRunCount = m_formatRunCapacity = 0;
    m_formatRunsLength = -1;
}

// ---------------------------------------------------------------- format runs

bool RichEdit::locateRange(int* begin, int* end, int* line, int* offset) const {
    *begin = std::max(*begin, 0);
    *end = std::min(*end, textLength);
    if (*begin >= *end) {
        return false;
    }
    locate(*begin, line, offset);
    return true;
}

void RichEdit::setFormatIndexes(int begin, int end, uint16_t charFormat, uint16_t paraFormat) {
    int line = 0;
    int offset = 0;
    if (!locateRange(&begin, &end, &line, &offset)) {
        return;
    }
    for (int left = end - begin; left > 0 && line < lineCount; ++line, offset = 0) {
        ELine* l = lines[line];
        const int take = std::min(l->length - offset, left);
        if (take <= 0) {
            continue;
        }
        for (EChar* cell = l->chars + offset; cell < l->chars + offset + take; ++cell) {
            cell->charFormat = charFormat;
            cell->paraFormat = paraFormat;
        }
        left -= take;
        l->invalidate();
    }
    // The lengths stay: the line starts hold.
    cellsChanged();
}

void RichEdit::scanFormatRuns(int begin, int end, void (*emit)(void* client, const EFormatRun& run),
                              void* client) const {
    int line = 0;
    int offset = 0;
    if (!locateRange(&begin, &end, &line, &offset)) {
        return;
    }
    // A cell's two indexes are compared as one word.
    static_assert(offsetof(EChar, paraFormat) == offsetof(EChar, charFormat) + 2, "the two indexes adjoin");
    const auto indexesOf = [](const EChar& cell) {
        uint32_t word;
        std::memcpy(&word, reinterpret_cast<const unsigned char*>(&cell) + offsetof(EChar, charFormat), 4);
        return word;
    };
    // Lines in order from the first position's (an empty line holds no cell
    // and adds nothing); a run closes where either index changes.
    EFormatRun run{0, 0, 0};
    uint32_t current = 0;
    bool open = false;
    int32_t position = begin;
    for (; line < lineCount && position < end; ++line, offset = 0) {
        const ELine* l = lines[line];
        const int32_t stop = static_cast<int32_t>(std::min<int64_t>(l->length, int64_t{offset} + (end - position)));
        for (int32_t i = offset; i < stop;) {
            const uint32_t word = indexesOf(l->chars[i]);
            if (!open || word != current) {
                if (open) {
                    run.end = position + (i - offset);
                    emit(client, run);
                }
                run.charFormat = l->chars[i].charFormat;
                run.paraFormat = l->chars[i].paraFormat;
                current = word;
                open = true;
            }
            // The rest of the run on this line.
            for (++i; i < stop && indexesOf(l->chars[i]) == current; ++i) {
            }
        }
        position += stop > offset ? stop - offset : 0;
    }
    if (open) {
        run.end = position;
        emit(client, run);
    }
}

bool RichEdit::formatRuns(const EFormatRun** runs, int32_t* count) {
    if (m_formatRunsLength != textLength || m_formatRunsCount != m_cellChangeCount) {
        struct Build {
            RichEdit* field;
            bool failed;
        } build{this, false};
        m_formatRunCount = 0;
        scanFormatRuns(
            0, textLength,
            [](void* client, const EFormatRun& run) {
                auto* b = static_cast<Build*>(client);
                RichEdit* f = b->field;
                if (b->failed) {
                    return;
                }
                if (f->m_formatRunCount == f->m_formatRunCapacity) {
                    const int64_t grown = std::max<int64_t>(16, int64_t{f->m_formatRunCapacity} * 2);
                    const size_t bytes = static_cast<size_t>(grown) * sizeof(EFormatRun);
                    auto* table =
                        grown > 0x7FFFFFFF ? nullptr : static_cast<EFormatRun*>(std::realloc(f->m_formatRuns, bytes));
                    if (!table) {
                        b->failed = true;
                        return;
                    }
                    f->m_formatRuns = table;
                    f->m_formatRunCapacity = static_cast<int32_t>(grown);
                }
                f->m_formatRuns[f->m_formatRunCount++] = run;
            },
            &build);
        if (build.failed) {
            m_formatRunCount = 0;
            m_formatRunsLength = -1;
            *runs = nullptr;
            *count = 0;
            return false;
        }
        m_formatRunsCount = m_cellChangeCount;
        m_formatRunsLength = textLength;
    }
    *runs = m_formatRuns;
    *count = m_formatRunCount;
    return true;
}

// ---------------------------------------------------------------- interning

uint64_t RichEdit::nextFormatChangeCount() {
    static std::atomic<uint64_t> sequence{0};
    return sequence.fetch_add(1, std::memory_order_relaxed) + 1;
}

void RichEdit::formatTablesChanged() {
    m_charIndex.indexed = -1;
    m_paraIndex.indexed = -1;
    m_formatChangeCount = nextFormatChangeCount();
}

int RichEdit::internCharFormat(const ECharFormat* format) {
    return internInto(*format, charFormats, charFormatCount, charFormatCapacity, m_charIndex, kInternTableLimit,
                      m_formatChangeCount);
}

int RichEdit::internParaFormat(const EParaFormat* format) {
    return internInto(*format, paraFormats, paraFormatCount, paraFormatCapacity, m_paraIndex, kInternTableLimit,
                      m_formatChangeCount);
}
