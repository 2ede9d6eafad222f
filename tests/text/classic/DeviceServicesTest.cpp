// The text services' client context: one per process, its memory callbacks
// on the fixed heap, the error check, the busy lock and the low-memory purge.

#include "player/swf/EmbeddedFontTextServices.h"
#include "player/swf/SCharacter.h"
#include "tests/support/vmcore/ToplevelTest.h"
#include "text/classic/CTETextServices.h"
#include "text/services/fonts/tykFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// Checks the text services context that the whole process shares: status words turned into script
// errors, memory callbacks, the busy lock, the low-memory purge and the engine font set. The
// fixture's tests get the context from getTextServices(toplevel), which makes it on the first call
// and hands back the same one afterwards. Since that state would outlive a test, TearDown releases
// it, so the next one starts with no context and no font set. The plain TEST suites only pass
// values to functions and need neither a toplevel nor a context.
class TextServicesGlueTest : public tolvane::ToplevelTest {
protected:
    void TearDown() override {
        // The context remembers its toplevel and allocates on the fixed heap, so it has to go
        // before the base fixture takes the runtime down. This also runs after a test that has
        // already released the context, so a second release must do nothing.
        releaseTextServices();
        tolvane::ToplevelTest::TearDown();
    }

    // The length passed is a count of UTF-16 units, not bytes. The result is null where the face
    // is not installed, so a caller has to check it before use.
    tyk::tykFont* dejaVu(TextServicesContext* context) {
        static const std::u16string kName = u"DejaVu Sans";
        return findDeviceFont(context, reinterpret_cast<const uint16_t*>(kName.data()),
                              static_cast<uint32_t>(kName.size()), false, false);
    }
};

TEST(TextServicesStatus, OnlyTheLowByteDecidesTheError) {
    struct Case {
        uint32_t status;
        int32_t id;
    };
    // Rows differ in their upper bits to show that these do not count: 0x00000100 ends in 00 and
    // is no error, 0xFFFF0601 ends in 01 and gives 1000, 0x00281C10 ends in 10 and gives 2161.
    const Case cases[] = {
        {0, 0},           {0x12340000u, 0}, {0x00000100u, 0},    {1, 1000},         {0xFFFF0601u, 1000},
        {2, 2161},        {7, 2161},        {0x00281C10u, 2161}, {0xFFFFFFFFu, 2161}, {0x000000FFu, 2161},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textServicesErrorId(c.status), c.id) << std::hex << c.status;
    }
}

TEST(TextServicesRotation, OffsetsTurnByQuarterTurns) {
    // One quarter turn takes an offset (dx, dy) to (-dy, dx): for rotation 1, (3, 5) becomes (-5,
    // 3), so (10, 20) lands on (5, 23). Rotation 3 gives (5, -3) and lands on (15, 17). Rotation 4
    // is a full turn and matches rotation 0.
    struct Case {
        uint32_t rotation;
        int32_t x;
        int32_t y;
    };
    // (10, 20) moved by (3, 5).
    const Case cases[] = {{0, 13, 25}, {1, 5, 23}, {2, 7, 15}, {3, 15, 17}, {4, 13, 25}};
    for (const Case& c : cases) {
        int32_t x = 0;
        int32_t y = 0;
        rotateOffset(10, 20, c.rotation, 3, 5, &x, &y);
        EXPECT_EQ(x, c.x) << c.rotation;
        EXPECT_EQ(y, c.y) << c.rotation;
    }
}

TEST_F(TextServicesGlueTest, FailedStatusesRaiseScriptErrors) {
    struct Case {
        uint32_t status;
        int32_t id;
    };
    const Case cases[] = {{0x00120001u, 1000}, {0x00050507u, 2161}, {3, 2161}};
    for (const Case& c : cases) {
        expectError([&] { throwIfTextServicesFailed(c.status, toplevel); }, "Error", c.id);
    }
    // A status that is not zero is still a success when its low byte is 0, so testing the whole
    // word against zero would throw here.
    EXPECT_FALSE(catchError([&] { throwIfTextServicesFailed(0x12340000u, toplevel); }).has_value());
}

TEST_F(TextServicesGlueTest, OneContextWhateverTheToplevel) {
    EXPECT_EQ(currentTextServices(), nullptr);
    TextServicesContext* first = getTextServices(toplevel);
    ASSERT_NE(first, nullptr);
    // The address of a local stands in for a different toplevel. No Toplevel lives there, so the
    // call must return the existing context without reading through the argument, and the context
    // keeps the toplevel of the first call.
    auto* other = reinterpret_cast<tolvane::Toplevel*>(&first);
    EXPECT_EQ(getTextServices(other), first);
    EXPECT_EQ(first->toplevel, toplevel);
    EXPECT_EQ(currentTextServices(), first);
    releaseTextServices();
    EXPECT_EQ(currentTextServices(), nullptr);
}

TEST_F(TextServicesGlueTest, ReallocCopiesWhatFitsOnTheFixedHeap) {
    TextServicesContext* context = getTextServices(toplevel);
    tyk::tykMemory* memory = &context->memory;
    struct Case {
        size_t from;
        size_t to;
    };
    // The rows shrink and grow blocks of small and larger sizes; the last passes a null block,
    // which realloc must treat as a fresh allocation.
    const Case cases[] = {{100, 50}, {50, 100}, {5000, 6000}, {6000, 40}, {0, 64}};
    for (const Case& c : cases) {
        auto* block = static_cast<uint8_t*>(c.from ? memory->alloc(memory, c.from) : nullptr);
        for (size_t i = 0; i < c.from; ++i) {
            // Since 7 and 256 share no factor, any 256 neighbouring bytes all differ, so a copy
            // shifted by a few bytes is noticed.
            block[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        auto* moved = static_cast<uint8_t*>(memory->realloc(memory, block, c.to));
        ASSERT_NE(moved, nullptr);
        size_t kept = std::min(c.from, c.to);
        // Starting at kept means "no mismatch", so one expectation reports the first bad index.
        // With nothing to keep, as in the row from 0, the loop is skipped and the check passes.
        size_t wrong = kept;
        for (size_t i = 0; i < kept; ++i) {
            if (moved[i] != static_cast<uint8_t>(i * 7 + 1)) {
                wrong = i;
                break;
            }
        }
        EXPECT_EQ(wrong, kept) << c.from << " to " << c.to;
        std::memset(moved, 0xAB, c.to);  // the whole new size is usable
        memory->free(memory, moved);
    }
    memory->free(memory, nullptr);
}

TEST_F(TextServicesGlueTest, TheBusyLockExcludesAndWakesAWaiter) {
    bool held = false;
    // The second argument chooses between waiting (false) and a single try (true); the flag tells
    // whether this caller now holds the lock.
    textServicesLock(&held, false);
    ASSERT_TRUE(held);
    // Starts as true so that the failed try has to write false.
    bool second = true;
    textServicesLock(&second, true);
    EXPECT_FALSE(second) << "a try on a busy lock gives up";
    bool waiterGot = false;
    // The thread may reach the lock before or after the unlock below. Either order ends with it
    // holding the lock, so the result does not depend on scheduling.
    std::thread waiter([&] {
        bool flag = false;
        textServicesLock(&flag, false);
        waiterGot = flag;
        textServicesUnlock(&flag);
    });
    textServicesUnlock(&held);
    EXPECT_FALSE(held);
    // The join orders the thread's write to waiterGot before the read that follows.
    waiter.join();
    EXPECT_TRUE(waiterGot);
    bool again = false;
    textServicesLock(&again, true);
    EXPECT_TRUE(again);
    textServicesUnlock(&again);
}

TEST_F(TextServicesGlueTest, LowMemoryPurgesOnlyWhenAskedAndNotBusy) {
    TextServicesContext* context = getTextServices(toplevel);
    tyk::tykFont* font = dejaVu(context);
    if (!font) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    tyk::tykStatus status = 0;
    uint32_t glyph = tyk::tykFontGlyphForChar(&status, font, 'A');
    int32_t advance = tyk::tykFontAdvanceWidth(&status, font, glyph);
    // Glyph 0 is the missing glyph; with it, the comparison after the purge would prove nothing.
    ASSERT_NE(glyph, 0u);
    struct Case {
        int to;
        bool busy;
        int purges;
    };
    // The purge count is a running total, so the rows depend on their order: only a change to 0
    // with the lock free adds one, giving 1 and then 2.
    const Case cases[] = {{1, false, 0}, {2, false, 0}, {0, true, 0}, {0, false, 1}, {0, false, 2}};
    for (const Case& c : cases) {
        bool held = false;
        if (c.busy) {
            textServicesLock(&held, false);
        }
        context->oomCallback->memoryStatusChange(1, c.to);
        // In the rows that are not busy, held is false, so unlocking must leave a lock that was
        // not taken alone.
        textServicesUnlock(&held);
        EXPECT_EQ(context->oomCallback->purges, c.purges) << "to " << c.to << (c.busy ? " busy" : "");
    }
    // The purged font reads its tables again.
    EXPECT_EQ(tyk::tykFontGlyphForChar(&status, font, 'A'), glyph);
    EXPECT_EQ(tyk::tykFontAdvanceWidth(&status, font, glyph), advance);
    EXPECT_EQ(status, 0u);
}

TEST_F(TextServicesGlueTest, TheEngineFontSetIsMadeOnceAndStandsAsAnEmbeddedFontCharacter) {
    TextServicesContext* context = getTextServices(toplevel);
    ASSERT_EQ(context->fontSet, nullptr) << "made on first use only";
    tyk::tykFont* set = getEngineFontSet(context);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(getEngineFontSet(context), set);
    EXPECT_NE(context->fontCollection, nullptr);
    // An embedded font (format word 0) that answers glyphs and metrics.
    EXPECT_EQ(tyk::tykFontFormatWord(set), 0u);
    tyk::tykStatus status = 0;
    EXPECT_GT(tyk::tykFontUnitsPerEm(&status, set), 0);
    EXPECT_EQ(status, 0u);
    // Its client data is the context's font character record: a CFF font
    // character (tag 91) with wide codes whose font data is the set.
    ASSERT_NE(context->fontSetCharacter, nullptr);
    EXPECT_EQ(tyk::tykFontUserData(set), context->fontSetCharacter);
    SCharacter* record = context->fontSetCharacter;
    EXPECT_EQ(record->m_type, SCharacter::kFont);
    EXPECT_EQ(record->m_tagCode, 91);
    EXPECT_NE(record->u.font.flags & SCharacter::kFontWideCodesFlag, 0);
    // This closes the circle: the set's user data leads to the record, and the record's font data
    // leads back to the set.
    EXPECT_EQ(EmbeddedFontTextServices::textServicesFont(record->getFontData()), set);
}

TEST_F(TextServicesGlueTest, TheBusyLockIsTheEmbeddedFontGuard) {
    // One lock: the hand-over of embedded fonts and the text engine's work
    // exclude each other.
    EmbeddedFontTextServices* fonts = EmbeddedFontTextServices::processServices();
    bool held = false;
    textServicesLock(&held, false);
    ASSERT_TRUE(held);
    // The try comes from the thread that already holds the lock, so the lock does not nest.
    EXPECT_FALSE(fonts->tryEnterGuard());
    textServicesUnlock(&held);
    ASSERT_TRUE(fonts->tryEnterGuard());
    bool tried = true;
    textServicesLock(&tried, true);
    EXPECT_FALSE(tried) << "the font guard holds the lock";
    fonts->leaveGuard();
    textServicesLock(&tried, true);
    EXPECT_TRUE(tried);
    textServicesUnlock(&tried);
}

TEST_F(TextServicesGlueTest, TheServicesNamesReachTheLibrary) {
    TextServicesContext* context = getTextServices(toplevel);
    // A name no face has finds nothing; an empty request is refused.
    static const std::u16string kMissing = u"No Such Face Anywhere 156";
    tyk::tykFontRequest missing{reinterpret_cast<const uint16_t*>(kMissing.data()),
                                static_cast<uint32_t>(kMissing.size()), 0, 0};
    tyk::tykStatus status = 0;
    EXPECT_EQ(tyk::tykFindDeviceFont(&status, context->registry, &missing), nullptr);
    tyk::tykFontRequest empty{nullptr, 0, 0, 0};
    EXPECT_EQ(tyk::tykFindDeviceFont(&status, context->registry, &empty), nullptr);
    // A font set needs a collection.
    status = 0;
    EXPECT_EQ(tyk::tykCreateFontSet(&context->memory, &status, nullptr), nullptr);
    EXPECT_NE(tyk::tykStatusKind(status), 0u);
    // A collection of its own makes a set of its own, released with it.
    status = 0;
    tyk::tykFontCollection* collection = tyk::tykCreateFontCollection(&context->memory, &status);
    ASSERT_NE(collection, nullptr);
    tyk::tykFont* set = tyk::tykCreateFontSet(&context->memory, &status, collection);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(status, 0u);
    EXPECT_GT(tyk::tykFontUnitsPerEm(&status, set), 0);
    // The set was built on the collection, so it is released first.
    tyk::tykReleaseFontSet(set);
    collection->release(collection);
}

}  // namespace
