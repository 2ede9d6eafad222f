// Indic and Khmer clusters: the category of each character, the cluster
// analysis that marks forms and joiner levels, and the shaping step with its
// feature sequence and reordering.

#include <algorithm>
#include <vector>

#include "text/services/fonts/tykFont.h"
#include "text/services/layout/tykPositioning.h"
#include "text/services/layout/tykShaping.h"
#include "text/services/tykLocale.h"
#include "text/services/tykUnicode.h"

namespace tyk {

namespace {

// Turns runs of Indic and Khmer characters into ordered, positioned glyphs in two passes over one
// glyph buffer. tykIndicAnalyse goes first: it rewrites each character cluster in place, splitting
// vowels and dropping joiners, and leaves a shaping form on each glyph and a ligature level on the
// boundaries between glyphs. tykIndicShape then depends on those forms: it applies the basic
// substitutions one feature at a time, sorts each cluster by rank, applies the presentation
// features and finally sets positions. Glyphs are added and removed on the way, so both return the
// new end of the range, and the caller has to go on with that value.
struct CategoryRange {
    std::uint16_t first, last;
    std::uint8_t category;
};

// Categories: bits 0-2 type (0 other, 1 consonant, 2 virama, 3 independent
// vowel, 4 dependent vowel sign, 5 nukta, 6 modifier); bit 3 split vowel;
// bits 4-5 sign position (0 pre-base, 1 post, 2 above, 3 below), on a
// consonant bit 4 = forms reph and bits 6-7 its below/post/pre-base form; bit
// 6 on a sign: attaches to the base consonant.
constexpr CategoryRange kIndicRanges[] = {
    {0x0901, 0x0902, 0x26}, {0x0903, 0x0903, 0x16}, {0x0904, 0x0914, 0x03}, {0x0915, 0x092F, 0x01}, {0x0930, 0x0930, 0x71},
    {0x0931, 0x0939, 0x01}, {0x093C, 0x093C, 0x35}, {0x093E, 0x093E, 0x14}, {0x093F, 0x093F, 0x04}, {0x0940, 0x0940, 0x14},
    {0x0941, 0x0944, 0x34}, {0x0945, 0x0948, 0x24}, {0x0949, 0x094C, 0x14}, {0x094D, 0x094D, 0x02}, {0x0951, 0x0951, 0x26},
    {0x0952, 0x0952, 0x36}, {0x0953, 0x0954, 0x26}, {0x0958, 0x0961, 0x01}, {0x0962, 0x0963, 0x34}, {0x097B, 0x097F, 0x01},
    {0x0981, 0x0981, 0x26}, {0x0982, 0x0983, 0x16}, {0x0985, 0x098C, 0x03}, {0x098F, 0x0990, 0x03}, {0x0993, 0x0994, 0x03},
    {0x0995, 0x09A8, 0x01}, {0x09AA, 0x09AB, 0x01}, {0x09AC, 0x09AC, 0x41}, {0x09AD, 0x09AE, 0x01}, {0x09AF, 0x09AF, 0x81},
    {0x09B0, 0x09B0, 0x51}, {0x09B2, 0x09B2, 0x01}, {0x09B6, 0x09B9, 0x01}, {0x09BC, 0x09BC, 0x35}, {0x09BE, 0x09BE, 0x14},
    {0x09BF, 0x09BF, 0x04}, {0x09C0, 0x09C0, 0x14}, {0x09C1, 0x09C4, 0x34}, {0x09C7, 0x09C8, 0x04}, {0x09CB, 0x09CC, 0x0C},
    {0x09CD, 0x09CD, 0x02}, {0x09CE, 0x09CE, 0x01}, {0x09D7, 0x09D7, 0x14}, {0x09DC, 0x09DD, 0x01}, {0x09DF, 0x09E1, 0x01},
    {0x09E2, 0x09E3, 0x34}, {0x09F0, 0x09F0, 0x51}, {0x09F1, 0x09F1, 0x01}, {0x0A01, 0x0A02, 0x26}, {0x0A03, 0x0A03, 0x16},
    {0x0A05, 0x0A0A, 0x03}, {0x0A0F, 0x0A10, 0x03}, {0x0A13, 0x0A14, 0x03}, {0x0A15, 0x0A28, 0x01}, {0x0A2A, 0x0A2E, 0x01},
    {0x0A2F, 0x0A2F, 0x81}, {0x0A30, 0x0A30, 0x41}, {0x0A32, 0x0A33, 0x01}, {0x0A35, 0x0A35, 0x41}, {0x0A36, 0x0A36, 0x01},
    {0x0A38, 0x0A38, 0x01}, {0x0A39, 0x0A39, 0x41}, {0x0A3C, 0x0A3C, 0x35}, {0x0A3E, 0x0A3E, 0x14}, {0x0A3F, 0x0A3F, 0x04},
    {0x0A40, 0x0A40, 0x14}, {0x0A41, 0x0A42, 0x34}, {0x0A47, 0x0A48, 0x24}, {0x0A4B, 0x0A4C, 0x24}, {0x0A4D, 0x0A4D, 0x02},
    {0x0A59, 0x0A5C, 0x01}, {0x0A5E, 0x0A5E, 0x01}, {0x0A70, 0x0A71, 0x26}, {0x0A81, 0x0A82, 0x26}, {0x0A83, 0x0A83, 0x16},
    {0x0A85, 0x0A8D, 0x03}, {0x0A8F, 0x0A91, 0x03}, {0x0A93, 0x0A94, 0x03}, {0x0A95, 0x0AA8, 0x01}, {0x0AAA, 0x0AAF, 0x01},
    {0x0AB0, 0x0AB0, 0x71}, {0x0AB2, 0x0AB3, 0x01}, {0x0AB5, 0x0AB9, 0x01}, {0x0ABC, 0x0ABC, 0x35}, {0x0ABE, 0x0ABE, 0x14},
    {0x0ABF, 0x0ABF, 0x04}, {0x0AC0, 0x0AC0, 0x14}, {0x0AC1, 0x0AC4, 0x34}, {0x0AC5, 0x0AC5, 0x24}, {0x0AC7, 0x0AC8, 0x24},
    {0x0AC9, 0x0AC9, 0x14}, {0x0ACB, 0x0ACC, 0x14}, {0x0ACD, 0x0ACD, 0x02}, {0x0AE0, 0x0AE1, 0x03}, {0x0AE2, 0x0AE3, 0x34},
    {0x0B01, 0x0B02, 0x26}, {0x0B03, 0x0B03, 0x16}, {0x0B05, 0x0B0C, 0x03}, {0x0B0F, 0x0B10, 0x03}, {0x0B13, 0x0B14, 0x03},
    {0x0B15, 0x0B28, 0x41}, {0x0B2A, 0x0B2F, 0x41}, {0x0B30, 0x0B30, 0x51}, {0x0B32, 0x0B33, 0x41}, {0x0B35, 0x0B39, 0x41},
    {0x0B3C, 0x0B3C, 0x35}, {0x0B3E, 0x0B3E, 0x14}, {0x0B3F, 0x0B3F, 0x24}, {0x0B40, 0x0B40, 0x14}, {0x0B41, 0x0B43, 0x34},
    {0x0B47, 0x0B47, 0x04}, {0x0B48, 0x0B48, 0x0C}, {0x0B4B, 0x0B4C, 0x0C}, {0x0B4D, 0x0B4D, 0x02}, {0x0B56, 0x0B56, 0x24},
    {0x0B57, 0x0B57, 0x14}, {0x0B5C, 0x0B5D, 0x41}, {0x0B5F, 0x0B5F, 0x81}, {0x0B60, 0x0B61, 0x03}, {0x0B82, 0x0B82, 0x26},
    {0x0B85, 0x0B8A, 0x03}, {0x0B8E, 0x0B90, 0x03}, {0x0B92, 0x0B94, 0x03}, {0x0B95, 0x0B95, 0x01}, {0x0B99, 0x0B9A, 0x01},
    {0x0B9C, 0x0B9C, 0x01}, {0x0B9E, 0x0B9F, 0x01}, {0x0BA3, 0x0BA4, 0x01}, {0x0BA8, 0x0BAA, 0x01}, {0x0BAE, 0x0BB9, 0x01},
    {0x0BBE, 0x0BBF, 0x14}, {0x0BC0, 0x0BC0, 0x24}, {0x0BC1, 0x0BC2, 0x34}, {0x0BC6, 0x0BC8, 0x04}, {0x0BCA, 0x0BCC, 0x0C},
    {0x0BCD, 0x0BCD, 0x02}, {0x0BD7, 0x0BD7, 0x14}, {0x0C01, 0x0C03, 0x16}, {0x0C05, 0x0C0C, 0x03}, {0x0C0E, 0x0C10, 0x03},
    {0x0C12, 0x0C14, 0x03}, {0x0C15, 0x0C28, 0x41}, {0x0C2A, 0x0C33, 0x41}, {0x0C35, 0x0C39, 0x41}, {0x0C3E, 0x0C40, 0x64},
    {0x0C41, 0x0C42, 0x54}, {0x0C43, 0x0C44, 0x14}, {0x0C46, 0x0C47, 0x64}, {0x0C48, 0x0C48, 0x0C}, {0x0C4A, 0x0C4C, 0x64},
    {0x0C4D, 0x0C4D, 0x02}, {0x0C55, 0x0C55, 0x64}, {0x0C56, 0x0C56, 0x74}, {0x0C60, 0x0C61, 0x03}, {0x0C82, 0x0C83, 0x16},
    {0x0C85, 0x0C8C, 0x03}, {0x0C8E, 0x0C90, 0x03}, {0x0C92, 0x0C94, 0x03}, {0x0C95, 0x0CA8, 0x41}, {0x0CAA, 0x0CAF, 0x41},
    {0x0CB0, 0x0CB0, 0x71}, {0x0CB1, 0x0CB3, 0x41}, {0x0CB5, 0x0CB9, 0x41}, {0x0CBC, 0x0CBC, 0x35}, {0x0CBE, 0x0CBE, 0x54},
    {0x0CBF, 0x0CBF, 0x64}, {0x0CC0, 0x0CC0, 0x0C}, {0x0CC1, 0x0CC4, 0x54}, {0x0CC6, 0x0CC6, 0x64}, {0x0CC7, 0x0CC8, 0x0C},
    {0x0CCA, 0x0CCB, 0x0C}, {0x0CCC, 0x0CCC, 0x64}, {0x0CCD, 0x0CCD, 0x02}, {0x0CD5, 0x0CD6, 0x54}, {0x0CDE, 0x0CDE, 0x41},
    {0x0CE0, 0x0CE1, 0x03}, {0x0CE2, 0x0CE3, 0x74}, {0x0D02, 0x0D03, 0x16}, {0x0D05, 0x0D0C, 0x03}, {0x0D0E, 0x0D10, 0x03},
    {0x0D12, 0x0D14, 0x03}, {0x0D15, 0x0D28, 0x01}, {0x0D2A, 0x0D2E, 0x01}, {0x0D2F, 0x0D2F, 0x81}, {0x0D30, 0x0D30, 0xC1},
    {0x0D31, 0x0D31, 0x01}, {0x0D32, 0x0D32, 0x41}, {0x0D33, 0x0D34, 0x01}, {0x0D35, 0x0D35, 0x81}, {0x0D36, 0x0D39, 0x01},
    {0x0D3E, 0x0D43, 0x14}, {0x0D46, 0x0D48, 0x04}, {0x0D4A, 0x0D4C, 0x0C}, {0x0D4D, 0x0D4D, 0x02}, {0x0D57, 0x0D57, 0x14},
    {0x0D60, 0x0D61, 0x03}, {0x0D82, 0x0D83, 0x16}, {0x0D85, 0x0D96, 0x03}, {0x0D9A, 0x0DB1, 0x01}, {0x0DB3, 0x0DBB, 0x01},
    {0x0DBD, 0x0DBD, 0x01}, {0x0DC0, 0x0DC6, 0x01}, {0x0DCA, 0x0DCA, 0x02}, {0x0DCF, 0x0DD1, 0x14}, {0x0DD2, 0x0DD3, 0x24},
    {0x0DD4, 0x0DD4, 0x34}, {0x0DD6, 0x0DD6, 0x34}, {0x0DD8, 0x0DD8, 0x14}, {0x0DD9, 0x0DD9, 0x04}, {0x0DDA, 0x0DDA, 0x0C},
    {0x0DDB, 0x0DDB, 0x04}, {0x0DDC, 0x0DDE, 0x0C}, {0x0DDF, 0x0DDF, 0x14}, {0x0DF2, 0x0DF3, 0x14},
};
constexpr CategoryRange kKhmerRanges[] = {
    {0x1780, 0x1782, 0x41}, {0x1783, 0x1783, 0x81}, {0x1784, 0x1787, 0x41}, {0x1788, 0x1788, 0x81}, {0x1789, 0x178C, 0x41},
    {0x178D, 0x178D, 0x81}, {0x178E, 0x1793, 0x41}, {0x1794, 0x1794, 0x81}, {0x1795, 0x1798, 0x41}, {0x1799, 0x1799, 0x81},
    {0x179A, 0x179A, 0xC1}, {0x179B, 0x179D, 0x41}, {0x179E, 0x179F, 0x81}, {0x17A0, 0x17B3, 0x41}, {0x17B4, 0x17B5, 0x01},
    {0x17B6, 0x17B6, 0x14}, {0x17B7, 0x17BA, 0x24}, {0x17BB, 0x17BD, 0x34}, {0x17BE, 0x17BE, 0x24}, {0x17BF, 0x17C0, 0x14},
    {0x17C1, 0x17C3, 0x04}, {0x17C4, 0x17C5, 0x14}, {0x17C6, 0x17C6, 0x24}, {0x17C7, 0x17C8, 0x14}, {0x17C9, 0x17CA, 0x65},
    {0x17CB, 0x17D1, 0x26}, {0x17D2, 0x17D2, 0x02}, {0x17D3, 0x17D3, 0x26},
};

// Binary search over the half-open span [lo, hi), so the ranges must stay sorted and must not
// overlap. For 0x17D2 in the 28 Khmer rows, mid runs through 14, 21, 25, 27 and 26, and row 26
// gives category 0x02.
std::uint8_t rangeCategory(const CategoryRange* ranges, std::size_t n, std::uint32_t c)
{
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (c < ranges[mid].first)
            hi = mid;
        else if (c > ranges[mid].last)
            lo = mid + 1;
        else
            return ranges[mid].category;
    }
    // A character in a gap between ranges gets 0, type "other", which ends a consonant chain.
    return 0;
}

constexpr std::uint32_t kZWNJ = 0x200C, kZWJ = 0x200D;
// The parameter is a reference to exactly five chars, so a tag that is not four letters plus the
// terminator does not compile.
constexpr std::uint32_t T(const char (&t)[5]) { return tykTag(t[0], t[1], t[2], t[3]); }
constexpr std::uint32_t kGSUB = T("GSUB"), kGPOS = T("GPOS");

std::uint32_t type(std::uint32_t category) { return category & 7; }

// Canonical decompositions of the split vowels.
std::uint32_t splitVowel(std::uint32_t c, std::uint32_t* out)
{
    struct Row { std::uint16_t c, parts[3]; };
    // A two-part row leaves its third part zero, and the part count below is taken from that.
    // Every character with category bit 3 needs a row here, because the later steps expect the
    // parts and not the whole vowel.
    static constexpr Row rows[] = {
        {0x09CB, {0x09C7, 0x09BE}}, {0x09CC, {0x09C7, 0x09D7}}, {0x0B48, {0x0B47, 0x0B56}},
        {0x0B4B, {0x0B47, 0x0B3E}}, {0x0B4C, {0x0B47, 0x0B57}}, {0x0BCA, {0x0BC6, 0x0BBE}},
        {0x0BCB, {0x0BC7, 0x0BBE}}, {0x0BCC, {0x0BC6, 0x0BD7}}, {0x0C48, {0x0C46, 0x0C56}},
        {0x0CC0, {0x0CBF, 0x0CD5}}, {0x0CC7, {0x0CC6, 0x0CD5}}, {0x0CC8, {0x0CC6, 0x0CD6}},
        {0x0CCA, {0x0CC6, 0x0CC2}}, {0x0CCB, {0x0CC6, 0x0CC2, 0x0CD5}}, {0x0D4A, {0x0D46, 0x0D3E}},
        {0x0D4B, {0x0D47, 0x0D3E}}, {0x0D4C, {0x0D46, 0x0D57}}, {0x0DDA, {0x0DD9, 0x0DCA}},
        {0x0DDC, {0x0DD9, 0x0DCF}}, {0x0DDD, {0x0DD9, 0x0DCF, 0x0DCA}}, {0x0DDE, {0x0DD9, 0x0DDF}},
    };
    for (const Row& row : rows) {
        if (row.c != c)
            continue;
        // 0x0CCB has a third part and yields 0x0CC6, 0x0CC2, 0x0CD5; 0x09CB has none and yields
        // 0x09C7, 0x09BE.
        std::uint32_t n = row.parts[2] ? 3 : 2;
        for (std::uint32_t i = 0; i < n; i++)
            out[i] = row.parts[i];
        return n;
    }
    // Zero parts means that the character has no decomposition.
    return 0;
}


bool isJoiner(const tykGlyphBuffer* b, std::uint32_t i)
{
    return tykGlyphCode(b, i) == kZWJ || tykGlyphCode(b, i) == kZWNJ;
}


// One cluster [i, stop): returns the cluster's new end.
std::uint32_t analyseCluster(tykGlyphBuffer* b, std::uint32_t i, std::uint32_t stop)
{
    auto category = [&](std::uint32_t k) { return tykIndicCategory(tykGlyphCode(b, k)); };
    // Captures stop by reference: each removed joiner shortens the cluster, and the loops below
    // test against the shortened end. After the call, index k names the glyph that followed the
    // joiner.
    auto removeJoiner = [&](std::uint32_t k) {
        tykGlyphBufferDelete(b, k);
        stop--;
    };
    // 1. Split vowels (the characters of category bit 3).
    stop = tykExpandCharacters(b, i, stop, splitVowel);
    // stop already holds the end after expansion, so the caller's range arithmetic stays right on
    // failure too.
    if (b->status != 0)
        return stop;
    // 2. The chain.
    std::uint32_t pos = i;
    // Index of a nukta with category bit 6, or -1 for none; the signed 64-bit type holds every
    // 32-bit index beside the -1.
    std::int64_t nukta = -1;
    // Each round takes one letter, then an optional joiner, nukta, virama and second joiner. A
    // level belongs to the boundary before the glyph at its index: 2 means nothing stood there, 1
    // a ZWJ, 0 a ZWNJ. Signs, modifiers and other characters end the chain.
    while (pos < stop && b->status == 0) {
        std::uint32_t t = type(category(pos));
        if (t == 0 || t == 4 || t == 6)
            break;
        // Form 1 is the plain chain letter; the steps below overwrite it for nuktas, viramas, reph
        // and the below-, post- and pre-base forms.
        tykGlyphSetShapingForm(b, pos, 1);
        pos++;
        bool zwnjBefore = false;
        if (pos < stop && isJoiner(b, pos)) {
            bool zwj = tykGlyphCode(b, pos) == kZWJ;
            zwnjBefore = !zwj;
            removeJoiner(pos);
            // The joiner is gone, so its meaning is kept as the level of the boundary where it
            // stood. pos may equal stop here, when the joiner was the last character of the
            // cluster.
            tykGlyphSetLigatureLevel(b, pos, zwj ? 1 : 0);
            if (pos >= stop)
                break;
        } else {
            tykGlyphSetLigatureLevel(b, pos, 2);
        }
        if (pos < stop && type(category(pos)) == 5) {
            std::uint32_t c = category(pos);
            // After a ZWNJ the nukta loses its own category and takes 0x25, position above without
            // bit 6. The form is the only trace of that ZWNJ, as the next line sets the boundary
            // back to 2.
            tykGlyphSetShapingForm(b, pos, zwnjBefore ? 0x25 : c);
            tykGlyphSetLigatureLevel(b, pos, 2);
            tykGlyphSetLigatureLevel(b, pos + 1, 2);
            // Only the Khmer signs 0x17C9 and 0x17CA, category 0x65, have this bit; the Indic
            // nuktas are 0x35 and stay where they are.
            if (c & 0x40)
                nukta = pos;
            pos++;
        }
        if (pos < stop && type(category(pos)) == 2) {
            tykGlyphSetShapingForm(b, pos, 2);
            std::uint32_t virama = pos;
            pos++;
            if (pos < stop && isJoiner(b, pos)) {
                bool zwj = tykGlyphCode(b, pos) == kZWJ;
                removeJoiner(pos);
                // A joiner after the virama is recorded on the boundary before the virama, while
                // the one behind it becomes 0. For 0x0915 0x094D 0x200D 0x0937 the boundaries
                // before glyphs 1 and 2 end up as 1 and 0; with a ZWNJ they are 0 and 0, and
                // without a joiner 2 and 2.
                tykGlyphSetLigatureLevel(b, virama, zwj ? 1 : 0);
                tykGlyphSetLigatureLevel(b, pos, 0);
            } else {
                tykGlyphSetLigatureLevel(b, pos, 2);
            }
        }
    }
    std::uint32_t chainEnd = pos;
    // The boundary behind the cluster counts as joined whatever was removed in front of it. This
    // comes before step 3, which reads the same boundary when the chain fills the cluster.
    tykGlyphSetLigatureLevel(b, stop, 2);
    // 3. A chain ending in a virama between joining boundaries.
    if (chainEnd > i && tykGlyphShapingForm(b, chainEnd - 1) == 2 &&
        tykGlyphLigatureLevel(b, chainEnd - 1) == 2 && tykGlyphLigatureLevel(b, chainEnd) == 2)
        tykGlyphSetLigatureLevel(b, chainEnd - 1, 0);
    // 4. Reph.
    std::uint32_t chainStart = i;
    // Needs a letter with the reph bit followed by a joined virama. Step 3 has to come first: it
    // lowers the level of a virama that ends the chain, so a lone 0x0930 0x094D makes no reph, and
    // neither does one with a ZWJ. In 0x0930 0x094D 0x0915 both first glyphs get form 0x71.
    if (chainEnd - i >= 2 && (category(i) & 0x17) == 0x11 && tykGlyphShapingForm(b, i + 1) == 2 &&
        tykGlyphLigatureLevel(b, i + 1) == 2) {
        tykGlyphSetShapingForm(b, i, category(i));
        tykGlyphSetShapingForm(b, i + 1, category(i));
        // The letter after the reph pair is now the first of the chain, so step 5 cannot turn it
        // into a subordinate form.
        chainStart = i + 2;
    }
    // 5. Below-, post- and pre-base consonant forms from the end.
    for (std::uint32_t j = chainEnd; j >= chainStart + 2;) {
        std::uint32_t c = j - 1;
        std::uint32_t masked = category(c) & 0xC7;
        bool formed = masked == 0x41 || masked == 0x81 || masked == 0xC1;
        if (!formed || tykGlyphShapingForm(b, c - 1) != 2 || tykGlyphLigatureLevel(b, c) != 2)
            break;
        // Clears the reph bit, as this consonant is not a reph here: 0x51 becomes 0x41.
        // reorderCluster and the swap for older fonts both use bit 4 to recognise a reph.
        std::uint32_t form = category(c) & ~0x10u;
        tykGlyphSetShapingForm(b, c, form);
        tykGlyphSetShapingForm(b, c - 1, form);
        j -= 2;
    }
    // 6. A nukta that attaches to the base moves behind the chain.
    if (nukta >= 0 && std::uint32_t(nukta) + 1 < chainEnd) {
        tykGlyphBufferMove(b, std::uint32_t(nukta), std::uint32_t(nukta) + 1, chainEnd);
        nukta = chainEnd - 1;
    }
    // 7. Signs after the chain.
    for (std::uint32_t k = chainEnd; k < stop && b->status == 0;) {
        if (isJoiner(b, k)) {
            bool zwj = tykGlyphCode(b, k) == kZWJ;
            removeJoiner(k);
            // k does not advance, since the glyph after the joiner has moved into this place and
            // is still to be handled.
            tykGlyphSetLigatureLevel(b, k, zwj ? 1 : 0);
            continue;
        }
        std::uint32_t c = category(k);
        tykGlyphSetShapingForm(b, k, c);
        // A sign above the base pushes the nukta below it: 53 is 0x35, type nukta with position 3.
        // With 0x1780 0x17C9 0x17B7 the sign has category 0x24, so the nukta's form changes from
        // 0x65 to 0x35.
        if (nukta >= 0 && (c & 0x37) == 0x24)
            tykGlyphSetShapingForm(b, std::uint32_t(nukta), 53);
        k++;
    }
    return stop;
}

// Reordering ranks of the glyphs of one cluster after the base chain.
enum Rank : std::uint8_t {
    // The enumerators are sort keys, so their order is the order of the glyphs in the shaped
    // cluster. Moving one changes the layout of every script that uses it.
    kRankFront,
    kRankChainBeforeVirama,
    kRankPreBase,
    kRankChain,
    kRankBaseAbove,
    kRankBaseBelow,
    kRankBasePost,
    kRankBelowForm,
    kRankBelowSign,
    kRankBelowModifier,
    kRankAboveSign,
    kRankReph,
    kRankPostForm,
    kRankPostSign,
    kRankLateReph,
    kRankAboveModifier,
    kRankPostModifier,
    // Never reaches the sort: reorderCluster replaces it by the rank of the glyph before.
    kRankNone,
};

// Maps the form of a glyph behind the base chain to its place. The tests overlap, so their order
// counts: pre-base signs and forms first, then signs with bit 6, then consonant forms, then the
// other signs. A sign 0x64 becomes kRankBaseAbove, ahead of the below forms, while 0x24 becomes
// kRankAboveSign, behind them.
Rank signRank(std::uint32_t form)
{
    if ((form & 0x37) == 0x04 || (form & 0xC7) == 0xC1)
        return kRankPreBase;
    if (form & 0x40) {
        switch (form & 0x37) {
        case 0x24: return kRankBaseAbove;
        case 0x34: return kRankBaseBelow;
        case 0x14: return kRankBasePost;
        default: break;
        }
    }
    if ((form & 0xC7) == 0x41)
        return kRankBelowForm;
    if ((form & 0xC7) == 0x81)
        return kRankPostForm;
    switch (form & 0x37) {
    case 0x34: return kRankBelowSign;
    case 0x36: return kRankBelowModifier;
    case 0x24: return kRankAboveSign;
    case 0x14: return kRankPostSign;
    case 0x26: return kRankAboveModifier;
    case 0x16: return kRankPostModifier;
    default: return kRankNone;
    }
}

// A glyph travels with its auxiliary record and its rank, so that one sort moves all three
// together.
struct Slot {
    tykGlyph glyph;
    tykGlyphAux aux;
    Rank rank;
};

// Sorts the glyphs of one cluster from character order into rank order. It works on the forms left
// after the basic features, and never changes the number of glyphs, so the caller's indices stay
// valid.
void reorderCluster(tykGlyphBuffer* b, std::uint32_t cs, std::uint32_t ce, std::vector<Slot>* slots)
{
    std::uint32_t reph = 0;
    // Counts the leading glyphs that carry a reph form, at most two: the pair may still be
    // separate or already be one glyph.
    while (cs + reph < ce && reph < 2 && (tykGlyphShapingForm(b, cs + reph) & 0x17) == 0x11)
        reph++;
    std::uint32_t pos = cs + reph;
    std::int64_t lastVirama = -1;
    for (; pos < ce; pos++) {
        std::uint32_t form = tykGlyphShapingForm(b, pos);
        // Plain letters, viramas, nuktas and glyphs of type 0 belong to the chain; the first sign
        // or consonant form ends it.
        if (form != 1 && type(form) != 2 && type(form) != 5 && type(form) != 0)
            break;
        if (type(form) == 2) {
            // A virama still present here was not absorbed by a substitution. Everything up to the
            // last one is ranked before the pre-base signs, so such a sign lands after that virama
            // and not at the front of the cluster.
            lastVirama = pos;
            reph = 0;  // the reph pair stays, counted with the base
        }
    }
    // Without a reph, and with nothing behind the chain, the order is already final.
    if (pos >= ce && reph == 0)
        return;
    slots->clear();
    Rank previous = kRankFront;
    for (std::uint32_t k = cs; k < ce; k++) {
        Rank rank;
        std::uint32_t form = tykGlyphShapingForm(b, k);
        if (k < cs + reph)
            rank = (form & 0x37) == 0x31 ? kRankLateReph : kRankReph;
        else if (k < pos)
            rank = lastVirama >= 0 && k <= std::uint32_t(lastVirama) ? kRankChainBeforeVirama : kRankChain;
        else
            rank = signRank(form);
        if (rank == kRankNone)
            rank = previous;  // no place of its own: it stays behind its neighbour
        previous = rank;
        // The boundary before the cluster stays; inner boundaries go with their glyph.
        slots->push_back(Slot{b->records[tykGlyphSlot(b, k)], b->aux[tykGlyphSlot(b, k)], rank});
    }
    if (lastVirama < 0)
        for (Slot& s : *slots)
            if (s.rank == kRankChainBeforeVirama)
                s.rank = kRankChain;
    // The sort must be stable, because equal ranks, such as several below forms, keep their
    // character order. For 0x0915 0x093F the ranks are 3 and 2, so the sign moves to the front.
    std::stable_sort(slots->begin(), slots->end(), [](const Slot& x, const Slot& y) { return x.rank < y.rank; });
    // Taken before the loop overwrites the slot; its boundary flags are needed again after the
    // move.
    tykGlyphAux first = b->aux[tykGlyphSlot(b, cs)];
    for (std::uint32_t k = cs; k < ce; k++) {
        b->records[tykGlyphSlot(b, k)] = (*slots)[k - cs].glyph;
        b->aux[tykGlyphSlot(b, k)] = (*slots)[k - cs].aux;
    }
    // The cluster's first boundary keeps its place and its cluster bits.
    std::uint32_t keep = tykAuxClusterStart | tykAuxWordBoundary | tykAuxMayEndLine | tykAuxIndexMask;
    // The glyph that used to be first may now stand inside, and its cluster-start flag would split
    // the cluster for tykClusterEnd.
    for (std::uint32_t k = cs + 1; k < ce; k++)
        if (b->aux[tykGlyphSlot(b, k)].index & tykAuxClusterStart)
            b->aux[tykGlyphSlot(b, k)].index &= ~tykAuxClusterStart;
    b->aux[tykGlyphSlot(b, cs)].index = (first.index & keep) | (b->aux[tykGlyphSlot(b, cs)].index & ~keep);
}

void applyOne(tykFont* font, std::uint32_t table, std::uint32_t script, std::uint32_t language, std::uint32_t tag,
              tykPredicate predicate, tykGlyphBuffer* b, std::uint32_t first, std::uint32_t* end, bool substituting)
{
    // The filter keeps only the address of the predicate, a parameter of this function, so it may
    // be used no longer than this call lasts.
    tykFeatureFilterRecord filter{{tykFeatureFilter}, substituting ? 1 : 0, &predicate};
    *end = tykFontApplyLookups(font, table, script, language, &tag, 1, b, first, *end, first, *end, &filter);
}

} // namespace

std::uint32_t tykIndicCategory(std::uint32_t c)
{
    if (c >= 0x0900 && c <= 0x0DFF)
        return rangeCategory(kIndicRanges, sizeof kIndicRanges / sizeof kIndicRanges[0], c);
    if (c >= 0x1780 && c <= 0x17FF)
        return rangeCategory(kKhmerRanges, sizeof kKhmerRanges / sizeof kKhmerRanges[0], c);
    // Space, no-break space and dotted circle count as consonants, so that a sign standing behind
    // one of them has a base.
    return c == 0x20 || c == 0xA0 || c == 0x25CC ? 1 : 0;
}

// Walks the range cluster by cluster, skipping glyphs that are not characters and clusters that
// are spaces or line separators. The end is clamped to the buffer, and after an error the loop
// stops with the end reached so far.
std::uint32_t tykIndicAnalyse(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end)
{
    if (!b || b->status != 0)
        return end;
    end = std::min(end, b->count);
    for (std::uint32_t i = first; i < end && b->status == 0;) {
        std::uint32_t stop = tykClusterEnd(b, i, end);
        if (tykGlyphKind(b, i) != tykGlyphCharacter) {
            i = stop;
            continue;
        }
        if (tykSpaceLineSeparator(b, i, stop)) {
            i = stop;
            continue;
        }
        std::uint32_t newStop = analyseCluster(b, i, stop);
        // The range grows or shrinks with the cluster: with end 10, a cluster end that goes from 4
        // to 3 gives 9. A negative difference wraps in the unsigned sum and still comes out right.
        end = end + newStop - stop;
        stop = newStop;
        // Controls and default-ignorables left in the cluster are hidden.
        for (std::uint32_t k = i; k < stop; k++) {
            std::uint32_t c = tykGlyphCode(b, k);
            if (c < 0x20 || tykIsDefaultIgnorable(c)) {
                // Has to follow analyseCluster: the space written here has the category of a
                // consonant and would otherwise be read as part of a chain.
                tykHideControl(b, k);
                tykGlyphSetCode(b, k, 0x20);
            }
        }
        i = stop;
    }
    return end;
}

std::uint32_t tykIndicShape(tykGlyphBuffer* b, std::uint32_t first, std::uint32_t end, std::int32_t deviceFlag)
{
    if (!b || b->status != 0 || first >= end)
        return end;
    // Font, script and locale come from the first glyph alone, so the range must be uniform in all
    // three.
    tykFont* font = tykGlyphFont(b, first);
    if (!font)
        return end;
    std::uint32_t script = tykScriptTag(tykGlyphScript(b, first));
    std::uint32_t language = tykLocaleLanguageTag(tykGlyphLocale(b, first));
    bool older = !tykFontHasScript(&b->status, font, 1, script);
    if (older) {
        script = tykOlderIndicTag(script);
        // For the older script tag the consonant goes before its virama: 0x0915 0x094D 0x0930
        // becomes 0x0915 0x0930 0x094D. Both glyphs of a pair have the same form, so exchanging
        // the codes is enough. A reph pair has bit 4 set and keeps its order.
        for (std::uint32_t i = first; i + 1 < end; i++) {
            std::uint32_t form = tykGlyphShapingForm(b, i);
            std::uint32_t masked = form & 0xC7;
            if ((masked == 0x41 || masked == 0x81 || masked == 0xC1) && !(form & 0x10)) {
                std::uint32_t code = tykGlyphCode(b, i);
                tykGlyphSetCode(b, i, tykGlyphCode(b, i + 1));
                tykGlyphSetCode(b, i + 1, code);
                // Steps over the second glyph of the pair, which would otherwise be taken for the
                // start of another one.
                i++;
            }
        }
    }
    if (tykFontHasGSUB(font)) {
        // Applied one by one in this order, each working on the glyphs the previous one left. The
        // reph and the below-, above- and post-base forms are therefore taken before half sees the
        // remaining consonants. The below-base predicate depends on whether the pairs were swapped
        // above.
        const struct { std::uint32_t tag; tykPredicate predicate; } basic[] = {
            {T("ccmp"), tykPredNone},   {T("locl"), tykPredNone},  {T("vert"), tykPredVertical},
            {T("nukt"), tykPredNone},   {T("akhn"), tykPredAkhand}, {T("rphf"), tykPredReph},
            {T("rkrf"), tykPredJoined}, {T("pref"), tykPredPreBase},
            {T("blwf"), older ? tykPredBelowOld : tykPredBelowNew},
            {T("abvf"), tykPredAbove},  {T("pstf"), tykPredPost},  {T("half"), tykPredHalf},
            {T("vatu"), tykPredNone},   {T("cjct"), tykPredJoined},
        };
        for (const auto& f : basic)
            applyOne(font, kGSUB, script, language, f.tag, f.predicate, b, first, &end, true);
        std::vector<Slot> slots;
        // Sits between the two feature groups: the basic features need the character order that
        // the forms describe, the presentation features match neighbours in final order.
        for (std::uint32_t i = first; i < end && b->status == 0;) {
            std::uint32_t stop = tykClusterEnd(b, i, end);
            reorderCluster(b, i, stop, &slots);
            i = stop;
        }
        const struct { std::uint32_t tag; tykPredicate predicate; } presentation[] = {
            {T("init"), tykPredWordInitial}, {T("pres"), tykPredJoined},       {T("clig"), tykPredJoined},
            {T("abvs"), tykPredHalf},        {T("blws"), tykPredHalf},         {T("psts"), tykPredHalf},
            {T("haln"), tykPredNone},        {T("lnum"), tykPredLining},       {T("onum"), tykPredOldStyle},
            {T("pnum"), tykPredProportional}, {T("tnum"), tykPredTabular},     {T("zero"), tykPredSlashedZero},
        };
        for (const auto& f : presentation)
            applyOne(font, kGSUB, script, language, f.tag, f.predicate, b, first, &end, true);
    }
    // Comes after the last substitution and before GPOS, whose lookups adjust the positions set
    // here. It runs for fonts without either table too.
    tykDefaultPositions(b, first, end, font, deviceFlag);
    if (b->status == 0 && tykFontHasGPOS(font)) {
        const struct { std::uint32_t tag; tykPredicate predicate; } positioning[] = {
            {T("abvm"), tykPredNone}, {T("blwm"), tykPredNone}, {T("mark"), tykPredNone},
            {T("kern"), tykPredKerning}, {T("dist"), tykPredNone},
        };
        for (const auto& f : positioning)
            applyOne(font, kGPOS, script, language, f.tag, f.predicate, b, first, &end, false);
    }
    return end;
}

} // namespace tyk
