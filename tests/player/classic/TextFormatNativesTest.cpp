// The classic TextFormat object (table 110): construction from positional
// arguments, the accessors with their version rules, the tab stops from an
// array-like object, the property lists by version and the measurement of
// an empty text.
#include "tests/player/classic/TextTest.h"

#include <climits>
#include <string>

// Creates format objects, writes and reads their properties through the accessors, and calls the
// native table directly where the this value or the arguments matter. The expected values are
// mostly the script text of what a getter returns, so they cover conversion, rounding and clamping
// together. The version is set before each format is made, because both the prototype's property
// list and the number rules depend on it. Measuring goes through the fake engine, which records
// the temporary fields it makes and removes.
class TextFormatNativesTest : public TextTest {
protected:
    ScriptObject* numbers(std::initializer_list<double> values) {
        // The array is handed to the player's keep before elements are added, as it has no other
        // owner while the test uses it.
        ScriptObject* a = player->keep(player->newArrayObject(0));
        for (const double v : values) {
            a->appendElement(num(v), 0);
        }
        return a;
    }
};

TEST_F(TextFormatNativesTest, ConstructorSetsTheGivenPropertiesByPosition) {
    ScriptObject* sizeOnly = newTextFormat({ScriptAtom::undefined(), ScriptAtom::integer(12)});
    ASSERT_NE(recordOf(sizeOnly), nullptr);
    EXPECT_EQ(sizeOnly->kind(), ScriptObject::kKindTextFormat);
    // An undefined argument sets no flag, so size is the only one. Font then reads null, while
    // display reads "block" without a flag of its own.
    EXPECT_EQ(recordOf(sizeOnly)->flags, TextFormatRecord::kSize);
    EXPECT_TRUE(getFormat(sizeOnly, kFont).isNull());
    EXPECT_EQ(text(getFormat(sizeOnly, kSize)), "12");
    EXPECT_EQ(text(getFormat(sizeOnly, kDisplay)), "block") << "display is always set";

    // Values given by position are not treated as the setters treat them: size 12.7 reads 12 and
    // the left margin keeps -4, where the setter at version 8 rounds sizes and raises negative
    // margins to 0. Bullet, block indent and tab stops have no position here and read null.
    ScriptObject* full = newTextFormat({str("_sans"), num(12.7), ScriptAtom::integer(0xFF0000),
                                        ScriptAtom::boolean(true), ScriptAtom::boolean(false), num(1),
                                        str("http://a.test/"), str("_top"), str("Right"), num(-4), num(3), num(-2),
                                        num(6), num(1.25), ScriptAtom::boolean(true)});
    const struct {
        int property;
        const char* text;
    } reads[] = {{kFont, "_sans"},     {kSize, "12"},       {kColor, "16711680"},   {kBold, "true"},
                 {kItalic, "false"},   {kUnderline, "true"}, {kUrl, "http://a.test/"}, {kTarget, "_top"},
                 {kAlign, "right"},    {kLeftMargin, "-4"},  {kRightMargin, "3"},   {kIndent, "-2"},
                 {kLeading, "6"},      {kLetterSpacing, "1.25"}, {kKerning, "true"}, {kBullet, "null"},
                 {kBlockIndent, "null"}, {kTabStops, "null"}};
    for (const auto& r : reads) {
        EXPECT_EQ(text(getFormat(full, r.property)), r.text) << "property " << r.property;
    }
}

TEST_F(TextFormatNativesTest, SettersFollowTheVersionRules) {
    // At version 8 numbers round with ties to even, so 12.5 gives 12 and 13.5 gives 14; at 7 the
    // fraction is cut and 13.9 gives 13. A negative indent is kept from 8 on. Alignment names
    // match in any case but display names only in lower case, and 1e300 stops at the largest
    // 32-bit integer.
    const struct {
        int version;
        int property;
        ScriptAtom value;
        const char* read;
    } cases[] = {
        {8, kLeftMargin, num(-5), "0"},     {7, kLeftMargin, num(-5), "0"},   {8, kIndent, num(-5), "-5"},
        {7, kIndent, num(-5), "0"},         {8, kLeading, num(-2.5), "-2"},   {8, kSize, num(12.5), "12"},
        {8, kSize, num(13.5), "14"},        {7, kSize, num(13.9), "13"},      {8, kRightMargin, num(2.6), "3"},
        {8, kDisplay, str("NONE"), "block"}, {8, kDisplay, str("none"), "none"}, {8, kDisplay, str("inline"), "inline"},
        {8, kAlign, str("middle"), "null"}, {8, kAlign, str("JUSTIFY"), "justify"}, {8, kBold, num(0), "false"},
        {8, kFont, str("Arial<b>"), "Arial"}, {8, kLetterSpacing, num(0.5), "0.5"},
        {8, kSize, ScriptAtom::null(), "null"}, {8, kSize, num(1e300), "2147483647"},
    };
    for (const auto& c : cases) {
        setVersion(c.version);
        // Each row gets a new format with size 10, so no row sees another's value and the null row
        // really has a size to clear.
        ScriptObject* format = newTextFormat({ScriptAtom::undefined(), ScriptAtom::integer(10)});
        setFormat(format, c.property, c.value);
        EXPECT_EQ(text(getFormat(format, c.property)), c.read)
            << "version " << c.version << " property " << c.property << " value " << text(c.value);
    }
}

TEST_F(TextFormatNativesTest, TabStopsFromArrayLikeObjects) {
    ScriptObject* format = newTextFormat();
    // The ties show the rounding: 20.5 goes down to 20 and 31.5 up to 32.
    setFormat(format, kTabStops, atomOf(numbers({10, 20.5, 31.5})));
    EXPECT_EQ(show(getFormat(format, kTabStops)), "[10,20,32]") << "rounded to even at SWF 10";
    ScriptObject* other = getFormat(format, kTabStops).objectValue();
    EXPECT_NE(other, getFormat(format, kTabStops).objectValue()) << "each read is a new array";

    // An object whose length asks for more than can be held changes
    // nothing, and quickly.
    ScriptObject* huge = newObject();
    // The stops set above must still be in the record, since they are what the refused write is
    // compared with.
    huge->setVariable(player->constantName(ClassicPlayer::kNameLength), num(2147483647.0), 0);
    setFormat(format, kTabStops, atomOf(huge));
    EXPECT_EQ(show(getFormat(format, kTabStops)), "[10,20,32]");

    // A plain object with a length and elements is array-like.
    ScriptObject* like = newObject();
    set(like, "length", ScriptAtom::integer(2));
    set(like, "0", num(5));
    setFormat(format, kTabStops, atomOf(like));
    EXPECT_EQ(show(getFormat(format, kTabStops)), "[5,0]") << "a missing element is 0";

    // An empty array sets an empty list, which is different from unset: only a value that is no
    // object makes the getter return null.
    setFormat(format, kTabStops, atomOf(numbers({})));
    EXPECT_EQ(show(getFormat(format, kTabStops)), "[]");
    setFormat(format, kTabStops, num(3));
    EXPECT_TRUE(getFormat(format, kTabStops).isNull()) << "a non-object clears them";
}

TEST_F(TextFormatNativesTest, PropertyListsAndGetTextExtentByVersion) {
    for (const int version : {7, 8}) {
        SCOPED_TRACE(version);
        // The fixture is rebuilt by hand for each version, so the prototype looked at in the
        // second pass is made under 8 and is not the one left from 7.
        TearDown();
        SetUp();
        setVersion(version);
        ScriptObject* format = newTextFormat();
        ScriptObject* prototype = format->protoLink();
        ASSERT_NE(prototype, nullptr);
        EXPECT_EQ(prototype->findVariable(name("display")) != nullptr, true);
        EXPECT_EQ(prototype->findVariable(name("kerning")) != nullptr, version >= 8);
        EXPECT_EQ(prototype->findVariable(name("letterSpacing")) != nullptr, version >= 8);
        // The accessors run when script writes the properties.
        set(format, "size", num(30));
        // The value is read from the record itself, which shows that the write ran the setter and
        // did not just store a variable on the object.
        EXPECT_EQ(recordOf(format)->size, 30);
        const ScriptAtom extent = get(prototype, "getTextExtent");
        ASSERT_TRUE(extent.isObject());
        // The method is recognised by the table index its function carries.
        EXPECT_EQ(extent.objectValue()->info()->nativeData, TextFormat::kGetTextExtent);
    }
    // No rebuild is needed here, because the names in the result depend on the version at the time
    // of the call.
    for (const int version : {6, 7}) {
        setVersion(version);
        ScriptObject* format = newTextFormat();
        Call c;
        c.thisValue = atomOf(format);
        c.arguments = {str("")};
        const ScriptAtom r = callTable(TextFormat::kTable, TextFormat::kGetTextExtent, c);
        ASSERT_TRUE(r.isObject()) << version;
        EXPECT_EQ(textOf(r.objectValue(), "width"), "0");
        EXPECT_EQ(textOf(r.objectValue(), "height"), "0");
        // From version 7 an empty text still gets all six entries; below it there are only two.
        EXPECT_EQ(names(r), version >= 7 ? "width,height,textFieldWidth,textFieldHeight,ascent,descent"
                                         : "width,height");
    }
}

TEST_F(TextFormatNativesTest, CallsOnOtherObjectsDoNothing) {
    ScriptObject* plain = newObject();
    const ScriptAtom noThis[] = {atomOf(plain), ScriptAtom::undefined(), num(3), str("x")};
    for (const ScriptAtom thisValue : noThis) {
        // The constructor is left for a separate call below, and each other index must return
        // undefined for an object without a format record.
        for (uintptr_t index = 1; index <= 43; ++index) {
            Call c;
            c.thisValue = thisValue;
            c.arguments = {num(1)};
            EXPECT_TRUE(callTable(TextFormat::kTable, index, c).isUndefined()) << index;
        }
    }
    // A constructor call without "new" makes nothing.
    Call c;
    c.thisValue = atomOf(plain);
    callTable(TextFormat::kTable, TextFormat::kConstructor, c);
    EXPECT_EQ(plain->kind(), ScriptObject::kKindPlain);
}

TEST_F(TextFormatNativesTest, GetTextExtentMeasuresInTheFormat) {
    // The fake engine measures half the height per character and the
    // height per line; ascent and descent are 4/5 and 1/5 of the height.
    const struct {
        // At version 6 the result is in twips: size 20 is 400 high and three characters are 3 *
        // 200 = 600 wide. At 7 it is in whole pixels, so 19.5 becomes 19 and 23.5 becomes 23; at 8
        // fractions stay. The field measures add 4 pixels. In the last row two lines of two
        // characters give 20 by 40, and the given width of 100 becomes the field's width.
        int version;
        int size;
        const char* text;
        int32_t width;  // 0: none given
        const char* shown;
    } cases[] = {
        {6, 20, "abc", 0, "width=600 height=400"},
        {7, 13, "abc", 0, "width=19 height=13 textFieldWidth=23 textFieldHeight=17 ascent=10 descent=2"},
        {8, 13, "abc", 0, "width=19.5 height=13 textFieldWidth=23.5 textFieldHeight=17 ascent=10.4 descent=2.6"},
        {8, 20, "ab\rcd", 100, "width=20 height=40 textFieldWidth=100 textFieldHeight=44 ascent=16 descent=4"},
    };
    for (const auto& c : cases) {
        setVersion(c.version);
        ScriptObject* format = newTextFormat({ScriptAtom::undefined(), ScriptAtom::integer(c.size)});
        Call call;
        call.thisValue = atomOf(format);
        call.arguments = {str(c.text)};
        if (c.width) {
            call.arguments.push_back(ScriptAtom::integer(c.width));
        }
        const ScriptAtom r = callTable(TextFormat::kTable, TextFormat::kGetTextExtent, call);
        ASSERT_TRUE(r.isObject());
        std::string shown;
        for (const char* key : {"width", "height", "textFieldWidth", "textFieldHeight", "ascent", "descent"}) {
            // Entries that read as the zero word are skipped, so the version 6 row shows two
            // entries where the others show six.
            if (get(r.objectValue(), key) != ScriptAtom::fromWord(0)) {
                shown += (shown.empty() ? "" : " ") + std::string(key) + "=" + textOf(r.objectValue(), key);
            }
        }
        EXPECT_EQ(shown, c.shown) << "version " << c.version << " text " << c.text;
    }
    // Every measuring field was removed again; a width asks for wrapping.
    ASSERT_EQ(engine.measuringFields.size(), 3u);
    EXPECT_EQ(engine.removed.size(), 3u);
    FakeTextField* wrapped = engine.measuringFields.back();
    EXPECT_EQ(wrapped->flags & 0x40u, 0x40u);
    // The width of 100 pixels is 2000 twips.
    EXPECT_EQ(wrapped->bounds[1], 2000);

    // An embedded font is measured without the stage matrix, and a huge
    // width clamps the bounds.
    ScriptObject* embedded = newTextFormat({str("Embedded"), ScriptAtom::integer(10)});
    Call call;
    call.thisValue = atomOf(embedded);
    // In twips this width would be 2684354560, which no longer fits 32 bits.
    call.arguments = {str("x"), num(1 << 27)};
    ASSERT_TRUE(callTable(TextFormat::kTable, TextFormat::kGetTextExtent, call).isObject());
    EXPECT_EQ(engine.measuringFields.back()->flags & 0x100u, 0x100u);
    EXPECT_EQ(engine.measuringFields.back()->bounds[1], INT32_MAX);

    // Without text services nothing is measured.
    player->textEngine = nullptr;
    // The same call succeeded just above, so only the missing engine makes it return undefined.
    EXPECT_TRUE(callTable(TextFormat::kTable, TextFormat::kGetTextExtent, call).isUndefined());
}
