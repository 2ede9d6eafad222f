// Random input through the text services: random bytes through every table
// reader operation and lock; random UTF-16 (lone surrogates, controls,
// embeddings 70 deep) through filling, analysis, case and both breakers.
// Nothing may crash, leak or touch memory outside its buffers (run under
// ASan); every level stays at most 62 and the cluster map stays in order.
// The iteration count is bounded with a fixed seed;
// ZINTH_TYK_TEXT_FUZZ_ITERATIONS runs longer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "tests/support/text/TestFontSource.h"
#include "tests/text/services/LinesShared.h"
#include "tests/support/text/TestMemory.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/tykTableReader.h"
#include "text/services/tykUnicode.h"

namespace tyk {
// Named rather than anonymous: the sources of a test program are compiled
// together, and this file's helpers share names with its neighbours'.
namespace text_fuzz_test {

// A value strtoull cannot parse, an empty one included, comes back as 0, and the loops that use
// this count then run zero times. They call it in their condition, so the variable is looked up
// again on each pass.
std::uint64_t iterations()
{
    if (const char* text = std::getenv("ZINTH_TYK_TEXT_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 600;
}

TEST(TextFuzz, ReadersOnRandomBytesAndOffsets)
{
    test::TestMemory memory;
    std::mt19937 random(84);
    const std::uint32_t tag = tykTag('f', 'u', 'z', 'z');
    for (std::uint64_t n = 0; n < iterations(); n++) {
        // Sizes run from 0 to 63, so an empty table is among the inputs.
        std::vector<std::uint8_t> bytes(random() % 64);
        for (auto& b : bytes)
            b = std::uint8_t(random());
        test::TestFontSource source(&memory);
        source.addTable(tag, bytes);
        tykStatus status = 0;
        // Both readers see the same bytes, one through the font source and one directly, so
        // expectations worked out from the vector hold for whichever reader an operation picks.
        tykTableReader* fromSource = tykTableReaderCreate(&memory, &status, &source, 0, tag);
        tykTableReader* overBytes =
            tykTableReaderOverBytes(&memory, &status, bytes.data(), std::int32_t(bytes.size()));
        ASSERT_NE(fromSource, nullptr);
        ASSERT_NE(overBytes, nullptr);
        std::vector<tykTableRange> ranges(3);
        // The reader that holds range k locked, or null when no lock is held. It decides who may
        // relock or unlock the range and which ranges are checked after each operation.
        std::vector<tykTableReader*> lockedBy(3, nullptr);
        for (int op = 0; op < 40; op++) {
            tykTableReader* r = random() % 2 ? fromSource : overBytes;
            // Offsets near the end, near the 32-bit limit, and anywhere.
            std::uint32_t offset = random() % 3 == 0   ? std::uint32_t(bytes.size()) - random() % 5
                                   : random() % 2 == 0 ? 0xFFFFFFFFu - random() % 5
                                                       : std::uint32_t(random() % 80);
            tykStatus s = 0;
            // Widened to 64 bits so that the bounds checks cannot wrap: offset 0xFFFFFFFF plus 1
            // must be 0x100000000, past the end, and not 0. Small tables reach such offsets too,
            // as size 2 minus 4 gives 0xFFFFFFFE.
            std::uint64_t in = std::uint64_t(offset);
            switch (random() % 11) {
            case 0: {
                std::uint32_t v = r->readU8(r, &s, offset);
                // Status and range must agree both ways: with 10 bytes, offset 9 has to succeed
                // and offset 10 has to set a status.
                EXPECT_EQ(s == 0, in + 1 <= bytes.size());
                if (s == 0) {
                    EXPECT_EQ(v, bytes[offset]);
                }
                break;
            }
            case 1: r->readS8(r, &s, offset); break;
            case 2: {
                std::uint32_t v = r->readU16(r, &s, offset);
                EXPECT_EQ(s == 0, in + 2 <= bytes.size());
                if (s == 0) {
                    // Big-endian: bytes 0x12 0x34 read as 0x1234.
                    EXPECT_EQ(v, std::uint32_t(bytes[offset]) << 8 | bytes[offset + 1]);
                }
                break;
            }
            case 3: r->readS16(r, &s, offset); break;
            case 4: {
                std::uint32_t v = r->readU24(r, &s, offset);
                EXPECT_EQ(s == 0, in + 3 <= bytes.size());
                EXPECT_TRUE(s == 0 || v == 0);
                break;
            }
            case 5: {
                r->readU32(r, &s, offset);
                EXPECT_EQ(s == 0, in + 4 <= bytes.size());
                break;
            }
            case 6: r->readS32(r, &s, offset); break;
            case 7: {
                std::size_t k = random() % 3;
                tykTableRange& range = ranges[k];
                if (lockedBy[k] && lockedBy[k] != r)
                    break;  // a range stays with the reader that locked it
                // The range may still be locked by r at this point. A single unlock follows for
                // each range, so the lockCount checks at the end hold only if locking it again
                // leaves no extra count behind.
                range.offset = offset;
                // A length of -1 must be replaced by a real one during the lock. Left in place, it
                // would become 0xFFFFFFFF in the cast below and fail the bounds check.
                range.length = random() % 2 ? -1 : std::int32_t(random() % 100);
                r->lock(r, &s, &range);
                lockedBy[k] = range.lockedBase ? r : nullptr;
                if (range.pointer) {
                    ASSERT_LE(std::uint64_t(range.offset) + std::uint32_t(range.length), bytes.size());
                }
                // About half the new locks are kept, so that they span later reads and purges.
                if (range.lockedBase && random() % 2) {
                    r->unlock(r, &range);
                    lockedBy[k] = nullptr;
                }
                break;
            }
            case 8: r->purgeCache(r); break;
            case 9: source.purgeCache(&source); break;
            case 10: r->resolveLength(r); break;
            }
            // Locked bytes stay readable whatever was purged meanwhile.
            for (std::size_t k = 0; k < 3; k++) {
                if (!lockedBy[k])
                    continue;
                // Index of the last locked byte: offset 4 and length 3 give 6. A held range must
                // have at least one byte, since length 0 would index the pointer at -1.
                std::size_t last = ranges[k].offset + std::size_t(ranges[k].length) - 1;
                ASSERT_EQ(ranges[k].pointer[ranges[k].length - 1], bytes[last]);
            }
        }
        for (std::size_t k = 0; k < 3; k++)
            if (lockedBy[k])
                lockedBy[k]->unlock(lockedBy[k], &ranges[k]);
        // The counts are read before release, after which the readers may no longer be touched.
        EXPECT_EQ(fromSource->lockCount, 0u);
        EXPECT_EQ(overBytes->lockCount, 0u);
        fromSource->release(fromSource);
        overBytes->release(overBytes);
        ASSERT_EQ(memory.live, 0u);
    }
}

// Lets the break finders read classes by glyph index straight from the buffer's records, with no
// copy of the text. The buffer is borrowed and must outlive this object; words picks the word
// classes over the line classes.
struct GlyphClasses : tykClassSource {
    const tykGlyphBuffer* buffer;
    bool words;
};

// The cast holds because runParagraph installs this function on a GlyphClasses and nothing else.
std::uint32_t glyphClass(tykClassSource* self, std::uint32_t i)
{
    auto* s = static_cast<GlyphClasses*>(self);
    std::uint32_t code = s->buffer->records[i].code;
    return s->words ? tykWordBreakClass(code) : tykLineBreakClass(code);
}

// Every step over one paragraph, with the checks that hold for any text.
void runParagraph(test::TestMemory& memory, const std::u16string& text, std::uint32_t base, std::uint32_t mode)
{
    tykStatus status = 0;
    tykGlyphBuffer* buffer = tykGlyphBufferCreate(&memory, &status);
    tykGlyphBufferAppendText(buffer, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
    // Case mapping can change the number of glyphs, as when U+00DF becomes SS, so count is read
    // afresh after this call and the returned end is compared with the new value.
    std::uint32_t end = tykApplyCase(buffer, 0, buffer->count, mode);
    ASSERT_EQ(end, buffer->count);
    tykAnalyseParagraph(buffer, 0, buffer->count, base);
    ASSERT_EQ(buffer->status, 0u);
    for (std::uint32_t i = 0; i < buffer->count; i++)
        ASSERT_LE(tykGlyphLevel(buffer, i), 62u);
    // Bits outside tykAuxIndexMask are dropped before comparing. Equal neighbours pass, and an
    // empty map skips the loop.
    for (std::uint32_t k = 1; k < buffer->clusterMapCount; k++)
        ASSERT_LE(buffer->clusterMap[k - 1] & tykAuxIndexMask, buffer->clusterMap[k] & tykAuxIndexMask);
    GlyphClasses classes;
    classes.classAt = glyphClass;
    classes.buffer = buffer;
    for (bool words : {false, true}) {
        classes.words = words;
        std::uint32_t steps = 0;
        for (std::uint32_t at = 0; at < buffer->count; steps++) {
            std::uint32_t kind = 0;
            std::uint32_t next = words ? tykFindWordBoundary(at, buffer->count, &classes)
                                       : tykFindLineBreak(at, buffer->count, &classes, &kind);
            // Without progress here the loop would never end.
            ASSERT_GT(next, at);
            ASSERT_LE(next, buffer->count);
            at = next;
        }
        ASSERT_LE(steps, buffer->count);
    }
    tykGlyphBufferDestroy(buffer);
}

TEST(TextFuzz, RandomParagraphs)
{
    test::TestMemory memory;
    std::mt19937 random(1215);
    for (std::uint64_t n = 0; n < iterations(); n++) {
        std::u16string text = test::randomParagraphText(random, random() % 300);
        ASSERT_NO_FATAL_FAILURE(runParagraph(memory, text, random() % 2, random() % 4));
        ASSERT_EQ(memory.live, 0u);
    }
    // Decoding random units never goes astray.
    for (std::uint64_t n = 0; n < iterations(); n++) {
        std::u16string text = test::randomParagraphText(random, random() % 40);
        std::uint32_t i = 0;
        std::uint32_t count = 0;
        // Each result has to consume at least one unit, so there can be no more results than
        // units; the count also ends the loop if the decoder stalls.
        while (tykNextCodePoint(reinterpret_cast<const std::uint16_t*>(text.data()), &i,
                                std::uint32_t(text.size())) != tykEndOfText)
            ASSERT_LE(++count, text.size());
        ASSERT_EQ(i, text.size());
    }
}

TEST(TextFuzz, LargeAndDeepParagraphs)
{
    test::TestMemory memory;
    std::mt19937 random(99);
    // A megabyte of UTF-16, then 100,000 nested LRE around words.
    const std::u16string large = test::randomParagraphText(random, 512 * 1024);
    const std::u16string deep = std::u16string(100000, u'\u202A') + u"abc \u05D0 1" + std::u16string(100000, u'\u202C');
    for (const std::u16string* text : {&large, &deep}) {
        const double start = testsupport::threadCpuSeconds();
        ASSERT_NO_FATAL_FAILURE(runParagraph(memory, *text, 1, tykCaseUpper));
        const double seconds = testsupport::threadCpuSeconds() - start;
#if !defined(__SANITIZE_ADDRESS__)
        // Guards against work that grows with the square of the length, which for 524,288 units
        // would be over 10^11 steps. The limit is skipped under AddressSanitizer, whose checks
        // slow the code.
        EXPECT_LT(seconds, 2.0) << text->size() << " units";
#else
        (void)seconds;
#endif
    }
    EXPECT_EQ(memory.live, 0u);
}

} // namespace
} // namespace tyk
