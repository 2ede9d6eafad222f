// The classic TextField and TextFormat natives' rows, run once on the fake
// text engine and once on the core player's real field engine: a field made
// by createTextField in a clip, its properties written and read back, range
// and default formats, replacements and the selection, removal and depth,
// rendering settings with their clamps by version, twips clamps of created
// fields, a field removed while an argument converts, format records written
// over a range and read back with interning, and the movie-like real use.
// Where the two engines answer differently for a reason, the row says why.
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/TextField.h"
#include "player/classic/natives/ClassicNativeHandler.h"
#include "player/classic/natives/TextFormat.h"
#include "player/classic/natives/TextFormatRecord.h"
#include "player/foundation/text/StringRep16.h"
#include "tests/player/classic/engines/TextEngineSides.h"
#include "tests/support/classic/ClassicNativeCall.h"
#include "tests/support/text/PrivateFontConfig.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/SystemAlloc.h"
#include "tests/support/classic/HeldAtoms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace classic_engine_rows {

using classic_engine_sides::FakeEngineSide;
using classic_engine_sides::FieldBox;
using classic_engine_sides::kFirstScriptDepth;
using classic_engine_sides::RealEngineSide;

// The real engine's device fonts are the DejaVu faces only, so that line
// heights do not depend on the machine's fonts.
const auto* const kDejaVuOnly =
    ::testing::AddGlobalTestEnvironment(tyk::test::PrivateFontConfig::dejaVu("zinth-engine-rows-fonts-"));

// TextField property k: getter 2k + 1, setter 2k + 2.
enum FieldProperty {
    // The order of the names is the contract: the tests turn a name into native indexes by its
    // position. kText is 7, so its getter is 15 and its setter 16; kMouseWheelEnabled is 28,
    // giving 57 and 58. A name added or moved in the middle shifts the calls of those after it.
    kScroll, kMaxscroll, kBorderColor, kBackgroundColor, kTextColor, kTabIndex, kAutoSize, kText, kType, kHtmlText,
    kVariable, kHscroll, kMaxhscroll, kMaxChars, kEmbedFonts, kHtml, kBorder, kBackground, kWordWrap, kPassword,
    kMultiline, kSelectable, kLength, kBottomScroll, kTextWidth, kTextHeight, kRestrict, kCondenseWhite,
    kMouseWheelEnabled,
};
// TextFormat property k, the same way.
enum FormatProperty { kFont, kSize, kColor, kUrl, kTarget, kBold, kItalic, kUnderline, kAlign, kLeftMargin };

// A native function object whose body is a test's lambda.
struct NativeBody {
    // Held by value, so what the lambda captures lives as long as this object does.
    std::function<void(NativeCallInfo*)> run;
    // The address that function() stores with setNativeData comes back as the record's
    // methodIndex, and this turns it into the body again. The body must therefore still exist
    // whenever a script object made by function() can be called.
    static void call(NativeCallInfo* record) { reinterpret_cast<NativeBody*>(record->methodIndex)->run(record); }
};

// One fixture for both engines: Side supplies the player, its services, the clip and the placed
// field, and the helpers reach them through it. A test starts with begin() or makeLabel(), since
// most helpers dereference side, which is null until then.
template <class Side>
class TextNativesOnEnginesTest : public tolvane::CollectorTest {
protected:
    // The side and the held atoms both work on the base fixture's gc, so they are let go before
    // the base class tears down.
    void TearDown() override
    {
        end();
        CollectorTest::TearDown();
    }
    // A new player at the content version (any earlier one ended).
    void begin(int version)
    {
        // Lets a test call begin() several times, as the version loops do: each call drops the
        // player before it, along with its held objects.
        end();
        side = std::make_unique<Side>();
        side->start(gc, version);
        ASSERT_NE(side->player(), nullptr);
        ASSERT_NE(side->services(), nullptr);
        ASSERT_NE(side->placedNode(), nullptr);
    }
    // The order matters. The held atoms go while their player still exists, then the player stops,
    // and the bodies go last because function objects in the player point to them by raw address.
    // node, engine and self keep their old values, so they mean nothing until they are set again.
    void end()
    {
        held.clear();
        // There is no side on the first begin() of a test, nor in a teardown after a test that
        // started none.
        if (side)
            side->stop();
        side.reset();
        bodies.clear();
    }

    // Needs a running side, as does services() below; between end() and the next begin() there is
    // nothing to dereference.
    ClassicPlayer* player() { return side->player(); }
    ClassicTextServices* services() { return side->services(); }

    // The one way into the natives for this fixture. It fills a call record, expects the handler
    // to know the table and index, and gives back the result, which stays undefined if the native
    // sets none.
    ScriptAtom call(int32_t table, uintptr_t index, ScriptAtom self, std::vector<ScriptAtom> arguments = {},
                    bool constructing = false)
    {
        ClassicNativeCall c;
        c.thisValue = self;
        c.arguments = std::move(arguments);
        c.constructing = constructing;
        ScriptAtom result = ScriptAtom::undefined();
        // The handler must accept the call even when the field is already gone; the removal rows
        // then look for an undefined result, not for a refused call.
        EXPECT_TRUE(callClassicNative(player(), table, index, c, &result)) << "table " << table;
        // An object result is held until end(), so that a collection during later calls in the
        // same test cannot take it while the test still has the atom.
        if (ScriptObject* object = result.toScriptObject())
            hold(object);
        return result;
    }
    // Reads self at the time of the call, so assigning self points read() and write() at another
    // field. The parameter index counts natives, not properties.
    ScriptAtom field(uintptr_t index, std::vector<ScriptAtom> arguments = {}) { return call(104, index, self, arguments); }
    std::string read(int property) { return show(field(2 * property + 1)); }
    void write(int property, ScriptAtom value) { field(2 * property + 2, {value}); }

    // The collector is set on each hold because held is a plain member, built before any player
    // has started.
    void hold(ScriptObject* object)
    {
        held.setCollector(gc);
        held.hold(ScriptAtom::object(object));
    }
    // The string is made for the player's current content version, so begin() has to come first,
    // and a string must not be carried over into a player begun later.
    ScriptAtom str(const char* text)
    {
        ScriptAtom out;
        out.setCString(player(), text, player()->currentVersion());
        return out;
    }
    ScriptAtom num(double x)
    {
        ScriptAtom out;
        out.setDouble(x, player());
        return out;
    }
    // Undefined gets a fixed word here and does not go through the player's conversion, so the
    // expected texts do not depend on the content version. A null conversion gives an empty
    // string. The converted text is a separate allocation, copied and then freed.
    std::string text(ScriptAtom value)
    {
        if (value.isUndefined())
            return "undefined";
        char* t = player()->atomToNewCString(value);
        std::string out = t ? t : "";
        Krgc::systemFreeIfSet(t);
        return out;
    }
    // Strings quoted, everything else as its text.
    std::string show(ScriptAtom value) { return value.isStringType() ? "'" + text(value) + "'" : text(value); }
    ScriptObject* newObject() { return side->newObject(); }
    // Wraps a lambda as a script function. The body is allocated on its own, so its address stays
    // the same when the vector grows; the function object keeps that address and nothing else.
    ScriptAtom function(std::function<void(NativeCallInfo*)> body)
    {
        bodies.push_back(std::make_unique<NativeBody>(NativeBody{std::move(body)}));
        ScriptObject* object = newObject();
        object->setNativeFunction(&NativeBody::call);
        object->setNativeData(reinterpret_cast<uintptr_t>(bodies.back().get()));
        return ScriptAtom::object(object);
    }
    // new TextFormat(arguments...).
    ScriptAtom newFormat(std::vector<ScriptAtom> arguments)
    {
        // Runs the constructor native, index 0, on a fresh object and returns that object, not the
        // call's result. Arguments go by position: font, size, colour, bold and so on, with the
        // left margin tenth. An undefined argument leaves its property unset.
        ScriptObject* object = newObject();
        call(TextFormat::kTable, 0, ScriptAtom::object(object), std::move(arguments), true);
        return ScriptAtom::object(object);
    }
    // A property reads 'null' when the format does not set it, which for a format taken from a
    // range also means that its characters differ there.
    std::string formatRead(ScriptAtom format, int property)
    {
        return show(call(TextFormat::kTable, 2 * property + 1, format));
    }

    // The script object of a field's node made a TextField (kind 2, the
    // accessors), as its class constructor does; a handle to it.
    ScriptAtom handleOf(SObject* node)
    {
        // A null node, or one without a timeline, gives undefined, so callers can check the atom
        // instead of the steps.
        ScriptThread* timeline = node ? player()->nodeTimeline(node) : nullptr;
        if (!timeline)
            return ScriptAtom::undefined();
        ScriptObject* object = player()->ensureTimelineScriptObject(timeline);
        if (!object)
            return ScriptAtom::undefined();
        side->ownObject(object);
        // An object that already has the accessors is not constructed again, so asking twice for a
        // handle to the same node is harmless.
        if (object->kind() != 2)
            call(104, 0, ScriptAtom::object(object), {}, true);
        // The handle names the timeline and does not hold the script object directly, which is how
        // a call made after the field's removal finds nothing to act on.
        ScriptAtom handle;
        handle.setObjectHandle(timeline);
        return handle;
    }
    // createTextField(name, depth, x, y, width, height) in the side's clip:
    // the new node (null when none was made).
    SObject* create(const char* name, int32_t depth, double x, double y, double width, double height)
    {
        // Positions and sizes are in pixels. The node is looked up by depth because the native's
        // own result is the new field only from version 8; the lookup works for the older versions
        // too.
        call(104, 200, side->clipHandle(), {str(name), num(depth), num(x), num(y), num(width), num(height)});
        return side->scriptField(depth);
    }
    // The field "label" at script depth 5: 150 x 36 pixels, two lines of
    // 12-point text high, multiline, holding three paragraphs.
    void makeLabel(int version)
    {
        // Starts a player itself, so a test that calls this has no need of begin(). It leaves
        // node, engine and self all standing for the one field.
        begin(version);
        node = create("label", 5, 0, 0, 150, 36);
        ASSERT_NE(node, nullptr);
        engine = services()->nodeTextField(node);
        ASSERT_NE(engine, nullptr);
        // Tells the side which engine field was made, before any property is written to it.
        side->madeField(engine);
        self = handleOf(node);
        ASSERT_TRUE(self.toScriptObject() != nullptr);
        write(kMultiline, ScriptAtom::boolean(true));
        // Many rows count on these positions: "first" is 0 to 4 with its break at 5, "second" is 6
        // to 11 with its break at 12, and "third" is 13 to 17, 18 characters in all. Changing the
        // text means working out their ranges again.
        write(kText, str("first\rsecond\rthird"));
    }

    // Null before begin() and after end().
    std::unique_ptr<Side> side;
    HeldAtoms held;
    // Owns the bodies behind function(); they must outlast the player whose function objects point
    // to them.
    std::vector<std::unique_ptr<NativeBody>> bodies;
    SObject* node = nullptr;
    RichEdit* engine = nullptr;
    // The target of field(), read() and write(). makeLabel() sets it; a test that makes its own
    // field must assign it.
    ScriptAtom self = ScriptAtom::undefined();
};

// Puts each side's own name in the test names, where the framework would otherwise print the
// type's index.
struct SideNames {
    template <class T>
    static std::string GetName(int)
    {
        return T::kName;
    }
};
using Sides = ::testing::Types<FakeEngineSide, RealEngineSide>;
// Each typed test below runs once for each side with the same expectations, so a changed
// expectation has to hold on both engines.
TYPED_TEST_SUITE(TextNativesOnEnginesTest, Sides, SideNames);

// The rows write to one field in order, so a row can rest on the one before it: "other" leaves the
// type at 'input' because the previous row put it there.
TYPED_TEST(TextNativesOnEnginesTest, PropertiesWriteAndReadBack)
{
    this->makeLabel(10);
    EXPECT_EQ(this->read(kScroll), "1") << "a fresh field shows its first line";
    // With two of three lines in view the last scroll position is 3 - 2 + 1 = 2, which is also
    // where a write of 99 ends up in the rows below.
    EXPECT_EQ(this->read(kMaxscroll), "2") << "three lines, two in view";
    EXPECT_EQ(this->read(kBottomScroll), "2");
    EXPECT_EQ(this->read(kLength), "18");
    EXPECT_EQ(this->read(kMaxChars), "null") << "no limit";
    EXPECT_EQ(this->read(kVariable), "null");
    EXPECT_EQ(this->read(kTabIndex), "undefined");
    EXPECT_EQ(this->read(kType), "'dynamic'") << "fields made by script are read-only";

    const struct {
        int property;
        ScriptAtom value;
        const char* read;
    } writes[] = {
        {kScroll, ScriptAtom::integer(2), "2"},
        {kScroll, ScriptAtom::integer(1), "1"},
        {kScroll, ScriptAtom::integer(99), "2"},
        {kAutoSize, ScriptAtom::boolean(true), "'left'"},
        {kAutoSize, ScriptAtom::boolean(false), "'none'"},
        {kAutoSize, this->str("middle"), "'none'"},
        {kAutoSize, this->str("CENTER"), "'center'"},
        {kAutoSize, this->str("none"), "'none'"},
        {kMaxChars, ScriptAtom::integer(5), "5"},
        {kMaxChars, ScriptAtom::null(), "null"},
        {kType, this->str("INPUT"), "'input'"},
        {kType, this->str("other"), "'input'"},
        {kType, this->str("Dynamic"), "'dynamic'"},
        {kBorderColor, ScriptAtom::integer(0x123456), "1193046"},
        {kBackgroundColor, this->num(0x1FF00FF), "16711935"},
        {kTextColor, this->num(-1), "16777215"},
        {kTabIndex, ScriptAtom::integer(4), "4"},
        {kTabIndex, ScriptAtom::null(), "undefined"},
        {kBorder, ScriptAtom::integer(1), "true"},
        {kSelectable, ScriptAtom::boolean(false), "false"},
        {kCondenseWhite, ScriptAtom::boolean(true), "true"},
        {kCondenseWhite, ScriptAtom::boolean(false), "false"},
        {kVariable, this->str("v"), "'v'"},
        {kVariable, ScriptAtom::undefined(), "null"},
        {kMouseWheelEnabled, ScriptAtom::boolean(true), "undefined"},
        {kRestrict, this->str("a-z"), "'a-z'"},
        {kRestrict, ScriptAtom::null(), "null"},
    };
    // Each value is read back before the next write, since several rows share a property. Colours
    // keep their low 24 bits: 0x1FF00FF reads as 0xFF00FF, 16711935, and -1 as 0xFFFFFF, 16777215.
    for (const auto& w : writes) {
        this->write(w.property, w.value);
        EXPECT_EQ(this->read(w.property), w.read) << "property " << w.property << " = " << this->text(w.value);
    }
    // These look past the natives at what the engine field holds after the last row for each
    // property, so they go with the order of the table: the final type written is "Dynamic" and
    // the final border colour 0x123456.
    ClassicTextServices* services = this->services();
    EXPECT_EQ(services->fieldColor(this->engine, 0), 0xFF123456u) << "colours are stored opaque";
    EXPECT_EQ(services->fieldFlags(this->engine) & 0x1000u, 0x1000u) << "not selectable";
    EXPECT_EQ(services->fieldFlags(this->engine) & 0x8u, 0x8u) << "dynamic again: read-only";

    // Text with paragraphs, and HTML paragraphs: each closing paragraph of
    // a multiline field ends a paragraph, the last one included; a
    // single-line field from version 7 takes no break; a field without the
    // html flag takes HTML text as it is.
    const struct {
        int property;
        const char* value;
        bool html;
        bool multiline;
        const char* text;
        const char* length;
    } texts[] = {
        {kText, "a\rb", false, true, "'a\rb'", "3"},
        {kHtmlText, "<p>one</p><p>two</p>", true, true, "'one\rtwo\r'", "8"},
        {kHtmlText, "<p>one</p><p>two</p>", true, false, "'onetwo'", "6"},
        {kHtmlText, "<p>one</p><p>two</p>", false, true, "'<p>one</p><p>two</p>'", "20"},
        {kHtmlText, "x<br>y", true, true, "'x\ry'", "3"},
        {kHtmlText, "x<br>y", true, false, "'xy'", "2"},
        {kText, "", true, true, "''", "0"},
    };
    for (const auto& t : texts) {
        // The html and multiline flags go in before the text because they decide how it is taken.
        // The same 20-character source gives length 8 with both flags on, 6 without multiline, and
        // 20 when it is kept as plain text.
        this->write(kHtml, ScriptAtom::boolean(t.html));
        this->write(kMultiline, ScriptAtom::boolean(t.multiline));
        this->write(t.property, this->str(t.value));
        EXPECT_EQ(this->read(kText), t.text) << t.value << (t.multiline ? " multiline" : " single line");
        EXPECT_EQ(this->read(kLength), t.length) << t.value;
    }
}

// Native 102 writes a format and 101 reads one. Both take a begin and an end, a single index, or
// no position for the whole text; 102 has the format as its last argument. Natives 105 and 104 do
// the same for the default format.
TYPED_TEST(TextNativesOnEnginesTest, RangeFormatsDefaultsAndTheirInterning)
{
    this->makeLabel(10);
    const ScriptAtom format = this->newFormat({this->str("_sans"), ScriptAtom::integer(20), ScriptAtom::integer(0xFF0000)});
    // The end is exclusive: 6 to 12 covers "second" and leaves out its break at 12.
    this->field(102, {ScriptAtom::integer(6), ScriptAtom::integer(12), format});
    // Also checks that the result carries a real format record, so that a size of 'null' means
    // mixed sizes and not an object of some other kind.
    const auto sizeOf = [&](std::vector<ScriptAtom> range) {
        const ScriptAtom r = this->field(101, std::move(range));
        EXPECT_NE(TextFormat::recordOf(r), nullptr);
        return this->formatRead(r, kSize);
    };
    EXPECT_EQ(sizeOf({ScriptAtom::integer(6)}), "20") << "one index reports that character";
    // Character 5 is the break after "first", just outside the range, and still has the default
    // size.
    EXPECT_EQ(sizeOf({ScriptAtom::integer(5)}), "12");
    EXPECT_EQ(sizeOf({ScriptAtom::integer(6), ScriptAtom::integer(12)}), "20");
    EXPECT_EQ(sizeOf({}), "null") << "over the whole text the sizes differ";
    const ScriptAtom range = this->field(101, {ScriptAtom::integer(7), ScriptAtom::integer(9)});
    EXPECT_EQ(this->formatRead(range, kFont), "'_sans'");
    EXPECT_EQ(this->formatRead(range, kColor), std::to_string(0xFF0000));

    ClassicTextServices* services = this->services();
    // One character bold, then the defaults.
    const ScriptAtom bold = this->newFormat({ScriptAtom::undefined(), ScriptAtom::undefined(), ScriptAtom::undefined(),
                                             ScriptAtom::boolean(true)});
    this->field(102, {ScriptAtom::integer(0), bold});
    EXPECT_EQ(this->formatRead(this->field(101, {ScriptAtom::integer(0)}), kBold), "true");
    EXPECT_EQ(this->formatRead(this->field(101, {ScriptAtom::integer(1)}), kBold), "false");
    // Making character 1 bold as well gives it character 0's entry.
    this->field(102, {ScriptAtom::integer(1), bold});
    // Compares the engine's format indexes, not the formats: equal formats must come out as one
    // entry, here the 12-point bold one.
    EXPECT_EQ(services->formatRunAt(this->engine, 1).charFormat, services->formatRunAt(this->engine, 0).charFormat);
    // With no position the format covers the whole text, and the default format takes it too, as
    // the next read shows. The interning check at the end also needs all the characters to be bold
    // from here on.
    this->field(102, {bold});
    EXPECT_EQ(this->formatRead(this->field(104), kBold), "true");
    // Writes the default format directly, with no range involved.
    this->field(105, {format});
    EXPECT_EQ(this->formatRead(this->field(104), kSize), "20");
    EXPECT_EQ(this->formatRead(this->field(104), kFont), "'_sans'");
    // The last argument must be a TextFormat: a plain object changes nothing.
    const int32_t before = services->formatRunAt(this->engine, 3).charFormat;
    this->field(102, {ScriptAtom::integer(3), ScriptAtom::object(this->newObject())});
    EXPECT_EQ(services->formatRunAt(this->engine, 3).charFormat, before);

    // A record written over a range reads back what it set, and two runs
    // that became equal share one interned entry.
    TextFormatRecord* r = TextFormatRecord::create(this->player());
    const char16_t sans[] = u"_sans";
    // The length is given in 16-bit units, 5 for "_sans", without the terminating zero.
    r->setFontName(reinterpret_cast<const uint16_t*>(sans), 5);
    r->color = 0xFF0000;
    r->size = 18;
    r->underline = 1;
    r->leftMargin = 7;
    // The flags say which properties the record carries. Bold is left out, so each character keeps
    // the bold it already has.
    r->flags |= TextFormatRecord::kFont | TextFormatRecord::kColor | TextFormatRecord::kSize |
                TextFormatRecord::kUnderline | TextFormatRecord::kLeftMargin;
    // Crosses the edge at 6 on purpose: 4 and 5 start with the default font at 12 points, 6 and 7
    // with sans at 20 in red.
    r->applyRange(services, this->engine, 4, 8);
    TextFormatRecord* back = TextFormatRecord::create(this->player());
    back->getRange(services, this->engine, 4, 8);
    // The margin belongs to the paragraph format and the size and underline to the character
    // format, so reading these three back covers both kinds.
    const uint32_t applied = TextFormatRecord::kSize | TextFormatRecord::kUnderline | TextFormatRecord::kLeftMargin;
    EXPECT_EQ(back->flags & applied, applied);
    EXPECT_EQ(back->size, 18);
    EXPECT_EQ(back->underline, 1);
    EXPECT_EQ(back->leftMargin, 7);
    // This holds because the record sets the properties in which the two parts differed, and the
    // one it leaves alone, bold, was already the same in both.
    EXPECT_EQ(services->formatRunAt(this->engine, 4).charFormat, services->formatRunAt(this->engine, 7).charFormat)
        << "characters 4, 5 (default) and 6, 7 (sans 20, red) end equal";
    // Character 3 is the last one before the range; a shared entry must not carry the change over
    // to it.
    EXPECT_NE(services->formatRunAt(this->engine, 3).charFormat, services->formatRunAt(this->engine, 4).charFormat);
}

// The indexes of each character of begin .. end - 1 as the run walk gives
// them; the walk's runs must be non-empty, in order and cover exactly the
// clamped range.
struct WalkedIndexes final : FormatRunVisitor {
    std::vector<std::pair<int32_t, int32_t>> indexes;
    // The next character to account for. The caller sets it to the clamped beginning before the
    // walk, because a run gives its end but the walk is never asked for its first position here.
    int32_t position = 0;
    // Turns false on the first fault and stays so, whatever the later runs look like.
    bool ordered = true;
    // May be called more than once in a walk, so position carries on from the previous call. Runs
    // end at positions in the whole text: from position 3, ends of 5 and 9 add two entries and
    // then four.
    void visit(const FormatRun* runs, int32_t count) override
    {
        ordered = ordered && count > 0;
        for (const FormatRun* run = runs; run < runs + count; ++run) {
            // An end at or before the position would be an empty run, or one out of order.
            ordered = ordered && run->end > position;
            for (; position < run->end; ++position)
                indexes.emplace_back(run->charFormat, run->paraFormat);
        }
    }
};

TYPED_TEST(TextNativesOnEnginesTest, TheRunWalkAgreesWithRunLookups)
{
    this->makeLabel(10);
    ClassicTextServices* services = this->services();
    // Sizes over ranges that cross the paragraph ends, and a margin over the
    // second paragraph: runs of both indexes, some across lines.
    const struct {
        int32_t begin;
        int32_t end;
        int size;
    } formats[] = {{2, 9, 14}, {4, 5, 16}, {8, 15, 18}, {15, 18, 14}};
    // Later ranges overwrite earlier ones. The sizes end as 12 for 0 and 1, 14 for 2 and 3, 16 for
    // 4, 14 for 5 to 7, 18 for 8 to 14, and 14 for 15 to 17.
    for (const auto& f : formats) {
        const ScriptAtom format = this->newFormat({ScriptAtom::undefined(), ScriptAtom::integer(f.size)});
        this->field(102, {ScriptAtom::integer(f.begin), ScriptAtom::integer(f.end), format});
    }
    // The left margin is the tenth argument, so nine undefined ones stand before it and leave
    // their properties unset.
    std::vector<ScriptAtom> marginArguments(9, ScriptAtom::undefined());
    marginArguments.push_back(ScriptAtom::integer(10));
    // From 6 to 13 is the whole second paragraph with its break.
    this->field(102, {ScriptAtom::integer(6), ScriptAtom::integer(13), this->newFormat(marginArguments)});
    const int32_t length = services->textLength(this->engine);
    ASSERT_EQ(length, 18);
    const struct {
        int32_t begin;
        int32_t end;
    } ranges[] = {{0, 18}, {3, 9}, {5, 6}, {-4, 7}, {10, 999}, {17, 18}, {7, 7}, {12, 4}, {18, 20}};
    // The expected range is clamped here, while the walk gets the raw numbers and has to clamp
    // them itself: -4 to 7 becomes 0 to 7, and 10 to 999 becomes 10 to 18. The last three ranges
    // hold no characters, so nothing may be collected for them.
    for (const auto& r : ranges) {
        WalkedIndexes walked;
        const int32_t begin = std::max(r.begin, 0);
        const int32_t end = std::min(r.end, length);
        walked.position = begin;
        services->visitFormatRuns(this->engine, r.begin, r.end, walked);
        std::vector<std::pair<int32_t, int32_t>> expected;
        // Does not run when the beginning is at or after the end, as for 12 to 4, which leaves the
        // expected list empty.
        for (int32_t p = begin; p < end; ++p) {
            const FormatRun run = services->formatRunAt(this->engine, p);
            expected.emplace_back(run.charFormat, run.paraFormat);
        }
        EXPECT_TRUE(walked.ordered) << r.begin << ".." << r.end;
        EXPECT_EQ(walked.indexes, expected) << r.begin << ".." << r.end;
    }
}

// Reading a range after the field's formats changed in place (the text
// colour recolours every format; a new HTML text starts again from the
// default format) gives the new formats, whatever was read before.
TYPED_TEST(TextNativesOnEnginesTest, RangeReadsFollowFormatsChangedInPlace)
{
    this->makeLabel(10);
    const ScriptAtom big = this->newFormat({ScriptAtom::undefined(), ScriptAtom::integer(20)});
    this->field(102, {ScriptAtom::integer(6), ScriptAtom::integer(12), big});
    // Keeps asking for 0 to 18 even after the HTML row has cut the text to the five characters of
    // "plain", so the end then lies past the text.
    const auto read = [&](int property) {
        return this->formatRead(this->field(101, {ScriptAtom::integer(0), ScriptAtom::integer(18)}), property);
    };
    const struct {
        const char* what;
        std::function<void()> change;
        int property;
        const char* expected;
    } rows[] = {
        {"as made", [] {}, kColor, "0"},
        {"text colour", [&] { this->write(kTextColor, ScriptAtom::integer(0x00FF00)); }, kColor, "65280"},
        {"text colour again", [&] { this->write(kTextColor, ScriptAtom::integer(0x0000FF)); }, kColor, "255"},
        {"range size", [&] { this->field(102, {ScriptAtom::integer(0), ScriptAtom::integer(18), big}); }, kSize,
         "20"},
        {"html text", [&] {
             // Without the html flag the tags would go in as plain characters.
             this->write(kHtml, ScriptAtom::boolean(true));
             this->write(kHtmlText, this->str("<p>plain</p>"));
         },
         kSize, "12"},
        {"html text colour", [] {}, kColor, "255"},
    };
    // The rows build on one another. The new HTML text loses the 20-point size and goes back to
    // 12, yet its colour is still 255, because writing the text colour changed the default format
    // as well.
    for (const auto& row : rows) {
        read(row.property);  // read before the change: any copy kept is of the old formats
        row.change();
        EXPECT_EQ(read(row.property), row.expected) << row.what;
    }
}

// A record's set properties as text (flags, numbers, font and link).
std::string describe(const TextFormatRecord* r)
{
    // A missing string and an empty one both give an empty text here; the flags in the description
    // still tell whether the property is set.
    const auto textOf = [](StringRep16* s) {
        char* t = s ? s->toNewCString() : nullptr;
        std::string out = t ? t : "";
        Krgc::systemFreeIfSet(t);
        return out;
    };
    // Not all properties are spelled out, but the flags number covers which ones are set, so a
    // difference in that shows even for a property without its own entry.
    return "flags " + std::to_string(r->flags) + " size " + std::to_string(r->size) + " color " +
           std::to_string(r->color) + " bold " + std::to_string(r->bold) + " italic " + std::to_string(r->italic) +
           " align " + std::to_string(r->align) + " leftMargin " + std::to_string(r->leftMargin) + " bullet " +
           std::to_string(r->bullet) + " font '" + textOf(r->font.value()) + "' url '" + textOf(r->url.value()) + "'";
}

// Range reads after every kind of edit through the natives, each read once
// before the edit (so any run index the engine keeps is of the old text),
// equal the merge of the formats looked up character by character.
TYPED_TEST(TextNativesOnEnginesTest, RangeReadsFollowEveryEdit)
{
    this->makeLabel(10);
    ClassicTextServices* services = this->services();
    const auto sized = [&](int size) { return this->newFormat({ScriptAtom::undefined(), ScriptAtom::integer(size)}); };
    const ScriptAtom big = sized(20);
    const ScriptAtom small = sized(9);
    std::vector<ScriptAtom> marginArguments(9, ScriptAtom::undefined());
    marginArguments.push_back(ScriptAtom::integer(10));
    const ScriptAtom margin = this->newFormat(marginArguments);
    const auto range = [&](int32_t begin, int32_t end, ScriptAtom format) {
        this->field(102, {ScriptAtom::integer(begin), ScriptAtom::integer(end), format});
    };
    const struct {
        const char* edit;
        std::function<void()> run;
    } rows[] = {
        {"a range sized", [&] { range(2, 9, big); }},
        {"a second range sized", [&] { range(12, 15, small); }},
        {"a paragraph's margin", [&] { range(6, 13, margin); }},
        {"the selection replaced", [&] {
             // Replaces two characters with four, so the text grows from 18 to 20 and later
             // positions move by two.
             services->setSelection(this->engine, 1, 3);
             this->field(100, {this->str("XYZW")});
         }},
        {"a range replaced across a paragraph end", [&] {
             // After the previous row the text is "fXYZWst", a break, then "second". Positions 4
             // to 8 take in the break at 7, and the new text brings a break of its own: 20 - 5 + 3
             // = 18.
             this->field(107, {ScriptAtom::integer(4), ScriptAtom::integer(9), this->str("q\rr")});
         }},
        {"typed in a new format", [&] {
             // The default format is changed first, then three characters go in at an empty
             // selection, so this edit is an insertion and not a replacement.
             this->field(105, {small});
             services->setSelection(this->engine, 3, 3);
             this->field(100, {this->str("ins")});
         }},
        {"the text colour", [&] { this->write(kTextColor, ScriptAtom::integer(0x00FF00)); }},
        {"the text", [&] { this->write(kText, this->str("one\rtwo\rthree")); }},
        {"a range sized again", [&] { range(0, 5, big); }},
        {"an html text", [&] {
             this->write(kHtml, ScriptAtom::boolean(true));
             this->write(kHtmlText, this->str("<p>a<b>bc</b>d</p><p align=\"right\">ef</p>"));
         }},
        {"the whole text sized", [&] { this->field(102, {big}); }},
    };
    // The slow reference: it looks up the run of each character and merges its formats into one
    // record. The same mixed bits pass through all the merges, so that a difference found early is
    // still known at the last character.
    const auto lookedUp = [&](int32_t begin, int32_t end) {
        TextFormatRecord* r = TextFormatRecord::create(this->player());
        uint32_t mixed = 0;
        const int version = services->fieldVersion(this->engine);
        for (int32_t p = begin; p < end; ++p) {
            const FormatRun run = services->formatRunAt(this->engine, p);
            r->mergeCharFormat(services->charFormat(this->engine, run.charFormat), &mixed, version);
            r->mergeParaFormat(services->paraFormat(this->engine, run.paraFormat), &mixed);
        }
        return describe(r);
    };
    for (const auto& row : rows) {
        const int32_t before = services->textLength(this->engine);
        // The result is dropped on purpose; the call is there to make the engine build whatever it
        // keeps for the old text.
        TextFormatRecord::create(this->player())->getRange(services, this->engine, 0, before);
        row.run();
        const int32_t n = services->textLength(this->engine);
        // The fixed range 2 to 5 below needs at least five characters. The shortest text here is
        // the HTML one, "abcd" and "ef" with a break after each, 8 characters.
        ASSERT_GT(n, 4) << row.edit;
        const struct {
            int32_t begin;
            int32_t end;
        } ranges[] = {{0, n}, {1, n - 1}, {n / 2, n}, {2, 5}, {n - 1, n}};
        for (const auto& r : ranges) {
            TextFormatRecord* read = TextFormatRecord::create(this->player());
            read->getRange(services, this->engine, r.begin, r.end);
            EXPECT_EQ(describe(read), lookedUp(r.begin, r.end)) << row.edit << ", " << r.begin << ".." << r.end;
        }
    }
}

TYPED_TEST(TextNativesOnEnginesTest, ReplacementsKeepTheSelectionInOrder)
{
    this->makeLabel(10);
    ClassicTextServices* services = this->services();
    // Set backwards, from 4 to 1, to see in which order it comes back.
    services->setSelection(this->engine, 4, 1);
    // Replaces "first" with "1st", two characters fewer. The selection keeps its numbers, 1 and 4,
    // and does not shift with the text.
    this->field(107, {ScriptAtom::integer(0), ScriptAtom::integer(5), this->str("1st")});
    EXPECT_EQ(this->read(kText), "'1st\rsecond\rthird'");
    int32_t begin = -1;
    int32_t end = -1;
    services->selection(this->engine, &begin, &end);
    EXPECT_EQ(std::make_pair(begin, end), std::make_pair(1, 4)) << "the previous selection comes back in order";
    this->field(107, {ScriptAtom::integer(3), ScriptAtom::integer(2), this->str("no")});
    EXPECT_EQ(this->read(kText), "'1st\rsecond\rthird'") << "an end before the beginning replaces nothing";
    // Selects "1st", the text the earlier replacement left, for native 100, which replaces the
    // selection.
    services->setSelection(this->engine, 0, 3);
    this->field(100, {this->str("one")});
    EXPECT_EQ(this->read(kText), "'one\rsecond\rthird'");
}

TYPED_TEST(TextNativesOnEnginesTest, RemovalAndDepth)
{
    this->makeLabel(10);
    EXPECT_EQ(this->read(kLength), "18");
    // Native 106 answers with the script depth, the same 5 that was given when the field was
    // created.
    EXPECT_EQ(this->show(this->field(106)), "5");
    // The movie's own field (below the script depths) stays.
    const ScriptAtom placed = this->handleOf(this->side->placedNode());
    // Native 103 removes a field; on this one it must do nothing.
    this->call(104, 103, placed);
    EXPECT_NE(this->side->placedNode(), nullptr);
    EXPECT_EQ(this->text(this->call(104, 2 * kText + 1, placed)), "Placed") << "a field below depth 16384 stays";
    this->field(103);
    // The node is gone while self still names it, so the calls that follow go through a handle
    // whose field no longer exists.
    EXPECT_EQ(this->side->scriptField(5), nullptr);
    EXPECT_TRUE(this->field(106).isUndefined()) << "a removed field answers nothing";
    EXPECT_TRUE(this->field(2 * kLength + 1).isUndefined());
}

TYPED_TEST(TextNativesOnEnginesTest, RenderSettingsClampFromVersionNine)
{
    const struct {
        int version;
        uintptr_t setter;
        double value;
        float stored;
    } clamps[] = {{9, 305, 500, 200},  {9, 305, -500, -200}, {8, 305, 500, 500},
                  {9, 307, 500, 400},  {9, 307, -401, -400}, {10, 307, 12.5, 12.5}};
    // Each row starts a new player, so a setting stored by one row cannot reach the next. Setter
    // 305 is thickness, held to 200 either way, and 307 is sharpness, held to 400; version 8 keeps
    // 500 as given, and a fraction such as 12.5 stays whole.
    for (const auto& c : clamps) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.setter << " " << c.value);
        this->begin(c.version);
        SObject* node = this->side->placedNode();
        const ScriptAtom placed = this->handleOf(node);
        this->call(104, c.setter, placed, {this->num(c.value)});
        TextRenderSettings* settings = this->services()->getCSMSettings(node);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(c.setter == 305 ? settings->thickness : settings->sharpness, c.stored);
        // The getter sits one below its setter, 304 and 306. The expected text goes through the
        // player's own number conversion, so the two sides are written alike.
        EXPECT_EQ(this->show(this->call(104, c.setter - 1, placed)), this->text(this->num(c.stored)));
    }
    // Still the player of the last row, version 10; a row added at the end changes the version
    // these checks run at.
    SObject* node = this->side->placedNode();
    const ScriptAtom placed = this->handleOf(node);
    this->call(104, 301, placed, {this->str("subpixel")});
    // A name in the wrong case is ignored and leaves the previous setting.
    this->call(104, 301, placed, {this->str("SUBPIXEL")});
    EXPECT_EQ(this->show(this->call(104, 300, placed)), "'subpixel'") << "names match exactly";
    EXPECT_EQ(this->services()->getCSMSettings(node)->gridFitType, 2);
    this->call(104, 303, placed, {this->str("advanced")});
    EXPECT_EQ(this->show(this->call(104, 302, placed)), "'advanced'");
    EXPECT_EQ(this->services()->getCSMSettings(node)->antiAliasType, 1);
}

TYPED_TEST(TextNativesOnEnginesTest, CreatedFieldsClampTheirTwipsAndReplaceByDepth)
{
    for (const int version : {7, 8}) {
        SCOPED_TRACE(version);
        this->begin(version);
        // Called directly, not through create(), because the native's own result is checked below.
        const ScriptAtom made = this->call(104, 200, this->side->clipHandle(),
                                           {this->str("made"), ScriptAtom::integer(3), this->num(1), this->num(2),
                                            this->num(1 << 27), this->num(1 << 28)});
        SObject* node = this->side->scriptField(3);
        ASSERT_NE(node, nullptr);
        const FieldBox box = this->side->box(node);
        // A pixel is 20 twips, so 1 << 27 pixels would be 2684354560, over the 32-bit limit of
        // 2147483647. The height, 5368709120, would look like a plausible 1073741824 if it
        // wrapped, so both checks tell clamping from wrapping.
        EXPECT_EQ(box.width, INT32_MAX);
        EXPECT_EQ(box.height, INT32_MAX);
        EXPECT_EQ(box.x, 20);
        EXPECT_EQ(box.y, 40);
        RichEdit* engine = this->services()->nodeTextField(node);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(this->services()->fieldFlags(engine) & 0x8u, 0x8u) << "read-only";
        // From version 8 the result is the new field.
        EXPECT_EQ(made.toDisplayObject() != nullptr, version >= 8);
        if (version >= 8) {
            EXPECT_EQ(this->player()->timelineNode(made.toDisplayObject()), node);
        }

        // A second field at that depth replaces the first.
        SObject* second = this->create("second", 3, 0, 0, 10, 10);
        ASSERT_NE(second, nullptr);
        // 10 pixels are 200 twips, which also tells the new field from the clamped one it
        // replaced.
        EXPECT_EQ(this->side->box(second).width, 200);
        EXPECT_EQ(this->side->scriptField(3), second);
        // Too few arguments make nothing.
        EXPECT_TRUE(this->call(104, 200, this->side->clipHandle(), {this->str("few"), ScriptAtom::integer(4)})
                        .isUndefined());
        EXPECT_EQ(this->side->scriptField(4), nullptr);
    }
}

TYPED_TEST(TextNativesOnEnginesTest, AFieldRemovedWhileItsArgumentConvertsIsLeftAlone)
{
    this->makeLabel(10);
    ClassicTextServices* services = this->services();
    // A local copy, so the lambda captures the node itself and not the fixture.
    SObject* node = this->node;
    ScriptObject* hostile = this->newObject();
    // Runs inside the colour setter, when the argument is turned into a number. It removes the
    // field and still returns a valid colour, so the setter goes on with a good value and no field
    // to put it in.
    const ScriptAtom valueOf = this->function([services, node](NativeCallInfo* call) {
        services->removeNode(node);
        call->result = ScriptAtom::integer(0x00FF00);
    });
    hostile->setVariable(this->player()->internName("valueOf"), valueOf, 0);
    // Passing an object, not a number, is what makes the setter call valueOf after it has been
    // entered.
    this->write(kTextColor, ScriptAtom::object(hostile));
    EXPECT_EQ(this->side->scriptField(5), nullptr) << "the conversion ran and removed the field";
    // The read goes through the same handle and finds no field, so the colour has not been written
    // to something that stayed behind.
    EXPECT_EQ(this->read(kTextColor), "undefined");
}

TYPED_TEST(TextNativesOnEnginesTest, AMovieFormatsAFieldItMadeInItsClip)
{
    this->begin(10);
    // var f = new TextFormat("_sans", 12, 0xFF0000, true); f.align = "center";
    const ScriptAtom format = this->newFormat({this->str("_sans"), ScriptAtom::integer(12),
                                               ScriptAtom::integer(0xFF0000), ScriptAtom::boolean(true)});
    // kAlign is 8, so this is setter 18 of the TextFormat table.
    this->call(TextFormat::kTable, 2 * kAlign + 2, format, {this->str("center")});
    EXPECT_EQ(this->formatRead(format, kBold), "true");
    EXPECT_EQ(this->formatRead(format, kItalic), "null");
    // _root.createTextField("headline", 1, 10, 10, 200, 40), its HTML, and
    // the format over its second word.
    SObject* node = this->create("headline", 1, 10, 10, 200, 40);
    ASSERT_NE(node, nullptr);
    // makeLabel() is not used here, so the helpers are pointed at the new field by hand.
    this->self = this->handleOf(node);
    this->write(kHtml, ScriptAtom::boolean(true));
    this->write(kHtmlText, this->str("<p>Breaking news</p>"));
    EXPECT_EQ(this->read(kText), "'Breaking news'") << "a single-line field takes no paragraph break";
    // "Breaking" and the space take 0 to 8, so 9 to 13 is "news", up to the end of the text.
    this->field(102, {ScriptAtom::integer(9), ScriptAtom::integer(13), format});
    const ScriptAtom word = this->field(101, {ScriptAtom::integer(9), ScriptAtom::integer(13)});
    ASSERT_TRUE(word.isObject());
    EXPECT_EQ(this->formatRead(word, kFont), "'_sans'");
    EXPECT_EQ(this->formatRead(word, kAlign), "'center'");
    EXPECT_EQ(this->formatRead(word, kBold), "true");
    EXPECT_EQ(this->formatRead(word, kColor), std::to_string(0xFF0000));
    // The whole text joins both parts: a property reads back where they agree, as the size does at
    // 12, and is null where they differ.
    const ScriptAtom all = this->field(101);
    EXPECT_EQ(this->formatRead(all, kBold), "null") << "only the second word is bold";
    EXPECT_EQ(this->formatRead(all, kSize), "12") << "both parts are 12 points";
    EXPECT_EQ(this->formatRead(all, kAlign), "null") << "paragraph formats are written character by character";
}

}  // namespace classic_engine_rows
