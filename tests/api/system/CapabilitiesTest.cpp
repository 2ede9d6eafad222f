// Capabilities as content reads it: every getter converts one member of the
// player's classic capabilities object through the reader of its type,
// members of another kind give the reader's default, languages keeps only
// its strings, and the class cannot be constructed.
#include "tests/api/system/SystemTestSupport.h"

#include "player/core/globals/CapabilitiesRecord.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tolvane {
namespace capabilities_test {

constexpr const char* kCapabilities = "zinth.system.Capabilities";

class CapabilitiesTest : public SystemClassesFixture {
protected:
    // The getter's value as text ("null", "true", "96", ...).
    std::string read(const char* name) { return printed(staticGet(remoteCode, kCapabilities, name)); }
};

TEST_F(CapabilitiesTest, EachGetterConvertsItsClassicMemberOrGivesTheReadersDefault)
{
    ::ScriptObject* capabilities = classicCapabilities(remoteCode);
    ASSERT_NE(capabilities, nullptr);
    // The values the members hold, then members of the wrong kind.
    capabilities->setStringByCString("os", "Linux 6.1 x86_64");
    capabilities->setBooleanByCString("hasIME", true);
    capabilities->setNumberByCString("screenResolutionX", 1280.5);
    capabilities->setVariableByCString("screenResolutionY", ScriptAtom::integer(720), 0);
    capabilities->setNumberByCString("language", 7);
    capabilities->setStringByCString("hasAudio", "true");
    capabilities->setStringByCString("screenDPI", "96");
    capabilities->setNumberByCString("_internal", 4294967297.0);
    const struct Row {
        const char* getter;
        const char* expected;
    } rows[] = {
        {"os", "Linux 6.1 x86_64"},
        {"hasIME", "true"},
        {"screenResolutionX", "1280.5"},
        {"screenResolutionY", "720"},
        // A number where a string belongs, a string where a Boolean or a
        // Number belongs: the default, never a conversion.
        {"language", "null"},
        {"hasAudio", "false"},
        {"screenDPI", "0"},
        // The Number reader's value as a uint, wrapped as uint conversion wraps.
        {"_internal", "1"},
        // Members nobody sets.
        {"supports64BitProcesses", "false"},
        {"manufacturer", "null"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(read(row.getter), row.expected) << row.getter;
}

TEST_F(CapabilitiesTest, TheFilledObjectAnswersThePlayersRecord)
{
    ASSERT_NE(classicCapabilities(remoteCode), nullptr);
    // The record the player fills the object from, read back through the
    // natives of each kind; _internal is set by no part of the system.
    EXPECT_EQ(read("playerType"), "Desktop");
    EXPECT_EQ(read("maxLevelIDC"), "5.1");
    EXPECT_EQ(read("hasTLS"), "true");
    EXPECT_EQ(read("hasPrinting"), "false");
    EXPECT_EQ(read("screenColor"), "color");
    EXPECT_EQ(read("pixelAspectRatio"), "1");
    EXPECT_EQ(read("_internal"), "0");
    EXPECT_NE(read("serverString"), "null");
}

TEST_F(CapabilitiesTest, TheVersionIsThisPlatformsWordWithThePlayersVersionDigits)
{
    ::ScriptObject* capabilities = classicCapabilities(remoteCode);
    ASSERT_NE(capabilities, nullptr);
    // The digits of the version the query string and "$version" carry.
    const std::string_view queryVersion = CapabilitiesRecord::kVersionText;
    const std::string expected = "LNX " + std::string(queryVersion.substr(queryVersion.find(' ') + 1));
    EXPECT_EQ(read("version"), expected);
    SecurityContextScope scope(*player);
    scope.enter(securityOf(remoteCode));
    ScriptAtom member;
    ASSERT_TRUE(player->getMemberByCString(capabilities, "version", &member));
    ASSERT_TRUE(member.isStringType());
    char* text = player->atomToNewCString(member);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), expected);
    Krgc::systemFree(text);
}

TEST_F(CapabilitiesTest, WithoutTheClassicObjectsEveryReaderGivesItsDefault)
{
    // System replaced by a value that is not an object.
    ::ScriptObject* capabilities = classicCapabilities(remoteCode);
    ASSERT_NE(capabilities, nullptr);
    {
        SecurityContextScope scope(*player);
        scope.enter(securityOf(remoteCode));
        ::ScriptObject* global = player->getGlobalObject(false);
        ASSERT_NE(global, nullptr);
        global->setVariableByCString("System", ScriptAtom::integer(3), 0);
    }
    for (const char* getter : {"version", "languages"})
        EXPECT_EQ(read(getter), "null") << getter;
    EXPECT_EQ(read("hasAudio"), "false");
    EXPECT_EQ(read("screenResolutionX"), "0");
}

TEST_F(CapabilitiesTest, LanguagesKeepsOnlyItsStringsPackedInOrder)
{
    ::ScriptObject* capabilities = classicCapabilities(remoteCode);
    ASSERT_NE(capabilities, nullptr);
    SecurityContextScope scope(*player);
    scope.enter(securityOf(remoteCode));
    ::ScriptObject* list = player->newArrayObject(4);
    ASSERT_NE(list, nullptr);
    ScriptAtom first;
    first.setCString(player.get(), "es", 10);
    ScriptAtom second;
    second.setCString(player.get(), "pt-BR", 10);
    // Element 2 is a hole; 1 and 3 are not strings.
    list->setElement(0, first);
    list->setElement(1, ScriptAtom::integer(5));
    list->setElement(3, ScriptAtom::null());
    list->setElement(4, second);
    list->setLength(5, true);
    capabilities->setVariableByCString("languages", ScriptAtom::object(list), 0);
    ASSERT_EQ(list->getLength(), 5);

    const Atom languages = staticGet(remoteCode, kCapabilities, "languages");
    ASSERT_TRUE(isNonNullObject(languages));
    ScriptObject* array = atomToObject(languages);
    EXPECT_EQ(printed(toplevel->getPublicProperty(array, "length")), "2");
    EXPECT_EQ(utf8(array->getUintProperty(0)), "es");
    EXPECT_EQ(utf8(array->getUintProperty(1)), "pt-BR");

    // An object that is not a classic Array gives null.
    capabilities->setVariableByCString("languages", ScriptAtom::object(capabilities), 0);
    EXPECT_EQ(read("languages"), "null");
}

TEST_F(CapabilitiesTest, TouchscreenTypeIsThePlayersKindAndConstructionIsRefused)
{
    // The base player reports no touch screen.
    EXPECT_EQ(read("touchscreenType"), "none");
    const Raised r = constructAs(remoteCode, kCapabilities);
    EXPECT_EQ(r.className, "ArgumentError");
    EXPECT_EQ(r.id, 2012);
    const std::string message = messageOf(remoteCode, [&] {
        ClassClosure* owner = apiClassNamed(kCapabilities);
        Atom argv[] = {owner->toAtom()};
        owner->construct(0, argv);
    });
    EXPECT_EQ(message, "Error #2012: zinth.system::Capabilities class cannot be instantiated.");
}

}  // namespace capabilities_test
}  // namespace tolvane
