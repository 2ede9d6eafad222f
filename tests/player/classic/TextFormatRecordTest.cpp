// Text format records: merges over runs and paragraphs, the writes into the
// engine's formats with their clamps, range writes read back, the field
// defaults, and the small parsers (font names, alignment, CSS space) and
// the pixel length of a twips span.
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/text/StringRep16.h"
#include "tests/player/classic/TextTest.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

// Exercises the format record directly, mostly without script objects. Records are read from
// ranges of a fake field, written back into its formats or its defaults, and compared by their
// flags, where a set bit means that the property is known and agrees over the range. The engine's
// formats hold heights, margins and spacing in its own units, while the record holds points and
// pixels, so many cases check that conversion. The merge functions share a mask of mixed
// properties that has to live through one whole read. The last tests call the parsers and the
// twips conversion on their own.
constexpr uint32_t kAllFlags = TextFormatRecord::kCharFlags | TextFormatRecord::kParaFlags;

// A negative height is in twips, so -240 reads as 12 points, and a positive one is in tenths of a
// point, so 120 reads as 12 as well. The letter spacing of 30 twips reads as 1.5 pixels.
CharFormatFields charFormat(int32_t height, uint32_t style = 0) {
    CharFormatFields f;
    f.faceName = f.resolvedName = "Verdana";
    f.height = height;
    f.styleBits = style;
    f.color = 0xFF336699;
    f.url = "http://example.test/";
    f.target = "_blank";
    f.letterSpacing = 30;
    return f;
}

}  // namespace

class TextFormatRecordTest : public TextTest {
protected:
    TextFormatRecord* newRecord() { return TextFormatRecord::create(player.get()); }
    // The converted text is a new block that the caller has to free. It is copied into a string
    // first, and a null result becomes an empty string.
    std::string fontOf(TextFormatRecord* r) {
        char* text = r->font.value()->toNewUtf8();
        std::string out = text ? text : "";
        Krgc::systemFree(text);
        return out;
    }
};

TEST_F(TextFormatRecordTest, GetRangeKeepsWhatAgreesAndClearsWhatDiffers) {
    struct Case {
        const char* what;
        // The second half's character format, paragraph format and the
        // flags expected over the whole text.
        CharFormatFields second;
        ParaFormatFields secondPara;
        uint32_t expected;
    };
    ParaFormatFields para;
    para.leftMargin = 100;
    para.tabStops = {10, 20};
    ParaFormatFields otherBullet = para;
    // 110 / 20 is 5.5 and reads as 5, like the 100 twips of the first half. The margin therefore
    // counts as equal, since formats are compared after conversion.
    otherBullet.leftMargin = 110;  // 5 pixels as well
    otherBullet.bullet = true;
    ParaFormatFields otherTabs = para;
    otherTabs.tabStops = {10, 30};
    const Case cases[] = {
        {"agreeing runs", charFormat(-240), para, kAllFlags},
        {"two sizes", charFormat(-480), para, kAllFlags & ~TextFormatRecord::kSize},
        {"a size in tenths of a point", charFormat(120), para, kAllFlags},
        {"bold in one run", charFormat(-240, CharFormatFields::kBold), para, kAllFlags & ~TextFormatRecord::kBold},
        {"equal pixel margins, other bullets", charFormat(-240), otherBullet, kAllFlags & ~TextFormatRecord::kBullet},
        {"other tab stops", charFormat(-240), otherTabs, kAllFlags & ~TextFormatRecord::kTabStops},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTextField* field = engine.newField("0123456789");
        // Two runs made with distinct indexes even when their formats agree.
        field->charFormats.push_back(charFormat(-240));
        field->charFormats.push_back(c.second);
        field->paraFormats.push_back(para);
        field->paraFormats.push_back(c.secondPara);
        // Index 0 is the format the field starts with, so the two pushed formats are 1 and 2, each
        // covering five characters.
        for (int i = 0; i < 10; ++i) {
            field->charIndex[i] = i < 5 ? 1 : 2;
            field->paraIndex[i] = i < 5 ? 1 : 2;
        }
        TextFormatRecord* r = newRecord();
        r->getRange(&engine, field->opaque(), 0, 10);
        EXPECT_EQ(r->flags, c.expected);
        // This holds even where the two sizes differ: a mismatch clears the flag but leaves the
        // first run's value in the member. The flag must therefore be tested before a member is
        // used.
        EXPECT_EQ(r->size, 12);
        EXPECT_EQ(r->leftMargin, 5);
        EXPECT_EQ(r->color, 0x336699u);
        EXPECT_EQ(r->letterSpacing, 1.5);
        EXPECT_EQ(fontOf(r), "Verdana");

        // The first half alone agrees with itself.
        TextFormatRecord* half = newRecord();
        // The begin of -3 is raised to 0, and the end of 5 stops just before the second run.
        half->getRange(&engine, field->opaque(), -3, 5);
        EXPECT_EQ(half->flags, kAllFlags);
        ASSERT_EQ(half->tabStopCount(), 2);
        EXPECT_EQ(half->tabStops()[1], 20);
    }
}

TEST_F(TextFormatRecordTest, GetRangeClampsAndLeavesEmptyRangesAlone) {
    FakeTextField* field = engine.newField("abc");
    // Each pair is empty once it is clamped to the three characters: 5 to 9 starts beyond the end,
    // and 3 to 1 runs backwards. The record then keeps no flag at all.
    const std::pair<int32_t, int32_t> empty[] = {{2, 2}, {3, 1}, {5, 9}, {0, -1}, {INT_MIN, INT_MIN}};
    for (const auto& [begin, end] : empty) {
        TextFormatRecord* r = newRecord();
        r->getRange(&engine, field->opaque(), begin, end);
        EXPECT_EQ(r->flags, 0u) << begin << ".." << end;
    }
    TextFormatRecord* r = newRecord();
    r->getRange(&engine, field->opaque(), INT_MIN, INT_MAX);
    EXPECT_EQ(r->flags, kAllFlags);
    // Without an engine nothing is read.
    TextFormatRecord* none = newRecord();
    none->getRange(nullptr, field->opaque(), 0, 3);
    EXPECT_EQ(none->flags, 0u);
}

TEST_F(TextFormatRecordTest, ToCharFormatClampsSizesAndWritesOnlySetProperties) {
    // Sizes are held to 1 through 127 and written as negative twips, so 126 gives -2520, while 127
    // and 200 both give -2540.
    const std::pair<int32_t, int32_t> sizes[] = {{0, -20},    {1, -20},         {12, -240}, {126, -2520},
                                                 {127, -2540}, {200, -2540},    {-5, -20},  {INT_MAX, -2540},
                                                 {INT_MIN, -20}};
    for (const auto& [size, height] : sizes) {
        TextFormatRecord* r = newRecord();
        r->size = size;
        r->flags = TextFormatRecord::kSize;
        // The format starts with other values in place, so a write to a property whose flag is not
        // set would show.
        CharFormatFields f = charFormat(-100, CharFormatFields::kItalic);
        r->toCharFormat(&f, 10);
        EXPECT_EQ(f.height, height) << "size " << size;
        EXPECT_EQ(f.styleBits, CharFormatFields::kItalic) << "other properties stay";
        EXPECT_EQ(f.color, 0xFF336699u);
    }
    TextFormatRecord* r = newRecord();
    r->flags = TextFormatRecord::kColor | TextFormatRecord::kBold | TextFormatRecord::kItalic |
               TextFormatRecord::kKerning | TextFormatRecord::kLetterSpacing | TextFormatRecord::kUrl;
    r->color = 0x00FF00;
    r->bold = 1;
    // The flag is set and the value is 0, so italic is taken away. Underline has no flag in the
    // record and stays as the format had it.
    r->italic = 0;
    r->kerning = 1;
    r->letterSpacing = 2.525;  // 50.5 twips: ties go to even
    CharFormatFields f = charFormat(-240, CharFormatFields::kItalic | CharFormatFields::kUnderline);
    r->toCharFormat(&f, 10);
    EXPECT_EQ(f.color, 0xFF00FF00u) << "colours are written opaque";
    EXPECT_EQ(f.styleBits, CharFormatFields::kBold | CharFormatFields::kUnderline | CharFormatFields::kKerning);
    EXPECT_EQ(f.letterSpacing, static_cast<int32_t>(std::rint(2.525 * 20)));
    // An empty link is missing before version 7 and empty from 7.
    f = CharFormatFields{};
    // The url flag is set above but no text was given, so the record holds an empty link. The same
    // record is then written at 6 and at 7.
    r->toCharFormat(&f, 6);
    EXPECT_FALSE(f.hasUrl);
    r->toCharFormat(&f, 7);
    EXPECT_TRUE(f.hasUrl);
    EXPECT_EQ(f.url, "");
    EXPECT_FALSE(f.hasTarget) << "the target is not set in the record";
}

TEST_F(TextFormatRecordTest, ApplyRangeReadsBackInternsAndRelaysByVersion) {
    for (const int version : {7, 8}) {
        SCOPED_TRACE(version);
        FakeTextField* field = engine.newField("one\rtwo\rthree", version);
        CharFormatFields larger = field->defaultChar;
        larger.height = -480;
        // "three" covers characters 8 to 12 and gets the larger size, so the range 5 to 10 below
        // crosses from one format into another and ends in the middle of a word.
        engine.format(field, 8, 13, larger);
        TextFormatRecord* r = newRecord();
        r->size = 20;
        r->bold = 1;
        r->leftMargin = 7;
        r->bullet = 1;
        // The vector is gone after this statement, so the stops have to be copied. The call also
        // sets its own flag, which is why kTabStops is missing from the flags added next.
        r->setTabStops(std::vector<int32_t>{40, 80}.data(), 2);
        r->flags |= TextFormatRecord::kSize | TextFormatRecord::kBold | TextFormatRecord::kLeftMargin |
                    TextFormatRecord::kBullet;
        r->applyRange(&engine, field->opaque(), 5, 10);

        TextFormatRecord* back = newRecord();
        back->getRange(&engine, field->opaque(), 5, 10);
        const uint32_t applied = TextFormatRecord::kSize | TextFormatRecord::kBold | TextFormatRecord::kLeftMargin |
                                 TextFormatRecord::kBullet | TextFormatRecord::kTabStops;
        EXPECT_EQ(back->flags & applied, applied);
        EXPECT_EQ(back->size, 20);
        EXPECT_EQ(back->leftMargin, 7);
        ASSERT_EQ(back->tabStopCount(), 2);
        EXPECT_EQ(back->tabStops()[1], 80);
        // Outside the range nothing changed.
        EXPECT_EQ(field->charIndex[4], 0);
        // The rest of "three" still shares one index, as the write gave new indexes only to the
        // characters inside the range.
        EXPECT_EQ(field->charIndex[10], field->charIndex[12]);
        // Characters 5..7 and 8..9 came from two formats that became equal:
        // they share one interned index.
        EXPECT_EQ(field->charIndex[5], field->charIndex[9]);
        const size_t formats = field->charFormats.size();
        // Characters 0 to 2 had the same default format as 5 to 7 had, so the write produces an
        // equal format and finds the index entered before.
        r->applyRange(&engine, field->opaque(), 0, 3);
        EXPECT_EQ(field->charIndex[0], field->charIndex[5]);
        EXPECT_EQ(field->charFormats.size(), formats) << "an equal format is not entered twice";

        // Lines 1 and 2 were touched; layout restarts a line before them.
        ASSERT_GE(field->invalidated.size(), 1u);
        EXPECT_EQ(field->invalidated[0], std::make_pair(1, 2));
        EXPECT_EQ(field->relaid[0], std::make_pair(0, version < 8 ? 2 : -1));
    }
}

TEST_F(TextFormatRecordTest, FieldDefaultsRoundTripAndClearThePendingMarker) {
    FakeTextField* field = engine.newField("", 8);
    TextFormatRecord* r = newRecord();
    const uint16_t kName[] = {'M', 'o', 'n', 'o'};
    // Setting the name raises the font flag itself; size and align are plain members, so their
    // flags are added by hand.
    r->setFontName(kName, 4);
    r->size = 30;
    r->align = 2;
    r->flags |= TextFormatRecord::kSize | TextFormatRecord::kAlign;
    r->applyToFieldDefaults(&engine, field->opaque());
    EXPECT_FALSE(field->pendingDefault);
    TextFormatRecord* back = newRecord();
    back->fromFieldDefaults(&engine, field->opaque());
    // The defaults are a single format, so nothing can disagree and each property comes back set.
    EXPECT_EQ(back->flags, kAllFlags);
    EXPECT_EQ(fontOf(back), "Mono");
    EXPECT_EQ(back->size, 30);
    EXPECT_EQ(back->align, 2);
    EXPECT_EQ(back->leftMargin, 0) << "what the record left open keeps the field's value";
}

TEST_F(TextFormatRecordTest, MergeKeepsMixedPropertiesOpen) {
    TextFormatRecord* r = newRecord();
    // Collects the bits that have disagreed. It must start at 0 and be passed to each merge of one
    // read, because the flags alone cannot tell a property not seen yet from one that was mixed.
    uint32_t mixed = 0;
    r->mergeInt(TextFormatRecord::kSize, &r->size, 10, &mixed);
    r->mergeInt(TextFormatRecord::kSize, &r->size, 10, &mixed);
    EXPECT_EQ(r->flags, TextFormatRecord::kSize);
    // 11 differs from the stored 10, so the size bit moves from the flags into the mask, and the
    // later 10 cannot bring it back.
    r->mergeInt(TextFormatRecord::kSize, &r->size, 11, &mixed);
    EXPECT_EQ(r->flags, 0u);
    EXPECT_EQ(mixed, TextFormatRecord::kSize);
    // A third run equal to the first does not set it again.
    r->mergeInt(TextFormatRecord::kSize, &r->size, 10, &mixed);
    EXPECT_EQ(r->flags, 0u);
    // The mask already holds the size bit; the font is merged on its own bit and is not disturbed
    // by it.
    r->mergeString(TextFormatRecord::kFont, &r->font, "A", &mixed, 8);
    r->mergeString(TextFormatRecord::kFont, &r->font, "A", &mixed, 8);
    EXPECT_EQ(r->flags, TextFormatRecord::kFont);
    r->mergeString(TextFormatRecord::kFont, &r->font, "B", &mixed, 8);
    r->mergeString(TextFormatRecord::kFont, &r->font, "A", &mixed, 8);
    EXPECT_EQ(r->flags, 0u);
    EXPECT_EQ(mixed, TextFormatRecord::kSize | TextFormatRecord::kFont);
}

// A range read merges each format index once and, after the first format,
// compares with the format merged before; over runs whose formats come back,
// differ in one property, or differ only in ways that read alike, it gives
// what merging every character's formats one by one gives.
TEST_F(TextFormatRecordTest, GetRangeOverManyRunsEqualsMergingEveryCharacter) {
    const CharFormatFields a = charFormat(-240);
    // Copies the base format and changes one thing, so a flag that gets cleared can be put down to
    // that change.
    const auto with = [&](auto change) {
        CharFormatFields f = a;
        change(f);
        return f;
    };
    const CharFormatFields bigger = with([](CharFormatFields& f) { f.height = -480; });
    // 259 / 20 is 12.95 and is cut to 12, so this height agrees with -240 although the formats are
    // not equal.
    const CharFormatFields sameSize = with([](CharFormatFields& f) { f.height = -259; });  // 12 points too
    const CharFormatFields tenths = with([](CharFormatFields& f) { f.height = 120; });       // 12 points
    const CharFormatFields green = with([](CharFormatFields& f) { f.color = 0xFF00FF00; });
    const CharFormatFields opaque = with([](CharFormatFields& f) { f.color = 0x12336699; });  // same RGB
    const CharFormatFields bold = with([](CharFormatFields& f) { f.styleBits = CharFormatFields::kBold; });
    const CharFormatFields kerned = with([](CharFormatFields& f) { f.styleBits = CharFormatFields::kKerning; });
    const CharFormatFields spaced = with([](CharFormatFields& f) { f.letterSpacing = 31; });
    const CharFormatFields linked = with([](CharFormatFields& f) { f.url = "http://other.test/"; });
    const CharFormatFields framed = with([](CharFormatFields& f) { f.target = "_top"; });
    // The face name stays "Verdana". From version 6 the resolved name is the one merged, before it
    // the face name, so the same runs are listed at 10 and at 5.
    const CharFormatFields resolved = with([](CharFormatFields& f) { f.resolvedName = "Verdana Bold"; });
    ParaFormatFields para;
    para.leftMargin = 100;
    ParaFormatFields indented = para;
    indented.indent = 40;
    struct Case {
        const char* what;
        int version;
        std::vector<CharFormatFields> runs;
        std::vector<ParaFormatFields> paragraphs;  // one for every two runs
    };
    const Case cases[] = {
        {"a format coming back after another", 10, {a, bigger, a, bigger}, {para, para}},
        {"heights that read as one size", 10, {a, sameSize, tenths, a}, {para, para}},
        {"a colour differing only in alpha", 10, {a, opaque, a, opaque}, {para, para}},
        {"a style in the third format only", 10, {a, green, bold, green, a, bold}, {para, para, para}},
        {"kerning after a repeat", 10, {a, green, a, kerned}, {para, indented}},
        {"letter spacing", 10, {a, a, spaced, a}, {indented, para}},
        {"a link after formats alike", 10, {a, green, green, linked, a, green}, {para, para, para}},
        {"a target last", 10, {green, a, green, framed}, {para, para}},
        {"a resolved name from version 6", 10, {a, resolved, a, green}, {para, para}},
        {"the given name before version 6", 5, {a, resolved, a, green}, {para, para}},
        {"every property differing", 10, {a, bigger, bold, kerned, spaced, linked, framed, resolved, green, a},
         {para, indented, para, indented, para}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr int32_t kRunLength = 5;
        const auto length = static_cast<int32_t>(c.runs.size()) * kRunLength;
        FakeTextField* field = engine.newField(std::string(static_cast<size_t>(length), 'x'), c.version);
        for (size_t r = 0; r < c.runs.size(); ++r) {
            const auto begin = static_cast<int32_t>(r) * kRunLength;
            engine.format(field, begin, begin + kRunLength, c.runs[r]);
            // Runs 0 and 1 take paragraph 0, runs 2 and 3 take paragraph 1. A case therefore needs
            // one paragraph for each started pair of runs, as with ten runs and five paragraphs.
            engine.formatParagraph(field, begin, begin + kRunLength, c.paragraphs[r / 2]);
        }
        const struct {
            // Besides the whole text, one range begins on the last character of the first run, and
            // one begins with the third run and stops a character before the end, so runs are also
            // met in part.
            int32_t begin;
            int32_t end;
        } ranges[] = {{0, length}, {kRunLength - 1, length}, {2 * kRunLength, length - 1}};
        for (const auto& range : ranges) {
            TextFormatRecord* read = newRecord();
            read->getRange(&engine, field->opaque(), range.begin, range.end);
            TextFormatRecord* oneByOne = newRecord();
            uint32_t mixed = 0;
            // The reference merges each character's formats without skipping repeats, with one
            // mask for the whole range.
            for (int32_t i = range.begin; i < range.end; ++i) {
                oneByOne->mergeCharFormat(field->charFormats[field->charIndex[i]], &mixed, c.version);
                oneByOne->mergeParaFormat(field->paraFormats[field->paraIndex[i]], &mixed);
            }
            EXPECT_EQ(read->flags, oneByOne->flags) << range.begin << ".." << range.end;
            const uint32_t set = read->flags;
            // Members are compared only while their flag is set. After a mismatch the member keeps
            // a leftover value that says nothing about the range.
            const auto same = [&](uint32_t bit, auto member) {
                if (set & bit) {
                    EXPECT_EQ(read->*member, oneByOne->*member) << bit << " over " << range.begin << ".." << range.end;
                }
            };
            same(TextFormatRecord::kSize, &TextFormatRecord::size);
            same(TextFormatRecord::kColor, &TextFormatRecord::color);
            same(TextFormatRecord::kBold, &TextFormatRecord::bold);
            same(TextFormatRecord::kKerning, &TextFormatRecord::kerning);
            same(TextFormatRecord::kLetterSpacing, &TextFormatRecord::letterSpacing);
            same(TextFormatRecord::kIndent, &TextFormatRecord::indent);
            if (set & TextFormatRecord::kFont) {
                EXPECT_EQ(fontOf(read), fontOf(oneByOne));
            }
        }
    }
}

TEST_F(TextFormatRecordTest, FontNamesStopAtMarkupAndAfterSixtyFourCharacters) {
    const std::string seventy(70, 'x');
    const struct {
        std::string given;
        std::string stored;
    } cases[] = {
        {"Arial<b>bold</b>", "Arial"}, {seventy, seventy.substr(0, 64)}, {"<font>", ""},
        {"Trebuchet MS", "Trebuchet MS"}, {"a\"b", "a"}, {"a\\b", "a"}, {"tab\there", "tab"},
        {std::string("del\x7f") + "x", "del"}, {"", ""},
    };
    for (const auto& c : cases) {
        TextFormatRecord* r = newRecord();
        // Each byte is widened to one 16-bit unit, which is enough because the names given are all
        // plain ASCII.
        const std::u16string units(c.given.begin(), c.given.end());
        r->setFontName(reinterpret_cast<const uint16_t*>(units.data()), static_cast<int32_t>(units.size()));
        EXPECT_EQ(fontOf(r), c.stored) << c.given;
        // The flag is set even when the name is cut to nothing, as with "<font>", so an empty font
        // is a set one.
        EXPECT_EQ(r->flags, TextFormatRecord::kFont);
    }
}

TEST_F(TextFormatRecordTest, AlignNamesAnyCaseOthersChangeNothing) {
    const struct {
        const char* text;
        int32_t align;  // -1: unchanged
    } cases[] = {{"CENTER", 2}, {"left", 0}, {"Right", 1}, {"jUsTiFy", 3}, {"middle", -1}, {"", -1},
                 {"centre", -1}, {"lef", -1}, {"leftx", -1}};
    for (const auto& c : cases) {
        TextFormatRecord* r = newRecord();
        // 9 is none of the values the names map to, so a text that is not recognised shows by
        // leaving it in place.
        r->align = 9;
        r->parseAlign(c.text);
        EXPECT_EQ(r->align, c.align < 0 ? 9 : c.align) << c.text;
        EXPECT_EQ(r->flags, c.align < 0 ? 0u : TextFormatRecord::kAlign) << c.text;
    }
}

TEST_F(TextFormatRecordTest, CssSpaceSkipsBlanksAndComments) {
    const struct {
        const char* text;
        const char* rest;
    } cases[] = {
        {"  /* note */  x", "x"}, {"  /* open", ""},    {"/**/a", "a"},         {"\t\r\n b", "b"},
        {"*/ a", "*/ a"},         {"/ * a", "/ * a"}, {"/*/ still */z", "z"}, {"", ""},
        {"/* a *//* b */ c", "c"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(skipCssSpace(c.text), c.rest) << c.text;
    }
}

TEST_F(TextFormatRecordTest, TwipsAlongXThroughAMatrix) {
    MATRIX scaled{};
    scaled.form = kMatrixFormFixed;
    matrixSet(&scaled, 2, 0, 0, 2, 0, 0);
    MATRIX rotated{};
    rotated.form = kMatrixFormFloat;
    // The x axis is turned onto y here, so its x part is 0. The expected 400 * 3 / 20 = 60 is the
    // length of the transformed span, not its extent along x.
    matrixSet(&rotated, 0, 3, -3, 0, 0, 0);  // a quarter turn, scaled by 3
    for (const int version : {7, 8}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(twipsToPixelsAlongX(version, nullptr, 400), 20);
        // Below version 8 the result may be off by up to 0.1 pixel; from 8 on it has to match
        // almost exactly.
        EXPECT_NEAR(twipsToPixelsAlongX(version, &scaled, 400), 40, version < 8 ? 0.1 : 1e-9);
        EXPECT_NEAR(twipsToPixelsAlongX(version, &rotated, 400), 60, version < 8 ? 0.1 : 1e-9);
    }
    // The double form has no 32-bit limit on the product.
    EXPECT_NEAR(twipsToPixelsAlongX(8, &rotated, INT_MAX), 3.0 * INT_MAX / 20, 1);
}
