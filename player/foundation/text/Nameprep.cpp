/*
 * Turns UTF-16 units into checked code points by running them through fixed stages and stopping at
 * the first one that fails. Surrogate pairs are joined into a local buffer and mapped there;
 * normalisation then writes straight into the caller's buffer, decomposing, ordering and
 * recomposing the text. The prohibited and bidirectional tests read that finished text, so they
 * judge what a character became rather than what came in. The stages hand the text on through
 * CodePoints, whose add refuses to pass its capacity.
 */
#include "player/foundation/text/Nameprep.h"

#include "player/foundation/text/IdnResult.h"

#include <iterator>
#include <utility>

namespace {

// ---- The preparation tables

struct CodePointMapping {
    uint32_t from;
    uint32_t to;
};

// Both ends belong to the range, so a single code point is written with first equal to last.
struct CodePointRange {
    uint32_t first;
    uint32_t last;
};

struct CombiningClass {
    uint32_t codePoint;
    int combiningClass;
};

struct CompositionPair {
    uint32_t first;
    uint32_t second;
    uint32_t composite;
};

constexpr CodePointMapping kMapping[] = {{0x0041, 0x0061}};
constexpr CodePointMapping kCompatibilityDecomposition[] = {{0x00A0, 0x0020}};
constexpr CombiningClass kCombiningClasses[] = {{0x0300, 230}};
constexpr CompositionPair kCompositionPairs[] = {{0x0000, 0x003B, 0x037E}};
constexpr CodePointRange kProhibitedOutput[] = {{0x0080, 0x00A0}};
constexpr CodePointRange kRightToLeft[] = {{0x05BE, 0x05BE}};
constexpr CodePointRange kLeftToRight[] = {{0x0041, 0x005A}, {0x0080, 0x00A0}};

// ---- Hangul, algorithmically

constexpr uint32_t kSBase = 0xAC00;
constexpr uint32_t kLBase = 0x1100;
constexpr uint32_t kVBase = 0x1161;
// One below the first trailing consonant: offset 0 means no trailing consonant, and kTCount
// includes that case.
constexpr uint32_t kTBase = 0x11A7;
constexpr uint32_t kLCount = 19;
constexpr uint32_t kVCount = 21;
constexpr uint32_t kTCount = 28;
constexpr uint32_t kNCount = kVCount * kTCount;
constexpr uint32_t kSCount = kLCount * kNCount;

constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr int kMaxDecompositionDepth = 20;

bool isHangulSyllable(uint32_t c) {
    return c >= kSBase && c < kSBase + kSCount;
}

template <size_t N>
bool inRanges(const CodePointRange (&ranges)[N], uint32_t c) {
    for (const CodePointRange& range : ranges) {
        if (c >= range.first && c <= range.last) {
            return true;
        }
    }
    return false;
}

// A code point outside the table has class 0, which makes it a starter for the ordering and
// composing steps.
int combiningClassOf(uint32_t c) {
    for (const CombiningClass& entry : kCombiningClasses) {
        if (entry.codePoint == c) {
            return entry.combiningClass;
        }
    }
    return 0;
}

// The composite of a pair, or 0 when the pair does not compose.
uint32_t composePair(uint32_t first, uint32_t second) {
    // A leading consonant and a vowel give the syllable without a trailing consonant: U+1112 and
    // U+1161 have offsets 18 and 0, so 0xAC00 + 18 * 21 * 28 = U+D558.
    if (first >= kLBase && first < kLBase + kLCount && second >= kVBase && second < kVBase + kVCount) {
        return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
    }
    // Only a syllable without a trailing consonant (offset divisible by 28) can take one: U+D558
    // and U+11AB give U+D558 + 4 = U+D55C. The test on second is strict because kTBase itself
    // stands for none.
    if (isHangulSyllable(first) && (first - kSBase) % kTCount == 0 && second > kTBase && second < kTBase + kTCount) {
        return first + (second - kTBase);
    }
    for (const CompositionPair& pair : kCompositionPairs) {
        if (pair.first == first && pair.second == second) {
            return pair.composite;
        }
    }
    return 0;
}

// A bounded sequence of code points.
struct CodePoints {
    uint32_t* items;
    int count;
    int capacity;

    // Leaves the sequence unchanged when it is full; the caller turns false into its own result
    // code.
    bool add(uint32_t c) {
        if (count >= capacity) {
            return false;
        }
        items[count++] = c;
        return true;
    }
};

int toCodePoints(const uint16_t* units, int n, CodePoints& out) {
    for (int i = 0; i < n; ++i) {
        uint32_t c = units[i];
        // A low surrogate met here has no high one in front of it, because the pair branch below
        // consumes both units.
        if (c >= 0xDC00 && c <= 0xDFFF) {
            return kIdnUnpairedSurrogate;
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= n || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return kIdnUnpairedSurrogate;
            }
            // For example, 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The
            // increment skips the low unit, so the loop does not meet it again.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        if (!out.add(c)) {
            return kIdnTooLongOrOverflow;
        }
    }
    return kIdnSuccess;
}

// Replaces one code point by one in place, so the count stays the same.
void mapCodePoints(CodePoints& points) {
    for (int i = 0; i < points.count; ++i) {
        for (const CodePointMapping& mapping : kMapping) {
            if (points.items[i] == mapping.from) {
                points.items[i] = mapping.to;
            }
        }
    }
}

// Appends the full decomposition of c. On false, part of it may already be in out.
bool decompose(uint32_t c, CodePoints& out, int depth) {
    if (isHangulSyllable(c)) {
        const uint32_t index = c - kSBase;
        const uint32_t trailing = kTBase + index % kTCount;
        // Reverses composePair: U+D55C has index 10588, which gives leading 18, vowel 0 and
        // trailing 4, that is U+1112 U+1161 U+11AB.
        return out.add(kLBase + index / kNCount) && out.add(kVBase + index % kNCount / kTCount) &&
               (trailing == kTBase || out.add(trailing));
    }
    // The depth bounds the recursion even if table rows led back to each other; at the limit the
    // code point is added as it stands.
    if (depth < kMaxDecompositionDepth) {
        for (const CodePointMapping& entry : kCompatibilityDecomposition) {
            if (entry.from == c) {
                return decompose(entry.to, out, depth + 1);
            }
        }
    }
    return out.add(c);
}

// Stable: a character of a non-zero class moves before the characters of a
// higher class in front of it.
void putInCanonicalOrder(CodePoints& points) {
    for (int i = 1; i < points.count; ++i) {
        const int cc = combiningClassOf(points.items[i]);
        if (cc == 0) {
            continue;
        }
        // Starters have class 0, so the strict comparison stops at them and no mark crosses into
        // another character's sequence. It also leaves marks of equal class in their order.
        for (int j = i; j > 0 && combiningClassOf(points.items[j - 1]) > cc; --j) {
            std::swap(points.items[j - 1], points.items[j]);
        }
    }
}

// Canonical composition in place: each character composes with the last
// starter unless a character between them blocks it.
void compose(CodePoints& points) {
    if (points.count == 0) {
        return;
    }
    // Higher than the classes in the table, so the character right after a leading non-starter
    // cannot compose with it.
    constexpr int kBlocked = 256;
    int starter = 0;
    int lastClass = combiningClassOf(points.items[0]) == 0 ? 0 : kBlocked;
    int kept = 1;
    for (int i = 1; i < points.count; ++i) {
        const uint32_t c = points.items[i];
        const int cc = combiningClassOf(c);
        const uint32_t composite = composePair(points.items[starter], c);
        // The character must directly follow the starter, or have a higher class than the last one
        // kept; an equal class blocks it. After a composition lastClass stays as it was, so a
        // Hangul vowel and then a trailing consonant can both join the same starter.
        if (composite != 0 && (lastClass == 0 || lastClass < cc)) {
            points.items[starter] = composite;
            continue;
        }
        if (cc == 0) {
            // The index c is about to be stored at. Since kept never exceeds i, writing in place
            // does not overwrite unread input.
            starter = kept;
        }
        lastClass = cc;
        points.items[kept++] = c;
    }
    points.count = kept;
}

int normalise(const CodePoints& input, CodePoints& output) {
    if (input.count == 0) {
        return kIdnNothingToNormalise;
    }
    for (int i = 0; i < input.count; ++i) {
        if (input.items[i] == 0) {
            return kIdnZeroCodePoint;
        }
    }
    // The capacity limits the decomposed form: 86 syllables with trailing consonants need 258
    // places and fail here, although they would compose back to 86.
    for (int i = 0; i < input.count; ++i) {
        if (!decompose(input.items[i], output, 0)) {
            return kIdnNormalisationTooLong;
        }
    }
    putInCanonicalOrder(output);
    compose(output);
    return kIdnSuccess;
}

int checkProhibited(const CodePoints& points, uint32_t* prohibited) {
    for (int i = 0; i < points.count; ++i) {
        const uint32_t c = points.items[i];
        if (c > kLastCodePoint) {
            return kIdnBeyondUnicode;
        }
        if (inRanges(kProhibitedOutput, c)) {
            if (prohibited) {
                *prohibited = c;
            }
            return kIdnProhibitedCharacter;
        }
    }
    return kIdnSuccess;
}

// Text without right-to-left characters passes. Otherwise it must start and end with one and hold
// no left-to-right character; characters in neither table may stand between.
int checkBidirectional(const CodePoints& points) {
    bool anyRightToLeft = false;
    bool anyLeftToRight = false;
    for (int i = 0; i < points.count; ++i) {
        anyRightToLeft |= inRanges(kRightToLeft, points.items[i]);
        anyLeftToRight |= inRanges(kLeftToRight, points.items[i]);
    }
    if (!anyRightToLeft) {
        return kIdnSuccess;
    }
    // Tested before the mixture, so U+05BE followed by 'B' reports the wrong end, not mixed
    // directions. At least one character was found above, so the first and last items exist.
    if (!inRanges(kRightToLeft, points.items[0]) || !inRanges(kRightToLeft, points.items[points.count - 1])) {
        return kIdnRightToLeftNotAtBothEnds;
    }
    return anyLeftToRight ? kIdnMixedDirections : kIdnSuccess;
}

}  // namespace

// The count is cleared once the arguments are accepted and set only on full success, so a later
// failure leaves it 0 even though codePoints may hold partial text. The chained tests rely on
// kIdnSuccess being zero.
int nameprepLabel(const uint16_t* units, int n, uint32_t* codePoints, int* count, uint32_t* prohibited) {
    if (!units || !codePoints || !count || n <= 0) {
        return kIdnMissingArgumentOrNoSpace;
    }
    *count = 0;
    uint32_t mapped[kMaxPreparedCodePoints];
    CodePoints input{mapped, 0, kMaxPreparedCodePoints};
    if (const int result = toCodePoints(units, n, input)) {
        return result;
    }
    mapCodePoints(input);
    if (input.count == 0) {
        return kIdnMappedToNothing;
    }
    CodePoints output{codePoints, 0, kMaxPreparedCodePoints};
    if (const int result = normalise(input, output)) {
        return result;
    }
    // Must follow normalisation: U+00A0 has become U+0020 by now and passes, while U+0085 is still
    // itself and is refused.
    if (const int result = checkProhibited(output, prohibited)) {
        return result;
    }
    if (const int result = checkBidirectional(output)) {
        return result;
    }
    *count = output.count;
    return kIdnSuccess;
}
