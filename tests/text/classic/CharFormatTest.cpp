// Character and paragraph formats and the device's section protocol.
#include "ClassicTextTest.h"

#include "text/classic/ECharFormat.h"
#include "text/classic/EParaFormat.h"

#include <cstring>
#include <string>

namespace classic_text_test {
namespace {

TEST(CharFormat, UrlIsCutUnlessKeptLong) {
    struct Case {
        bool keepLong;
        int expected;
    };
    // The prefix is 20 bytes, so 20 + 180 gives the 200 that the keepLong case expects back whole.
    const std::string url = "http://example.test/" + std::string(180, 'x');
    ASSERT_EQ(url.size(), 200u);
    for (const Case& c : {Case{false, kCharFormatNameLimit}, Case{true, 200}}) {
        ECharFormat format;
        // Marked valid beforehand, so that the last check shows setURL clearing the bit, whether
        // or not the text was cut.
        format.flags |= kCharFormatMetricsValid;
        format.setURL(url.c_str(), c.keepLong);
        EXPECT_EQ(format.url.length(), c.expected) << c.keepLong;
        EXPECT_EQ(std::string(format.url.buffer(), 20), url.substr(0, 20));
        EXPECT_FALSE(format.metricsValid());
    }
}

TEST(CharFormat, TargetKeepsThirtyOneBytesAndATerminator) {
    ECharFormat format;
    const std::string target(40, 'w');
    format.setTarget(target.c_str());
    EXPECT_EQ(std::strlen(format.target), 31u);
    EXPECT_EQ(format.target[31], 0);
}

TEST(CharFormat, SetChoosesTheFaceByVersionAndForgetsMetrics) {
    struct Case {
        int version;
        bool legacy;
    };
    // Versions 5 and 6 stand on either side of the switch: at 5 the name goes to legacyFace, from
    // 6 to face, and the other string must not hold it. faceFor has to pick the filled one, hence
    // the length 7 of "Verdana" in each case.
    for (const Case& c : {Case{5, true}, Case{6, false}, Case{10, false}}) {
        ECharFormat format;
        // Stale values go in first, so that the -1 and the empty target below are the work of set.
        format.ascent = 7;
        format.setTarget("_blank");
        format.set("Verdana", -300, kCharFormatBold, 0xFF112233u, c.version);
        EXPECT_EQ(format.legacyFace.equalsCString("Verdana"), c.legacy) << c.version;
        EXPECT_EQ(format.face.equalsCString("Verdana"), !c.legacy) << c.version;
        EXPECT_EQ(format.faceFor(c.version).length(), 7);
        EXPECT_EQ(format.target[0], 0);
        EXPECT_EQ(format.ascent, -1);
        EXPECT_EQ(format.size, -300);
    }
}

TEST(CharFormat, EqualityIgnoresTargetCaseAndCachedMetrics) {
    ECharFormat a;
    a.set("Arial", -240, kCharFormatItalic, 0xFF0000FFu, 10);
    a.setTarget("_Blank");
    ECharFormat b = a;
    b.setTarget("_bLANK");
    b.ascent = 12;
    // The metrics bit shares the flags word with style bits that do count: adding underline to the
    // same word makes the formats unequal below.
    b.flags |= kCharFormatMetricsValid;
    EXPECT_TRUE(a.equals(b));

    struct Change {
        const char* what;
        void (*apply)(ECharFormat*);
    };
    const Change changes[] = {
        {"size", [](ECharFormat* f) { f->size = -260; }},
        {"color", [](ECharFormat* f) { f->color = 0xFF0000FEu; }},
        {"letter spacing", [](ECharFormat* f) { f->letterSpacing = 20; }},
        {"flags", [](ECharFormat* f) { f->flags |= kCharFormatUnderline; }},
        {"url", [](ECharFormat* f) { f->setURL("http://a.test", true); }},
        {"face", [](ECharFormat* f) { f->setFace("Arial Black", 10); }},
        {"image tag", [](ECharFormat* f) { f->rawHtml = "<img src='a'>"; }},
        {"target", [](ECharFormat* f) { f->setTarget("_self"); }},
    };
    for (const Change& change : changes) {
        // Each change is applied to a fresh copy of a, so a single difference has to decide the
        // answer. The color case differs by one in its lowest byte.
        ECharFormat c = a;
        change.apply(&c);
        EXPECT_FALSE(a.equals(c)) << change.what;
    }
}

TEST(CharFormat, MetricsAreAskedOnceUntilInvalidated) {
    FixedMetricsDevice device;
    ECharFormat format;
    format.set("_sans", kLargeSize, 0, 0, 10);
    device.beginDrawing(nullptr);
    format.ensureMetrics(&device, 10);
    EXPECT_EQ(format.ascent, 18);
    EXPECT_EQ(format.descent, 6);
    EXPECT_EQ(format.middle, 12);
    format.size = kSmallSize;  // a direct write does not reach the cache
    format.ensureMetrics(&device, 10);
    // Still the ascent of 24 pixels, because valid metrics are not asked for again. After
    // invalidateMetrics the new size counts: 240 / 20 = 12 pixels, and 12 * 3 / 4 = 9.
    EXPECT_EQ(format.ascent, 18);
    format.invalidateMetrics();
    format.ensureMetrics(&device, 10);
    EXPECT_EQ(format.ascent, 9);
    device.endDrawing();
}

TEST(TextDevice, OnlyTheOutermostSectionChoosesTheMode) {
    FixedMetricsDevice device;
    // Closing with no section open answers false and must not upset the nesting: the next
    // beginDrawing still counts as the outermost, as the single beginDevice call shows.
    EXPECT_FALSE(device.endDrawing());
    device.beginDrawing(nullptr);
    device.beginDrawing(nullptr);
    EXPECT_EQ(device.mode, kDeviceModeDeviceFonts);
    EXPECT_EQ(device.beginDeviceCalls, 1);
    EXPECT_FALSE(device.endDrawing());
    EXPECT_EQ(device.closings, 0);
    EXPECT_TRUE(device.endDrawing());
    EXPECT_EQ(device.closings, 1);
    EXPECT_FALSE(device.endDrawing());
}

TEST(TextDevice, RequestSetsTargetAndClip) {
    FixedMetricsDevice device;
    // Any address serves as the target here, since the test compares the pointer alone.
    int target = 0;
    SRECT clip{1, 2, 3, 4};
    EDrawingRequest request{&target, &clip};
    device.beginDrawing(&request);
    EXPECT_EQ(device.target, &target);
    EXPECT_EQ(device.clip, clip);
    device.endDrawing();
    // A request without a clip opens the device to the widest rectangle, so the {1, 2, 3, 4} of
    // the section before does not linger.
    EDrawingRequest open{&target, nullptr};
    device.beginDrawing(&open);
    EXPECT_EQ(device.clip, (SRECT{kRectHugeMin, kRectHugeMax, kRectHugeMin, kRectHugeMax}));
    device.endDrawing();
}

TEST(TextDevice, CodeHelpers) {
    const EChar ascii[] = {{'a', 0, 0}, {'~', 0, 0}};
    // One code for each UTF-8 length from one to three bytes, then a surrogate pair for the
    // four-byte form.
    const EChar wide[] = {{'a', 0, 0}, {0xE9, 0, 0}, {0x4E2D, 0, 0}, {0xD83D, 0, 0}, {0xDE00, 0, 0}};
    EXPECT_TRUE(EDevice::allAscii(ascii, 2));
    EXPECT_TRUE(EDevice::allAscii(nullptr, 0));
    EXPECT_FALSE(EDevice::allAscii(wide, 2));

    // Version 10 gives UTF-8, with the pair joined into one code point: 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600, written F0 9F 98 80. The caller owns the returned array and frees it with
    // delete[].
    char* utf8 = EDevice::codesToCString(wide, 5, 10);
    EXPECT_STREQ(utf8, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    delete[] utf8;
    // Version 5 writes a code up to 0xFF as one byte and a larger one as high byte, then low byte:
    // 0x4E2D becomes 4E 2D.
    char* legacy = EDevice::codesToCString(wide, 3, 5);
    EXPECT_STREQ(legacy, "a\xE9\x4E\x2D");
    delete[] legacy;

    // The copy has room for one unit more than the count, so codes[3] is the terminator and not a
    // fourth character.
    uint16_t* codes = EDevice::copyCodes(wide, 3);
    EXPECT_EQ(codes[2], 0x4E2D);
    EXPECT_EQ(codes[3], 0);
    delete[] codes;

    for (uint16_t space : {0x20, 0xA0, 0x2000, 0x200B, 0x202F, 0x205F, 0x3000, 0xFEFF}) {
        EXPECT_TRUE(EDevice::isSpaceForGlyphs(space)) << space;
    }
    // These lie close to accepted codes: 0x1FFF and 0x200C just outside 0x2000 and 0x200B, 0x21
    // after 0x20, 0x3001 after 0x3000.
    for (uint16_t other : {0x21, 0x1FFF, 0x200C, 0x2030, 0x3001}) {
        EXPECT_FALSE(EDevice::isSpaceForGlyphs(other)) << other;
    }
    FixedMetricsDevice device;
    // The quotient is cut toward zero, so -3.5 gives -3 and not -4; a zero divisor answers 0
    // instead of trapping.
    EXPECT_EQ(device.divide(-7, 2), -3);
    EXPECT_EQ(device.divide(7, 0), 0);
}

TEST(ParaFormat, TabStopsParseAndCompare) {
    struct Case {
        const char* text;
        std::vector<int> stops;
    };
    // Characters other than digits and commas are passed over, so "x7" reads as 7, and a trailing
    // comma adds no stop.
    const Case cases[] = {
        {"", {}},
        {"10,20,30", {10, 20, 30}},
        {" 5 , x7,", {5, 7}},
        {"12", {12}},
    };
    for (const Case& c : cases) {
        EParaFormat format;
        format.parseTabStops(c.text);
        EXPECT_EQ(std::vector<int>(format.tabStops, format.tabStops + format.tabStopCount), c.stops) << c.text;
    }
    EParaFormat a;
    EParaFormat b;
    a.parseTabStops("10,20");
    b.parseTabStops("10,21");
    EXPECT_FALSE(a.equals(b));
    // Parsing again replaces the earlier stops; were they appended, b would hold four and stay
    // unequal.
    b.parseTabStops("10,20");
    EXPECT_TRUE(a.equals(b));
    EParaFormat copy(a);
    EXPECT_TRUE(copy.equals(a));
    // Equal contents in separate arrays: the copy constructor must not share the pointer, or a
    // later parse on one format could disturb the other.
    EXPECT_NE(copy.tabStops, a.tabStops);
}

TEST(ParaFormat, PerLineMarginsGrowAndOverrideWhenLarger) {
    EParaFormat format;
    format.leftMargin = 100;
    format.rightMargin = 50;
    EXPECT_EQ(format.lineMarginCount, 1u);
    format.setLineLeftMargin(4, 300);
    format.setLineRightMargin(2, 20);
    EXPECT_GE(format.lineMarginCount, 5u);
    EXPECT_EQ(format.lineLeftMargin(4), 300);
    EXPECT_EQ(format.lineLeftMargin(3), 100);
    EXPECT_EQ(format.lineRightMargin(2), 50);  // the paragraph's margin is larger
    EXPECT_EQ(format.lineLeftMargin(400), 100);
    EParaFormat other;
    other.leftMargin = 100;
    other.rightMargin = 50;
    // The paragraph margins agree, so the per-line values alone make the two unequal; assignment
    // then has to carry them over.
    EXPECT_FALSE(format.equals(other));
    other = format;
    EXPECT_TRUE(format.equals(other));
}

}  // namespace
}  // namespace classic_text_test
