// The classic Key object's queries (class 800) through "ASnative" on a
// built movie: the character code of ordinary and special keys, the key
// code, the key-state queries of this platform, and the key event hidden
// from script that may not access the content that received it.
#include "tests/player/core/ClassicNativesMovie.h"

#include "player/core/classic/ClassicKeyNative.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/security/SecurityContext.h"

#include <gtest/gtest.h>

namespace classic_key_test {

constexpr int32_t kKeyClass = 800;

class ClassicKeyTest : public ClassicNativesMovieTest {
protected:
    void press(int32_t value, bool special, SecurityContext* receiver = nullptr)
    {
        ZinthKey key(value, special, false, false, false, false, false, false, true, 0);
        key.m_securityContext = receiver;
        player->currentKeyEvent() = key;
    }
    ScriptAtom key(int32_t index, std::vector<ScriptAtom> args = {})
    {
        return native(kKeyClass, index, nullptr, std::move(args));
    }
};

TEST_F(ClassicKeyTest, TheAsciiCodeOfOrdinaryAndSpecialKeys)
{
    const struct {
        int32_t value;
        bool special;
        double ascii;
    } cases[] = {
        {97, false, 97},   {0x263A, false, 0x263A}, {kKeyEscape, true, 27}, {kKeyClear, true, 0},
        {kKeyDelete, true, 127}, {kKeyBackspace, true, 8}, {kKeyEnter, true, 13}, {kKeyTab, true, 9},
        {kKeySpace, true, 32}, {kKeyLeft, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        press(c.value, c.special);
        EXPECT_EQ(number(key(0)), c.ascii);
        EXPECT_TRUE(key(4).boolValue()) << "no context on the key: accessible";
    }
}

TEST_F(ClassicKeyTest, TheKeyCodeIsTheEventsComputedCode)
{
    const struct {
        int32_t value;
        bool special;
        double code;
    } cases[] = {{97, false, 65}, {'A', false, 65}, {kKeyEnter, true, 13}, {kKeyEscape, true, 27}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        press(c.value, c.special);
        EXPECT_EQ(number(key(1)), c.code);
        EXPECT_EQ(number(key(1)), c.code) << "the cached code";
    }
}

TEST_F(ClassicKeyTest, KeyStatesAreNeverDownOrToggledHereAndOtherIndexesAnswerNothing)
{
    press(97, false);
    for (const ScriptAtom code : {i(65), i(0), num(300.7), str("65"), ScriptAtom::undefined()}) {
        EXPECT_EQ(key(2, {code}), ScriptAtom::boolean(false));
        EXPECT_EQ(key(3, {code}), ScriptAtom::boolean(false));
    }
    EXPECT_EQ(key(2), ScriptAtom::boolean(false)) << "no argument: key code 0";
    EXPECT_TRUE(key(5).isUndefined());
}

// A key received by content the running script may not access: 0 for the
// codes and false for the rest, whatever the key was. The stranger's script
// calls the handler itself (its own globals' natives).
TEST_F(ClassicKeyTest, AKeyEventOfInaccessibleContentIsHidden)
{
    SecurityContext* stranger = player->securityContextTable().contextForUrl("http://two.test/other.swf", 8);
    SecurityContext* third = player->securityContextTable().contextForUrl("http://three.test/keys.swf", 8);
    ASSERT_NE(stranger, third);
    // Every access to the third content is refused.
    third->setForcedDecision(SecurityContext::kForceAllow + 1);
    const struct {
        const char* what;
        SecurityContext* running;
        SecurityContext* receiver;
        bool hidden;
    } cases[] = {
        {"own content", own, own, false},
        {"no context on the key", stranger, nullptr, false},
        {"the same domain's key", stranger, stranger, false},
        {"another domain's key", stranger, third, true},
        {"no running context", nullptr, third, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        press(97, false, c.receiver);
        player->setActiveSecurityContext(c.running);
        auto direct = [&](uintptr_t index, std::vector<ScriptAtom> args = {}) {
            NativeCallInfo call{};
            call.player = player.get();
            call.argc = static_cast<uint32_t>(args.size());
            call.argv = args.data();
            call.result = ScriptAtom::undefined();
            call.thisAtom = ScriptAtom::undefined();
            call.methodIndex = index;
            keyNative(&call);
            return call.result;
        };
        EXPECT_EQ(number(direct(0)), c.hidden ? 0 : 97);
        EXPECT_EQ(number(direct(1)), c.hidden ? 0 : 65);
        EXPECT_EQ(direct(4), ScriptAtom::boolean(!c.hidden));
        EXPECT_EQ(direct(2, {i(65)}), ScriptAtom::boolean(false));
        EXPECT_TRUE(direct(7).isUndefined()) << "an unknown index stays undefined";
        player->setActiveSecurityContext(own);
    }
}

}  // namespace classic_key_test
