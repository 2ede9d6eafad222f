// The core player's filter-list lines: a PlaceObject3 or button record's
// FILTERLIST read into a list of filter records (each kind the reader knows,
// unknown ids, lists cut short by the tag, a megabyte list under a time
// bound), the list freed, and a movie whose placements carry lists played
// through.
#include "tests/player/core/CoreTest.h"

#include "player/display/node/SObject.h"

#include "render/surfaces/filters/SurfaceFilter.h"
#include "player/classic/model/SParser.h"
#include "player/classic/model/SharedDataRef.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/player/core/FilterRecordBytes.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using filter_record_bytes::FilterBytes;
using filter_record_bytes::blurRecord;

using filter_record_bytes::ReaderOver;

// Builds one convolution record: id, columns, rows, divisor 9, bias 0.5, then the values 1, 2, 3
// and so on. Passing fewer values than x * y gives a record that stops inside its matrix.
std::vector<uint8_t> convolutionRecord(int x, int y, int valuesWritten, uint8_t flags)
{
    FilterBytes b;
    b.u8(SurfaceFilter::kConvolution).u8(x).u8(y).f32(9.0f).f32(0.5f);
    for (int k = 0; k < valuesWritten; ++k)
        b.f32(static_cast<float>(k + 1));
    // The colour and flags follow a whole matrix only. Written after a short one, their five bytes
    // would be read as matrix values and blur where the record ends.
    if (valuesWritten == x * y)
        b.rgba(0x80102030u).u8(flags);
    return b.bytes;
}

// Builds a gradient record for either gradient id, since both share one layout: a count, all the
// colours, then all the ratios, then the fixed-size fields. The count is written as given, so it
// may exceed what a filter keeps.
std::vector<uint8_t> gradientRecord(uint8_t id, int colors)
{
    FilterBytes b;
    b.u8(id).u8(colors);
    // Each step adds one to red, green and blue alike, so entry 1 is 0xFF010101 and entry 15 is
    // 0xFF0F0F0F. An entry read from the wrong place shows in its value.
    for (int k = 0; k < colors; ++k)
        b.rgba(0xFF000000u | static_cast<uint32_t>(k * 0x010101));
    // Ratios are 12 apart: entry 15 is 180, and the last of 20 entries is 228, which still fits
    // its byte.
    for (int k = 0; k < colors; ++k)
        b.u8(k * 12);
    // blur 3, 3; angle 1; distance 2; strength 1.5; inner, on top, 4 passes
    b.fixed(3).fixed(3).fixed(1).fixed(2).u16(384).u8(0x80 | 0x10 | 4);
    return b.bytes;
}

// Gives the tests one way to read a list and have it freed. A list belongs to the player that read
// it, so the returned pointer must go before the player does; a local in a test body does.
class FilterListLinesTest : public CoreTest {
protected:
    // The list read from count then records; the reader's position after it.
    std::unique_ptr<SurfaceFilterList, std::function<void(SurfaceFilterList*)>> read(
        const std::vector<uint8_t>& list, int32_t* end = nullptr, bool* outOfRange = nullptr)
    {
        // This reader is gone when the caller looks at the list, so the records must not point
        // into its bytes.
        ReaderOver over(list);
        SurfaceFilterList* filters = player->readFilterList(over.parser);
        if (end)
            *end = over.parser.m_pos;
        if (outOfRange)
            *outOfRange = over.parser.m_outOfRange;
        // A refused list is a null pointer, for which unique_ptr does not run the deleter.
        return {filters, [this](SurfaceFilterList* f) { player->freeFilterList(f); }};
    }
};

// Runs a table of records, one per kind plus variants with unusual counts or flags. The fields are
// checked by each row's own function, the framing by the shared loop at the end.
TEST_F(FilterListLinesTest, EachRecordKindReadsItsFields)
{
    // The check receives the base record and casts it to the class its row expects, so a row's
    // type and its cast must be changed together.
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        int32_t type;
        const char* className;
        std::function<void(const SurfaceFilter&)> check;
    };
    const Case cases[] = {
        {"drop shadow",
         FilterBytes()
             .u8(0)
             .rgba(0x80112233u)
             .fixed(2)
             .u32(0xFFFFFFFFu)  // blur y: unsigned
             .u32(0xFFFFFFFFu)  // angle: signed
             .fixed(3)
             .u16(384)
             .u8(0xA3)  // inner, composite source, 3 passes
             .bytes,
         SurfaceFilter::kDropShadow, "zinth.filters.DropShadowFilter",
         [](const SurfaceFilter& f) {
             const auto& d = static_cast<const DropShadowFilter&>(f);
             EXPECT_EQ(d.color, 0x80112233u);
             EXPECT_EQ(d.blurX, 2.0);
             // All 32 bits set, read as unsigned 16.16, is 65536 - 1/65536, about 65535.99998. A
             // signed read would give a tiny negative blur instead.
             EXPECT_NEAR(d.blurY, 65535.99998, 1e-5);
             // The same four bytes as the blur above, but read as signed: -1 divided by 65536.
             EXPECT_EQ(d.angle, -1.0 / 65536.0);
             EXPECT_EQ(d.distance, 3.0);
             // Strength stays in its raw 8.8 form: 384 stands for 1.5.
             EXPECT_EQ(d.strength, 384);
             EXPECT_TRUE(d.inner);
             EXPECT_FALSE(d.knockout);
             EXPECT_TRUE(d.compositeSource);
             // The low five bits hold the passes: 0xA3 is 0x80 (inner) + 0x20 (composite source) +
             // 3.
             EXPECT_EQ(d.quality, 3);
             EXPECT_EQ(d.shadowColor, 0xFF000000u);
             EXPECT_FALSE(d.onTop);
         }},
        {"blur", blurRecord(5, 6.5, 2), SurfaceFilter::kBlur, "zinth.filters.BlurFilter",
         [](const SurfaceFilter& f) {
             const auto& b = static_cast<const BlurFilter&>(f);
             EXPECT_EQ(b.blurX, 5.0);
             EXPECT_EQ(b.blurY, 6.5);
             // Blur keeps its passes in the upper five bits of the last byte, so 2 is written as
             // 16.
             EXPECT_EQ(b.quality, 2);
         }},
        {"glow", FilterBytes().u8(2).rgba(0xC0FF8000u).fixed(7).fixed(8).u16(512).u8(0x40 | 31).bytes,
         SurfaceFilter::kGlow, "zinth.filters.GlowFilter",
         [](const SurfaceFilter& f) {
             const auto& g = static_cast<const DropShadowFilter&>(f);
             EXPECT_EQ(g.color, 0xC0FF8000u);
             EXPECT_EQ(g.blurX, 7.0);
             EXPECT_EQ(g.blurY, 8.0);
             EXPECT_EQ(g.strength, 512);
             EXPECT_FALSE(g.inner);
             EXPECT_TRUE(g.knockout);
             EXPECT_FALSE(g.compositeSource);
             // 31 is the largest count five bits can hold; the knockout bit beside it must not
             // leak into it.
             EXPECT_EQ(g.quality, 31);
             // Not in the record: the values the reader starts from.
             EXPECT_EQ(g.angle, 0.0);
             EXPECT_EQ(g.distance, 0.0);
         }},
        {"bevel",
         FilterBytes()
             .u8(3)
             .rgba(0xFFFFFFFFu)
             .rgba(0xFF000010u)
             .fixed(4)
             .fixed(4)
             .fixed(0.5)
             .fixed(-2)
             .u16(256)
             .u8(0x5F)  // knockout, on top, 15 passes
             .bytes,
         SurfaceFilter::kBevel, "zinth.filters.BevelFilter",
         [](const SurfaceFilter& f) {
             const auto& b = static_cast<const DropShadowFilter&>(f);
             EXPECT_EQ(b.color, 0xFFFFFFFFu);
             // The record holds two colours, the first going to color and the second to
             // shadowColor. The distinct low byte 0x10 would reveal a swap or a default left in
             // place.
             EXPECT_EQ(b.shadowColor, 0xFF000010u);
             EXPECT_EQ(b.angle, 0.5);
             EXPECT_EQ(b.distance, -2.0);
             EXPECT_FALSE(b.inner);
             EXPECT_TRUE(b.knockout);
             EXPECT_FALSE(b.compositeSource);
             EXPECT_TRUE(b.onTop);
             // Here bit 0x10 means on top, which leaves four bits for the passes: 0x5F is 0x40 +
             // 0x10 + 15. Read with the five-bit mask of a drop shadow it would give 31.
             EXPECT_EQ(b.quality, 15);
             EXPECT_TRUE(b.bevel);
         }},
        {"gradient glow", gradientRecord(4, 2), SurfaceFilter::kGradientGlow, "zinth.filters.GradientGlowFilter",
         [](const SurfaceFilter& f) {
             const auto& g = static_cast<const GradientGlowAndBevelFilter&>(f);
             EXPECT_EQ(g.colorCount, 2);
             EXPECT_EQ(g.colors[1], 0xFF010101u);
             EXPECT_EQ(g.ratios[1], 12);
             EXPECT_EQ(g.blurX, 3.0);
             EXPECT_EQ(g.strength, 384);
             EXPECT_TRUE(g.inner);
             EXPECT_TRUE(g.onTop);
             EXPECT_EQ(g.quality, 4);
             EXPECT_EQ(g.shadowColor, 0xFF000000u);
             // The ramp was built from the entries: its end is the last colour.
             EXPECT_EQ(g.gradientRamp[GradientGlowAndBevelFilter::kRampSize - 1], 0xFF010101u);
         }},
        {"gradient bevel of 20 colours", gradientRecord(7, 20), SurfaceFilter::kGradientBevel,
         "zinth.filters.GradientBevelFilter",
         [](const SurfaceFilter& f) {
             const auto& g = static_cast<const GradientGlowAndBevelFilter&>(f);
             // Sixteen entries are kept out of the 20 in the record. The other four colours and
             // four ratios, 20 bytes in all, still have to be stepped over.
             EXPECT_EQ(g.colorCount, 16);
             EXPECT_EQ(g.colors[15], 0xFF0F0F0Fu);
             // The ratios start after all 20 colours, not after the 16 kept; starting early would
             // read colour bytes here.
             EXPECT_EQ(g.ratios[15], 180);
             // The fields after all 20 entries are read in place.
             EXPECT_EQ(g.distance, 2.0);
             EXPECT_EQ(g.quality, 4);
         }},
        {"convolution", convolutionRecord(3, 2, 6, 0x03), SurfaceFilter::kConvolution, "zinth.filters.ConvolutionFilter",
         [](const SurfaceFilter& f) {
             const auto& c = static_cast<const ConvolutionFilter&>(f);
             EXPECT_EQ(c.matrixX, 3);
             EXPECT_EQ(c.matrixY, 2);
             // An assertion, because the loop below indexes the matrix up to this size. It leaves
             // only this check function, not the whole test.
             ASSERT_EQ(c.matrixCapacity, 6);
             for (int k = 0; k < 6; ++k)
                 EXPECT_EQ(c.matrix[k], static_cast<float>(k + 1)) << k;
             EXPECT_EQ(c.divisor, 9.0f);
             EXPECT_EQ(c.bias, 0.5f);
             EXPECT_EQ(c.color, 0x80102030u);
             EXPECT_TRUE(c.clamp);
             EXPECT_TRUE(c.preserveAlpha);
         }},
        {"convolution, flags set high", convolutionRecord(1, 1, 1, 0xFC), SurfaceFilter::kConvolution,
         "zinth.filters.ConvolutionFilter",
         [](const SurfaceFilter& f) {
             const auto& c = static_cast<const ConvolutionFilter&>(f);
             // 0xFC sets the six bits above the two flags, so neither flag may come out true.
             EXPECT_FALSE(c.clamp);
             EXPECT_FALSE(c.preserveAlpha);
         }},
        {"colour matrix",
         [] {
             FilterBytes b;
             b.u8(6);
             // Every sixth value is the diagonal of the 4 x 5 matrix: indexes 0, 6, 12 and 18.
             for (int k = 0; k < 20; ++k)
                 b.f32(k % 6 == 0 ? 0.5f : 0.0f);
             return b.bytes;
         }(),
         SurfaceFilter::kColorMatrix, "zinth.filters.ColorMatrixFilter",
         [](const SurfaceFilter& f) {
             const auto& m = static_cast<const ColorMatrixFilter&>(f);
             EXPECT_EQ(m.matrix[0], 0.5f);
             EXPECT_EQ(m.matrix[1], 0.0f);
             EXPECT_EQ(m.matrix[18], 0.5f);
             // The fixed form was derived from the values read.
             EXPECT_TRUE(m.fixedPointReady);
             // 0.5 becomes 1024, so 1.0 corresponds to 2048 in the fixed form.
             EXPECT_EQ(m.fixedMatrix[0], 1024);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record between two blur records: its length is exactly what
        // the reader takes.
        const std::vector<uint8_t> list =
            FilterBytes().u8(3).append(blurRecord(1, 1, 1)).append(c.record).append(blurRecord(9, 9, 1)).bytes;
        int32_t end = 0;
        // Starts as true so that the check below passes only if the read really reported false.
        bool outOfRange = true;
        auto filters = read(list, &end, &outOfRange);
        ASSERT_NE(filters, nullptr);
        EXPECT_FALSE(outOfRange);
        EXPECT_EQ(end, static_cast<int32_t>(list.size()));
        ASSERT_EQ(filters->count(), 3);
        const SurfaceFilter* middle = filters->first()->next;
        EXPECT_EQ(middle->filterType(), c.type);
        EXPECT_STREQ(middle->className(), c.className);
        c.check(*middle);
        // The following record catches a middle one that took too many or too few bytes: its blur
        // would no longer be 9.
        EXPECT_EQ(static_cast<const BlurFilter*>(middle->next)->blurX, 9.0);
    }
}

TEST_F(FilterListLinesTest, EmptyListsAndUnknownIds)
{
    int32_t end = 0;
    auto none = read({0x00, 0x55}, &end);
    ASSERT_NE(none, nullptr);
    // A count of zero gives an empty list, not null; null is kept for refused lists.
    EXPECT_EQ(none->count(), 0);
    // Only the count byte is taken, and the 0x55 after it stays unread.
    EXPECT_EQ(end, 1);

    // An unknown id is its own byte and counts as one of the filters.
    const std::vector<uint8_t> list = FilterBytes().u8(2).u8(9).append(blurRecord(2, 3, 1)).bytes;
    auto one = read(list, &end);
    ASSERT_NE(one, nullptr);
    // Two filters were announced and one record results. If the unknown id did not use up a count,
    // the reader would look for another record past the end.
    ASSERT_EQ(one->count(), 1);
    EXPECT_EQ(one->first()->filterType(), SurfaceFilter::kBlur);
    EXPECT_EQ(end, static_cast<int32_t>(list.size()));

    // Null is accepted by both calls: there is nothing to free, and copying no filters gives no
    // list.
    player->freeFilterList(nullptr);
    EXPECT_EQ(player->copyNodeFilters(nullptr), nullptr);
}

TEST_F(FilterListLinesTest, ListsCutShortAreRefused)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> list;
    };
    const std::vector<uint8_t> blur = blurRecord(2, 2, 1);
    // Each list ends at a different point: before the first id, between records, inside a matrix,
    // before 255 announced gradient entries, and one byte short of a whole blur record.
    const Case cases[] = {
        {"count without records", {0x03}},
        {"count above the records", FilterBytes().u8(200).append(blur).bytes},
        {"convolution ending after its fourth value", FilterBytes().u8(1).append(convolutionRecord(3, 3, 4, 0)).bytes},
        {"gradient without its entries", FilterBytes().u8(1).u8(7).u8(255).u8(1).bytes},
        {"record cut in its bit fields", FilterBytes().u8(1).append(std::vector<uint8_t>(blur.begin(), blur.end() - 1)).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool outOfRange = false;
        auto filters = read(c.list, nullptr, &outOfRange);
        // Records read before the cut are not handed out: the caller gets a whole list or none.
        EXPECT_EQ(filters, nullptr);
        EXPECT_TRUE(outOfRange);
    }
    // A reader already out of range stays so after a whole list.
    ReaderOver over(FilterBytes().u8(1).append(blur).bytes);
    // The flag is set by hand, which the read helper cannot do, so this list is also freed by hand
    // below.
    over.parser.m_outOfRange = true;
    SurfaceFilterList* whole = player->readFilterList(over.parser);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->count(), 1);
    EXPECT_TRUE(over.parser.m_outOfRange);
    player->freeFilterList(whole);
}

TEST_F(FilterListLinesTest, MegabyteListsReadInBoundedTime)
{
    // Four 255 x 255 convolution records (a megabyte), then the same count
    // announced as 255 over the same bytes.
    constexpr int kSide = 255;
    std::vector<uint8_t> records;
    for (int k = 0; k < 4; ++k) {
        const std::vector<uint8_t> r = convolutionRecord(kSide, kSide, kSide * kSide, 0x01);
        records.insert(records.end(), r.begin(), r.end());
    }
    // One record is 65025 values of 4 bytes plus 16 other bytes, 260116 in all; four make 1040464.
    ASSERT_GT(records.size(), 1000000u);
    const double start = testsupport::threadCpuSeconds();
    auto whole = read(FilterBytes().u8(4).append(records).bytes);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->count(), 4);
    for (const SurfaceFilter* f = whole->first(); f; f = f->next) {
        const auto* c = static_cast<const ConvolutionFilter*>(f);
        ASSERT_EQ(c->matrixCapacity, kSide * kSide);
        // The last value is 65025, which a float holds exactly, so equality is a fair test.
        EXPECT_EQ(c->matrix[kSide * kSide - 1], static_cast<float>(kSide * kSide));
        // Flags 0x01 set preserveAlpha alone. The flag byte comes after the whole matrix, so this
        // also shows that the matrix ended where it should.
        EXPECT_FALSE(c->clamp);
    }
    bool outOfRange = false;
    // Four records are read in full before the fifth is found missing, so the refusal costs about
    // as much as the whole read and falls under the same time bound.
    EXPECT_EQ(read(FilterBytes().u8(255).append(records).bytes, nullptr, &outOfRange), nullptr);
    EXPECT_TRUE(outOfRange);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
}

// A movie whose PlaceObject3 tags carry a list of every kind and a list cut
// short by its tag plays through; run under asan every list read is freed.
TEST_F(FilterListLinesTest, PlacementsWithListsPlayThrough)
{
    FilterBytes all;
    // Three record shapes: a fixed size, a counted set of entries, and a matrix sized by its own
    // two bytes.
    all.u8(3).append(blurRecord(4, 4, 1)).append(gradientRecord(7, 3)).append(convolutionRecord(2, 2, 4, 3));
    swftest::SwfMovieBuilder b;
    b.version(8);
    swftest::DefineSprite sprite;
    sprite.tags = {swftest::showFrame()};
    b.add(swftest::defineSprite(sprite));
    swftest::PlaceObject3 whole;
    whole.depth = 1;
    whole.characterId = 1;
    whole.filters = all.bytes;
    b.add(swftest::placeObject3(whole));
    swftest::PlaceObject3 cut;
    cut.depth = 2;
    cut.characterId = 1;
    // Forty filters are announced and one is carried, so the list runs out inside its own tag.
    cut.filters = FilterBytes().u8(40).append(blurRecord(1, 1, 1)).bytes;
    b.add(swftest::placeObject3(cut));
    b.add(swftest::showFrame()).add(swftest::showFrame()).add(swftest::end());
    const std::vector<uint8_t> file = b.bytes();
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    coreplayer_test::tickOneFrame(player.get(), clock);
    coreplayer_test::tickOneFrame(player.get(), clock);
    SObject* root = movie->rootNode();
    ASSERT_NE(root, nullptr);
    // Only the placement with the whole list must appear, at depth 1. Nothing is required of the
    // one at depth 2 beyond the movie playing on.
    bool placedWhole = false;
    for (SObject* child = root->firstChild.value(); child; child = child->nextSibling)
        placedWhole = placedWhole || child->depth == 1;
    EXPECT_TRUE(placedWhole);
}

}  // namespace
