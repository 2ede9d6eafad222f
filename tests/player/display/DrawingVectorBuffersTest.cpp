// The buffers of a drawing command's vector data: reserving hands back the
// first new entry, grows an array to exactly what it then holds and keeps
// what it held; sizes an array cannot take (past 32 bits, past one
// command's limit, or memory refused) answer null and change nothing; a
// clone holds copies sized to the counts.
#include "player/display/surfaces/DrawingVectorBuffers.h"

#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Ints = DrawingVectorBuffers::Ints;

// Names one of the three arrays, so that the same checks can run over each of them in a loop or a
// table.
enum class Which { First, Floats, Third };

const DrawingVectorBuffers::Array& arrayOf(const DrawingVectorBuffers& b, Which w)
{
    return w == Which::Floats ? b.floats() : b.ints(w == Which::First ? Ints::First : Ints::Third);
}

// Float entries come back as 32-bit words, so one caller can stamp and compare the entries of any
// array bit for bit. A null answer stays null through the cast.
uint32_t* reserveIn(DrawingVectorBuffers& b, Which w, uint32_t n)
{
    if (w == Which::Floats)
        return reinterpret_cast<uint32_t*>(b.reserveFloats(n));
    return b.reserveInts(n, w == Which::First ? Ints::First : Ints::Third);
}

TEST(DrawingVectorBuffers, ReservingGrowsToExactlyWhatItHoldsAndKeepsItsEntries)
{
    struct Step {
        Which array;
        uint32_t n;
        uint32_t capacityAfter;
    };
    // The rows build on each other within an array, so their order matters: the floats go 0, 100,
    // 128, 129, 1129. The third array starts empty, so 300 entries give a capacity of 300, not 128
    // + 300.
    const Step steps[] = {
        {Which::Floats, 0, 128},      // nothing reserved: the room stays
        {Which::Floats, 100, 128},    // inside the first room
        {Which::Floats, 28, 128},     // exactly the room
        {Which::Floats, 1, 129},      // one past it: exactly what it holds
        {Which::Floats, 1000, 1129},  // far past it
        {Which::First, 128, 128},
        {Which::First, 5, 133},
        {Which::Third, 300, 300},
    };
    DrawingVectorBuffers b(nullptr);
    EXPECT_EQ(b.owner(), nullptr);
    for (Which w : {Which::First, Which::Floats, Which::Third}) {
        EXPECT_EQ(arrayOf(b, w).count, 0u);
        EXPECT_EQ(arrayOf(b, w).capacity, DrawingVectorBuffers::kInitialCapacity);
    }
    // The stamp runs on across the arrays, so no two entries share a value and one lost or copied
    // to the wrong place shows up.
    uint32_t stamp = 1;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "reserve " << s.n << " in array " << static_cast<int>(s.array));
        // A reference, so the checks after the call see the new count, capacity and data; the old
        // count and entries are copied out first because growing may move them.
        const DrawingVectorBuffers::Array& a = arrayOf(b, s.array);
        const uint32_t before = a.count;
        const std::vector<uint32_t> held(a.data, a.data + before);
        uint32_t* first = reserveIn(b, s.array, s.n);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, a.data + before) << "the first new entry";
        EXPECT_EQ(a.count, before + s.n);
        EXPECT_EQ(a.capacity, s.capacityAfter);
        EXPECT_EQ(std::vector<uint32_t>(a.data, a.data + before), held) << "the entries it held";
        // With n at 0 there is no last entry, and n - 1 would wrap around. The check has to come
        // before the stamps are written.
        if (s.n) {
            EXPECT_EQ(first[s.n - 1], 0u) << "the last new entry is zeroed";
        }
        for (uint32_t i = 0; i < s.n; ++i)
            first[i] = stamp++;
    }
    b.clear();
    EXPECT_EQ(b.floats().count, 0u);
    EXPECT_EQ(b.floats().capacity, 1129u) << "clearing keeps the room";
}

TEST(DrawingVectorBuffers, SizesAnArrayCannotTakeAnswerNullAndChangeNothing)
{
    // Static, so the lambda can read it without a capture.
    static bool refuse = false;
    const Krgc::SystemMalloc system = Krgc::replaceSystemMalloc(
        [](size_t size) -> void* { return refuse ? nullptr : std::malloc(size); });
    struct Row {
        const char* name;
        uint32_t held;
        uint32_t n;
        bool memoryRefused;
    };
    // In the second row, 100 + (UINT32_MAX - 50) wraps to 49 in 32 bits, which would seem to fit.
    // In the fourth, 10 + (limit - 9) is the limit plus one. The last needs 1010 entries, more
    // than the initial 128, so it must ask for memory.
    const Row rows[] = {
        {"the largest count", 0, UINT32_MAX, false},
        {"a count past 32 bits", 100, UINT32_MAX - 50, false},
        {"one past a command's limit", 0, DrawingVectorBuffers::kMaxEntries + 1, false},
        {"the limit reached from a held count", 10, DrawingVectorBuffers::kMaxEntries - 9, false},
        {"memory refused", 10, 1000, true},
    };
    const double start = testsupport::threadCpuSeconds();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (Which w : {Which::First, Which::Floats, Which::Third}) {
            DrawingVectorBuffers b(nullptr);
            ASSERT_NE(reserveIn(b, w, row.held), nullptr);
            // A copy of the array's fields, data pointer included, to hold against the state after
            // the refused call.
            const DrawingVectorBuffers::Array before = arrayOf(b, w);
            // Refusal covers just the one call under test; the reservations around it get memory
            // as usual.
            refuse = row.memoryRefused;
            EXPECT_EQ(reserveIn(b, w, row.n), nullptr);
            refuse = false;
            const DrawingVectorBuffers::Array& after = arrayOf(b, w);
            EXPECT_EQ(after.count, before.count);
            EXPECT_EQ(after.capacity, before.capacity);
            EXPECT_EQ(after.data, before.data);
            EXPECT_NE(reserveIn(b, w, 1), nullptr) << "the array still takes a size it can hold";
        }
    }
    Krgc::replaceSystemMalloc(system);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
}

TEST(DrawingVectorBuffers, ACloneHoldsCopiesSizedToTheCounts)
{
    // The test only compares this address and never reads through it.
    auto* owner = reinterpret_cast<SObject*>(uintptr_t{0x1000});
    DrawingVectorBuffers b(owner);
    // 200 floats outgrow the first room while three ints leave most of theirs unused, so the
    // clone's capacities must follow the counts: 200, 3 and 0.
    float* f = b.reserveFloats(200);
    for (int i = 0; i < 200; ++i)
        f[i] = static_cast<float>(i) * 0.5f;
    uint32_t* first = b.reserveInts(3);
    first[0] = 7;
    first[1] = 8;
    first[2] = 9;
    DrawingVectorBuffers* copy = DrawingVectorBuffers::clone(b);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->owner(), owner);
    for (Which w : {Which::First, Which::Floats, Which::Third}) {
        const DrawingVectorBuffers::Array& from = arrayOf(b, w);
        const DrawingVectorBuffers::Array& to = arrayOf(*copy, w);
        EXPECT_EQ(to.count, from.count);
        EXPECT_EQ(to.capacity, from.count);
        EXPECT_NE(to.data, from.data);
        EXPECT_EQ(std::vector<uint32_t>(to.data, to.data + to.count),
                  std::vector<uint32_t>(from.data, from.data + from.count));
    }
    // The copy grows on its own.
    ASSERT_NE(copy->reserveInts(1, Ints::Third), nullptr);
    // The copy's third array started with no room at all, so this entry made it grow, and the
    // source's count must not follow.
    EXPECT_EQ(copy->ints(Ints::Third).count, 1u);
    EXPECT_EQ(b.ints(Ints::Third).count, 0u);
    delete copy;
}

}  // namespace
