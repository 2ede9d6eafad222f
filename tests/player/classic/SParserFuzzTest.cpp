// Seeded random call sequences over every reader of SParser, on movie bodies
// made by the SWF builder and on mutated copies of them, each in a heap
// buffer of exactly its size: with a known, an open and a lying length, and
// read directly, through a shared block and through attached data. Nothing
// may crash or read outside the bytes (run under the asan preset), and the
// out-of-range flag is only ever set, never cleared. The iteration count is
// bounded with a fixed seed; ZINTH_SWF_READER_FUZZ_ITERATIONS runs longer.
#include "ClassicTest.h"
#include "player/classic/model/FontRecord.h"
#include "player/classic/model/SParser.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/tables/VarHashTable.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

uint64_t iterations() {
    if (const char* text = std::getenv("ZINTH_SWF_READER_FUZZ_ITERATIONS")) {
        return std::strtoull(text, nullptr, 10);
    }
    return 3000;
}

// A movie body of ordinary tags: placements with matrices and colour
// transforms, a scaling grid, a background, frames and the end.
std::vector<uint8_t> seedBody() {
    using namespace swftest;
    SwfMovieBuilder movie;
    movie.add(setBackgroundColor(Rgb{0x10, 0x20, 0x30}));
    movie.add(defineScalingGrid(3, Rect{-20, 400, 7, 900}));
    PlaceObject2 place;
    place.depth = 4;
    place.characterId = 3;
    place.matrix = Matrix{};
    movie.add(placeObject2(place));
    movie.add(placeObject(3, 5));
    movie.add(showFrame());
    movie.add(removeObject2(4));
    movie.add(showFrame());
    movie.add(end());
    return movie.body();
}

// Copies bytes into a heap buffer of exactly their size.
struct ExactBuffer {
    explicit ExactBuffer(const std::vector<uint8_t>& bytes)
        : size(static_cast<int32_t>(bytes.size())), data(bytes.empty() ? nullptr : new uint8_t[bytes.size()]) {
        if (size > 0) {
            std::memcpy(data.get(), bytes.data(), bytes.size());
        }
    }
    int32_t size;
    std::unique_ptr<uint8_t[]> data;
};

class SParserFuzzTest : public ClassicTest {
protected:
    void TearDown() override {
        delete fonts;
        fonts = nullptr;
        ClassicTest::TearDown();
    }

    std::vector<uint8_t> mutate(std::vector<uint8_t> bytes) {
        const int edits = static_cast<int>(rng() % 6);
        for (int i = 0; i < edits && !bytes.empty(); ++i) {
            const size_t at = rng() % bytes.size();
            switch (rng() % 5) {
            case 0:
                bytes[at] = static_cast<uint8_t>(rng());
                break;
            case 1:
                bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            case 2:
                bytes.resize(at);
                break;
            case 3:
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng()));
                break;
            default:
                // A tag length that claims far more than there is.
                bytes[at] = 0xFF;
                break;
            }
        }
        return bytes;
    }

    // One reader call chosen at random.
    void step(SParser& p) {
        switch (rng() % 27) {
        case 0:
            p.getTag(static_cast<int32_t>(rng() % 400) - 20);
            break;
        case 1:
            p.getBits(static_cast<int>(rng() % 33));
            break;
        case 2:
            p.getUBits(static_cast<int>(rng() % 34) - 1);
            break;
        case 3:
            p.getSBits(static_cast<int>(rng() % 34) - 1);
            break;
        case 4:
            p.initBits();
            p.getBit();
            p.flushBits();
            break;
        case 5: {
            SRECT r;
            p.getRect(&r);
            break;
        }
        case 6: {
            MATRIX m;
            p.getMatrix(&m);
            break;
        }
        case 7: {
            MATRIX m;
            p.getMatrixChecked(&m);
            break;
        }
        case 8: {
            ColorTransform c;
            p.getColorTransform(&c, rng() & 1);
            break;
        }
        case 9: {
            ColorTransform c;
            p.getColorTransformChecked(&c, rng() & 1);
            break;
        }
        case 10:
            Krgc::systemFreeIfSet(p.getString());
            break;
        case 11:
            if (const char* s = p.getStringInPlace()) {
                sink += std::strlen(s);
            }
            break;
        case 12:
            p.skipString();
            break;
        case 13:
            if (const char* s = p.getStringPointer()) {
                sink += std::strlen(s);
            }
            break;
        case 14:
            Krgc::systemFreeIfSet(p.getStringCopy());
            break;
        case 15: {
            FontRecord font;
            font.m_tagCode = (rng() & 1) ? 48 : 10;
            font.m_fontInfoTagCode = (rng() & 1) ? 62 : 13;
            p.getFontName(&font, fonts, player.get());
            fonts->removeAll();
            player->setQuitRequested(false);
            break;
        }
        case 16:
            sink += p.getByte();
            break;
        case 17:
            sink += p.getWord();
            break;
        case 18:
            sink += p.getDWord();
            break;
        case 19:
            p.skip(static_cast<int32_t>(rng() % 64) - 16);
            break;
        case 20:
            sink += p.getEncodedU32();
            break;
        case 21:
            sink += p.getRGBA(rng() & 1).alpha();
            break;
        case 22:
            p.m_packedColorHasAlpha = rng() & 1;
            sink += p.getPackedColor();
            break;
        case 23: {
            uint16_t channels[4];
            p.getColor16(channels, rng() & 1);
            sink += channels[0];
            break;
        }
        case 24: {
            uint8_t out[64];
            sink += static_cast<uint64_t>(p.readBytes(out, static_cast<int>(rng() % 80) - 8));
            break;
        }
        case 25:
            if (const uint8_t* at = p.cursor()) {
                // Every byte up to the end of the tag is there to read.
                const int32_t left = p.bytesLeftInTag();
                for (int32_t i = 0; i < left; ++i) {
                    sink += at[i];
                }
            }
            break;
        default:
            // A jump: tag handlers move the position to a stored offset.
            p.m_pos = static_cast<int32_t>(rng() % 300) - 20;
            break;
        }
    }

    // A sequence of calls; the flag, once set, stays set.
    void run(SParser& p) {
        bool wasSet = p.m_outOfRange;
        const int calls = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < calls; ++i) {
            step(p);
            if (wasSet) {
                ASSERT_TRUE(p.m_outOfRange) << "the flag was cleared";
            }
            wasSet = p.m_outOfRange;
        }
    }

    std::mt19937 rng{0x5EED5};
    VarHashTable* fonts = new VarHashTable(15, VarHashTable::kOwnsKeys);
    uint64_t sink = 0;
};

TEST_F(SParserFuzzTest, RandomCallsOnBuiltAndMutatedBlocksStayInside) {
    const std::vector<uint8_t> seed = seedBody();
    ASSERT_GT(seed.size(), 20u);
    const uint64_t count = iterations();
    int flagged = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> bytes = (i % 4 == 0) ? seed : mutate(seed);
        ExactBuffer buffer(bytes);
        const int32_t start = buffer.size > 0 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(buffer.size)) : 0;
        switch (i % 5) {
        case 0: {
            // Known length.
            SParser p;
            p.adoptData(SharedDataRef::createOver(buffer.data.get(), buffer.size, buffer.size));
            p.m_tagEnd = buffer.size;
            run(p);
            flagged += p.m_outOfRange;
            break;
        }
        case 1: {
            // Open length: the reader can only rely on the bytes held.
            SParser p;
            p.adoptData(SharedDataRef::createOver(buffer.data.get(), buffer.size, SharedDataRef::kOpenLength));
            p.m_tagEnd = SParser::kOpenTagEnd;
            run(p);
            flagged += p.m_outOfRange;
            break;
        }
        case 2: {
            // A length that claims more than the buffer holds.
            SParser p;
            p.adoptData(SharedDataRef::createOver(buffer.data.get(), buffer.size, buffer.size + 1000));
            p.m_tagEnd = buffer.size + 1000;
            run(p);
            flagged += p.m_outOfRange;
            break;
        }
        case 3: {
            // A second reader over the same block, from a random start to a
            // random (possibly open) end.
            SParser owner;
            owner.adoptData(SharedDataRef::createOver(buffer.data.get(), buffer.size, buffer.size));
            SParser p;
            const int32_t end = (rng() & 1) ? -1 : static_cast<int32_t>(rng() % 400);
            p.shareData(owner, start, end);
            run(p);
            run(owner);
            flagged += p.m_outOfRange;
            break;
        }
        default: {
            // Attached data, known or unknown length; an unknown length
            // holds what its owner says has arrived.
            SParser p;
            const bool open = rng() & 1;
            p.attachData(buffer.data.get(), start, open ? -1 : buffer.size);
            if (open) {
                p.script()->held = static_cast<int32_t>(rng() % static_cast<uint32_t>(buffer.size + 1));
            }
            run(p);
            flagged += p.m_outOfRange;
            break;
        }
        }
        if (HasFatalFailure()) {
            return;
        }
    }
    // The sequences reach past the data often; a run that never did would
    // not test the bounds.
    EXPECT_GT(flagged, static_cast<int>(count / 10));
    EXPECT_NE(sink, 0u);
}

}  // namespace
