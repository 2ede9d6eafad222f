// The client contracts: status words, table readers over sources and bytes,
// locking, purging and the fixed-point helpers.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>

#include "tests/support/text/TestFontSource.h"
#include "tests/support/text/TestMemory.h"
#include "text/services/sites/FontObjectSites.h"
#include "text/services/sites/HeadSites.h"
#include "text/services/sites/PlatformFontSites.h"
#include "text/services/tykFixed.h"
#include "text/services/tykTableReader.h"

namespace tyk {
namespace {

using test::TestFontSource;
using test::TestMemory;

// Drives the table reader through its function pointers against a font source that counts its
// loads, then checks the fixed-point helpers and the status codes against literal values. The
// fixture's eight-byte head table supplies most of the expected bytes, so changing one of them
// breaks several tests. A reader test creates a reader, reads or locks through a status word,
// checks the kind of failure or the load count, and releases the reader before TearDown looks for
// live blocks. A failure stays in its status word and blocks later work, so steps that expect a
// failure use a fresh status or reset the shared one.
constexpr std::uint32_t kHead = tykTag('h', 'e', 'a', 'd');
constexpr std::uint32_t kGlyf = tykTag('g', 'l', 'y', 'f');

// A closure per case lets cases with quite different steps share one loop; the name becomes the
// trace text shown with a failure.
struct ClientInterfaceEdge {
    const char* name;
    std::function<void()> run;
};

// source is given the address of memory, so memory has to be declared first: it is then
// constructed before source and destroyed after it.
class ClientInterface : public ::testing::Test {
protected:
    TestMemory memory;
    tykStatus status = 0;
    TestFontSource source{&memory};

    // Offsets 0 to 7 are valid. Bytes 2 and 3 have their top bit set, which the sign-extension
    // checks rely on, and the last four read as 0x12345678.
    void SetUp() override { source.addTable(kHead, {0x00, 0x01, 0x80, 0xFF, 0x12, 0x34, 0x56, 0x78}); }
    // Runs while the members are still alive, so a test has to release its own readers; nothing is
    // cleaned up for it before the count.
    void TearDown() override { EXPECT_EQ(memory.live, 0u) << "blocks leaked"; }

    // The caller owns the result and releases it. It is null when the tag is missing, when status
    // is already set and when the allocation fails.
    tykTableReader* reader(std::uint32_t tag = kHead)
    {
        return tykTableReaderCreate(&memory, &status, &source, 0, tag);
    }
};

// The closures create readers through the fixture's status but read and lock through a local s, so
// an expected failure does not stop the next case from creating its reader.
TEST_F(ClientInterface, EdgeCases)
{
    const ClientInterfaceEdge cases[] = {
        {"two failures keep the first code",
         [&] {
             tykStatus s = 0;
             tykSetStatus(&s, sites::kHeadBadMajorVersion);
             // This second failure must leave s alone: the value, kind and component checked next
             // are all those of the head failure.
             tykSetStatus(&s, sites::kFontCreateOutOfMemory);
             EXPECT_EQ(s, 0x002B1007u);
             EXPECT_EQ(tykStatusKind(s), tykKindMalformedFont);
             EXPECT_EQ(tykStatusComponent(s), tykComponentHead);
         }},
        {"readU16 at length - 1 fails, readU8 there succeeds",
         [&] {
             tykTableReader* r = reader();
             tykStatus s = 0;
             // Two bytes at offset 7 would need offsets 7 and 8, and the table ends at 7. One byte
             // at the same offset fits and is the last one, 0x78.
             EXPECT_EQ(r->readU16(r, &s, 7), 0u);
             EXPECT_EQ(tykStatusKind(s), tykKindDataUnavailable);
             s = 0;
             EXPECT_EQ(r->readU8(r, &s, 7), 0x78u);
             EXPECT_EQ(s, 0u);
             r->release(r);
         }},
        {"lock at offset = length grants 0 without error; length + 1 is kind 6",
         [&] {
             tykTableReader* r = reader();
             tykStatus s = 0;
             tykTableRange range;
             range.offset = 8;
             // A length of -1 asks for all bytes from the offset to the end. At offset 8 of 8 that
             // is none, so the lock succeeds with nothing to undo: no base and no lock counted.
             range.length = -1;
             r->lock(r, &s, &range);
             EXPECT_EQ(s, 0u);
             EXPECT_EQ(range.length, 0);
             EXPECT_EQ(range.lockedBase, nullptr);
             EXPECT_EQ(r->lockCount, 0u);
             // One past the end is an error instead of an empty grant. The length is still set to
             // 0, so a caller that loops over it touches no bytes.
             range.offset = 9;
             range.length = -1;
             r->lock(r, &s, &range);
             EXPECT_EQ(tykStatusKind(s), tykKindDataUnavailable);
             EXPECT_EQ(range.length, 0);
             r->release(r);
         }},
        {"a reader for a missing tag is nothing and leaves the status 0",
         [&] {
             tykStatus s = 0;
             // Null alone does not mean failure: the caller has to look at the status to tell an
             // absent table from an error.
             EXPECT_EQ(tykTableReaderCreate(&memory, &s, &source, 0, kGlyf), nullptr);
             EXPECT_EQ(s, 0u);
         }},
        {"after a purge the next read asks the source again",
         [&] {
             tykTableReader* r = reader();
             tykStatus s = 0;
             int before = source.loads;
             // The first read loads the table. The second, at another offset, is served from the
             // data already held, so the two together raise the count by one.
             EXPECT_EQ(r->readU8(r, &s, 1), 1u);
             EXPECT_EQ(source.loads, before + 1);
             EXPECT_EQ(r->readU8(r, &s, 2), 0x80u);
             EXPECT_EQ(source.loads, before + 1);
             // With no lock held the purge drops the data at once, and the next read has to load
             // again to return the same byte.
             r->purgeCache(r);
             EXPECT_EQ(r->data, nullptr);
             EXPECT_EQ(r->readU8(r, &s, 2), 0x80u);
             EXPECT_EQ(source.loads, before + 2);
             EXPECT_EQ(s, 0u);
             r->release(r);
         }},
        {"fixed-point examples",
         [&] {
             EXPECT_EQ(tykFixedMul16(0x10000, 0x10000), 0x10000);
             EXPECT_EQ(tykFixedMul16(INT32_MAX, INT32_MAX), INT32_MAX);
             EXPECT_EQ(std::uint32_t(tykFixedDiv16(-1, 0)), 0x80000000u);
             // -1.5 becomes -1 while 1.5 becomes 2: halves round towards positive infinity, not
             // away from zero.
             EXPECT_EQ(tykFixedMulDiv(-3, 1, 2), -1);
             EXPECT_EQ(tykFixedMulDiv(3, 1, 2), 2);
         }},
    };
    for (const ClientInterfaceEdge& edge : cases) {
        SCOPED_TRACE(edge.name);
        // A failure left here by one case would make reader() return null in the next.
        status = 0;
        edge.run();
    }
}

TEST_F(ClientInterface, ReadsAreBigEndianAndSignExtend)
{
    tykTableReader* r = reader();
    EXPECT_EQ(r->readU8(r, &status, 3), 0xFFu);
    EXPECT_EQ(r->readS8(r, &status, 3), -1);
    EXPECT_EQ(r->readU16(r, &status, 2), 0x80FFu);
    // 0x80FF is 33023 unsigned; with its top bit set the signed read gives 33023 - 65536 = -32513.
    EXPECT_EQ(r->readS16(r, &status, 2), -32513);
    // Three bytes from an odd offset, 01 80 FF: reads need no alignment.
    EXPECT_EQ(r->readU24(r, &status, 1), 0x0180FFu);
    EXPECT_EQ(r->readU32(r, &status, 4), 0x12345678u);
    EXPECT_EQ(r->readU32(r, &status, 0), 0x000180FFu);
    EXPECT_EQ(r->readS32(r, &status, 2), std::int32_t(0x80FF1234u));
    EXPECT_EQ(status, 0u);
    r->release(r);
}

TEST_F(ClientInterface, OffsetPlusWidthDoesNotWrap)
{
    // 0xFFFFFFFE + 4 wraps to 2 in 32 bits, which would pass the bounds test.
    tykTableReader* r = reader();
    EXPECT_EQ(r->readU32(r, &status, 0xFFFFFFFEu), 0u);
    EXPECT_EQ(tykStatusKind(status), tykKindDataUnavailable);
    // For three bytes, 0xFFFFFFFF wraps to 2 and 0xFFFFFFFD to exactly 0; for two bytes,
    // 0xFFFFFFFF wraps to 1. 0xFFFFFFFC wraps for neither width and takes the plain out-of-range
    // path.
    for (std::uint32_t offset : {0xFFFFFFFFu, 0xFFFFFFFDu, 0xFFFFFFFCu}) {
        tykStatus s = 0;
        EXPECT_EQ(r->readU24(r, &s, offset), 0u);
        EXPECT_EQ(tykStatusKind(s), tykKindDataUnavailable);
        s = 0;
        EXPECT_EQ(r->readU16(r, &s, offset), 0u);
        EXPECT_EQ(tykStatusKind(s), tykKindDataUnavailable);
    }
    r->release(r);
}

TEST_F(ClientInterface, BeyondAndUnavailableHaveTheirOwnSitesPerWidth)
{
    tykTableReader* r = reader();
    std::uint32_t codes[4];
    // w stands for a width of w + 1 bytes, each read at offset 8, just past the end. The status is
    // fresh per width because a code already set would be kept, and the four codes could not
    // differ.
    for (int w = 0; w < 4; w++) {
        tykStatus s = 0;
        if (w == 0)
            r->readU8(r, &s, 8);
        if (w == 1)
            r->readU16(r, &s, 8);
        if (w == 2)
            r->readU24(r, &s, 8);
        if (w == 3)
            r->readU32(r, &s, 8);
        codes[w] = s;
        EXPECT_EQ(tykStatusComponent(s), tykComponentTableReader);
    }
    EXPECT_NE(codes[0], codes[1]);
    EXPECT_NE(codes[1], codes[2]);
    EXPECT_NE(codes[2], codes[3]);
    // A load failure is another site of the same kind.
    r->purgeCache(r);
    // The table goes after the purge; bytes still held by the reader would let the read below
    // succeed without the source.
    source.tables.erase(kHead);
    tykStatus s = 0;
    EXPECT_EQ(r->readU16(r, &s, 0), 0u);
    EXPECT_EQ(tykStatusKind(s), tykKindDataUnavailable);
    // Offset 0 is within the table's former length, so this failure comes from loading, and it
    // must not reuse the code that the two-byte bounds failure left in codes[1].
    EXPECT_NE(s, codes[1]);
    r->release(r);
}

TEST_F(ClientInterface, StickyStatusMakesLoadsFail)
{
    tykTableReader* r = reader();
    // Set only after the reader exists, since creation with a failed status gives null.
    status = sites::kHeadBadMajorVersion;
    EXPECT_EQ(r->readU8(r, &status, 0), 0u);
    EXPECT_EQ(status, sites::kHeadBadMajorVersion);
    // The read gave up before reaching the source, and the earlier code is still in place.
    EXPECT_EQ(source.loads, 0);
    // Constructors do nothing when the status is already set.
    EXPECT_EQ(tykTableReaderCreate(&memory, &status, &source, 0, kHead), nullptr);
    // Null with length 0 is accepted when the status is clear, so the refusal here comes from the
    // status alone.
    EXPECT_EQ(tykTableReaderOverBytes(&memory, &status, nullptr, 0), nullptr);
    r->release(r);
}

TEST_F(ClientInterface, LockGrantsTheSmallerOfRequestAndRest)
{
    tykTableReader* r = reader();
    tykTableRange range;
    range.offset = 2;
    // From offset 2 of 8 only 6 bytes are left. The grant is written back to length, so callers
    // must use that value and not the one they asked for.
    range.length = 100;
    r->lock(r, &status, &range);
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(range.length, 6);
    EXPECT_EQ(range.pointer[0], 0x80);
    EXPECT_EQ(r->lockCount, 1u);
    // Locking a locked range unlocks it first.
    range.offset = 4;
    range.length = 2;
    r->lock(r, &status, &range);
    EXPECT_EQ(range.length, 2);
    EXPECT_EQ(range.pointer[1], 0x34);
    // A count of 2 would mean that the first lock was never given back, and the single unlock
    // below could not bring it to 0.
    EXPECT_EQ(r->lockCount, 1u);
    r->unlock(r, &range);
    EXPECT_EQ(r->lockCount, 0u);
    EXPECT_EQ(range.lockedBase, nullptr);
    r->release(r);
}

TEST_F(ClientInterface, PurgeWhileLockedKeepsTheLockedData)
{
    tykTableReader* r = reader();
    tykTableRange range;
    range.offset = 0;
    range.length = -1;
    r->lock(r, &status, &range);
    ASSERT_EQ(range.length, 8);
    int loads = source.loads;
    r->purgeCache(r);
    // The source has a cache of its own, and the locked pointer must survive the purging of
    // either.
    source.purgeCache(&source);
    // Reads of the locked bytes stay valid (checked by the address sanitizer)
    // and the reader does not load the table again while locked.
    EXPECT_EQ(range.pointer[7], 0x78);
    EXPECT_EQ(r->readU32(r, &status, 4), 0x12345678u);
    EXPECT_EQ(source.loads, loads);
    r->unlock(r, &range);
    // With the lock gone the purge takes effect, and the next read costs exactly one more load.
    r->purgeCache(r);
    EXPECT_EQ(r->readU32(r, &status, 4), 0x12345678u);
    EXPECT_EQ(source.loads, loads + 1);
    EXPECT_EQ(status, 0u);
    r->release(r);
}

TEST_F(ClientInterface, ResolveLengthAsksTheSourceOnce)
{
    tykTableReader* r = reader();
    // Creation does not ask for the length. It stays marked as unknown until resolveLength, which
    // learns it without loading the table.
    EXPECT_EQ(r->length, tykLengthUnknown);
    r->resolveLength(r);
    EXPECT_EQ(r->length, 8u);
    EXPECT_EQ(source.loads, 0);
    r->release(r);
}

TEST_F(ClientInterface, ReaderCreationFailures)
{
    TestFontSource client(&memory, tykSourceKindClient);
    client.addTable(kHead, {1, 2, 3});
    // Refused although the source has the table: a source of the client kind hands out readers
    // through its own createReader.
    EXPECT_EQ(tykTableReaderCreate(&memory, &status, &client, 0, kHead), nullptr);
    EXPECT_EQ(tykStatusKind(status), tykKindInvalidArgument);

    // Without the reset, reader() would return null because of the old failure and the allocation
    // would never be tried.
    status = 0;
    // An argument of 1 fails the very next allocation, here one made while creating the reader.
    memory.failAfter(1);
    EXPECT_EQ(reader(), nullptr);
    EXPECT_EQ(tykStatusKind(status), tykKindOutOfMemory);
    memory.neverFail();

    status = 0;
    EXPECT_EQ(tykTableReaderOverBytes(&memory, &status, nullptr, -1), nullptr);
    EXPECT_EQ(tykStatusKind(status), tykKindInvalidArgument);
}

TEST_F(ClientInterface, KindOneSourceServesItsOwnReaders)
{
    TestFontSource client(&memory, tykSourceKindClient);
    client.addTable(kHead, {0xCA, 0xFE, 0xBA, 0xBE});
    // The test brackets createReader itself, so each counter must read exactly 1 afterwards.
    client.beginLoad(&status, &client, nullptr);
    tykTableReader* r = client.createReader(&memory, &status, &client, 0, kHead);
    client.endLoad(&status, &client);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(client.beginLoads, 1);
    EXPECT_EQ(client.endLoads, 1);
    EXPECT_EQ(r->readU32(r, &status, 0), 0xCAFEBABEu);
    EXPECT_EQ(client.hasTable(&status, &client, 0, kGlyf), 0);
    EXPECT_EQ(status, 0u);
    r->release(r);
}

TEST_F(ClientInterface, ReaderOverEmptyBytes)
{
    tykTableReader* r = tykTableReaderOverBytes(&memory, &status, nullptr, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->readU8(r, &status, 0), 0u);
    EXPECT_EQ(tykStatusKind(status), tykKindDataUnavailable);
    // The read above left its failure in status, so the lock needs a status of its own to show
    // that an empty grant is no error.
    tykStatus s = 0;
    tykTableRange range;
    r->lock(r, &s, &range);
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(range.length, 0);
    r->release(r);
}

TEST(FixedPoint, Table)
{
    struct Case {
        const char* name;
        std::int32_t (*f)(std::int32_t, std::int32_t);
        std::int32_t a, b, want;
    };
    // Halves round up: 1 by 0x8000 gives 1, -1 by 0x8000 gives 0. Results that do not fit go to
    // the nearer limit: in mul11, 2^21 by 2^21 is 2^42, and shifted down by 11 that is 2^31, one
    // more than INT32_MAX. Division by zero takes the limit with the dividend's sign, and zero
    // counts as positive.
    const Case cases[] = {
        {"mul16 one by one", tykFixedMul16, 0x10000, 0x10000, 0x10000},
        {"mul16 half rounds up", tykFixedMul16, 1, 0x8000, 1},
        {"mul16 negative half rounds up", tykFixedMul16, -1, 0x8000, 0},
        {"mul16 -1.5 to -1", tykFixedMul16, -3, 0x8000, -1},
        {"mul16 just below 2^47", tykFixedMul16, 0x7FFFFFFF, 0xFFFF, 0x7FFF7FFF},
        {"mul16 saturates at 2^47", tykFixedMul16, 0x1000000, 0x800000, INT32_MAX},
        {"mul16 saturates low", tykFixedMul16, -0x1000000, 0x800000, INT32_MIN},
        {"mul16 just inside 2^47", tykFixedMul16, 0x1000000, 0x7FFFFF, 0x7FFFFF00},
        // Products just below the limit round up to 2^31: they saturate.
        {"mul16 2^47 - 1 rounds onto 2^31", tykFixedMul16, 10610063, 13264529, INT32_MAX},
        {"mul16 -(2^47 - 1) rounds to -2^31", tykFixedMul16, -10610063, 13264529, INT32_MIN},
        {"mul30 2^61 - 2^28 rounds onto 2^31", tykFixedMul30, 1879048192, 1227133513, INT32_MAX},
        {"mul30 one times the largest", tykFixedMul30, 0x40000000, 0x7FFFFFFF, 0x7FFFFFFF},
        {"mul11 one by one", tykFixedMul11, 0x800, 0x800, 0x800},
        {"mul11 saturates at 2^42", tykFixedMul11, 0x200000, 0x200000, INT32_MAX},
        {"mul11 saturates low", tykFixedMul11, 0x200000, -0x200000, INT32_MIN},
        {"div16 one third", tykFixedDiv16, 1, 3, 0x5555},
        {"div16 two thirds", tykFixedDiv16, 2, 3, 0xAAAB},
        {"div16 minus two thirds", tykFixedDiv16, -2, 3, -0xAAAB},
        {"div16 half of a unit rounds up", tykFixedDiv16, 1, 0x20000, 1},
        {"div16 negative half rounds up", tykFixedDiv16, -1, 0x20000, 0},
        {"div16 by zero positive", tykFixedDiv16, 5, 0, INT32_MAX},
        {"div16 zero by zero", tykFixedDiv16, 0, 0, INT32_MAX},
        {"div16 by zero negative", tykFixedDiv16, -1, 0, INT32_MIN},
        {"div16 overflow positive", tykFixedDiv16, 0x8000, 1, INT32_MAX},
        {"div16 overflow negative", tykFixedDiv16, 0x8000, -1, INT32_MIN},
        {"div16 just fits", tykFixedDiv16, 0x7FFF, 1, 0x7FFF0000},
        {"div11 three halves", tykFixedDiv11, 3, 2, 0xC00},
        {"div11 overflow", tykFixedDiv11, 0x100000, 1, INT32_MAX},
        {"div11 by zero negative", tykFixedDiv11, -7, 0, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.f(c.a, c.b), c.want);
    }
}

TEST(FixedPoint, MulDiv)
{
    struct Case {
        std::int32_t a, b, c, want;
    };
    // With c = 0 the sign of a times b picks the limit, so {1, -1, 0} gives INT32_MIN. Halves
    // round up for negative divisors too: 21 / -2 is -10.5 and gives -10. The last row needs a
    // product wider than 32 bits.
    const Case cases[] = {
        {-3, 1, 2, -1}, {3, 1, 2, 2}, {0, 5, 0, INT32_MAX}, {-1, 1, 0, INT32_MIN}, {1, -1, 0, INT32_MIN},
        {-1, -1, 0, INT32_MAX}, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, {INT32_MAX, 2, 1, INT32_MAX},
        {INT32_MIN, 2, 1, INT32_MIN}, {INT32_MIN, 1, 1, INT32_MIN}, {7, 3, -2, -10}, {-7, 3, -2, 11},
        // The shift path for c = 2^22 rounds like the general one.
        {0x200000, 1, 0x400000, 1}, {-0x200000, 1, 0x400000, 0}, {-0x200001, 1, 0x400000, -1},
        {0x40000000, 0x40000000, 0x400000, INT32_MAX}, {-0x40000000, 0x40000000, 0x400000, INT32_MIN},
        {1000 * 2048, 12 * 2048, 2048 * 2048, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " * " << c.b << " / " << c.c);
        EXPECT_EQ(tykFixedMulDiv(c.a, c.b, c.c), c.want);
    }
    // The shift path against the general path on random operands.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; i++) {
        std::int32_t a = std::int32_t(random());
        // Shifting by 0 to 30 bits spreads b over many magnitudes, so that results within range
        // turn up as well as saturated ones.
        std::int32_t b = std::int32_t(random()) >> (random() % 31);
        std::int64_t n = std::int64_t(a) * b;
        // Rounds halves up without shifting. A negative n is negated, gets one less than half the
        // divisor and is negated back: n = -0x200000, minus one half, gives 0x3FFFFF / 0x400000 =
        // 0.
        std::int64_t exact = n >= 0 ? (n + 0x200000) / 0x400000 : -((-n + 0x1FFFFF) / 0x400000);
        std::int32_t want = exact > INT32_MAX ? INT32_MAX : exact < INT32_MIN ? INT32_MIN : std::int32_t(exact);
        ASSERT_EQ(tykFixedMulDiv(a, b, 0x400000), want) << a << " " << b;
    }
}

TEST(StatusCodes, TellingExamplesDecompose)
{
    EXPECT_EQ(sites::kFontCreateOutOfMemory, 0x018D0601u);
    EXPECT_EQ(tykStatusKind(sites::kFontCreateOutOfMemory), tykKindOutOfMemory);
    EXPECT_EQ(tykStatusComponent(sites::kFontCreateOutOfMemory), tykComponentFont);
    // The site is the upper half of the word: 0x018D0601 carries 0x18D there.
    EXPECT_EQ(tykStatusSite(sites::kFontCreateOutOfMemory), 0x18Du);
    EXPECT_EQ(tykStatusComponent(sites::kPlatformFontWithoutOutlines), tykComponentPlatformFont);
    EXPECT_EQ(tykStatusKind(sites::kPlatformFontWithoutOutlines), tykKindMalformedFont);
}

} // namespace
} // namespace tyk
