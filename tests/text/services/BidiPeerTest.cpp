// Bidi levels against ICU's implementation of the same algorithm, on random
// strings of characters whose bidi class is the same in 5.1 and in ICU's
// data. Segment and paragraph separators, isolates and paired brackets are
// left out: the edge lists cover S and B, and this algorithm predates the
// bracket and isolate rules.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "tests/support/text/TestMemory.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/tykUnicode.h"

namespace tyk {
namespace {

std::uint32_t icuClass(UCharDirection d)
{
    switch (d) {
    case U_LEFT_TO_RIGHT: return tykBidiL;
    case U_RIGHT_TO_LEFT: return tykBidiR;
    case U_RIGHT_TO_LEFT_ARABIC: return tykBidiAL;
    case U_EUROPEAN_NUMBER: return tykBidiEN;
    case U_ARABIC_NUMBER: return tykBidiAN;
    case U_EUROPEAN_NUMBER_SEPARATOR: return tykBidiES;
    case U_EUROPEAN_NUMBER_TERMINATOR: return tykBidiET;
    case U_COMMON_NUMBER_SEPARATOR: return tykBidiCS;
    case U_DIR_NON_SPACING_MARK: return tykBidiNSM;
    case U_WHITE_SPACE_NEUTRAL: return tykBidiWS;
    case U_OTHER_NEUTRAL: return tykBidiON;
    default: return 0xFF;
    }
}

std::vector<char16_t> alphabet()
{
    std::vector<char16_t> candidates;
    auto range = [&](char16_t first, char16_t last) {
        for (char16_t c = first; c <= last; c++)
            candidates.push_back(c);
    };
    range('a', 'z');
    range(0x00C0, 0x00D6);
    range(0x05D0, 0x05EA);                  // R
    range(0x0627, 0x063A);                  // AL
    range('0', '9');
    range(0x06F0, 0x06F9);                  // EN
    range(0x0660, 0x0669);                  // AN
    for (char16_t c : u"+-#$%,./:! \"&*;?@\\'")
        if (c)
            candidates.push_back(c);
    range(0x00A2, 0x00A5);                  // ET
    range(0x0300, 0x0310);                  // NSM
    range(0x0591, 0x05A1);
    range(0x2000, 0x200A);                  // WS
    std::vector<char16_t> kept;
    for (char16_t c : candidates) {
        std::uint32_t ours = tykBidiClass(c);
        if (ours == icuClass(u_charDirection(c)) && ours != 0xFF && !u_isMirrored(c))
            kept.push_back(c);
    }
    return kept;
}

TEST(BidiPeer, RandomStringsMatchIcu)
{
    const std::vector<char16_t> chars = alphabet();
    ASSERT_GT(chars.size(), 150u);
    // Every class of the comparison is drawn.
    std::vector<bool> seen(19);
    for (char16_t c : chars)
        seen[tykBidiClass(c)] = true;
    for (std::uint32_t cls : {tykBidiL, tykBidiR, tykBidiAL, tykBidiEN, tykBidiAN, tykBidiES, tykBidiET, tykBidiCS,
                              tykBidiNSM, tykBidiWS, tykBidiON})
        EXPECT_TRUE(seen[cls]) << cls;

    test::TestMemory memory;
    std::mt19937 random(20261215);
    UErrorCode error = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    // Pick from a few classes at a time so that runs of one class occur.
    std::vector<std::vector<char16_t>> byClass(19);
    for (char16_t c : chars)
        byClass[tykBidiClass(c)].push_back(c);
    std::vector<std::uint32_t> classes;
    for (std::uint32_t k = 0; k < 19; k++)
        if (!byClass[k].empty())
            classes.push_back(k);
    int compared = 0;
    int skipped = 0;
    for (int iteration = 0; iteration < 10000; iteration++) {
        std::u16string text;
        std::size_t length = 1 + random() % 24;
        std::uint32_t palette[3];
        for (auto& p : palette)
            p = classes[random() % classes.size()];
        for (std::size_t i = 0; i < length; i++) {
            const auto& pool = random() % 4 == 0 ? chars : byClass[palette[random() % 3]];
            text += pool[random() % pool.size()];
        }
        // Levels of trailing white space are a line's business (rule L1),
        // which ICU applies when it hands out levels: compare up to it.
        std::size_t compare = text.size();
        while (compare > 0 && tykBidiClass(text[compare - 1]) == tykBidiWS)
            compare--;
        // ICU takes a paragraph with Arabic digits but no right-to-left
        // letter as left-to-right as a whole at base level 0 (the digits
        // keep level 0 where the Unicode algorithm gives 2; the display is the same).
        bool rtlLetter = false;
        bool arabicDigit = false;
        for (char16_t c : text) {
            std::uint32_t cls = tykBidiClass(c);
            rtlLetter = rtlLetter || cls == tykBidiR || cls == tykBidiAL;
            arabicDigit = arabicDigit || cls == tykBidiAN;
        }
        for (std::uint32_t base : {0u, 1u}) {
            if (base == 0 && arabicDigit && !rtlLetter) {
                skipped++;
                continue;
            }
            tykStatus status = 0;
            tykGlyphBuffer* buffer = tykGlyphBufferCreate(&memory, &status);
            tykGlyphBufferAppendText(buffer, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
            tykAnalyseParagraph(buffer, 0, buffer->count, base);
            ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), std::int32_t(text.size()),
                          UBiDiLevel(base), nullptr, &error);
            ASSERT_TRUE(U_SUCCESS(error));
            const UBiDiLevel* peer = ubidi_getLevels(bidi, &error);
            ASSERT_TRUE(U_SUCCESS(error));
            for (std::size_t i = 0; i < compare; i++) {
                if (tykGlyphLevel(buffer, std::uint32_t(i)) != peer[i]) {
                    std::string codes;
                    for (char16_t c : text)
                        codes += " " + std::to_string(unsigned(c)) + "/" + std::to_string(tykBidiClass(c));
                    ADD_FAILURE() << "base " << base << " at " << i << ": ours "
                                  << tykGlyphLevel(buffer, std::uint32_t(i)) << ", ICU " << int(peer[i])
                                  << "; text (code/class):" << codes;
                    break;
                }
            }
            compared++;
            tykGlyphBufferDestroy(buffer);
        }
        if (HasFailure())
            break;
    }
    ubidi_close(bidi);
    EXPECT_EQ(compared + skipped, 20000);
    EXPECT_LT(skipped, 2000);
    EXPECT_EQ(memory.live, 0u);
}

} // namespace
} // namespace tyk
