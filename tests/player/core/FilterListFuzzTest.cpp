// The SWF filter-list reader over hostile bytes: a list of every kind the
// PlaceObject3 tags and DefineButton2 records carry, mutated byte by byte,
// cut and grown, each read into records that are then compared, cloned and
// asked for their reach. Run under asan no read passes the tag's bytes (the
// reader's block is an exact heap copy), and a count of 255 convolution
// filters of 255 entries each reads within a second.
#include "tests/player/core/CoreTest.h"

#include "render/surfaces/SurfaceHelpers.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/player/core/FilterRecordBytes.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace filter_list_fuzz_test {

using filter_record_bytes::FilterBytes;

using filter_record_bytes::ReaderOver;

// One record of each of the eight kinds of the SWF list.
std::vector<uint8_t> seedList()
{
    FilterBytes b;
    b.u8(8);
    b.append(filter_record_bytes::dropShadowRecord(0x80112233u, 4, 4, 0.5, 3));
    b.append(filter_record_bytes::blurRecord(5, 6, 2));
    b.u8(SurfaceFilter::kGlow).rgba(0xFF00FF00u).fixed(6).fixed(6).u16(512).u8(0x20 | 1);
    b.u8(SurfaceFilter::kBevel).rgba(0xFFFFFFFFu).rgba(0xFF000000u).fixed(4).fixed(4).fixed(1).fixed(4).u16(256)
        .u8(0x80 | 0x20 | 0x10 | 1);
    for (uint8_t id : {uint8_t{SurfaceFilter::kGradientGlow}, uint8_t{SurfaceFilter::kGradientBevel}}) {
        b.u8(id).u8(3);
        for (uint32_t c : {0xFF0000FFu, 0x8000FF00u, 0x00FF0000u})
            b.rgba(c);
        b.u8(0).u8(128).u8(255);
        b.fixed(3).fixed(3).fixed(1).fixed(2).u16(384).u8(0x80 | 0x10 | 2);
    }
    b.u8(SurfaceFilter::kConvolution).u8(3).u8(3).f32(9.0f).f32(0.0f);
    for (int k = 0; k < 9; ++k)
        b.f32(1.0f);
    b.rgba(0xFF000000u).u8(0x03);
    b.u8(SurfaceFilter::kColorMatrix);
    for (int k = 0; k < 20; ++k)
        b.f32(k % 6 == 0 ? 1.0f : 0.0f);
    return b.bytes;
}

class FilterListFuzzTest : public CoreTest {
protected:
    // Reads the list and runs every record through equality, cloning and
    // its reach; the number of records read (-1: refused).
    int32_t exercise(const std::vector<uint8_t>& bytes)
    {
        ReaderOver reader(bytes);
        SurfaceFilterList* list = player->readFilterList(reader.parser);
        EXPECT_LE(reader.parser.m_pos, static_cast<int32_t>(bytes.size())) << "the reader stays inside the tag";
        if (!list)
            return -1;
        SurfaceFilterList copy;
        copyFilterList(copy, *list);
        EXPECT_EQ(copy.count(), list->count());
        for (SurfaceFilter *f = list->first(), *c = copy.first(); f && c; f = f->next, c = c->next) {
            // A record holding a NaN is unequal to itself; its clone answers
            // the same.
            EXPECT_EQ(c->isEqual(*f), f->isEqual(*f)) << f->className();
            EXPECT_EQ(c->filterType(), f->filterType());
            const SRECT bounds{0, 64, 0, 48};
            SRECT grown{};
            f->growBounds(bounds, bounds, &grown, 1, FilterScale{});
            SRECT cloneGrown{};
            c->growBounds(bounds, bounds, &cloneGrown, 1, FilterScale{});
            EXPECT_EQ(grown.xmin, cloneGrown.xmin) << f->className();
            EXPECT_EQ(grown.ymax, cloneGrown.ymax) << f->className();
        }
        EXPECT_TRUE(filterListsEqual(list, list));
        const int32_t count = list->count();
        player->freeFilterList(list);
        return count;
    }
};

TEST_F(FilterListFuzzTest, TheSeedReadsEveryKind)
{
    EXPECT_EQ(exercise(seedList()), 8);
}

TEST_F(FilterListFuzzTest, MutatedCutAndGrownListsStayInsideTheirBytes)
{
    const std::vector<uint8_t> seed = seedList();
    std::mt19937 random(0x147);
    int32_t refused = 0;
    int32_t read = 0;
    const double start = testsupport::threadCpuSeconds();
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = seed;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = static_cast<uint8_t>(random()); break;
            case 1: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 2: bytes.resize(std::max<size_t>(1, at)); break;
            default: bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), static_cast<uint8_t>(random())); break;
            }
        }
        // Counts and sizes at their largest are worth more tries.
        if (round % 10 == 0)
            bytes[0] = 0xFF;
        (exercise(bytes) < 0 ? refused : read) += 1;
    }
    EXPECT_GT(refused, 0) << "some lists were cut short";
    EXPECT_GT(read, 0) << "some lists were read whole";
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 20.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(FilterListFuzzTest, TheLargestCountOfKernelsReadsWithinASecond)
{
    // 255 convolution filters of 15 x 17 = 255 entries each.
    FilterBytes b;
    b.u8(255);
    for (int f = 0; f < 255; ++f) {
        b.u8(SurfaceFilter::kConvolution).u8(15).u8(17).f32(1.0f).f32(0.0f);
        for (int k = 0; k < 255; ++k)
            b.f32(static_cast<float>(k));
        b.rgba(0u).u8(0x01);
    }
    const double start = testsupport::threadCpuSeconds();
    EXPECT_EQ(exercise(b.bytes), 255);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace filter_list_fuzz_test
