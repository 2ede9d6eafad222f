// The classic TextRenderer natives (tables 2150 and 2151) on a played
// classic movie (SWF 8, a DefineFont3 "Digits"): reached through the
// player's native-function factory, they set the calling movie's table from
// classic row objects (found for the movie's font as a script's table is),
// the anti-alias override, the maximum level and the display mode; missing
// or wrongly typed arguments do nothing. (The core player runs no classic
// byte code yet: the calls are made as the interpreter makes them.)
#include "tests/player/core/CoreTest.h"

#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/CorePlayer.h"
#include "player/core/text/ClassicTextRenderer.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/api/text/BlockFont.h"
#include "tests/support/classic/ClassicNativeCall.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/glyphs/CSMTables.h"
#include "text/glyphs/Pellior.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace classic_text_renderer_test {

using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;

// Plays a one-frame movie that holds a single font, takes the native handler from the player, and
// drives it by method index while reading the effects back. SetUp has to run first, because call()
// uses the handler it stores and table() the movie. Methods 0 and 1 write anti-aliasing tables, 2
// and 3 read and write the override, 4 and 5 the level, 10 and 11 the display mode. One movie
// serves a whole test, so later checks often depend on what earlier calls left behind.
constexpr uint16_t kDigitsId = 9;

// A classic row member: an integer, a number or a text.
struct Member {
    const char* name;
    // Picks the kind of atom rowObject makes, so a test can give the same member as an integer, a
    // double or a string.
    enum { kInteger, kNumber, kText } kind;
    double value;
    // Read for kText alone, where value is ignored; the numeric kinds leave it null.
    const char* text = nullptr;
};

class ClassicTextRendererTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        swftest::SwfMovieBuilder b;
        // The frame rate is 8.8 fixed point, so 24 << 8 means 24 frames a second.
        b.version(8).frameRate(24 << 8);
        b.add(block_font::fontTag(kDigitsId, "Digits"));
        b.add(swftest::showFrame());
        b.add(swftest::end());
        // Kept in a member rather than a local, so the bytes outlive SetUp along with the movie
        // loaded from them.
        file = b.bytes();
        movie = coreplayer_test::loadRootMovie(player.get(), file);
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(player->rootMovie(), movie);
        RCScriptAtom made;
        player->newNativeFunction(classictextrenderer::kNativeTable, 0, false, &made);
        ScriptObject* function = made.atom().toScriptObject();
        ASSERT_NE(function, nullptr);
        // Read from the function object instead of being named directly, so every call below goes
        // through what the factory handed out.
        handler = function->info()->nativeFunction;
        ASSERT_EQ(handler, &classictextrenderer::classicTextRendererNative);
        // Reusing made lets go of the first function object; handler is a plain function pointer
        // and does not depend on it.
        player->newNativeFunction(classictextrenderer::kSecondNativeTable, 1, false, &made);
        ASSERT_EQ(made.atom().toScriptObject()->info()->nativeFunction, handler) << "one function for both tables";
    }

    // Runs one method by its index, with undefined as the default this value. The result starts as
    // undefined and is held before it is returned, so a string answer can still be read after
    // further calls.
    ScriptAtom call(uintptr_t index, std::vector<ScriptAtom> arguments, ScriptAtom self = ScriptAtom::undefined())
    {
        ClassicNativeCall c;
        c.thisValue = self;
        c.arguments = std::move(arguments);
        ScriptAtom result = ScriptAtom::undefined();
        callClassicNativeHandler(player.get(), handler, index, c, &result);
        hold(result);
        return result;
    }
    void hold(ScriptAtom value)
    {
        holdAtom(value);
    }
    ScriptAtom str(const char* text)
    {
        ScriptAtom out;
        out.setCString(player.get(), text, 8);
        hold(out);
        return out;
    }
    ScriptAtom number(double value)
    {
        ScriptAtom out;
        out.setDouble(value, player.get());
        return out;
    }
    std::string text(ScriptAtom value)
    {
        // Answered apart from the conversion, so that a missing result shows up as such in a
        // failed comparison.
        if (value.isUndefined())
            return "undefined";
        // The converted string belongs to the caller: it is copied and then released, and a null
        // one reads as empty text.
        char* t = player->atomToNewCString(value);
        std::string out = t ? t : "";
        Krgc::systemFreeIfSet(t);
        return out;
    }
    // Sets just the members listed. One left out is absent from the object, which is how the tests
    // get at the default values of a row; an empty list gives an object with no members set here.
    ScriptAtom rowObject(std::initializer_list<Member> members)
    {
        ScriptObject* row = newHeldObject();
        for (const Member& m : members) {
            const ScriptAtom value = m.kind == Member::kInteger ? ScriptAtom::integer(static_cast<int32_t>(m.value))
                                     : m.kind == Member::kNumber ? number(m.value)
                                                                 : str(m.text);
            row->setVariable(player->internName(m.name), value, 0);
        }
        return ScriptAtom::object(row);
    }
    ScriptAtom array(std::initializer_list<ScriptAtom> elements)
    {
        ScriptObject* out = player->newArrayObject(0);
        // Held before the elements go in, since appending may allocate.
        hold(ScriptAtom::object(out));
        for (ScriptAtom e : elements)
            out->appendElement(e, 0);
        return ScriptAtom::object(out);
    }
    // Null both when the movie has no tables at all and when none matches, so a test can ask
    // before anything was set. In these tests style 0 is plain and 3 is bolditalic.
    const pellior::CSMTable* table(const char* name, int32_t style)
    {
        pellior::CSMTables* tables = movie->getCSMTables();
        return tables ? tables->find(name, style) : nullptr;
    }

    std::vector<uint8_t> file;
    ScriptPlayer* movie = nullptr;
    ClassicNativeHandler handler = nullptr;
};

TEST_F(ClassicTextRendererTest, AClassicTableIsFoundForTheMoviesFontAsAScriptsIs)
{
    const ScriptAtom rows = array({rowObject({{"fontSize", Member::kInteger, 12}, {"insideCutoff", Member::kNumber, 0.8},
                                              {"outsideCutoff", Member::kNumber, -0.8}})});
    call(1, {str("Digits"), str("normal"), str("dark"), rows});
    pellior::Pellior* renderer = pellior::getPelliorInstance(player.get());
    SCharacter* digits = CharacterDictionary::find(movie, kDigitsId);
    ASSERT_NE(digits, nullptr);
    // The renderer's own search, by movie, name and character, has to end at the very object the
    // movie lists under the name and style 0, hence the comparison of pointers.
    const pellior::CSMTable* found = renderer->findCSMTable(movie, "Digits", digits);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, table("Digits", 0));
    ASSERT_EQ(found->rows().size(), 1u);
    const pellior::CSMRow* row = found->rows()[0];
    EXPECT_EQ(row->fontSize, 12.0f);
    EXPECT_EQ(row->colorType, pellior::kCSMDarkText);
    // The double 0.8 is narrowed to float on the way in, so the exact comparison needs the float
    // literal.
    EXPECT_EQ(row->insideCutoff, 0.8f);
    EXPECT_EQ(row->outsideCutoff, -0.8f);
    // No gamma was given, so this is the value a fresh row starts with.
    EXPECT_EQ(row->gamma, 1.0f);
}

TEST_F(ClassicTextRendererTest, RowsStartAsTheDefaultRowAndTakeTheMembersGiven)
{
    SObject* root = movie->rootNode();
    ASSERT_NE(root, nullptr);
    // Cleared first, so that finding the flag set further down can be put down to the call.
    root->flags &= ~SObject::Changed;
    // Starts empty to clear a table, and later gets one far element for the length check.
    ScriptObject* sparse = player->newArrayObject(0);
    hold(ScriptAtom::object(sparse));
    const ScriptAtom rows = array({
        rowObject({{"fontSize", Member::kNumber, 9.5}}),
        ScriptAtom::integer(3),  // not an object: skipped
        rowObject({{"insideCutoff", Member::kText, 0, "0.25"}, {"outsideCutoff", Member::kInteger, -1}}),
        str("row"),
        rowObject({}),
    });
    call(1, {str("Face"), str("bolditalic"), str("light"), rows});
    const pellior::CSMTable* t = table("Face", 3);
    ASSERT_NE(t, nullptr);
    // Five elements went in and three were objects; the integer and the string leave no empty row
    // behind.
    ASSERT_EQ(t->rows().size(), 3u);
    // The first row gives a size of 9.5 and keeps the default cutoffs 0.5 and -0.56. The second
    // has no size and gets 16, while its text "0.25" and integer -1 are converted to 0.25 and
    // -1.0. The third is all defaults.
    const struct {
        float size, inside, outside;
    } expected[] = {{9.5f, 0.5f, -0.56f}, {16.0f, 0.25f, -1.0f}, {16.0f, 0.5f, -0.56f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t->rows()[i]->fontSize, expected[i].size) << i;
        EXPECT_EQ(t->rows()[i]->insideCutoff, expected[i].inside) << i;
        EXPECT_EQ(t->rows()[i]->outsideCutoff, expected[i].outside) << i;
        EXPECT_EQ(t->rows()[i]->colorType, pellior::kCSMLightText) << i;
    }
    EXPECT_NE(root->flags & SObject::Changed, 0u) << "each row redraws the movie";

    // Non-finite and huge numbers stay floats of their kind.
    call(1, {str("Edge"), str("normal"), str("dark"),
             array({rowObject({{"fontSize", Member::kNumber, std::nan("")}, {"insideCutoff", Member::kNumber, 1e300},
                               {"outsideCutoff", Member::kNumber, -1e300}})})});
    ASSERT_NE(table("Edge", 0), nullptr);
    EXPECT_TRUE(std::isnan(table("Edge", 0)->rows()[0]->fontSize));
    // 1e300 is beyond the range of a float, so narrowing gives infinity.
    EXPECT_TRUE(std::isinf(table("Edge", 0)->rows()[0]->insideCutoff));
    EXPECT_LT(table("Edge", 0)->rows()[0]->outsideCutoff, 0.0f);

    // Style names of the classic setter are lower case; anything else is
    // plain, and a second call empties the table first.
    call(1, {str("Face"), str("boldItalic"), str("dark"), array({rowObject({})})});
    ASSERT_NE(table("Face", 0), nullptr);
    EXPECT_EQ(table("Face", 0)->rows()[0]->colorType, pellior::kCSMDarkText);
    call(1, {str("Face"), str("bolditalic"), str("light"), ScriptAtom::object(sparse)});
    // The table itself is still found after an empty array; its three earlier rows are gone.
    EXPECT_EQ(table("Face", 3)->rows().size(), 0u);
    // A length far beyond the elements held costs what is held.
    sparse->setElement(2000000000, rowObject({{"fontSize", Member::kInteger, 30}}));
    // The length becomes the largest 32-bit signed value while one element is held, at index
    // 2000000000.
    sparse->setLength(2147483647, true);
    const double start = threadCpuSeconds();
    call(1, {str("Face"), str("bolditalic"), str("light"), ScriptAtom::object(sparse)});
    // Visiting every index would take about two billion steps and overrun this bound. Thread time
    // is measured so that other load on the machine counts less.
    EXPECT_LT(threadCpuSeconds() - start, 0.5 * kSanitizerSlowdown);
    ASSERT_EQ(table("Face", 3)->rows().size(), 1u);
    EXPECT_EQ(table("Face", 3)->rows()[0]->fontSize, 30.0f);
}

TEST_F(ClassicTextRendererTest, WronglyTypedTableArgumentsDoNothing)
{
    // Valid rows, so that each case below with four arguments has just one wrong one.
    const ScriptAtom rows = array({rowObject({})});
    const struct {
        const char* what;
        std::vector<ScriptAtom> arguments;
    } cases[] = {
        {"three arguments", {str("A"), str("normal"), str("dark")}},
        {"a number for the name", {ScriptAtom::integer(1), str("normal"), str("dark"), rows}},
        {"a number for the style", {str("A"), ScriptAtom::integer(1), str("dark"), rows}},
        {"undefined for the colour", {str("A"), str("normal"), ScriptAtom::undefined(), rows}},
        {"a text for the rows", {str("A"), str("normal"), str("dark"), str("rows")}},
    };
    // The cases share a movie and look up the same name, so the valid call that creates table "A"
    // has to stay after this loop.
    for (const auto& c : cases) {
        call(1, c.arguments);
        EXPECT_EQ(table("A", 0), nullptr) << c.what;
    }
    // Method 0 sets the root movie's table the same way.
    call(0, {str("A"), str("normal"), str("dark"), rows});
    // Also shows that the lookup used above does find a table once one is set.
    EXPECT_NE(table("A", 0), nullptr);
}

TEST_F(ClassicTextRendererTest, TheOverrideLevelAndDisplayModeAccessors)
{
    EXPECT_EQ(text(call(2, {})), "default");
    const struct {
        ScriptAtom given;
        int32_t stored;
        const char* reads;
    } overrides[] = {
        {str("on"), 1, "on"},   {str("advanced"), 0, "off"}, {str("default"), 999, "default"},
        {ScriptAtom::integer(1), 0, "off"},
    };
    // "on" stores 1, "advanced" stores 0 and "default" stores 999. The integer 1 also stores 0 and
    // reads "off": a value that is not a string still changes the setting here, unlike a call with
    // no argument.
    for (const auto& c : overrides) {
        call(3, {c.given});
        EXPECT_EQ(movie->getTextAntiAliasOverride(), c.stored);
        EXPECT_EQ(text(call(2, {})), c.reads);
    }
    call(3, {});
    EXPECT_EQ(movie->getTextAntiAliasOverride(), 0) << "no argument: unchanged";

    EXPECT_EQ(player->atomToNumber(call(4, {}), true), 4);
    const struct {
        ScriptAtom given;
        int32_t stored;
    } levels[] = {{ScriptAtom::integer(5), 4}, {ScriptAtom::integer(7), 7}, {number(3.9), 3},
                  {str("4"), 4},               {ScriptAtom::integer(-1), 4}, {number(1e12), 4}};
    // The entries run in order on one setting: 7 is kept, 3.9 is cut to 3 and the text "4" is
    // converted. The level is already 4 when 5, -1 and 1e12 are given, so reordering the entries
    // changes what they check.
    for (const auto& c : levels) {
        call(5, {c.given});
        EXPECT_EQ(player->atomToNumber(call(4, {}), true), c.stored);
    }

    // The display mode marks the root of the main display list, so the flag is watched there and
    // not on the movie's own node.
    SObject* stage = player->mainDisplayList()->getRootNode();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(text(call(10, {})), "crt");
    // Cleared once for all three calls: it must survive the two ignored ones and be set by the
    // third.
    stage->flags &= ~SObject::Changed;
    call(11, {ScriptAtom::integer(1)});
    EXPECT_EQ(stage->flags & SObject::Changed, 0u) << "no text: nothing";
    call(11, {str("lcd"), str("crt")});
    EXPECT_EQ(stage->flags & SObject::Changed, 0u) << "two arguments: nothing";
    call(11, {str("lcd")});
    EXPECT_NE(stage->flags & SObject::Changed, 0u);
    // "lcd" causes a redraw, yet the mode still reads "crt" and the renderer stays on grey.
    EXPECT_EQ(text(call(10, {})), "crt");
    EXPECT_EQ(pellior::getPelliorInstance(player.get())->displayMode, pellior::Pellior::kDisplayGrey);
    // These indexes answer undefined even when given an argument.
    for (uintptr_t index : {6u, 7u, 8u, 9u, 12u})
        EXPECT_TRUE(call(index, {str("x")}).isUndefined()) << index;
}

}  // namespace classic_text_renderer_test
