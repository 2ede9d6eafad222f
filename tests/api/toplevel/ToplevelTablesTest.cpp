// The player toplevel's tables on a core player's own script core: text in
// character sets, code pages and the system code page; class aliases across
// domains; the per-movie symbol-class tables with their lookups through the
// toplevel's list of movies; and that list itself.
#include "api/toplevel/CodePageWriter.h"
#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/ScriptPlayerList.h"
#include "api/toplevel/SymbolClassTable.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/api/toplevel/PlayerToplevelFixture.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "tests/support/vmcore/CollectorTest.h"

#include "vm/core/ElapsedClock.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace toplevel_tables_test {

using tolvane::Atom;
using tolvane::ClassClosure;
using tolvane::PlayerToplevel;
using tolvane::String;
using tolvane::SymbolClassTable;

// Text conversion, class aliases, symbol classes and the list of movies are exercised through one
// PlayerToplevel made by the fixture. Aliases are stored and looked up for the domain of the
// running code, so those tests push a CodeContext with a MethodFrameGuard to choose it. Symbol
// tests bind an SCharacter to a class in a movie's SymbolClassTable, and the toplevel finds that
// binding only once the movie has been added to its list. The ScriptPlayerList tests at the end
// need no player at all.
class ToplevelTablesTest : public toplevel_fixture::PlayerToplevelFixture {
protected:
    void SetUp() override
    {
        PlayerToplevelFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the class lookups would run on a fixture that is half made.
        if (HasFatalFailure())
            return;
        sprite = classNamed("zinth.display.Sprite");
        movieClip = classNamed("zinth.display.MovieClip");
        ASSERT_NE(sprite, nullptr);
        ASSERT_NE(movieClip, nullptr);
    }

    using PlayerToplevelFixture::text;
    // This overload would hide the base fixture's text() without the using declaration above it. A
    // null string reads as "(null)", so it can't pass for an empty one in a comparison.
    std::string text(const String* string)
    {
        if (!string)
            return "(null)";
        return text(const_cast<String*>(string)->toAtom());
    }
    // Aliases and symbol lookups are keyed by the traits of a class's instances, which are reached
    // through ivtable() and not through the class object's own traits.
    static tolvane::Traits* instanceTraits(ClassClosure* cls) { return cls->ivtable()->traits; }

    // A movie of the player, kept alive by the fixture, with a class table
    // when asked.
    ScriptPlayer* newMovie(bool withTable)
    {
        ScriptPlayer* movie = PlayerToplevelFixture::newMovie();
        if (withTable)
            movie->m_classTable = player->createClassTable(toplevel);
        return movie;
    }
    // The cast is unchecked, so it suits only movies whose m_classTable came from
    // createClassTable.
    static SymbolClassTable* tableOf(ScriptPlayer* movie) { return static_cast<SymbolClassTable*>(movie->m_classTable); }

    // The error a body raised: class name and id; empty when none.
    std::pair<std::string, int32_t> raisedError(const std::function<void()>& body)
    {
        const std::optional<Atom> value = tolvane::catchRaise(core, body);
        if (!value)
            return {};
        // A raised object that is not an ErrorObject still gives a non-empty name, so a caller
        // that tests only for an empty name counts it as a raise.
        auto* error = dynamic_cast<tolvane::ErrorObject*>(tolvane::atomToObject(*value));
        if (!error)
            return {"(not an error)", 0};
        return {text(error->traits()->name()), error->errorID()};
    }

    // A code context over a new domain derived from base's (the API
    // block's domain environment when none), as running code has.
    tolvane::CodeContext* newContext(tolvane::DomainEnv* base = nullptr)
    {
        if (!base)
            base = toplevel->codeContext()->domainEnv();
        // The new domain and its environment both have to come from the same base, since the alias
        // tests expect a lookup in the derived domain to reach what was registered in its base.
        tolvane::DomainEnv* env = core->newDomainEnv(core->newDomain(base->domain()), base);
        return reinterpret_cast<tolvane::CodeContext*>(
            core->newCodeContext(nullptr, env, toplevel->codeContext()->compatibilityFlags()));
    }

    // Both are set in SetUp. MovieClip derives from Sprite, and the inheritance tests rest on
    // that: a character bound to sprite is looked up through movieClip.
    ClassClosure* sprite = nullptr;
    ClassClosure* movieClip = nullptr;
};

// ---- Text in character sets and code pages

TEST_F(ToplevelTablesTest, CharacterSetNamesGiveTheirCodePagesWithoutRegardToCaseAndUnknownNamesZero)
{
    struct Row {
        const char* name;
        uint32_t codePage;
    };
    // Names are compared whole apart from case: "utf-8 " with a trailing space is unknown and
    // gives 0, as the empty name does. UTF-16 has a page for each byte order, 1200 with the low
    // byte first and 1201 with the high byte first.
    const Row rows[] = {
            {"utf-8", 65001},     {"UTF-16", 1200},         {"unicodeFFFE", 1201}, {"Shift_JIS", 932},
            {"iso-8859-1", 28591}, {"US-ASCII", 20127},     {"koi8-r", 20866},     {"no-such-charset", 0},
            {"", 0},               {"utf-8 ", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(toplevel->codePageForCharSet(str(row.name)), row.codePage) << row.name;
}

TEST_F(ToplevelTablesTest, DecodingReadsTheByteCountRoundedDownToEvenForUtf16AndStopsAtTheFirstZero)
{
    struct Row {
        uint32_t codePage;
        std::vector<uint8_t> bytes;
        uint32_t length;
        const char* expected;
        uint32_t consumed;
    };
    // In the first row a length of 5 is cut to 4, so "AB" is decoded and the position stops at 4,
    // leaving C. In the row with 'a', 0, 'b' the text ends at the zero but all three bytes count
    // as consumed. The 28591 row asks for 2 of its 3 bytes and leaves the last one unread.
    const Row rows[] = {
            {1200, {'A', 0, 'B', 0, 'C', 0}, 5, "AB", 4},
            {1201, {0, 'A', 0, 'B', 0, 'C'}, 6, "ABC", 6},
            {65001, {0xC3, 0xA9, 'x'}, 3, "\xC3\xA9x", 3},
            {28591, {0xE9, 'x', 'y'}, 2, "\xC3\xA9x", 2},
            {932, {0x82, 0xA0}, 2, "\xE3\x81\x82", 2},
            {65001, {'a', 0, 'b'}, 3, "a", 3},
            {1200, {'A', 0}, 0, "", 0},
    };
    for (const Row& row : rows) {
        tolvane::ByteArray input(toplevel);
        input.write(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()));
        // Writing moves the position past the bytes, and decoding starts at the position, so it
        // has to go back to 0 first.
        input.setPosition(0);
        String* decoded = toplevel->decodeMultiByte(row.codePage, row.length, &input);
        EXPECT_EQ(text(decoded), row.expected) << row.codePage;
        EXPECT_EQ(input.position(), row.consumed) << row.codePage;
    }
}

TEST_F(ToplevelTablesTest, DecodingPastTheEndRaisesEndOfFile)
{
    tolvane::ByteArray input(toplevel);
    input.write("abc", 3);
    input.setPosition(0);
    // Four bytes are asked for where three remain. The request fails as a whole and does not
    // return the shorter text.
    EXPECT_EQ(raisedError([&] { toplevel->decodeMultiByte(65001, 4, &input); }),
              (std::pair<std::string, int32_t>{"EOFError", 2030}));
}

TEST_F(ToplevelTablesTest, EncodingWritesTheConvertedBytesWithoutTheirTerminator)
{
    struct Row {
        uint32_t codePage;
        const char* text;
        std::vector<uint8_t> expected;
    };
    // Each result holds exactly the character bytes: no byte order mark for the UTF-16 pages and
    // no zero at the end, so empty text writes nothing. A character that the page lacks becomes
    // '?', as the Japanese letter does in 28591.
    const Row rows[] = {
            {1200, "AB", {'A', 0, 'B', 0}},
            {1201, "AB", {0, 'A', 0, 'B'}},
            {65001, "\xC3\xA9", {0xC3, 0xA9}},
            {28591, "\xC3\xA9", {0xE9}},
            {932, "\xE3\x81\x82", {0x82, 0xA0}},
            {28591, "\xE3\x81\x82", {'?'}},
            {1200, "", {}},
    };
    for (const Row& row : rows) {
        tolvane::ByteArray output(toplevel);
        toplevel->encodeMultiByte(row.codePage, str(row.text), &output);
        const std::vector<uint8_t> written(output.buffer(), output.buffer() + output.length());
        EXPECT_EQ(written, row.expected) << row.codePage << " " << row.text;
    }
}

TEST_F(ToplevelTablesTest, AConversionThatGivesNothingWritesTheUtf16UnitsLowByteFirst)
{
    // The closing 0 is outside the count of 4 passed below and must not be written. The last two
    // units are a surrogate pair, which goes out as two separate units.
    const uint16_t units[] = {0x41, 0x263A, 0xD83D, 0xDE00, 0};
    tolvane::ByteArray output(toplevel);
    // The converter passed in always returns null, which stands for a failed conversion. The units
    // are then written raw whatever the code page: 0x263A becomes 3A 26, and four units make eight
    // bytes.
    tolvane::writeCodePageText(units, 4, 932, &output, [](const uint16_t*, int) -> char* { return nullptr; });
    const std::vector<uint8_t> written(output.buffer(), output.buffer() + output.length());
    EXPECT_EQ(written, (std::vector<uint8_t>{0x41, 0x00, 0x3A, 0x26, 0x3D, 0xD8, 0x00, 0xDE}));
}

TEST_F(ToplevelTablesTest, SystemTextIsDecodedOnlyWhileTheUseCodePageSettingIsOn)
{
    const char* texts[] = {"plain", "caf\x8E", ""};
    player->setUseCodePage(false);
    for (const char* t : texts) {
        // Null means that no decoding took place. With the setting on, the empty text gives an
        // empty string instead, so callers can tell the two apart.
        EXPECT_EQ(toplevel->decodeSystemText(t), nullptr) << t;
        EXPECT_EQ(toplevel->decodeSystemCodePage(t, static_cast<int32_t>(std::strlen(t))), nullptr) << t;
    }
    player->setUseCodePage(true);
    // The system code page is Mac Roman: 0x8E is e with an acute accent.
    EXPECT_EQ(text(toplevel->decodeSystemText("caf\x8E")), "caf\xC3\xA9");
    EXPECT_EQ(text(toplevel->decodeSystemText("")), "");
    // The stream's bytes end at their length, not at a terminator.
    const char bytes[] = {'a', '\x8A', 'b', 'X', 'Y'};
    // A length of 3 takes 'a', 0x8A and 'b' and leaves X and Y out. The expected literal is split
    // in two because the escape \xA4 would otherwise take the following b as another hex digit.
    EXPECT_EQ(text(toplevel->decodeSystemCodePage(bytes, 3)), "a\xC3\xA4" "b");
    // A null pointer is accepted along with a length of 0 and gives the empty string.
    EXPECT_EQ(text(toplevel->decodeSystemCodePage(nullptr, 0)), "");
}

// ---- Class aliases

TEST_F(ToplevelTablesTest, AnAliasNamesItsClassBothWaysAndUnknownOnesGiveObjectAndTheEmptyString)
{
    toplevel->registerClassAlias(str("shapes.Sprite"), sprite);
    EXPECT_EQ(toplevel->classForAlias(str("shapes.Sprite")), sprite);
    EXPECT_EQ(text(toplevel->aliasForClass(instanceTraits(sprite))), "shapes.Sprite");
    // The two lookups answer differently for an unknown alias: classForAlias falls back to the
    // Object class, while lookupClassAlias gives undefined. Only the second can tell that nothing
    // was registered.
    EXPECT_EQ(toplevel->classForAlias(str("shapes.None")), toplevel->objectClass.value());
    EXPECT_EQ(text(toplevel->aliasForClass(instanceTraits(movieClip))), "");
    EXPECT_TRUE(tolvane::isUndefinedAtom(toplevel->lookupClassAlias(str("shapes.None"), false)));

    // A class under two aliases keeps the last in the reverse table; both
    // aliases still find it.
    toplevel->registerClassAlias(str("shapes.Other"), sprite);
    // The forward table has one entry per alias and the reverse table one per class, so the second
    // registration adds to the first and overwrites in the other.
    EXPECT_EQ(text(toplevel->aliasForClass(instanceTraits(sprite))), "shapes.Other");
    EXPECT_EQ(toplevel->classForAlias(str("shapes.Sprite")), sprite);
}

TEST_F(ToplevelTablesTest, CodeOfADomainSeesItsOwnAliasFirstThenItsBasesThenTheToplevelWideOne)
{
    tolvane::CodeContext* first = newContext();
    tolvane::CodeContext* second = newContext();
    // first and second are siblings under the API block's domain, and derived sits below first. It
    // should therefore see first's alias and never second's.
    tolvane::CodeContext* derived = newContext(first->domainEnv());
    {
        // registerClassAlias files the alias under the domain of the innermost running frame. The
        // inner block ends that frame before the next registration starts.
        tolvane::MethodFrameGuard running(core, first);
        toplevel->registerClassAlias(str("shared"), sprite);
    }
    {
        tolvane::MethodFrameGuard running(core, second);
        toplevel->registerClassAlias(str("shared"), movieClip);
    }
    struct Row {
        tolvane::CodeContext* context;
        bool currentDomainOnly;
        ClassClosure* expected;  // null: undefined
    };
    // The toplevel-wide entry is the one registered last, so with no running code the answer is
    // movieClip. Asking for the current domain only turns off both fallbacks: derived then finds
    // nothing although its base has the alias, and no frame means no domain to look in.
    const Row rows[] = {
            {first, false, sprite},      {first, true, sprite},     {second, false, movieClip},
            {derived, false, sprite},    {derived, true, nullptr},  {nullptr, false, movieClip},
            {nullptr, true, nullptr},
    };
    for (const Row& row : rows) {
        // The optional lets a row run with no frame pushed at all. When there is one, it is popped
        // at the end of the pass, so rows don't affect each other.
        std::optional<tolvane::MethodFrameGuard> running;
        if (row.context)
            running.emplace(core, row.context);
        const Atom found = toplevel->lookupClassAlias(str("shared"), row.currentDomainOnly);
        if (row.expected)
            EXPECT_EQ(found, row.expected->toAtom()) << (&row - rows);
        else
            EXPECT_TRUE(tolvane::isUndefinedAtom(found)) << (&row - rows);
    }
    // The derived domain's own registration hides its base's.
    tolvane::MethodFrameGuard running(core, derived);
    toplevel->registerClassAlias(str("shared"), movieClip);
    // The same question with the current domain only gave undefined in the rows above, so this
    // answer can come only from derived's new entry.
    EXPECT_EQ(toplevel->lookupClassAlias(str("shared"), true), movieClip->toAtom());
}

TEST_F(ToplevelTablesTest, ReRegisteringAnAliasInTheSameDomainDropsTheReplacedClassesAlias)
{
    // One frame covers both registrations, which puts them in the same domain. Two different
    // domains would each keep their own entry.
    tolvane::MethodFrameGuard running(core, newContext());
    toplevel->registerClassAlias(str("a.B"), sprite);
    toplevel->registerClassAlias(str("a.B"), movieClip);
    // If Sprite kept "a.B" in the reverse table, its alias would lead back to MovieClip.
    EXPECT_EQ(text(toplevel->aliasForClass(instanceTraits(sprite))), "");
    EXPECT_EQ(text(toplevel->aliasForClass(instanceTraits(movieClip))), "a.B");
    EXPECT_EQ(toplevel->classForAlias(str("a.B")), movieClip);
}

// ---- Symbol classes

TEST_F(ToplevelTablesTest, TheFirstCharacterBoundToAClassWinsAndACharacterKeepsItsFirstClass)
{
    ScriptPlayer* movie = newMovie(true);
    SymbolClassTable* table = tableOf(movie);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->toplevel(), toplevel);
    SCharacter first(movie, 1, SCharacter::kSprite, 0);
    SCharacter second(movie, 2, SCharacter::kSprite, 0);

    table->bindClassAndCharacter(&first, sprite);
    table->bindClassAndCharacter(&second, sprite);
    // This has no effect, as first already belongs to sprite and keeps it. In the other direction,
    // second did get sprite as its class above but did not displace first as the class's
    // character.
    table->bindCharacter(&first, movieClip);
    EXPECT_EQ(table->characterForClass(instanceTraits(sprite), SCharacter::kSprite), &first);
    EXPECT_EQ(table->classForCharacter(&first), sprite);
    EXPECT_EQ(table->classForCharacter(&second), sprite);
    EXPECT_TRUE(first.m_flags & SCharacter::kFlagClassBound);
    EXPECT_TRUE(second.m_flags & SCharacter::kFlagClassBound);

    // Unbinding the second leaves the class's own character.
    table->unbindCharacter(&second);
    EXPECT_FALSE(second.m_flags & SCharacter::kFlagClassBound);
    EXPECT_EQ(table->classForCharacter(&second), nullptr);
    // A type of -1 asks for a character of whatever type.
    EXPECT_EQ(table->characterForClass(instanceTraits(sprite), -1), &first);
    // Unbinding the first takes the class's entry with it.
    table->unbindCharacter(&first);
    EXPECT_EQ(table->characterForClass(instanceTraits(sprite), -1), nullptr);
    // Both directions have to be empty at the end. An entry left in either one would still point
    // at a character that is no longer bound.
    EXPECT_EQ(table->classEntryCount(), 0u);
    EXPECT_EQ(table->characterEntryCount(), 0u);
}

TEST_F(ToplevelTablesTest, ASubclassFindsItsBasesCharacterOfTheAskedTypeAndAnotherTypeRaisesInvalidSwf)
{
    ScriptPlayer* movie = newMovie(true);
    SymbolClassTable* table = tableOf(movie);
    SCharacter root(movie, 3, SymbolClassTable::kLoadedMovieType, 0);
    table->bindClassAndCharacter(&root, sprite);

    struct Row {
        ClassClosure* cls;
        int32_t type;
        bool found;
        bool raises;
    };
    // The character was made with kLoadedMovieType, and a request for kSprite accepts it, as does
    // -1. Requests for kBinaryData and for SCharacter::kLoadedMovie raise, so a mismatch is
    // reported as an error and not as a missing character.
    const Row rows[] = {
            {movieClip, SCharacter::kSprite, true, false},
            {sprite, SCharacter::kSprite, true, false},
            {movieClip, -1, true, false},
            {movieClip, SCharacter::kBinaryData, false, true},
            {movieClip, SCharacter::kLoadedMovie, false, true},
    };
    tolvane::MethodFrameGuard running(core, newContext());
    for (const Row& row : rows) {
        SCharacter* found = nullptr;
        // The raise is InvalidSWFError 2136; while that class's constructor
        // is still a placeholder of the API library, constructing it raises
        // the placeholder's own error instead, so only the raise is checked.
        const auto error = raisedError([&] { found = table->characterForClass(instanceTraits(row.cls), row.type); });
        // When the lookup raises, control leaves the lambda before the assignment, so found keeps
        // its null.
        EXPECT_EQ(found, row.found ? &root : nullptr) << (&row - rows);
        EXPECT_EQ(!error.first.empty(), row.raises) << (&row - rows);
    }
    // A class of another branch has no character.
    EXPECT_EQ(table->characterForClass(instanceTraits(classNamed("zinth.display.Shape")), -1), nullptr);
}

TEST_F(ToplevelTablesTest, LookupsGoThroughTheListedMoviesInOrderSkippingMoviesWithoutATable)
{
    ScriptPlayer* bare = newMovie(false);
    ScriptPlayer* first = newMovie(true);
    ScriptPlayer* second = newMovie(true);
    SCharacter early(first, 1, SCharacter::kSprite, 0);
    SCharacter late(second, 1, SCharacter::kSprite, 0);
    // second is bound before first here and also listed before it below, though it was created
    // after it. The &late answer thus can't come from the order of creation.
    tableOf(second)->bindClassAndCharacter(&late, sprite);
    tableOf(first)->bindClassAndCharacter(&early, sprite);

    // A binding in a movie's own table is not enough; the toplevel looks only at movies in its
    // list.
    EXPECT_EQ(toplevel->findLibrarySymbolForClass(instanceTraits(movieClip), -1), nullptr) << "nothing listed yet";
    for (ScriptPlayer* movie : {bare, second, first})
        EXPECT_TRUE(toplevel->addScriptPlayer(movie));
    // bare comes first in the list but has no table, so the search passes over it and stops at
    // second, the first movie with an answer.
    EXPECT_EQ(toplevel->findLibrarySymbolForClass(instanceTraits(movieClip), -1), &late);
    EXPECT_EQ(toplevel->classForCharacter(&early), sprite);
    EXPECT_EQ(toplevel->classForCharacter(&late), sprite);

    // A movie leaves the list through the core player's registration answer.
    EXPECT_EQ(second->m_registration, toplevel);
    player->removeMovieRegistration(second->m_registration, second);
    EXPECT_EQ(toplevel->findLibrarySymbolForClass(instanceTraits(movieClip), -1), &early);
    // Nothing has unbound late, and its movie's table still holds it. It is no longer found only
    // because that movie has left the list.
    EXPECT_EQ(toplevel->classForCharacter(&late), nullptr);
    tableOf(first)->unbindCharacter(&early);
}

TEST_F(ToplevelTablesTest, FreeingACharactersDataUnbindsItThroughTheCorePlayer)
{
    ScriptPlayer* movie = newMovie(true);
    SCharacter character(movie, 7, SCharacter::kSprite, 0);
    tableOf(movie)->bindClassAndCharacter(&character, sprite);
    // The test makes no unbind call of its own. Freeing the data has to clear the flag and both
    // table directions, or a lookup could return a character whose data is gone.
    character.freeData();
    EXPECT_FALSE(character.m_flags & SCharacter::kFlagClassBound);
    EXPECT_EQ(tableOf(movie)->classForCharacter(&character), nullptr);
    EXPECT_EQ(tableOf(movie)->characterForClass(instanceTraits(sprite), -1), nullptr);
}

TEST_F(ToplevelTablesTest, ANewByteArrayOfAClassBoundToBinaryDataHoldsThatData)
{
    // The data is static because the ByteArray made below borrows these bytes and does not copy
    // them, so they must stay valid for as long as that object can exist.
    static const uint8_t kData[] = {'s', 'y', 'm', 'b', 'o', 'l'};
    ScriptPlayer* movie = newMovie(true);
    SCharacter binary(movie, 9, SCharacter::kBinaryData, 0);
    binary.m_data = kData;
    binary.m_dataLength = sizeof kData;
    ClassClosure* byteArrayClass = toplevel->byteArrayClass();

    auto* before = static_cast<tolvane::ByteArrayObject*>(toplevel->constructWithSignature(byteArrayClass, ""));
    EXPECT_EQ(before->byteArray().length(), 0u) << "no movie binds the class yet";

    tableOf(movie)->bindClassAndCharacter(&binary, byteArrayClass);
    // The new instance gets its bytes through the toplevel's list, so the movie has to be listed
    // as well as the class bound before the constructor runs.
    toplevel->addScriptPlayer(movie);
    auto* bound = static_cast<tolvane::ByteArrayObject*>(toplevel->constructWithSignature(byteArrayClass, ""));
    ASSERT_EQ(bound->byteArray().length(), sizeof kData);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bound->byteArray().buffer()), sizeof kData), "symbol");
    EXPECT_TRUE(bound->byteArray().isBorrowed());
    // A null object is accepted and must simply do nothing.
    toplevel->initByteArrayFromSymbol(nullptr);
    tableOf(movie)->unbindCharacter(&binary);
}

// ---- The list of movies

TEST_F(ToplevelTablesTest, AListedMovieIsNotAddedTwiceAndRemovalMovesTheLaterOnesDown)
{
    ScriptPlayer* a = newMovie(false);
    ScriptPlayer* b = newMovie(false);
    ScriptPlayer* c = newMovie(false);
    for (ScriptPlayer* movie : {a, b, c})
        EXPECT_TRUE(toplevel->addScriptPlayer(movie));
    // A duplicate is refused with false and the list stays as it was, so the count below is still
    // 3.
    EXPECT_FALSE(toplevel->addScriptPlayer(b));
    ASSERT_EQ(toplevel->movies().count(), 3u);
    EXPECT_TRUE(toplevel->removeScriptPlayer(a));
    EXPECT_FALSE(toplevel->removeScriptPlayer(a));
    ASSERT_EQ(toplevel->movies().count(), 2u);
    EXPECT_EQ(toplevel->movies().at(0), b);
    EXPECT_EQ(toplevel->movies().at(1), c);
    // Removal from the list leaves the movie's registration in place, so m_registration does not
    // tell whether a movie is still listed.
    EXPECT_EQ(a->m_registration, toplevel);
}

TEST(ScriptPlayerListTest, CapacityGrowsFrom128ThenByHalfAndSmallArraysDouble)
{
    struct Row {
        uint64_t from;
        uint64_t to;
    };
    // An empty list starts at 128. Below 16 the capacity doubles, so 15 gives 30; from 16 on it
    // grows by half, rounded down, so 16 gives 24 and 129 gives 129 + 64 = 193.
    const Row rows[] = {{0, 128}, {1, 2}, {8, 16}, {15, 30}, {16, 24}, {128, 192}, {129, 193}, {192, 288}};
    for (const Row& row : rows)
        EXPECT_EQ(tolvane::ScriptPlayerList::grownCapacity(row.from), row.to) << row.from;
}

TEST(ScriptPlayerListTest, The129thMovieGrowsThePlainArrayTo192AndKeepsTheOrder)
{
    // The list never reads a movie: distinct addresses stand for them.
    static char stand[300];
    // These pointers are only compared and must never be dereferenced. Indexes up to 128 are used,
    // well inside the 300 bytes.
    auto movieAt = [](size_t i) { return reinterpret_cast<ScriptPlayer*>(&stand[i]); };
    tolvane::ScriptPlayerList list;
    for (size_t i = 0; i < 128; ++i)
        ASSERT_TRUE(list.add(movieAt(i)));
    EXPECT_EQ(list.capacity(), 128u);
    // The array is exactly full at this point, and a movie already listed is still refused.
    EXPECT_FALSE(list.add(movieAt(5)));
    EXPECT_EQ(list.count(), 128u);
    ASSERT_TRUE(list.add(movieAt(128)));
    EXPECT_EQ(list.capacity(), 192u);
    for (size_t i = 0; i < 129; ++i)
        ASSERT_EQ(list.at(static_cast<uint32_t>(i)), movieAt(i));
    // Each later movie moves down one place, so the one added last goes from index 128 to 127.
    EXPECT_TRUE(list.remove(movieAt(0)));
    EXPECT_EQ(list.at(0), movieAt(1));
    EXPECT_EQ(list.at(127), movieAt(128));
}

}  // namespace toplevel_tables_test
