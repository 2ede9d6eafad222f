// TextRenderer's natives on a played script movie: the display mode that
// never changes, the root movie's anti-alias override (which beats a
// field's own type), the maximum level the renderer takes, and the table
// setter: its null checks in order, style and colour names, the movie that
// takes the table, the elements it refuses (before any table changes) and
// the redraw it asks for.
#include "tests/api/text/TextRendererFixture.h"

#include "player/swf/SCharacter.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/glyphs/CSMSettings.h"
#include "text/glyphs/CSMTables.h"
#include "text/glyphs/Pellior.h"

#include <string>

namespace tolvane {

using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;

using TextRendererNatives = TextRendererFixture;

// Reads once before the first write, so "crt" is shown to be the starting value as well as what
// remains after "lcd", "anything" and null. Writes are accepted without an exception and have no
// effect, so the loop checks both halves for each value.
TEST_F(TextRendererNatives, TheDisplayModeReadsCrtWhateverIsSet)
{
    EXPECT_EQ(read("displayMode"), "crt");
    for (const char* value : {"lcd", "crt", "anything"}) {
        ASSERT_FALSE(write("displayMode", str(value)->toAtom()).raised);
        EXPECT_EQ(read("displayMode"), "crt") << value;
    }
    // Unlike antiAliasType, which raises error 2007 for null, this setter lets null through.
    EXPECT_FALSE(write("displayMode", kNullObjectAtom).raised) << "a null mode is ignored";
    EXPECT_EQ(read("displayMode"), "crt");
}

TEST_F(TextRendererNatives, TheAntiAliasTypeIsTheRootMoviesOverride)
{
    ASSERT_NE(root(), nullptr);
    EXPECT_EQ(read("antiAliasType"), "default");
    // Names match exactly: "on" stores 1, "default" stores 999, and anything else stores 0 and
    // reads back as "off". So "ON", "on " with its trailing space and the empty string all switch
    // the override off, as does "advanced", which is a field's type and not a value of this
    // property. Each row writes over the one before, so "advanced" after "on" shows 0 really being
    // stored.
    const struct {
        const char* value;
        int32_t stored;
        const char* reads;
    } cases[] = {
        {"on", 1, "on"},          {"advanced", 0, "off"}, {"default", 999, "default"}, {"off", 0, "off"},
        {"ON", 0, "off"},         {"", 0, "off"},         {"on ", 0, "off"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(write("antiAliasType", str(c.value)->toAtom()).raised) << c.value;
        EXPECT_EQ(root()->getTextAntiAliasOverride(), c.stored) << c.value;
        EXPECT_EQ(read("antiAliasType"), c.reads) << c.value;
    }
    // Null raises and names the parameter as the setter spells it.
    root()->setTextAntiAliasOverride(1);
    // The override holds 1 at this point, neither the 0 of an unknown name nor the 999 of
    // "default", so a null that was stored as either would show in the last check.
    const Thrown thrown = write("antiAliasType", kNullObjectAtom);
    EXPECT_TRUE(thrown.raised);
    EXPECT_EQ(thrown.id, 2007);
    EXPECT_EQ(thrown.className, "TypeError");
    EXPECT_EQ(thrown.message, "Error #2007: Parameter antialiasType must be non-null.");
    EXPECT_EQ(root()->getTextAntiAliasOverride(), 1) << "unchanged";
}

TEST_F(TextRendererNatives, TheOverrideBeatsAFieldsOwnTypeWhileNotDefault)
{
    // The field's movie is the root movie's override that counts here.
    ScriptPlayer* movie = placedNode->character->m_player;
    ASSERT_NE(movie, nullptr);
    placed->set_antiAliasType(str("advanced"));
    // The field's own type is "advanced" throughout these rows. Override 0 hides it and reads
    // "normal"; 1 and 999 both read "advanced", the first by force and the second by letting the
    // field's own type through.
    const struct {
        int32_t override;
        const char* reads;
    } cases[] = {{0, "normal"}, {1, "advanced"}, {999, "advanced"}};
    for (const auto& c : cases) {
        movie->setTextAntiAliasOverride(c.override);
        EXPECT_EQ(text(placed->get_antiAliasType()), c.reads) << c.override;
    }
    // With the field's own type now "normal", overrides 1 and 999 give different answers, which
    // the rows above cannot tell apart. The last read also shows that the override never overwrote
    // the type stored in the field.
    placed->set_antiAliasType(str("normal"));
    movie->setTextAntiAliasOverride(1);
    EXPECT_EQ(text(placed->get_antiAliasType()), "advanced");
    movie->setTextAntiAliasOverride(999);
    EXPECT_EQ(text(placed->get_antiAliasType()), "normal");
    // The field's grid fitting: 7 (none given) is the renderer's default,
    // pixel fitting.
    EXPECT_EQ(embeddedNode->getCSMSettings()->gridFit, 7);
    EXPECT_EQ(text(embedded->get_gridFitType()), "pixel");
}

TEST_F(TextRendererNatives, TheMaximumLevelTakesOnlyThreeFourAndSeven)
{
    ASSERT_NE(root(), nullptr);
    SObject* rootNode = root()->rootNode();
    ASSERT_NE(rootNode, nullptr);
    // Must come before the first read of maxLevel, since that read creates the renderer.
    EXPECT_FALSE(pellior::hasPelliorInstance(player.get()));
    EXPECT_EQ(read("maxLevel"), "4");
    EXPECT_TRUE(pellior::hasPelliorInstance(player.get())) << "reading makes the renderer";
    // The rows run in order and each starts from the level the last one left: 5 is refused and 4
    // stays, 7 is taken, a second 7 is no change, -3 is refused at 7, 3 is taken, and 1000 is
    // refused at 3. A redraw is asked for only when the level really changes, so writing the
    // current level again leaves the node unmarked.
    const struct {
        int32_t given;
        const char* reads;
        bool redraws;
    } cases[] = {
        {5, "4", false}, {4, "4", false}, {7, "7", true}, {7, "7", false},
        {-3, "7", false}, {3, "3", true}, {1000, "3", false},
    };
    for (const auto& c : cases) {
        // Cleared for each row, because the mark left by an accepted level would otherwise still
        // be there when the next row expects no redraw.
        rootNode->flags &= ~SObject::Changed;
        ASSERT_FALSE(write("maxLevel", core->intToAtom(c.given)).raised);
        EXPECT_EQ(read("maxLevel"), c.reads) << c.given;
        EXPECT_EQ((rootNode->flags & SObject::Changed) != 0, c.redraws) << c.given;
    }
}

TEST_F(TextRendererNatives, TheTableSetterChecksItsArgumentsInOrder)
{
    ArrayObject* table = array({row(12, 0.8, -0.8)});
    String* s = str("x");
    // Each row supplies one more argument than the row before, and the error must name the first
    // one that is null. The first row has all four null and still reports fontName, which fixes
    // where the checks begin; the second has two nulls and reports fontStyle, not colorType.
    const struct {
        String* name;
        String* style;
        String* colour;
        ArrayObject* table;
        const char* parameter;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "fontName"},
        {s, nullptr, nullptr, table, "fontStyle"},
        {s, s, nullptr, table, "colorType"},
        {s, s, s, nullptr, "advancedAntiAliasingTable"},
    };
    for (const auto& c : cases) {
        const Thrown thrown = setTable(c.name, c.style, c.colour, c.table);
        EXPECT_TRUE(thrown.raised) << c.parameter;
        EXPECT_EQ(thrown.id, 2007) << c.parameter;
        EXPECT_EQ(thrown.message, std::string("Error #2007: Parameter ") + c.parameter + " must be non-null.");
    }
    // Looked up under style 0, because an unknown style name such as "x" falls back to that code.
    EXPECT_EQ(movieTable("x", 0), nullptr) << "nothing was set";
}

TEST_F(TextRendererNatives, StyleAndColourNamesChooseTheTable)
{
    // Both names are matched with their case. "bolditalic" and "BOLD" are unknown styles and fall
    // to code 0, while only the exact "light" gives light text: "Light", "LIGHT", "x" and the
    // empty string all give dark.
    const struct {
        const char* style;
        int32_t code;
        const char* colour;
        uint32_t colorType;
    } cases[] = {
        {"regular", 0, "dark", pellior::kCSMDarkText},  {"normal", 0, "light", pellior::kCSMLightText},
        {"bold", 1, "Light", pellior::kCSMDarkText},    {"italic", 2, "", pellior::kCSMDarkText},
        {"boldItalic", 3, "light", pellior::kCSMLightText},
        {"bolditalic", 0, "LIGHT", pellior::kCSMDarkText}, {"BOLD", 0, "x", pellior::kCSMDarkText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        // The name is different for each case, so the table found below cannot be one that an
        // earlier case set under the same style code.
        const std::string name = std::string("Face ") + c.style + " " + c.colour;
        const Thrown thrown = setTable(str(name.c_str()), str(c.style), str(c.colour),
                                       array({row(12, 0.8, -0.8), row(24.5, 0.25, -0.5)}));
        ASSERT_FALSE(thrown.raised) << thrown.message;
        const pellior::CSMTable* table = movieTable(name.c_str(), c.code);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->style(), c.code);
        ASSERT_EQ(table->rows().size(), 2u);
        const pellior::CSMRow* first = table->rows()[0];
        const pellior::CSMRow* second = table->rows()[1];
        // Sizes as given: no points-to-pixels factor.
        EXPECT_EQ(first->fontSize, 12.0f);
        EXPECT_EQ(second->fontSize, 24.5f);
        EXPECT_EQ(first->insideCutoff, 0.8f);
        EXPECT_EQ(first->outsideCutoff, -0.8f);
        EXPECT_EQ(second->insideCutoff, 0.25f);
        // row() passes only a size and two cutoffs, so this gamma is the value a row has when
        // script gives none.
        EXPECT_EQ(first->gamma, 1.0f);
        EXPECT_EQ(first->colorType, c.colorType);
        // The colour is given once for the whole call, and each row of the table carries it.
        EXPECT_EQ(second->colorType, c.colorType);
    }
    // Setting a table again replaces its rows.
    ASSERT_FALSE(setTable(str("Again"), str("bold"), str("dark"), array({row(9, 0.1, -0.1)})).raised);
    ASSERT_FALSE(setTable(str("Again"), str("bold"), str("dark"), array({})).raised);
    // An empty array is a valid table: the entry is still found under style 1, with no rows in it.
    EXPECT_EQ(movieTable("Again", 1)->rows().size(), 0u);
}

TEST_F(TextRendererNatives, AnElementThatIsNoCSMSettingsRaisesBeforeAnyTableChanges)
{
    ASSERT_FALSE(setTable(str("Blocks"), str("normal"), str("dark"), array({row(12, 0.8, -0.8)})).raised);
    ArrayObject* sparse = array({row(10, 0.5, -0.5)});
    // Only index 0 holds an element, so index 1 is the first hole. The setter has to stop there:
    // walking the claimed length, or reserving room for it, would break the time bound below.
    sparse->setLength(2147483647u);
    ArrayObject* plain = array({});
    // The first two arrays begin with a valid row of size 14 and the sparse one with a row of size
    // 10. Had rows been stored while the elements were still being checked, the table would hold
    // one of those instead of its row of size 12. The string "12" is refused too, as elements are
    // not converted.
    const struct {
        const char* what;
        ArrayObject* table;
    } cases[] = {
        {"a Number", array({row(14, 0.1, -0.1), core->doubleToAtom(12.5)})},
        {"null", array({row(14, 0.1, -0.1), kNullObjectAtom})},
        {"a nested array", array({plain->toAtom()})},
        {"a plain object", array({keep(toplevel->objectClass.value()->newScriptObjectInstance())->toAtom()})},
        {"a string", array({str("12")->toAtom()})},
        {"a hole of a sparse array 2147483647 long", sparse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double start = threadCpuSeconds();
        const Thrown thrown = setTable(str("Blocks"), str("normal"), str("dark"), c.table);
        EXPECT_LT(threadCpuSeconds() - start, 0.5 * kSanitizerSlowdown) << "fails at the first bad element";
        EXPECT_TRUE(thrown.raised);
        EXPECT_EQ(thrown.id, 2005);
        EXPECT_EQ(thrown.className, "TypeError");
        // The 4 is the position of the array among the setter's own arguments, not the index of
        // the bad element.
        EXPECT_EQ(thrown.message, "Error #2005: Parameter 4 is of the incorrect type. Should be type CSMSettings.");
        // The old rows stay.
        const pellior::CSMTable* table = movieTable("Blocks", 0);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rows().size(), 1u);
        EXPECT_EQ(table->rows()[0]->fontSize, 12.0f);
    }
}

TEST_F(TextRendererNatives, TheMovieThatTakesTheTableFollowsTheRootMoviesVersion)
{
    // Taken before the second movie is played, since lastPlayed() answers the newest movie from
    // then on.
    ScriptPlayer* first = lastPlayed();
    PlayerCodeContext* second = secondMovieContext(10);
    ScriptPlayer* other = lastPlayed();
    ASSERT_NE(other, first);
    // Above version 9 the running code's movie takes the table; the root
    // movie's stays as it was.
    ASSERT_FALSE(setTable(str("Own"), str("normal"), str("dark"), array({row(12, 0.8, -0.8)}), second).raised);
    EXPECT_NE(other->getCSMTables()->find("Own", 0), nullptr);
    EXPECT_EQ(first->getCSMTables()->find("Own", 0), nullptr);
    // Code of no movie changes nothing, and neither does a call with no
    // running code at all.
    ASSERT_FALSE(setTable(str("Nobody"), str("normal"), str("dark"), array({row(12, 0.8, -0.8)}), runningContext).raised);
    EXPECT_EQ(first->getCSMTables()->find("Nobody", 0), nullptr);
    // The next call goes straight to the native and not through run(), so this confirms that no
    // code context is current and the call has no movie to fall back on.
    ASSERT_EQ(core->currentCodeContext(), nullptr);
    renderer->setAdvancedAntiAliasingTable(str("Outside"), str("normal"), str("dark"), array({row(12, 0.8, -0.8)}));
    EXPECT_EQ(first->getCSMTables()->find("Outside", 0), nullptr);
    // With a version 9 root movie, every caller sets the root movie's.
    first->m_version = 9;
    // The player's version follows its root movie, so changing the first movie's version is enough
    // to move the player from 10 to 9.
    ASSERT_EQ(player->currentVersion(), 9);
    ASSERT_FALSE(setTable(str("Rooted"), str("normal"), str("dark"), array({row(12, 0.8, -0.8)}), second).raised);
    EXPECT_NE(first->getCSMTables()->find("Rooted", 0), nullptr);
    EXPECT_EQ(other->getCSMTables()->find("Rooted", 0), nullptr);
    // The same direct call that set nothing under version 10. The root movie now takes the table
    // without any running code, and the earlier null check on "Outside" shows that the entry found
    // next comes from this call.
    renderer->setAdvancedAntiAliasingTable(str("Outside"), str("normal"), str("dark"), array({row(12, 0.8, -0.8)}));
    EXPECT_NE(first->getCSMTables()->find("Outside", 0), nullptr);
}

TEST_F(TextRendererNatives, ASetTableRedrawsEveryDisplayRoot)
{
    SObject* stage = player->mainDisplayList()->getRootNode();
    ASSERT_NE(stage, nullptr);
    // Cleared first, so that the mark checked after the call can only come from setting the table.
    stage->flags &= ~SObject::Changed;
    ASSERT_FALSE(setTable(str("Blocks"), str("normal"), str("dark"), array({row(12, 0.8, -0.8)})).raised);
    EXPECT_NE(stage->flags & SObject::Changed, 0u);
    // A refused table redraws nothing.
    stage->flags &= ~SObject::Changed;
    // The integer is refused while the elements are checked, before any table changes, so the call
    // ends without reaching the redraw.
    ASSERT_TRUE(setTable(str("Blocks"), str("normal"), str("dark"), array({core->intToAtom(1)})).raised);
    EXPECT_EQ(stage->flags & SObject::Changed, 0u);
}

}  // namespace tolvane
