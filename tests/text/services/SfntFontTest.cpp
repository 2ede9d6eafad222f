// sfnt sources and fonts: headers and directories (bounded reads), the
// built-in font, font-wide metrics and their defaults, baselines, every cmap
// format, kerning, the name test and the per-glyph queries.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/support/text/FontFixture.h"
#include "tests/support/text/TestFontSource.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/fonts/tykFont.h"

namespace tyk {
namespace {

using namespace test;

using Fonts = FontFixture;

// Reduces a status to its kind, so the tests compare the category of a failure and not the whole
// status word.
std::uint32_t kind(tykStatus s) { return tykStatusKind(s); }

// ---- headers and sources

TEST_F(Fonts, HeaderAndDirectoryReadsStayInsideTheBytes)
{
    // Each input breaks a different early step of opening: the font count, the table count, the
    // directory offset, or the header size itself.
    struct Case {
        const char* name;
        ByteVector bytes;
    };
    // The font count is the lie here. 1,000 offsets of four bytes would need 4,000 bytes after the
    // 12-byte header, and only four are there.
    Writer lying;  // "ttcf" claiming 1,000 fonts in 16 bytes
    lying.u32(tag("ttcf")).u32(0x00010000).u32(1000).u32(12);
    // The 12-byte header is complete, but 50 records of 16 bytes would need 800 more bytes.
    Writer pastEnd;  // numTables past the end
    pastEnd.u32(0x00010000).u16(50).u16(0).u16(0).u16(0);
    // The collection header is sound and holds its single offset, so only the check of that offset
    // against the 16 bytes can stop the read.
    Writer directoryOutside;  // a collection whose font directory lies beyond the bytes
    directoryOutside.u32(tag("ttcf")).u32(0x00010000).u32(1).u32(0x7FFFFFF0);
    Writer short3;
    short3.u8(0).u8(1).u8(0);
    const Case cases[] = {
        {"ttcf claiming 1000 fonts", lying.bytes},
        {"numTables past the end", pastEnd.bytes},
        {"directory outside", directoryOutside.bytes},
        {"three bytes", short3.bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly sized heap copies: any read past them is caught under asan.
        auto exact = std::make_unique<std::uint8_t[]>(c.bytes.size());
        std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        tykStatus s = 0;
        // Starts at 99 so that the later check for 0 proves a failing create writes the count.
        std::uint32_t count = 99;
        tykFontSource* source = tykMemorySourceCreate(&memory, &s, exact.get(), std::uint32_t(c.bytes.size()), 0, &count);
        EXPECT_EQ(source, nullptr);
        EXPECT_EQ(kind(s), tykKindMalformedFont);
        EXPECT_EQ(count, 0u);
        // Cleared so that the kind checked below comes from the record lookup alone and not from
        // the failed create.
        s = 0;
        tykTableRecord r = tykFindTableRecord(&s, exact.get(), std::uint32_t(c.bytes.size()), 1, 0, tag("head"));
        // A failed lookup gives a record with tag 0, so callers can tell it from a real record
        // even without the status.
        EXPECT_EQ(r.tag, 0u);
        EXPECT_EQ(kind(s), tykKindMalformedFont);
    }
}

TEST_F(Fonts, CollectionsCountAndOpenEachFont)
{
    // The two fonts differ in units per em and in the glyph for 'A', so reading a table through
    // the wrong directory shows up in the values.
    HeadSpec small, large;
    small.unitsPerEm = 1000;
    large.unitsPerEm = 2048;
    ByteVector bytes = collection({basicFont(3, {{'A', 1}}, {{tag("head"), head(small)}}),
                                   basicFont(3, {{'A', 2}}, {{tag("head"), head(large)}})});
    std::uint32_t count = 0;
    // The 7 is the client word of the source. It comes back through tykFontFormatWord below.
    tykFontSource* source = tykMemorySourceCreate(&memory, &status, bytes.data(), std::uint32_t(bytes.size()), 7, &count);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(count, 2u);
    tykFont* first = tykFontCreateUnstyled(&memory, &status, source, 0);
    tykFont* second = tykFontCreateUnstyled(&memory, &status, source, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(tykFontUnitsPerEm(&status, first), 1000);
    EXPECT_EQ(tykFontUnitsPerEm(&status, second), 2048);
    EXPECT_EQ(tykFontGlyphForChar(&status, first, 'A'), 1u);
    EXPECT_EQ(tykFontGlyphForChar(&status, second, 'A'), 2u);
    EXPECT_EQ(tykFontFormatWord(second), 7u);
    // The failure goes to a status of its own, because the shared one must still be zero at the
    // end of the test.
    tykStatus third = 0;  // a font index past the collection has no tables
    EXPECT_EQ(tykFontCreateUnstyled(&memory, &third, source, 2), nullptr);
    EXPECT_EQ(kind(third), tykKindMalformedFont);

    // Mode 2 reads the directory's offsets relative to it.
    tykSfntHeader header = tykReadSfntHeader(&status, bytes.data(), std::uint32_t(bytes.size()), 1);
    tykTableRecord absolute = tykFindTableRecord(&status, bytes.data(), std::uint32_t(bytes.size()), 1, 1, tag("head"));
    tykTableRecord relative = tykFindTableRecord(&status, bytes.data(), std::uint32_t(bytes.size()), 2, 1, tag("head"));
    // The same record is read in both modes from the second font, whose directory does not start
    // at byte 0. Mode 2 therefore adds the directory's own offset to the stored one, while mode 1
    // takes the stored offset as counted from the start of the bytes.
    EXPECT_EQ(relative.offset, absolute.offset + header.directoryOffset);
    EXPECT_EQ(status, 0u);
    // Both fonts were made from the one source, so they go first and the source last.
    tykFontDestroy(first);
    tykFontDestroy(second);
    source->destroy(source);
}

TEST_F(Fonts, HeaderVersionsAndTableRecordsOutsideTheFont)
{
    // These four version words are accepted and come back unchanged. The table count is 6 because
    // basicFont builds six tables when it is given no extra ones.
    for (std::uint32_t version : {0x00010000u, tag("OTTO"), tag("true"), tag("typ1")}) {
        ByteVector bytes = sfnt(basicFont(2, {{'A', 1}}), version);
        tykStatus s = 0;
        EXPECT_EQ(tykReadSfntHeader(&s, bytes.data(), std::uint32_t(bytes.size()), 0).version, version);
        EXPECT_EQ(tykReadSfntHeader(&s, bytes.data(), std::uint32_t(bytes.size()), 0).numTables, 6u);
    }
    ByteVector odd = sfnt(basicFont(2, {{'A', 1}}), tag("abcd"));
    tykStatus s = 0;
    // An unknown version word gives an empty header, version and table count both 0, even though
    // the directory behind it is well formed.
    EXPECT_EQ(tykReadSfntHeader(&s, odd.data(), std::uint32_t(odd.size()), 0).version, 0u);
    EXPECT_EQ(tykReadSfntHeader(&s, odd.data(), std::uint32_t(odd.size()), 0).numTables, 0u);

    // A head record whose length runs past the bytes: kind 7, no font.
    ByteVector bytes = sfnt(basicFont(2, {{'A', 1}}));
    // Read before the bytes are changed, so the check on its length below shows that the record
    // was there to begin with.
    tykTableRecord head = tykFindTableRecord(&s, bytes.data(), std::uint32_t(bytes.size()), 0, 0, tag("head"));
    // Records start after the 12-byte header and take 16 bytes each. The length sits at byte 12 of
    // a record, high byte first, so 0x7F there makes it at least 0x7F000000. The bound counts the
    // six tables of basicFont and has to follow if that number changes.
    for (std::size_t r = 12; r < 12 + 16 * 6; r += 16)
        if (bytes[r] == 'h' && bytes[r + 1] == 'e' && bytes[r + 2] == 'a' && bytes[r + 3] == 'd')
            bytes[r + 12] = 0x7F;
    EXPECT_NE(head.length, 0u);
    EXPECT_EQ(openFont(bytes), nullptr);
    EXPECT_EQ(kind(status), tykKindMalformedFont);
}

TEST_F(Fonts, BuiltinFontIsAValidCffFontWithABox)
{
    std::uint32_t length = 0;
    const std::uint8_t* bytes = tykBuiltinFontBytes(&length);
    ASSERT_GT(length, 12u);
    // The whole font sums to the sfnt magic once checkSumAdjustment is in.
    std::uint32_t sum = 0;
    // Adds the font up as big-endian 32-bit words and lets the sum wrap. Each step reads four
    // bytes, so the loop relies on a length that is a multiple of four.
    for (std::uint32_t i = 0; i < length; i += 4)
        sum += std::uint32_t(bytes[i]) << 24 | std::uint32_t(bytes[i + 1]) << 16 | std::uint32_t(bytes[i + 2]) << 8 |
               bytes[i + 3];
    EXPECT_EQ(sum, 0xB1B0AFBAu);
    tykFontSource* source = tykBuiltinFontSourceCreate(&memory, &status);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->clientWord, 0u);
    tykFont* font = tykFontCreateUnstyled(&memory, &status, source, 0);
    ASSERT_NE(font, nullptr) << std::hex << status;
    EXPECT_TRUE(tykFontHasCFF(font));
    EXPECT_EQ(tykFontUnitsPerEm(&status, font), 1000);
    // The built-in font has no mapping for 'A', so the lookup gives glyph 0, whose advance is
    // checked next.
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 'A'), 0u);
    EXPECT_EQ(tykFontAdvanceWidth(&status, font, 0), 600);
    std::int32_t x0, y0, x1, y1;
    tykFontBounds(font, &x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 100);
    EXPECT_EQ(y1, 700);
    // The CFF table holds the box's charstring.
    tykTableReader* cff = tykFontCFF(font);
    ASSERT_NE(cff, nullptr);
    // The first byte of a CFF table is its major version, which is 1.
    EXPECT_EQ(cff->readU8(cff, &status, 0), 1u);
    EXPECT_EQ(status, 0u);
    tykFontDestroy(font);
    source->destroy(source);
}

// ---- font-wide metrics

TEST_F(Fonts, MetricDefaultsAndChoices)
{
    // At 2048 units the built-in defaults come out directly, such as the x-height of 897. At 1000
    // units the same default is scaled to 438.
    HeadSpec em2048;
    em2048.unitsPerEm = 2048;
    // A descender of 200 has the wrong sign for a distance below the baseline. The metrics have to
    // return it as -200.
    Os2Spec typoPositive;
    typoPositive.typoAscender = 800;
    typoPositive.typoDescender = 200;
    // An ascender of -10 is below a descender of 0, so this pair describes no line height and has
    // to be passed over.
    Os2Spec noTypo;
    noTypo.typoAscender = -10;
    noTypo.typoDescender = 0;
    // Version 1 of OS/2 ends before the x-height field, so the x-height must be derived even
    // though the table exists.
    Os2Spec version1;
    version1.version = 1;
    version1.contrast = 6;
    struct Case {
        const char* name;
        std::vector<Table> extra;
        // Tables to take out of the basic font after it is built. Extra tables alone could not
        // express a missing one.
        bool dropOs2, dropHhea;
        std::function<void(tykFont*)> check;
    };
    const Case cases[] = {
        {"no OS/2 at 2048 units", {{tag("head"), head(em2048)}}, true, false,
         [](tykFont* f) {
             std::int32_t a, b, c, d;
             tykFontSubscript(f, &a, &b, &c, &d);
             EXPECT_EQ(a, 1229);
             EXPECT_EQ(b, 1331);
             EXPECT_EQ(c, 0);
             EXPECT_EQ(d, 154);
             tykFontSuperscript(f, &a, &b, &c, &d);
             EXPECT_EQ(d, 717);
             tykFontStrikeout(f, &a, &b);
             EXPECT_EQ(a, 537);
             EXPECT_EQ(b, 102);
             EXPECT_EQ(f->xHeight, 897);
             // Without OS/2 there is no weight to report, and -1 marks that. A 0 could be mistaken
             // for a stored value.
             EXPECT_EQ(f->weightClass, -1);
         }},
        {"typo descender positive, hhea negative", {{tag("OS/2"), os2(typoPositive)}}, false, false,
         [](tykFont* f) {
             std::int32_t a, d, g;
             tykFontLineMetrics(f, &a, &d, &g);
             EXPECT_EQ(a, 800);
             EXPECT_EQ(d, -200);
             // The ascender and descender are 800 and -200 in this case and in the next, so only
             // the gap tells which table answered: 90 from OS/2 here, 0 from hhea there.
             EXPECT_EQ(g, 90);
         }},
        {"typo ascender not above descender: hhea", {{tag("OS/2"), os2(noTypo)}}, false, false,
         [](tykFont* f) {
             std::int32_t a, d, g;
             tykFontLineMetrics(f, &a, &d, &g);
             EXPECT_EQ(a, 800);
             EXPECT_EQ(d, -200);
             EXPECT_EQ(g, 0);
         }},
        {"neither OS/2 nor hhea", {}, true, true,
         [](tykFont* f) {
             std::int32_t a, d, g;
             tykFontLineMetrics(f, &a, &d, &g);
             EXPECT_EQ(a, 723);  // round(1000 * 1481 / 2048)
             EXPECT_EQ(d, -272);
             EXPECT_EQ(g, 200);
             // The hhea field is filled with the default too, so code that reads it directly gets
             // the same -272 as the line metrics.
             EXPECT_EQ(f->hheaDescender, -272);
             // The null status also shows that this path returns 0 without writing through the
             // pointer.
             EXPECT_EQ(tykFontAdvanceWidth(nullptr, f, 1), 0);  // no hmtx object without hhea
         }},
        {"OS/2 version 1 and a high-contrast panose", {{tag("OS/2"), os2(version1)}}, false, false,
         [](tykFont* f) {
             EXPECT_EQ(f->xHeight, 438);  // no sxHeight before version 2: round(1000 * 897 / 2048)
             EXPECT_EQ(f->highContrast, 1);
             std::int32_t a, b, c, d;
             tykFontSubscript(f, &a, &b, &c, &d);
             EXPECT_EQ(d, 75);
             tykFontUnderline(f, &a, &b);
             EXPECT_EQ(a, -100);
             EXPECT_EQ(b, 50);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tables = basicFont(3, {{'A', 1}}, c.extra);
        std::erase_if(tables, [&](const Table& t) {
            // hmtx goes together with hhea, since its layout depends on the count of long metrics
            // that hhea holds.
            return (c.dropOs2 && t.tag == tag("OS/2")) || (c.dropHhea && (t.tag == tag("hhea") || t.tag == tag("hmtx")));
        });
        tykFont* f = openTables(tables);
        ASSERT_NE(f, nullptr) << std::hex << status;
        c.check(f);
    }
}

TEST_F(Fonts, SyntheticStylesFollowMacStyle)
{
    HeadSpec boldFace;
    // Bit 0 of macStyle says that the face is already bold.
    boldFace.macStyle = 1;
    Os2Spec contrast;
    contrast.contrast = 9;
    // The same request is used for all three fonts, so the differences below come from their
    // tables alone.
    tykFontRequest both{nullptr, 0, 1, 1};
    tykFont* plain = openFont(sfnt(basicFont(2, {{'A', 1}})), 0, &both);
    tykFont* bold = openFont(sfnt(basicFont(2, {{'A', 1}}, {{tag("head"), head(boldFace)}})), 0, &both);
    tykFont* thin = openFont(sfnt(basicFont(2, {{'A', 1}}, {{tag("OS/2"), os2(contrast)}})), 0, &both);
    ASSERT_TRUE(plain && bold && thin);
    EXPECT_EQ(tykFontSyntheticBold(plain), 1u);
    EXPECT_EQ(tykFontStyleFlags(plain), 1u);
    EXPECT_EQ(tykFontBoldAdvance(plain), 30);
    EXPECT_EQ(tykFontBoldStroke(plain), 20);
    // The high panose contrast halves the added stroke, from 20 units to 10.
    EXPECT_EQ(tykFontBoldStroke(thin), 10);
    EXPECT_EQ(tykFontSyntheticBold(bold), 0u);
    // The style flags stay 1 although no bold is synthesized here, so they are not another way to
    // ask for synthetic bold.
    EXPECT_EQ(tykFontStyleFlags(bold), 1u);
    // A face that is bold by itself must not be widened again, so the extra advance of 30 drops to
    // 0.
    EXPECT_EQ(tykFontBoldAdvance(bold), 0);
}

TEST_F(Fonts, BaselinesWithAndWithoutBase)
{
    tykFont* plain = openTables(basicFont(2, {{'A', 1}}));
    // The coordinates follow the order of the tags: ideo is -120, idtp is 880 and romn is 0.
    BaseAxis h{{tag("ideo"), tag("idtp"), tag("romn")}, {{tag("DFLT"), {-120, 880, 0}}}};
    // This axis has no idtp, so the ideographic top has to be worked out from ideo.
    BaseAxis v{{tag("ideo"), tag("romn")}, {{tag("latn"), {7, 9}}, {tag("DFLT"), {0, 500}}}};
    tykFont* based = openTables(basicFont(2, {{'A', 1}}, {{tag("BASE"), base(h, v)}}));
    ASSERT_TRUE(plain && based) << std::hex << status;
    struct Case {
        tykFont* font;
        int vertical;
        // Indexed by baseline number: ideographic top, centre and bottom, then roman, ascent and
        // descent. In the horizontal row of the BASE font, 880 and -120 are read from the table
        // and the centre is their mean, (880 - 120) / 2 = 380. The ascent and descent still come
        // from the font's line metrics.
        std::int32_t expected[6];
    };
    // The last row shows how missing values are built. The bottom is 7 and the roman baseline 9,
    // so the top is 7 + 1000 = 1007, the centre (1007 + 7) / 2 = 507, the ascent 9 + 800 = 809 and
    // the descent 9 - 200 = -191. Without BASE the vertical roman baseline is 200, which puts the
    // descent at 0 and the ascent at 1000.
    const Case cases[] = {
        {plain, 0, {800, 300, -200, 0, 800, -200}},
        {plain, 1, {1000, 500, 0, 200, 1000, 0}},
        {based, 0, {880, 380, -120, 0, 800, -200}},
        // Vertical: "DFLT" is the first script asked for "DFLT"? No: the first record is taken.
        {based, 1, {1007, 507, 7, 9, 809, -191}},
    };
    for (const Case& c : cases)
        for (std::uint32_t i = 0; i < 6; i++)
            EXPECT_EQ(tykFontBaseline(&status, c.font, i, c.vertical), c.expected[i]) << i << " vertical " << c.vertical;
    // Checked before the next call, which fails on purpose and leaves its kind in the shared
    // status.
    EXPECT_EQ(status, 0u);
    // Valid baselines are 0 to 5, so 6 is the first one out of range. It gives 0 and an
    // invalid-argument status.
    EXPECT_EQ(tykFontBaseline(&status, plain, 6, 0), 0);
    EXPECT_EQ(kind(status), tykKindInvalidArgument);
    std::int32_t vb, hb, vt, ht;
    // A separate status is needed because the shared one still holds the failure from index 6.
    tykStatus s = 0;
    tykFontIdeographicBaselines(&s, based, &vb, &hb, &vt, &ht);
    EXPECT_EQ(vb, 7);
    EXPECT_EQ(hb, -120);
    EXPECT_EQ(vt, 1007);
    EXPECT_EQ(ht, 880);
}

TEST_F(Fonts, BaseScriptChoiceAndBadCoords)
{
    // The two scripts give romn different values, 11 and 22, so each result below names the script
    // record that was used.
    BaseAxis h{{tag("romn")}, {{tag("latn"), {11}}, {tag("DFLT"), {22}}}};
    tykFont* font = openTables(basicFont(2, {{'A', 1}}, {{tag("BASE"), base(h, std::nullopt)}}));
    ASSERT_NE(font, nullptr);
    // The test creates this reader itself and so has to release it, apart from whatever the font
    // holds.
    tykTableReader* reader = tykTableReaderCreate(&memory, &status, font->source, 0, tag("BASE"));
    int found = 0;
    EXPECT_EQ(tykBaseLookup(&status, reader, tag("latn"), tag("romn"), 0, &found), 11);
    // A script that is not listed falls back to the DFLT record.
    EXPECT_EQ(tykBaseLookup(&status, reader, tag("cyrl"), tag("romn"), 0, &found), 22);
    EXPECT_EQ(tykBaseLookup(&status, reader, tag("DFLT"), tag("romn"), 0, &found), 11);  // first record
    // A baseline tag missing from the axis is no error. The value is 0, and since 0 is also a
    // valid coordinate, only the found flag tells the two apart.
    EXPECT_EQ(tykBaseLookup(&status, reader, tag("latn"), tag("ideo"), 0, &found), 0);
    EXPECT_EQ(found, 0);
    // The table was built without a vertical axis. That too is reported as not found, with no
    // failure in the status.
    EXPECT_EQ(tykBaseLookup(&status, reader, tag("latn"), tag("romn"), 1, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(status, 0u);
    reader->release(reader);
    EXPECT_EQ(tykBaseLookup(&status, nullptr, tag("latn"), tag("romn"), 0, &found), 0);
    EXPECT_EQ(kind(status), tykKindInvalidArgument);
    // Here the tag is listed but its script has no coordinate for it. Unlike a missing tag this is
    // malformed, and it already stops the font from being created.
    BaseAxis missing{{tag("romn")}, {{tag("DFLT"), {std::nullopt}}}};
    // The null-reader check above left a failure behind, which must not be taken for the result of
    // this open.
    status = 0;
    tykFont* broken = openFont(sfnt(basicFont(2, {{'A', 1}}, {{tag("BASE"), base(missing, std::nullopt)}})));
    EXPECT_EQ(broken, nullptr);
    EXPECT_EQ(kind(status), tykKindMalformedFont);
}

// ---- cmap

CharMap sampleMap()
{
    CharMap m;
    // The printable ASCII range runs in step with its glyphs: U+0020 gives glyph 3 and U+007E
    // gives glyph 97.
    for (std::uint32_t cp = 0x20; cp < 0x7F; cp++)
        m[cp] = cp - 0x1D;
    // Glyph 300 does not fit in one byte while glyph 7 on the next code does. The pair also breaks
    // the run of consecutive glyphs inside Latin-1.
    m[0xE9] = 300;
    m[0xEA] = 7;
    m[0x0100] = 301;
    m[0x0101] = 302;
    m[0x0391] = 900;
    m[0x4E00] = 1000;
    m[0x4E01] = 1001;
    m[0xFFFD] = 5;
    m[0x1F600] = 2000;
    m[0x1F601] = 2001;
    // The highest 16-bit glyph number, on a code point close to the end of Unicode, tests both
    // limits at once.
    m[0x10FFFD] = 65535;
    return m;
}

TEST_F(Fonts, EveryCmapFormatMapsEveryCodePoint)
{
    const CharMap all = sampleMap();
    CharMap bmp, latin1;
    for (auto [cp, g] : all) {
        // Formats with 16-bit codes can hold only this part of the map.
        if (cp <= 0xFFFF)
            bmp[cp] = g;
        // Format 0 stores one byte per glyph, so U+00E9 with glyph 300 is left out and U+00EA with
        // glyph 7 stays.
        if (cp <= 0xFF && g <= 0xFF)
            latin1[cp] = g;
    }
    std::vector<std::uint32_t> dense6, dense10;
    // Format 6 is a plain array without holes, so codes with no mapping need an explicit 0. From
    // 0x20 to 0x101 that makes 226 entries.
    for (std::uint32_t cp = 0x20; cp <= 0x101; cp++)
        dense6.push_back(bmp.count(cp) ? bmp.at(cp) : 0);
    for (std::uint32_t cp = 0x1F600; cp <= 0x1F601; cp++)
        dense10.push_back(all.at(cp));
    // Cuts the expected map down to the codes that a subtable covers, both ends included.
    auto range = [](const CharMap& m, std::uint32_t first, std::uint32_t last) {
        CharMap out;
        for (auto [cp, g] : m)
            if (cp >= first && cp <= last)
                out[cp] = g;
        return out;
    };
    struct Case {
        const char* name;
        ByteVector subtable;
        CharMap expected;
    };
    const Case cases[] = {
        {"format 0", cmapFormat0(latin1), latin1},
        {"format 2", cmapFormat2(range(bmp, 0, 0xFF)), range(bmp, 0, 0xFF)},
        {"format 4", cmapFormat4(bmp), bmp},
        {"format 6", cmapFormat6(0x20, dense6), range(bmp, 0x20, 0x101)},
        {"format 8", cmapFormat8(all), all},
        {"format 10", cmapFormat10(0x1F600, dense10), range(all, 0x1F600, 0x1F601)},
        {"format 12", cmapFormat12(all), all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every format is stored under the same platform and encoding pair, so the format number
        // alone decides how the subtable is read.
        tykFont* font = openTables(basicFont(3, {}, {{tag("cmap"), cmap({{3, 10, c.subtable}})}}));
        ASSERT_NE(font, nullptr) << std::hex << status;
        std::uint32_t wrong = 0;
        // Goes through all 1,114,112 code points, not just the mapped ones, so a glyph returned
        // for an unmapped code is caught as well.
        for (std::uint32_t cp = 0; cp <= 0x10FFFF; cp++) {
            auto found = c.expected.find(cp);
            std::uint32_t want = found == c.expected.end() ? 0 : found->second & 0xFFFF;
            // The counter goes up on every mismatch, but only the first five are printed. A broken
            // format would otherwise flood the log with over a million lines.
            if (tykFontGlyphForChar(&status, font, cp) != want && wrong++ < 5)
                ADD_FAILURE() << std::hex << "U+" << cp << " gives " << tykFontGlyphForChar(&status, font, cp)
                              << " not " << want;
        }
        // U+0000-U+00FF again: now answered from what the first pass read.
        for (std::uint32_t cp = 0; cp <= 0xFF; cp++) {
            auto found = c.expected.find(cp);
            std::uint32_t want = found == c.expected.end() ? 0 : found->second & 0xFFFF;
            wrong += tykFontGlyphForChar(&status, font, cp) != want;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(status, 0u);
        close(font);
    }
}

TEST_F(Fonts, Format2TwoByteCodes)
{
    // 0x41 is a single-byte code, while 0x81 and 0x82 are lead bytes of two-byte codes, so both
    // ways through format 2 are used.
    CharMap m{{0x41, 3}, {0x8140, 40}, {0x8141, 41}, {0x82A0, 50}};
    tykFont* font = openTables(basicFont(3, {}, {{tag("cmap"), cmap({{3, 1, cmapFormat2(m)}})}}));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 0x8140), 40u);
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 0x8141), 41u);
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 0x82A0), 50u);
    // The code right after the last one mapped under lead byte 0x81 must not pick up a neighbour's
    // glyph.
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 0x8142), 0u);
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 0x41), 3u);
    // Its low 16 bits are 0x0041, which has glyph 3, so a lookup that cut the code to 16 bits
    // would wrongly return 3.
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 0x10041), 0u);  // beyond two bytes
    EXPECT_EQ(status, 0u);
}

TEST_F(Fonts, CmapChoiceAndEdges)
{
    // Each map sends 'A' to a different glyph, so the glyph returned tells which subtable was
    // chosen.
    CharMap one{{'A', 1}}, two{{'A', 2}}, three{{'A', 3}};
    struct Case {
        const char* name;
        std::vector<CmapEncoding> encodings;
        std::uint32_t glyph;
        std::uint32_t symbol;
        // Zero means that the font must open.
        std::uint32_t failure;  // expected kind when creation fails
    };
    // The format 13 subtable is complete, with a length of 16 and no groups, so the format number
    // is the only reason left to refuse it.
    const Case cases[] = {
        {"(3,10) over (3,1)", {{3, 1, cmapFormat4(one)}, {3, 10, cmapFormat12(two)}}, 2, 0, 0},
        {"(0,4) over (3,1)", {{3, 1, cmapFormat4(one)}, {0, 4, cmapFormat12(two)}}, 2, 0, 0},
        {"last record of a pair wins", {{3, 1, cmapFormat4(one)}, {3, 1, cmapFormat4(three)}}, 3, 0, 0},
        {"symbol only", {{3, 0, cmapFormat4(one)}}, 1, 1, 0},
        {"(3,1) over (3,0)", {{3, 0, cmapFormat4(one)}, {3, 1, cmapFormat4(two)}}, 2, 0, 0},
        {"no Unicode subtable", {{1, 0, cmapFormat0(one)}}, 0, 0, tykKindMalformedFont},
        {"format 13", {{3, 10, ByteVector{0, 13, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0}}}, 0, 0,
         tykKindUnsupportedFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that fail leave their kind in the shared status, so each case starts from zero.
        status = 0;
        tykFont* font = openTables(basicFont(4, {}, {{tag("cmap"), cmap(c.encodings)}}));
        if (c.failure) {
            EXPECT_EQ(font, nullptr);
            EXPECT_EQ(kind(status), c.failure);
            continue;
        }
        ASSERT_NE(font, nullptr) << std::hex << status;
        EXPECT_EQ(tykFontGlyphForChar(&status, font, 'A'), c.glyph);
        EXPECT_EQ(font->symbol, c.symbol);
    }
    // A cmap header with version 1, and a subtable longer than the table.
    for (const ByteVector& bad : {ByteVector{0, 1, 0, 1, 0, 3, 0, 1, 0, 0, 0, 12},
                                  cmap({{3, 1, ByteVector{0, 4, 0x10, 0, 0, 0}}})}) {
        // The first table is 12 bytes long and puts its subtable at offset 12, right at the end.
        // The second holds six bytes but claims 0x1000. Only some failure is required, not a
        // particular kind.
        status = 0;
        EXPECT_EQ(openTables(basicFont(2, {}, {{tag("cmap"), bad}})), nullptr);
        EXPECT_NE(status, 0u);
    }
}

TEST_F(Fonts, Format4SegmentAcrossTheLatin1Window)
{
    // First segment 0x000D, second 0x0020-0x017F with glyphs that do not run
    // with the codes (an idRangeOffset array), then CJK.
    CharMap m{{0x0D, 3}};
    // Steps of 7 rule out a constant difference between code and glyph, and the + 1 keeps every
    // glyph away from 0, which would look like a missing one.
    for (std::uint32_t cp = 0x20; cp <= 0x17F; cp++)
        m[cp] = (cp * 7) % 500 + 1;
    m[0x4E00] = 600;
    tykFont* font = openTables(basicFont(4, {}, {{tag("cmap"), cmap({{3, 1, cmapFormat4(m)}})}}));
    ASSERT_NE(font, nullptr);
    // Both bounds name segment 1, counting from 0, because 0x20-0x17F covers ASCII and Latin-1
    // together. Segment 0 holds only 0x0D.
    EXPECT_EQ(font->unicodeSubtable->asciiBound, 1u);
    EXPECT_EQ(font->unicodeSubtable->latinBound, 1u);
    // 0xE9 is 233, and 233 * 7 = 1631, which leaves 131 after division by 500, so the glyph is
    // 132.
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 0xE9), (0xE9u * 7) % 500 + 1);
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 0x0D), 3u);
    // The last code of the segment still maps, and 0x180, one past it, must not.
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 0x17F), (0x17Fu * 7) % 500 + 1);
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 0x180), 0u);
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 0x4E00), 600u);
    EXPECT_EQ(status, 0u);
}

TEST_F(Fonts, VariationSequences)
{
    CharMap m{{0x845B, 10}, {0x8FBB, 20}};
    // The first list holds default ranges as a start and a count of further codes, so {0x845B, 0}
    // covers one character. The second list names a glyph for each base.
    VariationSelector e0100{0xE0100, {{0x845B, 0}}, {{0x8FBB, 21}}};
    VariationSelector e0101{0xE0101, {}, {{0x845B, 11}}};
    tykFont* font = openTables(
        basicFont(30, {}, {{tag("cmap"), cmap({{3, 1, cmapFormat4(m)}, {0, 5, cmapFormat14({e0100, e0101})}})}}));
    ASSERT_NE(font, nullptr) << std::hex << status;
    EXPECT_EQ(tykFontVariantGlyph(&status, font, 0x845B, 0xE0100), 10u);  // default: the cmap's glyph
    EXPECT_EQ(tykFontVariantGlyph(&status, font, 0x845B, 0xE0101), 11u);
    EXPECT_EQ(tykFontVariantGlyph(&status, font, 0x8FBB, 0xE0100), 21u);
    // A pair that the selector does not list gives 0 and not the plain glyph 20, so the caller can
    // see that the sequence is unsupported.
    EXPECT_EQ(tykFontVariantGlyph(&status, font, 0x8FBB, 0xE0101), 0u);
    EXPECT_EQ(tykFontVariantGlyph(&status, font, 0x4E00, 0xE0100), 0u);
    EXPECT_EQ(status, 0u);
    // Enumeration visits every selector that has the base, in order.
    std::vector<std::array<std::uint32_t, 3>> seen;
    tykCmapSubtable* v = font->variationSubtable;
    // The Unicode subtable is passed in because a default sequence stores no glyph of its own. It
    // is looked up there, which gives glyph 10 for the first entry.
    v->enumerate(v, &status, font->unicodeSubtable, 0x845B,
                 [](void* ctx, std::uint32_t sel, std::uint32_t g, int isDefault) {
                     static_cast<decltype(seen)*>(ctx)->push_back({sel, g, std::uint32_t(isDefault)});
                     // Returning 1 lets the enumeration go on to the next selector.
                     return 1;
                 },
                 &seen);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::array<std::uint32_t, 3>{0xE0100, 10, 1}));
    EXPECT_EQ(seen[1], (std::array<std::uint32_t, 3>{0xE0101, 11, 0}));
}

// ---- kerning

TEST_F(Fonts, KernTablesOfBothFormats)
{
    std::vector<KernPair> pairs{{1, 2, -50}, {1, 3, 20}, {4, 1, -7}};
    // Rows: glyphs 1-2 (row 1, row 0); columns: glyphs 3-4 (column 1, 0).
    ByteVector classes = kernFormat2(1, {1, 0}, 3, {1, 0}, 2, 2, {0, 0, 0, -40});
    struct Case {
        const char* name;
        ByteVector kern;
        std::uint32_t left, right;
        std::int32_t value;
    };
    // The absent pair is 2 and 1, the reverse of a listed one, so the order of left and right has
    // to matter.
    const Case cases[] = {
        {"older format 0", kernFormat0(pairs), 1, 2, -50},
        {"older format 0, second pair", kernFormat0(pairs), 4, 1, -7},
        {"older format 0, absent pair", kernFormat0(pairs), 2, 1, 0},
        {"newer format 0", kernFormat0(pairs, true), 1, 3, 20},
        {"older format 2", classes, 1, 3, -40},
        {"newer format 2", kernFormat2(1, {1, 0}, 3, {1, 0}, 2, 2, {0, 0, 0, -40}, true), 1, 3, -40},
        {"format 2, row 0", classes, 2, 3, 0},
        {"format 2, right glyph past the class table", classes, 1, 5, 0},
        {"format 2, left glyph before the class table", classes, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tykFont* font = openTables(basicFont(6, {{'A', 1}}, {{tag("kern"), c.kern}}));
        ASSERT_NE(font, nullptr);
        EXPECT_TRUE(tykFontHasKern(font));
        // Both start at 99 so that an output left unwritten cannot pass as a 0.
        std::int32_t value = 99, second = 99;
        tykFontKernValue(&status, font, std::int32_t(c.left), std::int32_t(c.right), &value, &second);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(second, 0);
        EXPECT_EQ(status, 0u);
        close(font);
    }
}

TEST_F(Fonts, KernCountsFromTheFontStopAtTheTableEnd)
{
    // nTables 0xFFFFFFFF in a 12-byte table.
    Writer huge;
    // Twelve bytes have room for the 8-byte header and only the start of a subtable, so the walk
    // has to stop at the end of the table and not at the count.
    huge.u32(0x00010000).u32(0xFFFFFFFF).u32(0);
    // A subtable of length 0 would never move the walk on.
    Writer stuck;
    // The zero after the subtable's version is its length. With a count of 0xFFFF, a walk that
    // trusted both would visit the same place 65,535 times.
    stuck.u16(0).u16(0xFFFF).u16(0).u16(0).u16(0x0001).zeros(8);
    Writer cross;  // cross-stream and vertical subtables are skipped
    ByteVector k = kernFormat0({{1, 2, -50}}, true);
    // Byte 12 is the high byte of the coverage field, after the 8-byte header and the 4-byte
    // subtable length, and 0x40 sets the cross-stream flag. The pair 1, 2 is still listed with
    // -50, so the 0 expected below shows that the subtable was skipped.
    k[12] = 0x40;
    for (const ByteVector& bytes : {huge.bytes, stuck.bytes, k}) {
        tykFont* font = openTables(basicFont(3, {{'A', 1}}, {{tag("kern"), bytes}}));
        ASSERT_NE(font, nullptr);
        double start = testsupport::threadCpuSeconds();
        std::int32_t value = 1, second = 1;
        tykStatus s = 0;
        tykFontKernValue(&s, font, 1, 2, &value, &second);
        // Measured in CPU time of this thread, so a busy machine does not fail the test. The limit
        // is widened for slower sanitizer builds.
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 0.1 * testsupport::kSanitizerSlowdown);
        EXPECT_EQ(value, 0);
        close(font);
    }
    tykFont* font = openTables(basicFont(3, {{'A', 1}}, {{tag("kern"), kernFormat0({{1, 2, -50}})}}));
    std::int32_t value, second;
    // A negative glyph is refused as an argument, although the table itself is fine.
    tykFontKernValue(&status, font, -1, 2, &value, &second);
    EXPECT_EQ(kind(status), tykKindInvalidArgument);
    status = 0;
    // Version 2 is neither the older layout, whose version is 0, nor the newer one, which starts
    // with 0x00010000. It has to be reported and not read as one of them.
    tykFont* bad = openTables(basicFont(3, {{'A', 1}}, {{tag("kern"), ByteVector{0, 2, 0, 0, 0, 0}}}));
    tykFontKernValue(&status, bad, 1, 2, &value, &second);
    EXPECT_EQ(kind(status), tykKindMalformedFont);
}

// ---- the name test

ByteVector macVersion(const char* text)
{
    // Platform 1, encoding 0, language 0, name 5: the Macintosh version string. The text is stored
    // without its terminating zero.
    return name({{1, 0, 0, 5, ByteVector(text, text + std::strlen(text))}});
}

TEST_F(Fonts, ToolBuiltVersionStrings)
{
    struct Case {
        const char* text;
        int toolBuilt;
    };
    // Core 1.0.29 and 1.0.38 are enough by themselves, while 1.0.19 counts only with the library
    // name straight after a semicolon; one space between them turns the answer to 0. The OTF part
    // needs a version of its own when it is there, but it may be left out entirely.
    const Case cases[] = {
        {"OTF 1.006;PS 001.003;Core 1.0.29", 1},
        {"OTF 1.006;PS 001.003;Core 1.0.38", 1},
        {"OTF 1.006;PS 001.003;Core 1.0.19", 0},
        {"OTF 1.006;PS 001.003;Core 1.0.19;tessaform.lib", 1},
        {"OTF 1.006;PS 001.003;Core 1.0.19; tessaform.lib", 0},
        {"OTF 1.006;PS 001.003;Core;tessaform.lib 2.1", 1},
        {"OTF;PS 001.003;Core 1.0.29", 0},
        {"OTF 1.006;PS;Core 1.0.29 extra", 0},
        {"Version 1.0 Core 1.0.29", 0},
        {"Core 1.0.19;tessaform.lib x", 1},
        {"OTF 1.0", 0},  // fifteen bytes or fewer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tykFont* font = openTables(basicFont(2, {{'A', 1}}, {{tag("name"), macVersion(c.text)}}));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(tykFontHasReversedBacktrack(font), c.toolBuilt);
        EXPECT_EQ(font->toolBuilt, c.toolBuilt);
        // The query must leave the name table unlocked whatever the answer, including the cases
        // that end early with a 0.
        EXPECT_EQ(font->name->lockCount, 0u);
        close(font);
    }
    // A Windows record is not the one asked for; a record pointing past the table is not found.
    ByteVector windows = name({{3, 1, 0x409, 5, ByteVector{'O', 'T', 'F', ' ', '1', ';', 'P', 'S', ' ', '1', ';', 'C',
                                                             'o', 'r', 'e', ' ', '1', '.', '0', '.', '2', '9'}}});
    ByteVector outside = macVersion("OTF 1.006;PS 001.003;Core 1.0.29");
    // The table has a 6-byte header, and the string offset is at byte 10 of its record, so this
    // sets the low byte of that offset to 240. The whole table is only 6 + 12 + 32 = 50 bytes.
    outside[6 + 10 + 1] = 0xF0;
    for (const ByteVector& bytes : {windows, outside}) {
        tykFont* font = openTables(basicFont(2, {{'A', 1}}, {{tag("name"), bytes}}));
        EXPECT_EQ(tykFontHasReversedBacktrack(font), 0);
        close(font);
    }
    // A font without a name table answers 0.
    tykFont* none = openTables(basicFont(2, {{'A', 1}}));
    EXPECT_EQ(tykFontHasReversedBacktrack(none), 0);
}

// ---- per-glyph queries

TEST_F(Fonts, AdvancesOriginsAndDeviceWidths)
{
    // Glyph 2 has no long metric: it takes the last advance and its own bearing.
    ByteVector horizontal = hmtx({{500, 10}, {600, 20}}, {30});
    // Glyph 2 again has only a bearing of its own, here 70, and shares the advance of 900.
    ByteVector vertical = hmtx({{1000, 100}, {900, 50}}, {70});
    // glyf with boxes for glyphs 1 and 2 (glyph 0 empty), short loca.
    Writer glyf;
    // Each glyph is just a 10-byte header, the contour count and the box, plus two bytes of
    // padding. That makes 12 bytes, enough for queries that need only the box.
    glyf.s16(1).s16(0).s16(0).s16(400).s16(700).zeros(2);
    glyf.s16(1).s16(5).s16(-10).s16(300).s16(650).zeros(2);
    Writer loca;
    // Short offsets are stored halved: 0, 0, 6 and 12 stand for bytes 0, 0, 12 and 24. Glyph 0
    // starts and ends at 0 and is therefore empty.
    loca.u16(0).u16(0).u16(6).u16(12);
    auto tables = basicFont(3, {{'A', 1}},
                            {{tag("hhea"), hhea(800, -200, 0, 2)},
                             {tag("hmtx"), horizontal},
                             {tag("vhea"), hhea(500, -500, 0, 2)},
                             {tag("vmtx"), vertical},
                             {tag("glyf"), glyf.bytes},
                             {tag("loca"), loca.bytes},
                             {tag("hdmx"), hdmx({{12, {6, 7, 8}}, {16, {8, 10, 11}}})}});
    tykFont* font = openTables(tables);
    ASSERT_NE(font, nullptr) << std::hex << status;
    EXPECT_FALSE(tykFontHasCFF(font));
    EXPECT_EQ(tykFontAdvanceWidth(&status, font, 1), 600);
    EXPECT_EQ(tykFontAdvanceWidth(&status, font, 2), 600);
    EXPECT_EQ(tykFontAdvanceHeight(&status, font, 0), 1000);
    // Glyph 7 is past the three glyphs of the font and still gets the last long advance.
    EXPECT_EQ(tykFontAdvanceHeight(&status, font, 7), 900);
    // Vertical origin: yMax + the vertical side bearing.
    EXPECT_EQ(tykFontVerticalOrigin(&status, font, 1), 700 + 50);
    EXPECT_EQ(tykFontVerticalOrigin(&status, font, 2), 650 + 70);
    // An empty glyph has no box, so its yMax counts as 0 and only the bearing of 100 remains.
    EXPECT_EQ(tykFontVerticalOrigin(&status, font, 0), 0 + 100);
    // hdmx at a listed size, scaling elsewhere.
    EXPECT_EQ(tykFontAdvanceAtSize(&status, font, 1, 16), 10);
    // This is the check that tells hdmx from scaling: 600 * 12 / 1000 = 7.2 would give 7, while
    // the table says 8. For glyph 1 at size 16 both ways give 10.
    EXPECT_EQ(tykFontAdvanceAtSize(&status, font, 2, 12), 8);
    EXPECT_EQ(tykFontAdvanceAtSize(&status, font, 1, 20), 12);  // 600 * 20 / 1000
    EXPECT_EQ(tykFontAdvanceAtSize(&status, font, 0, 13), 7);   // 6.5 rounds up
    EXPECT_EQ(status, 0u);

    // VORG wins over glyf; without either, the ideographic top.
    tykFont* withVorg = openTables(basicFont(3, {{'A', 1}}, {{tag("VORG"), vorg(880, {{1, 900}, {2, 750}})}}));
    EXPECT_EQ(tykFontVerticalOrigin(&status, withVorg, 1), 900);
    EXPECT_EQ(tykFontVerticalOrigin(&status, withVorg, 2), 750);
    // Glyph 0 is not listed in VORG and takes the table's default origin.
    EXPECT_EQ(tykFontVerticalOrigin(&status, withVorg, 0), 880);
    tykFont* plain = openTables(basicFont(3, {{'A', 1}}));
    EXPECT_EQ(tykFontVerticalOrigin(&status, plain, 1), 800);
    // With no vertical metrics the advance height is the em, 1000 units.
    EXPECT_EQ(tykFontAdvanceHeight(&status, plain, 1), 1000);
    EXPECT_EQ(status, 0u);
    ByteVector badVorg = vorg(880, {{1, 900}});
    // Byte 1 is the low byte of the major version, which turns it from 1 into 2.
    badVorg[1] = 2;
    tykFont* wrong = openTables(basicFont(3, {{'A', 1}}, {{tag("VORG"), badVorg}}));
    EXPECT_EQ(tykFontVerticalOrigin(&status, wrong, 1), 900);  // reported, and the lookup goes on
    EXPECT_EQ(kind(status), tykKindMalformedFont);
}

TEST_F(Fonts, TruncatedTablesReadZeroWithStatus)
{
    // hhea claims 3 long metrics; hmtx holds 2: the last advance is not there.
    EXPECT_EQ(openTables(basicFont(3, {{'A', 1}}, {{tag("hmtx"), hmtx({{500, 0}, {600, 0}})}})), nullptr);
    EXPECT_EQ(kind(status), tykKindDataUnavailable);
    // A kern table whose pair count runs past its end: the search reads 0 and reports.
    ByteVector kern = kernFormat0({{1, 2, -50}});
    // Bytes 10 and 11 hold the pair count in the older layout, after a 4-byte table header and a
    // 6-byte subtable header. A count of 40 claims 240 bytes of pairs where only six are present.
    kern[11] = 40;
    status = 0;
    tykFont* font = openTables(basicFont(3, {{'A', 1}}, {{tag("kern"), kern}}));
    ASSERT_NE(font, nullptr);
    std::int32_t value = 1, second = 1;
    // The pair 3, 3 sorts after the only real pair 1, 2, which drives the search towards the part
    // that is not there.
    tykFontKernValue(&status, font, 3, 3, &value, &second);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(kind(status), tykKindDataUnavailable);

    HeadSpec v2;
    v2.majorVersion = 2;
    status = 0;
    EXPECT_EQ(openTables(basicFont(2, {{'A', 1}}, {{tag("head"), head(v2)}})), nullptr);
    EXPECT_EQ(kind(status), tykKindMalformedFont);
    status = 0;
    // Takes out head altogether, where the case before only gave it a version that is not
    // supported.
    auto noHead = basicFont(2, {{'A', 1}});
    std::erase_if(noHead, [](const Table& t) { return t.tag == tag("head"); });
    EXPECT_EQ(openTables(noHead), nullptr);
    EXPECT_EQ(kind(status), tykKindMalformedFont);
    status = 0;
    EXPECT_EQ(openTables(basicFont(2, {{'A', 1}}, {{tag("hhea"), hhea(800, -200, 0, 2, 2)}})), nullptr);
    EXPECT_EQ(kind(status), tykKindMalformedFont);
}

TEST_F(Fonts, UserDataPurgeAndSources)
{
    tykFont* font = openTables(basicFont(3, {{'A', 1}}, {{tag("kern"), kernFormat0({{1, 2, -5}})}}));
    ASSERT_NE(font, nullptr);
    // The release callback has to be a plain function pointer, so the lambda cannot capture
    // anything and reports through statics. The counter is set again below because statics keep
    // their values if the test is run repeatedly.
    static int released = 0;
    static void* last = nullptr;
    released = 0;
    auto release = [](void* data) {
        released++;
        last = data;
    };
    int a = 0, b = 0;
    tykFontSetUserData(font, &a, release);
    EXPECT_EQ(tykFontUserData(font), &a);
    // Setting new data releases the old data first-hand: the callback runs once, with the address
    // of a.
    tykFontSetUserData(font, &b, release);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(last, &a);
    std::int32_t value, second;
    // Loads the kern table, so that the purge has something to drop.
    tykFontKernValue(&status, font, 1, 2, &value, &second);
    tykFontPurgeTables(font);
    EXPECT_EQ(font->kern->data, nullptr);
    // After a purge the next query loads the table again by itself. Callers need not prepare
    // anything.
    tykFontKernValue(&status, font, 1, 2, &value, &second);
    EXPECT_EQ(value, -5);
    close(font);
    // Closing the font releases the data it still holds, so b is handed to the callback exactly
    // once.
    EXPECT_EQ(released, 2);
    EXPECT_EQ(last, &b);
    // A null font gives 0 units, without a crash.
    EXPECT_EQ(tykFontUnitsPerEm(&status, nullptr), 0);
    EXPECT_EQ(tykFontCreateUnstyled(&memory, &status, nullptr, 0), nullptr);
    EXPECT_EQ(kind(status), tykKindInvalidArgument);
}

TEST_F(Fonts, ClientSourcesAreToldOfTheLoad)
{
    TestFontSource source(&memory, tykSourceKindClient);
    for (Table& t : basicFont(3, {{'A', 2}}))
        source.addTable(t.tag, t.bytes);
    tykFont* font = tykFontCreateUnstyled(&memory, &status, &source, 0);
    ASSERT_NE(font, nullptr) << std::hex << status;
    // The source hears of the load exactly once at each end, however many tables are read in
    // between.
    EXPECT_EQ(source.beginLoads, 1);
    EXPECT_EQ(source.endLoads, 1);
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 'A'), 2u);
    EXPECT_EQ(tykFontAdvanceWidth(&status, font, 2), 300);
    EXPECT_EQ(tykFontFormatWord(font), source.clientWord);
    // The source is a local object and ends with this test, so the font that uses it has to be
    // destroyed here.
    tykFontDestroy(font);
}

TEST_F(Fonts, EveryAllocationFailureIsReportedAndCleanedUp)
{
    // The variation subtable and the vertical metrics are added so that creation has more objects
    // to allocate, and so more places to fail.
    ByteVector bytes = sfnt(basicFont(3, {{'A', 1}},
                                      {{tag("cmap"), cmap({{3, 1, cmapFormat4({{'A', 1}})},
                                                           {0, 5, cmapFormat14({{0xE0100, {}, {{'A', 2}}}})}})},
                                       {tag("vhea"), hhea(500, -500, 0, 1)},
                                       {tag("vmtx"), hmtx({{1000, 0}})}}));
    // Moves the failing allocation one step further each time. The loop has no condition of its
    // own: it ends at the first run in which creation succeeds.
    for (std::size_t n = 1;; n++) {
        SCOPED_TRACE(n);
        tykStatus s = 0;
        memory.failAfter(n);
        tykFontSource* source = tykMemorySourceCreate(&memory, &s, bytes.data(), std::uint32_t(bytes.size()), 0, nullptr);
        tykFont* font = source ? tykFontCreateUnstyled(&memory, &s, source, 0) : nullptr;
        // Switched off before the checks, so the glyph lookup and the clean-up are not hit by the
        // planned failure.
        memory.neverFail();
        if (font) {
            EXPECT_EQ(s, 0u);
            EXPECT_EQ(tykFontVariantGlyph(&s, font, 'A', 0xE0100), 2u);
            tykFontDestroy(font);
            source->destroy(source);
            // Success on one of the first runs would mean that hardly any allocation had been made
            // to fail.
            EXPECT_GT(n, 5u);
            break;
        }
        EXPECT_EQ(kind(s), tykKindOutOfMemory);
        // A source is left over when the font was what failed. It belongs to the test and must go
        // before live blocks are counted.
        if (source)
            source->destroy(source);
        // Whatever was half built has to be freed by the failing call itself, since the test got
        // no pointer to it.
        ASSERT_EQ(memory.live, 0u);
        // Stops the test if creation never succeeds, which would otherwise loop forever.
        ASSERT_LT(n, 100u);
    }
}

} // namespace
} // namespace tyk
