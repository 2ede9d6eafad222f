// The two built-in justifiers: East Asian (composition classes, a class-pair
// table of spacing records and three styles) and space-based (stretchable
// word spaces, French punctuation spacing, Thai and Lao letter spacing).

#include <cstring>

#include "text/services/layout/tykLines.h"
#include "text/services/layout/tykSpaceClasses.h"
#include "text/services/tykLocale.h"
#include "text/services/tykUnicode.h"

namespace tyk {

namespace {
#include "text/services/ucd/EastAsian.inc"

// Provides two justifiers, each a record of function pointers with settings behind it. The create
// functions clear the record and fill in the operations: classify stores a class on every glyph of
// a cluster, the spacing and tracking operations answer from such class numbers, and compare
// chooses between two line breaks. Classes therefore have to be stored before spacing is asked
// for. Class numbers belong to one justifier and mean something else in the other. The setters
// change a record in place, and a key made from operations and settings identifies the answers it
// will give.
constexpr std::uint32_t kEastAsianCreateFailed = 0x35A3801;
constexpr std::uint32_t kSpaceCreateFailed = 0x10E3701;
constexpr std::int32_t kCannotShrink = 0x7fffffff;

// Folds the 30 classes into the 17 rows and columns of kPairs; classes 4 and 23 to 25, for
// example, share number 2. A new class needs an entry here and a matching bound in
// tykEastAsianPairSpacing.
constexpr std::uint8_t kColumnOfClass[30] = {0, 0, 0, 0, 2, 3, 3, 3, 4,  4,  4, 5, 5, 6,  6,
                                             7, 8, 9, 10, 11, 12, 13, 14, 2, 2, 2, 15, 1, 1, 16};

// Each byte packs two record numbers: the high half for the row's class on side 0, the low half
// for the column's class on the other side. Zero means no spacing.
constexpr std::uint8_t kPairs[17][17] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x03, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x30, 0x00, 0x30, 0x10, 0x00, 0x03, 0x03, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x10, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x70, 0x70, 0x70, 0x00, 0x00, 0x00, 0x04, 0x04, 0x70, 0x70, 0x70, 0x70, 0x00, 0x70, 0x70, 0x00},
    {0x00, 0x60, 0x60, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x00, 0x60, 0x60, 0x00},
    {0x00, 0x50, 0x50, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x00},
    {0x00, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
    {0x00, 0x40, 0x40, 0x40, 0x40, 0x00, 0x00, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
    {0x00, 0x30, 0x10, 0x40, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x00, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x20, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
};

// The fields are priority, minimum, optimum, maximum and priority again. Record 0 is never handed
// out, as number 0 in kPairs stands for no spacing.
constexpr tykSpacingRecord kEastAsianRecords[8] = {
    {9, 0, 0, 0, 9},          {0, 0, 0, 2048, 0},       {0, 0, 0, 1024, 0},    {0, 256, 512, 1024, 0},
    {1, 0, 512, 512, 1},      {0, 0, 1024, 1024, 0},    {2, 0, 1024, 1024, 2}, {3, 0, 1024, 1024, 3},
};

std::uint32_t classOfCluster(const tykGlyphBuffer* buffer, std::uint32_t index)
{
    return tykGlyphJustificationClass(buffer, index);
}

// The end of the cluster that starts at index, not beyond end.
std::uint32_t justifiedClusterEnd(const tykGlyphBuffer* buffer, std::uint32_t index, std::uint32_t end)
{
    // Starts one past index, so the result always lies beyond it and the loops that step by
    // clusters make progress.
    std::uint32_t i = index + 1;
    while (i < end && !tykGlyphClusterStart(buffer, i))
        i++;
    return i;
}

int eastAsianDeferred(const tykJustifier*, std::uint32_t c) { return c == 2 || c == 21 || c == 29; }
const tykSpacingRecord* noOwnSpacing(const tykJustifier*, std::uint32_t) { return nullptr; }
// No tracking for class 1, nor beside a neighbour of class 1 or 2.
int eastAsianTracking(const tykJustifier*, std::uint32_t c, std::uint32_t neighbour, std::uint32_t)
{
    return c != 1 && neighbour != 1 && neighbour != 2;
}
int spaceDeferred(const tykJustifier*, std::uint32_t c) { return c == 2 || c == 5 || c == 6 || c == 7; }

// A cleared justifier of `size` bytes in mode 1, or nothing with `failure` in the status.
void* allocJustifier(tykMemory* memory, tykStatus* status, std::size_t size, std::uint32_t failure)
{
    auto* j = static_cast<tykJustifier*>(tykAlloc(memory, size));
    if (!j) {
        tykSetStatus(status, failure);
        return nullptr;
    }
    // Operations that a create function does not set stay null, and the style starts at 0.
    std::memset(static_cast<void*>(j), 0, size);
    // Kept so that tykJustifierRelease can return the block to the allocator it came from.
    j->memory = memory;
    j->mode = 1;
    return j;
}

bool sameLanguage(const tykLocale* locale, const char* language)
{
    // Compares the whole code, not a prefix, and the size of the field bounds the read. Without a
    // locale no language matches.
    return locale && std::strncmp(locale->language, language, sizeof locale->language) == 0;
}
} // namespace

// ---- East Asian

std::uint32_t tykEastAsianCharacterClass(std::uint32_t character, int vertical)
{
    std::uint32_t word = tykUnicodeRangeLookup(kEastAsianClasses, kEastAsianClassWindow1, kEastAsianClassWindow2,
                                               kEastAsianClassCount, character);
    // One table word serves both directions: bit 21 says that the class holds in horizontal text,
    // bit 22 in vertical text, and the class itself starts at bit 23. A word with only bit 21 set
    // gives its class horizontally and 25 vertically.
    std::uint32_t bit = vertical ? 1u << 22 : 1u << 21;
    if (!(word & bit))
        return 25;
    return (word >> 23) & 0xFF;
}

std::uint32_t tykEastAsianTrimClass(const tykJustifier*, std::uint32_t character, int vertical)
{
    // Binary search, so the entries must be sorted by their low 21 bits, the code point. The
    // two-bit answer sits at bit 21 for horizontal and at bit 25 for vertical text; a character
    // without an entry gets 3.
    std::uint32_t lo = 0;
    std::uint32_t hi = kEastAsianTrimCount;
    while (lo < hi) {
        std::uint32_t mid = (lo + hi) / 2;
        std::uint32_t cp = kEastAsianTrims[mid] & 0x1FFFFF;
        if (cp == character)
            return (kEastAsianTrims[mid] >> (vertical ? 25 : 21)) & 3;
        if (cp < character)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 3;
}

void tykEastAsianClassify(const tykJustifier*, tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end)
{
    for (std::uint32_t i = first; i < end;) {
        std::uint32_t next = justifiedClusterEnd(buffer, i, end);
        // The first character decides for the whole cluster, and every glyph in it gets the same
        // class.
        std::uint32_t c = tykEastAsianCharacterClass(tykGlyphCode(buffer, i), tykGlyphRotation(buffer, i) & 1);
        // A cluster of several glyphs moves from class 29 to 28, and with that from row 16 of the
        // pair table to row 1.
        if (c == 29 && next - i > 1)
            c = 28;
        for (std::uint32_t k = i; k < next; k++)
            tykGlyphSetJustificationClass(buffer, k, c);
        i = next;
    }
}

const tykSpacingRecord* tykEastAsianPairSpacing(const tykJustifier*, std::uint32_t c, std::uint32_t neighbour,
                                                std::uint32_t side)
{
    std::uint32_t a = kColumnOfClass[c < 30 ? c : 25];
    std::uint32_t b = kColumnOfClass[neighbour < 30 ? neighbour : 25];
    // On side 0 the own class picks the row, on the other side the column. Class 15 beside class 5
    // maps to 7 and 3: side 0 reads 0x40 at [7][3], the other side 0x04 at [3][7], and both give
    // record 4.
    std::uint32_t index = side == 0 ? kPairs[a][b] >> 4 : kPairs[b][a] & 0xF;
    return index ? &kEastAsianRecords[index] : nullptr;
}

// Nonzero picks break a, zero picks break b. Style 2 compares badness and gives ties to a; any
// other style except 0 takes a without looking.
int tykEastAsianPreferBreak(const tykJustifier* j, const tykWidthAccumulator* a, std::uint32_t endA,
                            const tykWidthAccumulator* b, std::uint32_t endB, std::int32_t width,
                            const tykGlyphBuffer* buffer)
{
    std::uint32_t style = j->style & 0xFF;
    if (style == 2)
        return !(tykSpacingBadness(b, width) < tykSpacingBadness(a, width));
    if (style != 0)
        return 1;
    // Looks at the class just behind a and the class just before b; class 2 stands in where the
    // buffer has no such glyph.
    std::uint32_t e = endA < buffer->count ? classOfCluster(buffer, endA) : 2;
    std::uint32_t f = endB > 0 ? classOfCluster(buffer, endB - 1) : 2;
    // With these classes at the break, a is taken only if b cannot be shrunk to the width;
    // otherwise b wins.
    if ((e >= 5 && e <= 7) || f == 22 || (f >= 5 && f <= 18))
        return tykSpacingBadness(b, width) == kCannotShrink;
    return 1;
}

tykJustifier* tykEastAsianJustifierCreate(tykMemory* memory, tykStatus* status, const void* owner)
{
    // The allocator gets the owner as well; this record layout has no room for it.
    (void)owner;
    auto* j = static_cast<tykJustifier*>(allocJustifier(memory, status, sizeof(tykJustifier), kEastAsianCreateFailed));
    if (!j)
        return nullptr;
    j->trimClass = tykEastAsianTrimClass;
    j->classify = tykEastAsianClassify;
    j->deferred = eastAsianDeferred;
    j->ownSpacing = noOwnSpacing;
    j->pairSpacing = tykEastAsianPairSpacing;
    j->tracking = eastAsianTracking;
    j->compare = tykEastAsianPreferBreak;
    return j;
}

void tykEastAsianSetStyle(tykJustifier* justifier, std::uint32_t style)
{
    // The style is the low byte; the upper bits of the field are left as they are.
    justifier->style = (justifier->style & ~0xFFu) | (style & 0xFF);
}

tykJustifier* tykEastAsianJustifierTouch(tykJustifier* justifier) { return justifier; }

// ---- space

namespace {
// The cast holds only for records made by tykSpaceJustifierCreate, which start with the common
// part. An East Asian justifier is allocated without the records behind it, so reading them would
// run past its block.
const tykSpaceJustifier* space(const tykJustifier* j) { return reinterpret_cast<const tykSpaceJustifier*>(j); }
tykSpaceJustifier* space(tykJustifier* j) { return reinterpret_cast<tykSpaceJustifier*>(j); }
} // namespace

namespace {

struct Latin1Classes {
    std::uint8_t classes[256];
    Latin1Classes()
    {
        // Line ends, tab and space are tested before the general white-space check, which would
        // otherwise put them into class 6.
        for (std::uint32_t cp = 0; cp < 256; cp++)
            classes[cp] = cp == 0x0D || cp == 0x0A || cp == 0x85 ? 2
                          : cp == 0x09                          ? 1
                          : cp == 0x20                          ? 5
                          : tykIsWhiteSpace(cp)                 ? 6
                                                                : 0;
    }
};

} // namespace

const std::uint8_t* tykSpaceLatin1Classes()
{
    // Built on the first call, which C++ guards against concurrent callers; the returned pointer
    // stays valid from then on.
    static const Latin1Classes latin1;
    return latin1.classes;
}

void tykSpaceClassify(const tykJustifier* j, tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end)
{
    auto nothing = [](std::uint32_t, tykGlyph&) {};
    // With no gap the glyphs lie in one piece and the simpler view will do. Both branches run the
    // same classification, and the empty callback means that nothing but the classes is wanted.
    if (buffer->gapSize == 0)
        tykSpaceClassifyIn(j, tykGlyphClosedView(buffer), first, end, nothing);
    else
        tykSpaceClassifyIn(j, tykGlyphView(buffer), first, end, nothing);
}

const tykSpacingRecord* tykSpaceOwnSpacing(const tykJustifier* j, std::uint32_t c)
{
    // Classes 5, 6 and 7 use records 1, 0 and 2, the same indices that tykSpaceSetSpacing takes.
    // The pointer leads into the justifier, so later changes show through it and it ends with the
    // release.
    switch (c) {
    case 5: return &space(j)->records[1];
    case 6: return &space(j)->records[0];
    case 7: return &space(j)->records[2];
    default: return nullptr;
    }
}

int tykSpaceTrackingApplies(const tykJustifier*, std::uint32_t c, std::uint32_t neighbour, std::uint32_t)
{
    if (c == 1 || neighbour == 1 || neighbour == 2)
        return 0;
    return c != 6;
}

const tykSpacingRecord* tykSpacePairSpacing(const tykJustifier* j, std::uint32_t c, std::uint32_t neighbour,
                                            std::uint32_t side)
{
    // Letter spacing is the only pair spacing here, and it applies just where tracking does.
    return tykSpaceTrackingApplies(j, c, neighbour, side) ? &space(j)->letterSpacing : nullptr;
}

int tykSpacePreferBreak(const tykJustifier*, const tykWidthAccumulator* a, std::uint32_t,
                        const tykWidthAccumulator* b, std::uint32_t, std::int32_t width, const tykGlyphBuffer*)
{
    // Equal badness keeps break a.
    return !(tykSpacingBadnessOf(b, width) < tykSpacingBadnessOf(a, width));
}

tykJustifier* tykSpaceJustifierCreate(tykMemory* memory, tykStatus* status, const tykLocale* locale)
{
    auto* s = static_cast<tykSpaceJustifier*>(
        allocJustifier(memory, status, sizeof(tykSpaceJustifier), kSpaceCreateFailed));
    if (!s)
        return nullptr;
    tykJustifier* j = &s->common;
    j->classify = tykSpaceClassify;
    j->deferred = spaceDeferred;
    j->ownSpacing = tykSpaceOwnSpacing;
    j->pairSpacing = tykSpacePairSpacing;
    j->tracking = tykSpaceTrackingApplies;
    j->compare = tykSpacePreferBreak;
    j->style = sameLanguage(locale, "fr") ? 1 : 0;
    s->records[0] = {1, 2048, 2048, 2048, 1};
    s->records[1] = {0, 1024, 2048, 3072, 0};
    s->records[2] = {1, 1024, 1024, 1024, 1};
    bool letters = sameLanguage(locale, "th") || sameLanguage(locale, "lo");
    // Only Thai and Lao let the gaps between letters stretch, up to 2048; for other languages the
    // maximum is 0 until tykSpaceSetLetterSpacing changes it.
    s->letterSpacing = {2, 0, 0, letters ? 2048 : 0, 2};
    return j;
}

void tykSpaceSetSpacing(tykJustifier* j, std::uint32_t index, std::int32_t minimum, std::int32_t optimum,
                        std::int32_t maximum)
{
    if (index > 2)
        return;
    // Index 1, the record of class 5, keeps priority 0 and the other two priority 1, as set at
    // creation. An index above 2 is ignored.
    std::int32_t priority = index != 1 ? 1 : 0;
    space(j)->records[index] = {priority, minimum, optimum, maximum, priority};
}

void tykSpaceSetLetterSpacing(tykJustifier* j, std::int32_t minimum, std::int32_t optimum, std::int32_t maximum)
{
    space(j)->letterSpacing = {2, minimum, optimum, maximum, 2};
}

void tykSpaceSetFrench(tykJustifier* j, std::uint32_t flag) { j->style = (j->style & ~0xFFu) | (flag & 0xFF); }

tykJustifier* tykSpaceJustifierTouch(tykJustifier* justifier) { return justifier; }

// ---- common

bool tykJustifierAnswersKeyOf(const tykJustifier* j, tykJustifierAnswersKey* key)
{
    // Clears the whole key, padding included, so that equal settings give equal bytes and an East
    // Asian key has zero records.
    std::memset(key, 0, sizeof *key);
    // A key is given only if the listed operations are all built in; with any of them replaced the
    // answers could depend on state the key does not hold, and the result is false with a cleared
    // key.
    bool eastAsian = j->classify == tykEastAsianClassify && j->trimClass == tykEastAsianTrimClass &&
                     j->deferred == eastAsianDeferred && j->ownSpacing == noOwnSpacing &&
                     j->pairSpacing == tykEastAsianPairSpacing && j->tracking == eastAsianTracking;
    bool spaced = j->classify == tykSpaceClassify && j->deferred == spaceDeferred &&
                  j->ownSpacing == tykSpaceOwnSpacing && j->pairSpacing == tykSpacePairSpacing &&
                  j->tracking == tykSpaceTrackingApplies;
    if (!eastAsian && !spaced)
        return false;
    key->justifier = j;
    // compare and the mode are not part of the key. A new setting that affects one of these
    // operations has to be added to it, or two justifiers with different answers would share a
    // key.
    const void* operations[7] = {reinterpret_cast<const void*>(j->lineBreakClass),
                                 reinterpret_cast<const void*>(j->trimClass),
                                 reinterpret_cast<const void*>(j->classify),
                                 reinterpret_cast<const void*>(j->deferred),
                                 reinterpret_cast<const void*>(j->ownSpacing),
                                 reinterpret_cast<const void*>(j->pairSpacing),
                                 reinterpret_cast<const void*>(j->tracking)};
    std::memcpy(key->operations, operations, sizeof operations);
    key->style = j->style;
    if (spaced) {
        const tykSpaceJustifier* s = space(j);
        for (std::uint32_t r = 0; r < 3; r++)
            key->records[r] = s->records[r];
        // The fourth record holds the letter spacing, after the three word-space records.
        key->records[3] = s->letterSpacing;
    }
    return true;
}

void tykJustifierSetMode(tykJustifier* justifier, std::uint32_t mode) { justifier->mode = mode; }
std::uint32_t tykJustifierGetMode(const tykJustifier* justifier) { return justifier->mode; }
void tykJustifierRelease(tykJustifier* justifier)
{
    // Null is accepted. Both kinds are freed the same way, since the allocator is held in the
    // common part.
    if (justifier)
        tykFree(justifier->memory, justifier);
}

} // namespace tyk
