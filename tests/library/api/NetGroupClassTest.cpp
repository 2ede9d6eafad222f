// NetGroup's compiled members on a group made by its class's instance
// creation, with a recording core in place of the player's group: each
// member runs exactly its command with exactly its arguments, the
// object-replication ranges are checked against 0 and 2^53 before anything
// is sent (NaN passing), and the commands' answers come back converted to
// the members' types.
#include "tests/library/api/MovieContentFixture.h"

#include "api/net/AvmBridgeClassic.h"
#include "api/net/NetGroupObject.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/swf/ScriptPlayer.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "tests/support/net/RecordingNetCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace netgroup_class_test {

using testsupport::RecordingNetCore;
// This number both selects the dispatcher slot that SetUp fills and filters the recorded calls
// when a test asks for their selectors.
constexpr int32_t kGroup = RecordingNetCore::kPeerGroup;
// The value is a class index, handed to instanceWithoutConstructor. The command 356 in the
// property table below is a separate number that happens to be equal.
constexpr int32_t kNetGroupClassIndex = 356;

// Holds what the tests share: the recording dispatcher is installed for the length of one test,
// and the helpers run script operations inside asMovie, so that a script error comes back as a
// Raised value to compare.
class NetGroupClassTest : public MovieContentFixture {
protected:
    const char* movieUrl() const override { return "http://one.test/peers.swf"; }
    void SetUp() override
    {
        // The base must be set up first. A fatal assertion in it only returns from the base's own
        // function, so the check that follows is what stops this function from going on after a
        // failed start.
        MovieContentFixture::SetUp();
        if (HasFatalFailure())
            return;
        AvmBridgeObject::installCoreDispatcher(kGroup, RecordingNetCore::peerGroupDispatcher);
    }
    void TearDown() override
    {
        // The dispatcher was registered through a static function and does not go away with the
        // fixture object, so it is taken out here, before the base is torn down.
        AvmBridgeObject::installCoreDispatcher(kGroup, nullptr);
        MovieContentFixture::TearDown();
    }
    // A group as its class's instance creation makes it, bound to a core
    // object that the recording core answers for.
    NetGroupObject* group()
    {
        // Stays null when creation raises or when the cast finds another class. Callers therefore
        // check the result with ASSERT_NE before they use it.
        NetGroupObject* made = nullptr;
        const Raised r = asMovie([&] {
            // The constructor is skipped, so nothing has bound a core object yet. createCoreObject
            // does that by hand, and it has to run in the same asMovie call, once the cast is
            // known to have succeeded.
            made = dynamic_cast<NetGroupObject*>(instanceWithoutConstructor(kNetGroupClassIndex));
            if (made)
                made->createCoreObject("Object", NetGroupObject::kNetGroupNatives, nullptr, 0, nullptr);
        });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        EXPECT_NE(made, nullptr);
        // The conditional keeps this expectation from dereferencing a null group when the previous
        // one has already failed.
        EXPECT_NE(made ? made->coreRCObject() : nullptr, nullptr);
        return made;
    }
    // Writes the result only if the getter returns normally; after a raised error the caller's
    // starting value is still there.
    Raised readAsMovie(ScriptObject* object, const char* name, Atom* result)
    {
        return asMovie([&] { *result = toplevel->getPublicProperty(object, name); });
    }
    std::vector<std::string> lastTexts() const
    {
        // Calling back() on an empty list is undefined, so a member that sent nothing yields an
        // empty list of texts and fails in the comparison instead.
        return recording->calls().empty() ? std::vector<std::string>{} : recording->calls().back().texts;
    }
};

// Table-driven: a row names a member, its arguments, the one command expected and the arguments as
// the recording core prints them.
TEST_F(NetGroupClassTest, EachMemberRunsItsCommandWithItsArguments)
{
    NetGroupObject* g = group();
    ASSERT_NE(g, nullptr);
    // Only the printed form of this object is compared, which is "[type Object]" in the
    // writeRequestedObject row.
    ScriptObject* message = keep(toplevel->objectClass->newScriptObjectInstance());
    const struct Row {
        const char* what;
        const char* member;
        std::vector<Atom> args;
        int32_t command;
        std::vector<std::string> texts;
    } rows[] = {
        {"close", "close", {}, 0, {}},
        {"post", "post", {str("hello")}, 344, {"hello"}},
        // Always four arguments, the last two null.
        {"sendToNearest", "sendToNearest", {str("m"), str("0a1b")}, 345, {"m", "0a1b", "null", "null"}},
        {"sendToNeighbor", "sendToNeighbor", {str("m"), str("nextIncreasing")}, 346, {"m", "nextIncreasing"}},
        {"sendToAllNeighbors", "sendToAllNeighbors", {str("m")}, 346, {"m", "allNeighbors"}},
        {"writeRequestedObject", "writeRequestedObject", {integer(7), message->toAtom()}, 359,
         {"7", "[type Object]"}},
        {"denyRequestedObject", "denyRequestedObject", {integer(-3)}, 360, {"-3"}},
        {"addNeighbor", "addNeighbor", {str("peer")}, 361, {"peer"}},
        {"addMemberHint", "addMemberHint", {str("peer")}, 362, {"peer"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Without this the calls of earlier rows would stay in the list, and the comparison with a
        // single selector would fail.
        recording->clear();
        const Raised r = member(g, row.member, row.args);
        ASSERT_FALSE(r.raised) << r.className << " " << r.id;
        // Comparing the whole list proves two things at once: the right command ran, and no other
        // command of this group ran beside it.
        ASSERT_EQ(recording->selectors(kGroup), std::vector<int32_t>{row.command});
        EXPECT_EQ(lastTexts(), row.texts);
        // The command must be run on the core object bound to this group, not merely with the
        // right number.
        EXPECT_EQ(recording->calls().back().receiver, classicCoreObject(g));
    }

    // The setters pass their value unchecked; the getters run their own
    // commands with nothing.
    const struct Property {
        // The getter's command comes first in the table, although the test runs the setter first.
        const char* name;
        int32_t getCommand;
        int32_t setCommand;
    } properties[] = {{"receiveMode", 347, 348}, {"replicationStrategy", 355, 356}};
    for (const Property& p : properties) {
        SCOPED_TRACE(p.name);
        recording->clear();
        // Setter and getter share one recording, so the list compared below also fixes their
        // order: for receiveMode it is 348, then 347.
        const Raised set = asMovie([&] { toplevel->setPublicProperty(g, p.name, str("exact")); });
        ASSERT_FALSE(set.raised) << set.className;
        Atom value = kUndefinedAtom;
        ASSERT_FALSE(readAsMovie(g, p.name, &value).raised);
        EXPECT_EQ(recording->selectors(kGroup), (std::vector<int32_t>{p.setCommand, p.getCommand}));
        EXPECT_EQ(recording->calls()[0].texts, std::vector<std::string>{"exact"});
        EXPECT_TRUE(recording->calls()[1].texts.empty());
    }
    for (const std::pair<const char*, int32_t>& counter :
         {std::pair<const char*, int32_t>{"estimatedMemberCount", 349}, {"neighborCount", 350}}) {
        // Counters are only read, so a single command without a partner is expected for each.
        recording->clear();
        Atom value = kUndefinedAtom;
        ASSERT_FALSE(readAsMovie(g, counter.first, &value).raised);
        EXPECT_EQ(recording->selectors(kGroup), std::vector<int32_t>{counter.second}) << counter.first;
    }
}

TEST_F(NetGroupClassTest, ReplicationRangesAreCheckedBeforeAnythingIsSent)
{
    NetGroupObject* g = group();
    ASSERT_NE(g, nullptr);
    const double nan = std::nan("");
    // This is 2^53, the end of the range in which a double holds every whole number exactly. The
    // first row shows that the bound itself is accepted, while 1e16 and twice the bound are
    // refused.
    const double top = 9007199254740992.0;
    // In refused rows command and add are placeholders that no expectation reads. The value -0.5
    // is refused although cutting off its fraction would give 0, and -0.0 is accepted because it
    // is not less than 0.
    const struct Row {
        const char* member;
        double first;
        double last;
        bool refused;
        int32_t command;
        bool add;
    } rows[] = {
        {"addHaveObjects", 0, top, false, 357, true},
        {"addHaveObjects", -1, 5, true, 0, false},
        {"addHaveObjects", 0, 1e16, true, 0, false},
        {"addHaveObjects", top * 2, 0, true, 0, false},
        {"removeHaveObjects", 3, -0.5, true, 0, false},
        // The first index may exceed the last one.
        {"addWantObjects", 10, 5, false, 358, true},
        {"removeWantObjects", 1, 2, false, 358, false},
        // NaN passes every ordered comparison.
        {"removeHaveObjects", nan, 3, false, 357, false},
        {"addWantObjects", 1, nan, false, 358, true},
        {"addWantObjects", -0.0, 0, false, 358, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.member) + " " + std::to_string(row.first) + " " + std::to_string(row.last));
        recording->clear();
        std::vector<double> seen;
        // The numbers are taken from the call itself because a printed text could not show that
        // they arrive unchanged. Argument 0 is the add flag, so the two indexes sit at 1 and 2.
        recording->script(kGroup, row.command, [&](NativeCallInfo* call) {
            // A failed assertion here leaves only the lambda. The list then stays empty, which the
            // size check after the call reports.
            ASSERT_EQ(call->argc, 3u);
            seen = {call->argv[1].numberValue(), call->argv[2].numberValue()};
        });
        const Raised r = member(g, row.member, {num(row.first), num(row.last)});
        // A refusal has no recorded call to look at, so the row ends here, before the checks that
        // read the last one.
        if (row.refused) {
            EXPECT_EQ(r.className, "RangeError");
            EXPECT_EQ(r.id, 2006);
            EXPECT_TRUE(recording->calls().empty()) << "nothing is sent";
            continue;
        }
        ASSERT_FALSE(r.raised) << r.className << " " << r.id;
        ASSERT_EQ(recording->selectors(kGroup), std::vector<int32_t>{row.command});
        // Adding and removing share a command, 357 for the "have" members and 358 for the "want"
        // members; only this first argument tells them apart.
        EXPECT_EQ(recording->calls().back().texts[0], row.add ? "true" : "false");
        ASSERT_EQ(seen.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const double expected = i ? row.last : row.first;
            // NaN is unequal to itself, so EXPECT_EQ would fail on a value passed on correctly.
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(seen[i]));
            else
                EXPECT_EQ(seen[i], expected) << "index " << i << " passed as the Number it is";
        }
    }
}

// Runs the members twice, first with no scripted answers and then with answers set per command.
// The result atoms of the method calls start as true, so a member that left its result untouched
// would not pass for one that returned null or false.
TEST_F(NetGroupClassTest, AnswersComeBackAsTheMembersTypes)
{
    NetGroupObject* g = group();
    ASSERT_NE(g, nullptr);
    // Without an answer (undefined): null, false, NaN.
    Atom post = kTrueAtom;
    ASSERT_FALSE(member(g, "post", {str("m")}, &post).raised);
    EXPECT_TRUE(atomIsNull(post));
    Atom added = kTrueAtom;
    ASSERT_FALSE(member(g, "addNeighbor", {str("p")}, &added).raised);
    EXPECT_EQ(added, kFalseAtom);
    Atom count = kUndefinedAtom;
    ASSERT_FALSE(readAsMovie(g, "neighborCount", &count).raised);
    EXPECT_TRUE(std::isnan(core->atomToNumber(count)));
    Atom mode = kTrueAtom;
    ASSERT_FALSE(readAsMovie(g, "receiveMode", &mode).raised);
    EXPECT_TRUE(atomIsNull(mode));
    Atom sent = kTrueAtom;
    ASSERT_FALSE(member(g, "sendToNearest", {str("m"), str("00")}, &sent).raised);
    EXPECT_TRUE(atomIsNull(sent));

    // With answers: texts, numbers and truth values as given.
    recording->script(kGroup, 344, [](NativeCallInfo* call) { call->result.setCString(call->player, "5f3a", 10); });
    // The answer is the integer 1 and not a boolean, so the true seen below comes from the
    // member's own conversion.
    recording->script(kGroup, 361, [](NativeCallInfo* call) { call->result = ::ScriptAtom::integer(1); });
    recording->script(kGroup, 349, [](NativeCallInfo* call) { call->result = ::ScriptAtom::integer(12); });
    recording->script(kGroup, 346, [](NativeCallInfo* call) { call->result.setCString(call->player, "no route", 10); });
    recording->script(kGroup, 355, [](NativeCallInfo* call) { call->result = ::ScriptAtom::integer(3); });
    ASSERT_FALSE(member(g, "post", {str("m")}, &post).raised);
    // The same atom held null after the first half, so this text can only come from the scripted
    // answer.
    EXPECT_EQ(printed(post), "5f3a");
    ASSERT_FALSE(member(g, "addNeighbor", {str("p")}, &added).raised);
    EXPECT_EQ(added, kTrueAtom);
    ASSERT_FALSE(readAsMovie(g, "estimatedMemberCount", &count).raised);
    EXPECT_EQ(core->atomToNumber(count), 12);
    // Command 346 is shared with sendToNeighbor; the answer scripted for it reaches whichever of
    // the two members runs.
    ASSERT_FALSE(member(g, "sendToAllNeighbors", {str("m")}, &sent).raised);
    EXPECT_EQ(printed(sent), "no route");
    Atom strategy = kUndefinedAtom;
    ASSERT_FALSE(readAsMovie(g, "replicationStrategy", &strategy).raised);
    // Both checks are needed: a number atom 3 would print as "3" too, so the type has to be tested
    // apart from the text.
    EXPECT_TRUE(isStringAtom(strategy)) << "a number answer is taken as its text";
    EXPECT_EQ(printed(strategy), "3");
}

}  // namespace netgroup_class_test
}  // namespace tolvane
