// Canonical composition through a trie of the canonical decompositions, with
// Hangul syllables composed arithmetically.

#include "text/services/tykUnicode.h"

namespace tyk {

namespace {
#include "text/services/ucd/Compose.inc"

// Marks a trie node that is only a prefix of longer sequences and has no composite itself.
constexpr std::uint32_t kNone = 0xFFFF;
} // namespace

std::int32_t tykComposeHangul(const std::uint32_t* cps, std::uint32_t count)
{
    if (count == 3) {
        // 588 is 21 vowels times 28 trailing slots. 0x11A7 lies one below the first trailing jamo,
        // which keeps slot 0 for none: 0x1112, 0x1161, 0x11AB give 0xAC00 + 18 * 588 + 0 + 4 =
        // 0xD55C.
        if (tykIsLeadingJamo(cps[0]) && tykIsVowelJamo(cps[1]) && tykIsTrailingJamo(cps[2]))
            return std::int32_t(0xAC00 + (cps[0] - 0x1100) * 588 + (cps[1] - 0x1161) * 28 + (cps[2] - 0x11A7));
        return -1;
    }
    if (count != 2)
        return -1;
    if (tykIsLeadingJamo(cps[0]) && tykIsVowelJamo(cps[1]))
        return std::int32_t(0xAC00 + (cps[0] - 0x1100) * 588 + (cps[1] - 0x1161) * 28);
    // A remainder of 0 means the syllable has no trailing consonant yet, so 0xAC00 with 0x11A8
    // gives 0xAC01.
    if (cps[0] >= 0xAC00 && cps[0] <= 0xD7A3 && (cps[0] - 0xAC00) % 28 == 0 && tykIsTrailingJamo(cps[1]))
        return std::int32_t(cps[0] + (cps[1] - 0x11A7));
    return -1;
}

// Only a match of the whole sequence counts; each miss falls back to the Hangul arithmetic, whose
// -1 then means no composite.
std::int32_t tykCompose(const std::uint32_t* cps, std::uint32_t count)
{
    std::uint32_t node = 0;
    for (std::uint32_t i = 0; i < count; i++) {
        // A node's word holds its child count in the high half and its own composite in the low
        // half; the child words follow directly.
        std::uint32_t children = kComposeTrie[node] >> 16;
        std::uint32_t found = 0;
        bool hit = false;
        for (std::uint32_t c = 0; c < children; c++) {
            std::uint32_t child = kComposeTrie[node + 1 + c];
            // Code points compare as signed 16-bit values: none in the trie
            // reaches 0x8000, so larger input never matches.
            if (std::int32_t(std::int16_t(child >> 16)) == std::int32_t(cps[i]) ) {
                found = child;
                hit = true;
                break;
            }
        }
        if (!hit)
            return tykComposeHangul(cps, count);
        // Without bit 15 the low half is the composite of a leaf, so input left over cannot match.
        // With it, the other 15 bits index the next node.
        if (!(found & 0x8000)) {
            if (i + 1 == count)
                return std::int32_t(found & 0xFFFF);
            return tykComposeHangul(cps, count);
        }
        node = found & 0x7FFF;
    }
    std::uint32_t composed = kComposeTrie[node] & 0xFFFF;
    if (composed == kNone)
        return tykComposeHangul(cps, count);
    return std::int32_t(composed);
}

} // namespace tyk
