// The core player's classic calls, members and paths: the stack contract of
// a call, deferral while actions run (with its 2048-call bound), the abort
// and recursion rules, the broadcast through "broadcastMessage", the
// argument stack's growth and access filter, the deferred interval items,
// member reads with version visibility and getters, display properties by
// index, the rewriting of path texts, classic numbers, the capabilities
// object and the per-name tokens.
#include "player/classic/natives/MovieClipLoader.h"
#include "player/classic/model/EditTextTable.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/globals/CapabilitiesRecord.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/DoLaterNode.h"
#include "player/classic/model/SharedDataRef.h"
#include "player/display/actions/ActionContext.h"
#include "player/display/actions/ActionList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <memory>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace classic_calls_test {

// What the test natives saw.
struct Seen {
    // Counts runs of recordingNative, so a call that was refused or put off shows as 0 even though
    // the caller got a result.
    int calls = 0;
    std::vector<int32_t> argumentCounts;
    std::vector<std::vector<ScriptAtom>> arguments;
    // Handed back by recordingNative as its result. A test sets it before the call, and a fresh
    // Seen puts it back to undefined.
    ScriptAtom answer = ScriptAtom::undefined();
};
// Shared by the natives and the tests because a native receives nothing but its call record, with
// no place for test data. SetUp replaces it, so counts from one test do not reach the next.
Seen seen;

// Copies the arguments out of the call record, so a test can still examine them after the call has
// taken them off the stack. The answer is read at call time, which lets a test change it between
// calls.
void recordingNative(NativeCallInfo* call)
{
    ++seen.calls;
    seen.argumentCounts.push_back(call->argc);
    seen.arguments.emplace_back(call->argv, call->argv + call->argc);
    call->result = seen.answer;
}

// Sums its integer arguments.
void sumNative(NativeCallInfo* call)
{
    // With no arguments the loop does not run and the result is the integer 0, which the empty row
    // of the first test relies on.
    int32_t sum = 0;
    for (uint32_t i = 0; i < call->argc; ++i)
        sum += call->argv[i].intValue();
    call->result = ScriptAtom::integer(sum);
}

// Gives each test a player whose active security context is one the test knows. Tests that need an
// object to be accessible give it ownContext, and tests that need a foreign one ask the table for
// a second context.
class ClassicCallsTest : public CoreTest {
protected:
    void SetUp() override
    {
        // The base step comes first because the lines below already use the player.
        CoreTest::SetUp();
        seen = Seen{};
        // The content's own context: its objects pass the access test.
        ownContext = player->securityContextTable().contextForUrl("http://one.test/a.swf", 8);
        player->setActiveSecurityContext(ownContext);
    }
    void TearDown() override
    {
        // Cleared before the base teardown, so that the player no longer points at the context by
        // then.
        player->setActiveSecurityContext(nullptr);
        CoreTest::TearDown();
    }
    ScriptObject* newObject() { return newHeldObject(); }
    ScriptObject* newNative(ClassicNativeHandler fn)
    {
        ScriptObject* function = newObject();
        function->setNativeFunction(fn);
        return function;
    }
    // Builds an object whose named variable refers to a function object around fn. The flags value
    // 0 sets no version limit, so the method is found whatever version is running.
    ScriptObject* objectWithMethod(const char* name, ClassicNativeHandler fn)
    {
        ScriptObject* object = newObject();
        object->setVariableByCString(name, ScriptAtom::ofPointer(newNative(fn), ScriptAtom::kObject), 0);
        return object;
    }
    // The raw entry count of the argument stack. Tests take it before a call and compare
    // afterwards, so they do not depend on what was there already.
    int32_t depth() { return player->argumentStack().m_iCount; }
    SecurityContext* ownContext = nullptr;
    // The text that toNewCString returns belongs to the caller. It is copied into a std::string
    // and released here with Krgc::systemFree, so tests have nothing to free.
    std::string text(ScriptAtom atom)
    {
        char* t = atom.toNewCString();
        std::string s = t;
        Krgc::systemFree(t);
        return s;
    }
};

// Whatever the argument count, a call has a net effect of one entry. With three arguments the
// depth goes from n to n + 3 and ends at n + 1, and popping the result brings it back to n for the
// next row.
TEST_F(ClassicCallsTest, ACallConsumesItsArgumentsAndLeavesOneValue)
{
    ScriptObject* object = objectWithMethod("sum", sumNative);
    struct Case {
        std::vector<int32_t> arguments;
        int32_t sum;
    } cases[] = {{{}, 0}, {{1}, 1}, {{1, 2, 3}, 6}, {{10, -4}, 6}};
    for (const Case& c : cases) {
        const int32_t before = depth();
        // Pushed from last to first, so the first argument ends on top: for {1, 2, 3} the pushes
        // are 3, 2, 1. A sum cannot reveal a wrong order, which is why a recorder checks it below.
        for (auto it = c.arguments.rbegin(); it != c.arguments.rend(); ++it)
            player->pushArgument(ScriptAtom::integer(*it));
        EXPECT_TRUE(player->callMethodByName(object, "sum", static_cast<int>(c.arguments.size())));
        // Checked before the pop, since popping a result that is not there would disturb the rows
        // that follow.
        ASSERT_EQ(depth(), before + 1);
        EXPECT_EQ(player->popResult().intValue(), c.sum);
    }
    // The first argument is the topmost one.
    ScriptObject* recorder = objectWithMethod("record", recordingNative);
    // Pushing 2 and then 1 must reach the native as argv[0] = 1 and argv[1] = 2.
    player->pushArgument(ScriptAtom::integer(2));
    player->pushArgument(ScriptAtom::integer(1));
    player->callMethodByName(recorder, "record", 2);
    player->popResult();
    ASSERT_EQ(seen.arguments.size(), 1u);
    EXPECT_EQ(seen.arguments[0][0].intValue(), 1);
    EXPECT_EQ(seen.arguments[0][1].intValue(), 2);
}

// A call that does not run keeps the same stack contract as one that does. Callers can therefore
// pop one result without looking at the return value.
TEST_F(ClassicCallsTest, RefusedAndMissingCallsLeaveOneUndefined)
{
    ScriptObject* object = objectWithMethod("record", recordingNative);
    struct Case {
        const char* what;
        const char* method;
        bool aborted;
    } cases[] = {
        {"missing method", "nothing", false},
        {"scripts aborted", "record", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each row, so in the first row the missing name alone explains the failure, and
        // in the second the method exists and the flag alone stops it.
        player->m_scriptsAborted = c.aborted;
        const int32_t before = depth();
        // These two arguments are not delivered to any native but must still be removed: the depth
        // goes to before + 2 and has to come back to before + 1.
        player->pushArgument(ScriptAtom::integer(7));
        player->pushArgument(ScriptAtom::integer(8));
        EXPECT_FALSE(player->callMethodByName(object, c.method, 2));
        ASSERT_EQ(depth(), before + 1);
        EXPECT_TRUE(player->popResult().isUndefined());
        EXPECT_EQ(seen.calls, 0);
    }
}

TEST_F(ClassicCallsTest, RaisingTheDepthToTheRecursionLimitAbortsScripts)
{
    ScriptObject* object = objectWithMethod("record", recordingNative);
    // Entering a call raises the depth by one before comparing. From limit - 1 it reaches the
    // limit, so this call is refused and the scripts are marked as aborted.
    player->m_callDepth = static_cast<uint16_t>(player->m_recursionLimit - 1);
    EXPECT_FALSE(player->callMethodByName(object, "record", 0));
    EXPECT_TRUE(player->popResult().isUndefined());
    EXPECT_TRUE(player->m_scriptsAborted);
    EXPECT_EQ(seen.calls, 0);
    // The refused call also undoes its own increment. Otherwise each refusal would leave the depth
    // one higher for good.
    EXPECT_EQ(player->m_callDepth, player->m_recursionLimit - 1);

    // One below: the call runs and the depth comes back.
    player->m_scriptsAborted = false;
    // From limit - 2 the depth rises to limit - 1, the deepest level at which a call still runs.
    // The abort flag had to be cleared first, because it refuses calls by itself.
    player->m_callDepth = static_cast<uint16_t>(player->m_recursionLimit - 2);
    EXPECT_TRUE(player->callMethodByName(object, "record", 0));
    player->popResult();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(player->m_callDepth, player->m_recursionLimit - 2);
}

TEST_F(ClassicCallsTest, CallsWhileActionsRunAreDeferredUpToTheBound)
{
    ScriptObject* object = objectWithMethod("record", recordingNative);
    // With this flag set, callMethodByName queues the call together with its arguments and does
    // not run it.
    player->m_runningActions = true;
    for (size_t i = 0; i < CorePlayer::kMaxDeferredCalls; ++i) {
        player->pushArgument(ScriptAtom::integer(static_cast<int32_t>(i)));
        // A deferred call also returns false and leaves undefined, so false alone does not tell a
        // caller that the call was dropped. Popping each time keeps the stack level through the
        // whole loop.
        ASSERT_FALSE(player->callMethodByName(object, "record", 1));
        ASSERT_TRUE(player->popResult().isUndefined());
    }
    ASSERT_EQ(player->deferredCallCount(), CorePlayer::kMaxDeferredCalls);
    const int32_t before = depth();
    // One call past the bound. It is dropped and the queue keeps its size, but its two arguments
    // are still taken off and replaced by one undefined.
    player->pushArgument(ScriptAtom::integer(-1));
    player->pushArgument(ScriptAtom::integer(-2));
    EXPECT_FALSE(player->callMethodByName(object, "record", 2));
    EXPECT_EQ(depth(), before + 1);
    EXPECT_TRUE(player->popResult().isUndefined());
    EXPECT_EQ(player->deferredCallCount(), CorePlayer::kMaxDeferredCalls);
    EXPECT_EQ(seen.calls, 0);

    // Run later, in order, with their arguments.
    player->m_runningActions = false;
    // The flag is cleared before the queue is run, since calls made while it is set are put off
    // again.
    player->runDeferredCalls();
    EXPECT_EQ(player->deferredCallCount(), 0u);
    ASSERT_EQ(seen.calls, static_cast<int>(CorePlayer::kMaxDeferredCalls));
    // The first, second and last queued calls. Each was given its own index as argument, so value
    // i at position i shows that order and arguments survived. The 2047 is tied to a bound of 2048
    // and must change with it.
    for (int i : {0, 1, 2047})
        EXPECT_EQ(seen.arguments[static_cast<size_t>(i)][0].intValue(), i);
    // The results of deferred calls have no reader, so running them must leave nothing on the
    // stack.
    EXPECT_EQ(depth(), before);
}

TEST_F(ClassicCallsTest, ClearingAnIntervalCancelsItsPendingCompletionAndKeepsIt)
{
    // The variables serve as identities: a node is matched by the address it was created with, and
    // the values do not matter.
    int a = 0;
    int b = 0;
    player->appendDoLater(new DoIntervalCompleteNode(gc, &a));
    player->appendDoLater(new DoIntervalCompleteNode(gc, &b));
    player->cancelDoLaterFor(&a);
    // Cancelling marks the node and leaves it in the queue. The count stays 2 and the other node
    // keeps its position.
    ASSERT_EQ(player->deferredCallCount(), 2u);
    EXPECT_EQ(player->deferredCalls()[0]->cancelled, 1);
    EXPECT_EQ(player->deferredCalls()[1]->cancelled, 0);
    EXPECT_EQ(player->deferredCalls()[0]->kind, DoLaterNode::kIntervalComplete);
}

TEST_F(ClassicCallsTest, ABroadcastCallsBroadcastMessageWithTheEventFirst)
{
    ScriptObject* broadcaster = objectWithMethod("broadcastMessage", recordingNative);
    ScriptObject* clip = newObject();
    // One argument is passed but the native must see two, because the event name is put in front
    // of it.
    const ScriptAtom argument = ScriptAtom::ofPointer(clip, ScriptAtom::kObject);
    struct Case {
        ScriptAtom answer;
        bool result;
    } cases[] = {
        {ScriptAtom::boolean(true), true},
        {ScriptAtom::integer(1), false},
        {ScriptAtom::boolean(false), false},
        {ScriptAtom::undefined(), false},
    };
    // The broadcast reports true for the boolean true alone. The row with integer 1 shows that the
    // answer is not converted to a boolean first.
    for (const Case& c : cases) {
        // Renewed for each row, so that argumentCounts holds a single entry and a second call in
        // the same row would be noticed.
        seen = Seen{};
        seen.answer = c.answer;
        const int32_t before = depth();
        EXPECT_EQ(player->callMethodByNameWithArgs(broadcaster, "onLoadInit", &argument, 1, false), c.result);
        // Unlike callMethodByName, this form consumes the result itself, so there is nothing for
        // the caller to pop.
        EXPECT_EQ(depth(), before);
        ASSERT_EQ(seen.argumentCounts, std::vector<int32_t>{2});
        EXPECT_EQ(text(seen.arguments[0][0]), "onLoadInit");
        EXPECT_EQ(seen.arguments[0][1].toScriptObject(), clip);
    }
}

TEST_F(ClassicCallsTest, TheArgumentStackGrowsBeyond128KeepingOrder)
{
    ActionScriptStack& stack = player->argumentStack();
    const int32_t base = stack.m_iCount;
    // The growth checks below use absolute counts, so the test is meaningful only when it starts
    // from an empty stack.
    ASSERT_EQ(base, 0);
    for (int32_t i = 0; i < 129; ++i) {
        player->pushArgument(ScriptAtom::integer(i));
        // At i = 127 the 128th entry has just been pushed. It fills the first block exactly and
        // must not cause growth; the 129th push doubles the size to 256.
        if (i == 127) {
            EXPECT_EQ(stack.m_iAllocSize, 128);
        }
    }
    EXPECT_EQ(stack.m_iAllocSize, 256);
    // Popping from the top returns the values in reverse, 128 down to 0. An entry lost or moved
    // while the stack grew would show up here.
    for (int32_t i = 128; i >= 0; --i)
        ASSERT_EQ(player->popResult().intValue(), i);
}

TEST_F(ClassicCallsTest, AForeignObjectTheContentMayNotAccessIsPushedAsNull)
{
    SecurityContext* mine = ownContext;
    SecurityContext* theirs = player->securityContextTable().contextForUrl("http://two.test/b.swf", 8);
    // If both addresses gave the same context, the foreign object would count as the content's own
    // and the test would prove nothing.
    ASSERT_TRUE(mine && theirs && mine != theirs);
    // A context the content opened to every other would pass the test.
    theirs->setOpenAccess(false);
    ScriptObject* own = newObject();
    own->setSecurityContext(mine);
    ScriptObject* foreign = newObject();
    foreign->setSecurityContext(theirs);
    player->setActiveSecurityContext(mine);
    const int32_t before = depth();
    // The filter acts at the push. The refused object is replaced by null and not left out, so the
    // count is still before + 2 and the other arguments keep their positions.
    player->pushArgument(ScriptAtom::ofPointer(foreign, ScriptAtom::kObject));
    player->pushArgument(ScriptAtom::ofPointer(own, ScriptAtom::kObject));
    EXPECT_EQ(depth(), before + 2);
    // The content's own object was pushed last and so comes off first; the null in place of the
    // foreign one lies beneath it.
    EXPECT_EQ(player->popResult().toScriptObject(), own);
    EXPECT_TRUE(player->popResult().isNull());
}

// Each flag gives the lowest version that can see the variable. It is tried one version below and
// at that version, for example kVersion7 at 6 (hidden) and at 7 (visible). A variable without
// flags is visible at version 5 as well.
TEST_F(ClassicCallsTest, VariablesAreVisibleByTheRunningVersion)
{
    ScriptObject* object = newObject();
    struct Case {
        uint16_t flags;
        int version;
        bool visible;
    } cases[] = {
        {ScriptVariable::kVersion6, 5, false},  {ScriptVariable::kVersion6, 6, true},
        {ScriptVariable::kVersion7, 6, false},  {ScriptVariable::kVersion7, 7, true},
        {ScriptVariable::kVersion8, 7, false},  {ScriptVariable::kVersion8, 8, true},
        {ScriptVariable::kVersion9, 8, false},  {ScriptVariable::kVersion9, 9, true},
        {ScriptVariable::kVersion10, 9, false}, {ScriptVariable::kVersion10, 10, true},
        {0, 5, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each row, because all rows share one object and a repeated name would
        // meet the variable of an earlier row.
        const std::string name = "v" + std::to_string(n++);
        object->setVariableByCString(name.c_str(), ScriptAtom::integer(42), c.flags);
        // The running version is taken from the current action context, so the lookup needs one
        // pushed around it. It is popped before the checks, and each row thus starts from the same
        // state.
        auto* context = new (gc) ActionContext(player.get());
        context->version = static_cast<uint8_t>(c.version);
        player->pushActionContext(context);
        ScriptAtom value;
        const bool found = player->getMemberByCString(object, name.c_str(), &value);
        player->popActionContext();
        EXPECT_EQ(found, c.visible) << name << " at version " << c.version;
        // When nothing was found the value is not read, and both sides become -1.
        EXPECT_EQ(found ? value.intValue() : -1, c.visible ? 42 : -1);
    }
}

TEST_F(ClassicCallsTest, AGetterPropertyIsCalledOnTheReceiver)
{
    seen.answer = ScriptAtom::integer(99);
    ScriptObject* object = newObject();
    // A property with a getter and null in the setter's place. Reading it runs the getter and
    // returns its answer, not the function object.
    ASSERT_TRUE(object->addProperty(player->internName("size"),
                                    ScriptAtom::ofPointer(newNative(recordingNative), ScriptAtom::kObject),
                                    ScriptAtom::null(), 0));
    ScriptAtom value;
    ASSERT_TRUE(player->getMemberByCString(object, "size", &value));
    EXPECT_EQ(value.intValue(), 99);
    // The getter receives no arguments, in contrast to a resolver, which gets the missing name.
    EXPECT_EQ(seen.argumentCounts, std::vector<int32_t>{0});
    // Inherited through a prototype, the getter still runs.
    ScriptObject* child = newObject();
    child->setProto(ScriptAtom::ofPointer(object, ScriptAtom::kObject), 0);
    ASSERT_TRUE(player->getMemberByCString(child, "size", &value));
    EXPECT_EQ(value.intValue(), 99);
    // Two reads make two calls: the getter's answer is not kept on the object or on the child.
    EXPECT_EQ(seen.calls, 2);
}

TEST_F(ClassicCallsTest, AResolverAnswersForMissingNamesOnly)
{
    seen.answer = ScriptAtom::integer(5);
    ScriptObject* proto = newObject();
    // The resolver is put on the prototype and not on the object itself, so finding it requires
    // the walk up the chain.
    proto->setVariableByCString("__resolve", ScriptAtom::ofPointer(newNative(recordingNative), ScriptAtom::kObject),
                                0);
    ScriptObject* object = newObject();
    object->setProto(ScriptAtom::ofPointer(proto, ScriptAtom::kObject), 0);
    object->setVariableByCString("present", ScriptAtom::integer(1), 0);
    ScriptAtom value;
    ASSERT_TRUE(player->getMemberByCString(object, "present", &value));
    EXPECT_EQ(value.intValue(), 1);
    // A name that exists must be answered without running the resolver, even though the resolver
    // is reachable.
    EXPECT_EQ(seen.calls, 0);
    ASSERT_TRUE(player->getMemberByCString(object, "missing", &value));
    EXPECT_EQ(value.intValue(), 5);
    // One call with one argument, the name that was asked for. The sizes are asserted first
    // because the next line indexes into both vectors.
    ASSERT_EQ(seen.arguments.size(), 1u);
    ASSERT_EQ(seen.arguments[0].size(), 1u);
    EXPECT_EQ(text(seen.arguments[0][0]), "missing");
}

TEST_F(ClassicCallsTest, PathTextsAreRewrittenInSlashForm)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"/a/b", "/a/b"},       {"a.b.c", "/a/b/c"},   {"/a/b/../c", "/a/c"},
        {"a/_parent/b", "/b"},  {"_root.a", "/a"},      {"_level2/c", "_level2/c"},
        {"/a/b:x", "/a/b:x"},   {"", "/"},              {"_global.x", "/_global/x"},
    };
    // Dots become slashes, so a.b.c gives /a/b/c. Both .. and _parent remove the segment before
    // them: /a/b/../c loses b and becomes /a/c, and a/_parent/b loses a and becomes /b. _root
    // empties the path, a leading _level2 gets no slash, and the part after a colon is kept as it
    // stands.
    for (const Case& c : cases) {
        char* out = player->normalizeTargetPath(nullptr, c.text, true);
        EXPECT_STREQ(out, c.expected) << c.text;
        // The returned text is allocated anew for each call and has to be released by the caller.
        Krgc::systemFree(out);
    }
}

TEST_F(ClassicCallsTest, ALongPathKeeps256SegmentsOfAtMost126Characters)
{
    // 1,000 segments of ten characters (10,000 characters with the slashes),
    // the first one 300 characters long.
    std::string path = "/" + std::string(300, 'x');
    for (int i = 1; i < 1000; ++i) {
        std::string segment = "s" + std::to_string(i);
        // Pads s1 to s1zzzzzzz, nine characters, so that each segment takes ten with its slash.
        segment.resize(9, 'z');
        path += "/" + segment;
    }
    // The first segment takes 301 characters and the other 999 take ten each, 10,291 in all. This
    // guards the size of the input should the loop be changed.
    ASSERT_GE(path.size(), 10000u);
    const double start = testsupport::threadCpuSeconds();
    char* out = player->normalizeTargetPath(nullptr, path.c_str(), true);
    // Measured in CPU time of this thread, so a busy machine does not fail the test, and widened
    // for slower sanitizer builds. The limit is there to catch work that grows far faster than the
    // length of the path.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
    std::vector<std::string> segments;
    // Splits the result again. At the top of each turn p stands on a slash; for the last segment
    // no further slash is found, so p moves to the terminator and the loop ends.
    for (const char* p = out; *p;) {
        ASSERT_EQ(*p, '/');
        const char* end = std::strchr(p + 1, '/');
        segments.emplace_back(p + 1, end ? end : p + std::strlen(p));
        p = end ? end : p + std::strlen(p);
    }
    Krgc::systemFree(out);
    // The first 256 segments are kept and the remaining 744 dropped, which is why the last one
    // kept is s255.
    ASSERT_EQ(segments.size(), 256u);
    // A segment that is too long is shortened, not dropped: 126 of the 300 characters remain and
    // the following segments keep their places.
    EXPECT_EQ(segments[0], std::string(126, 'x'));
    EXPECT_EQ(segments[1].substr(0, 2), "s1");
    EXPECT_EQ(segments[255].substr(0, 4), "s255");
}

TEST_F(ClassicCallsTest, NumbersAreStoredAsIntegersWhenTheyFit29Bits)
{
    struct Case {
        double value;
        bool integer;
    } cases[] = {
        {0, true}, {-0.0, true}, {268435455, true}, {-268435456, true},
        {268435456, false}, {0.5, false}, {1e300, false},
    };
    // A signed 29-bit integer reaches from -268435456 to 268435455. The next value up, 268435456,
    // is stored as a floating-point number, as are fractions and very large values.
    for (const Case& c : cases) {
        ScriptAtom atom;
        player->storeNumberAtom(&atom, c.value);
        EXPECT_EQ(atom.typeCode() == ScriptAtom::kTypeInteger, c.integer) << c.value;
        // Negative zero is stored as the integer 0, which has no sign. For the other rows the
        // value must come back exactly, whichever way it was stored.
        EXPECT_EQ(player->atomToNumber(atom, true), c.value == 0 ? 0 : c.value);
    }
    struct IntCase {
        double value;
        int32_t expected;
    } ints[] = {{4294967297.0, 1}, {2147483648.0, INT32_MIN}, {-1, -1}};
    // The conversion wraps modulo 2 to the power 32. 4294967297 is that power plus 1 and gives 1;
    // 2147483648 lies just past the largest int32_t and becomes the smallest.
    for (const IntCase& c : ints)
        EXPECT_EQ(CorePlayer::doubleToInt32(c.value), c.expected) << c.value;
}

TEST_F(ClassicCallsTest, TheCapabilitiesObjectGetsTheTwentyTwoPropertiesInOrder)
{
    CapabilitiesRecord record;
    record.version = "LNX 11,0,0,1";
    record.playerType = "StandAlone";
    record.maxLevelIDC = "5.1";
    record.hasAudio = true;
    // The server string is taken from the player, while the other values set here come from the
    // record.
    player->m_serverString = "A=t";
    ScriptObject* object = newObject();
    player->fillCapabilitiesObject(record, object);
    const char* names[] = {
        "serverString", "version", "hasAudio", "hasStreamingAudio", "hasStreamingVideo", "hasEmbeddedVideo",
        "hasMP3", "hasAudioEncoder", "hasVideoEncoder", "hasAccessibility", "hasPrinting", "hasScreenPlayback",
        "hasScreenBroadcast", "isDebugger", "playerType", "avHardwareDisable", "localFileReadDisable",
        "windowlessDisable", "hasTLS", "maxLevelIDC", "isEmbeddedInVistrel", "screenDPI",
    };
    std::vector<std::string> stored;
    // The record array can contain entries that are not live, so they are skipped before the names
    // and their order are compared.
    for (uint32_t i = 0; i < object->recordCount(); ++i) {
        if (object->records()[i].isLive())
            stored.push_back(text(object->records()[i].getName()));
    }
    // Asserted before the loop, which indexes the 22 expected names by the stored position.
    ASSERT_EQ(stored.size(), 22u);
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i], names[i]);
    ScriptAtom value;
    ASSERT_TRUE(player->getMemberByCString(object, "screenDPI", &value));
    EXPECT_TRUE(value.isNumberType());
    // Compared with the record's own value, so the test does not depend on which resolution the
    // record starts with.
    EXPECT_EQ(player->atomToNumber(value, true), record.screenDPI);
    ASSERT_TRUE(player->getMemberByCString(object, "maxLevelIDC", &value));
    EXPECT_TRUE(value.isStringType());
    EXPECT_EQ(text(value), "5.1");
    ASSERT_TRUE(player->getMemberByCString(object, "hasAudio", &value));
    // Comparing the raw word demands the boolean true itself; an integer 1 would not pass.
    EXPECT_EQ(value.word(), ScriptAtom::kTrueWord);
}

TEST_F(ClassicCallsTest, NameTokensAreStablePerNameInAnyCase)
{
    const std::string first = player->getNameToken("Movie");
    const std::string again = player->getNameToken("mOVIE");
    const std::string other = player->getNameToken("other");
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // A token is a six-character prefix followed by eight uppercase hexadecimal digits, 14
    // characters together. The search for other characters starts at index 6, after the prefix.
    for (const std::string& token : {first, other}) {
        ASSERT_EQ(token.size(), 14u);
        EXPECT_EQ(token.substr(0, 6), "_zinth");
        EXPECT_EQ(token.find_first_not_of("0123456789ABCDEF", 6), std::string::npos) << token;
    }
}

// Display trees under a player root (kind 98) with levels below it.
class TargetPathTest : public ClassicCallsTest {
protected:
    void TearDown() override
    {
        // The timelines let go of their root nodes before the nodes are deleted, or they would be
        // left pointing at freed memory.
        for (ScriptThread* t : timelines)
            t->setRootNode(nullptr);
        // A parent has to exist before its children are made, so going backwards deletes the
        // children first.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            delete *it;
        nodes.clear();
        ClassicCallsTest::TearDown();
    }
    // Creates a node, adds it below parent and records it for deletion in TearDown. A null parent
    // makes it the top of a tree.
    SObject* node(SObject* parent, int kind, int32_t depth, ScriptAtom name)
    {
        auto* n = new (gc) SObject();
        n->kind = kind;
        n->depth = depth;
        // Just a marker that is not null. There is no character behind this address, so it must
        // not be read through.
        n->character = reinterpret_cast<SCharacter*>(uintptr_t{0x40});
        n->name = name;
        if (parent)
            parent->addChild(n);
        nodes.push_back(n);
        return n;
    }
    // The depth is fixed at 1. A clip that needs another depth, or a name that is not text, is
    // made with node() directly.
    SObject* named(SObject* parent, const char* name) { return node(parent, 6, 1, player->internName(name)); }
    // Links the timeline to its node in one direction. Tests that need the way from node to
    // timeline set the node's thread themselves. The timeline is recorded so that TearDown can
    // detach it.
    ScriptThread* timelineOf(SObject* root)
    {
        auto* t = new (gc) ScriptThread(player.get());
        t->setRootNode(root);
        timelines.push_back(t);
        heldTimelines.push_back(t);
        return t;
    }
    // By default the timeline's cached path may be used; passing true for uncached has it built
    // again from the tree.
    std::string path(ScriptThread* t, char separator, bool uncached = false)
    {
        ZinthString out;
        player->buildTargetPath(out, t, separator, uncached);
        // An empty result may have no buffer, and a std::string must not be constructed from a
        // null pointer.
        return out.buffer() ? out.buffer() : "";
    }
    std::vector<SObject*> nodes;
    std::vector<ScriptThread*> timelines;
    std::vector<ScriptThread*> heldTimelines;
};

TEST_F(TargetPathTest, PathsOfClipsInBothForms)
{
    SObject* stage = node(nullptr, CorePlayer::kCharacterPlayerRoot, 0, ScriptAtom::undefined());
    SObject* level0 = node(stage, 6, 0, ScriptAtom::undefined());
    SObject* a = named(level0, "a");
    SObject* b = named(a, "b");
    // A level is numbered by the depth of its node below the stage, so this one is _level2.
    SObject* level2 = node(stage, 6, 2, ScriptAtom::undefined());
    SObject* c = named(level2, "c");
    // A name that is an integer and not text is written as a question mark in both forms.
    SObject* numbered = node(a, 6, 3, ScriptAtom::integer(5));
    struct Case {
        SObject* root;
        const char* slash;
        const char* dot;
    } cases[] = {
        {b, "/a/b", "_level0.a.b"},
        {level0, "/", "_level0"},
        {c, "_level2/c", "_level2.c"},
        {numbered, "/a/?", "_level0.a.?"},
    };
    // Level 0 is left out of the slash form but named in the dot form, while other levels are
    // named in both. The second path is asked of the same timeline with the other separator, so a
    // path cached by the first call must not be returned for it.
    for (const Case& k : cases) {
        ScriptThread* t = timelineOf(k.root);
        EXPECT_EQ(path(t, '/'), k.slash);
        EXPECT_EQ(path(t, '.'), k.dot);
    }
}

TEST_F(TargetPathTest, ADeepChainKeepsTheInnermost256NamesAndTheCacheHolds)
{
    SObject* stage = node(nullptr, CorePlayer::kCharacterPlayerRoot, 0, ScriptAtom::undefined());
    SObject* at = node(stage, 6, 0, ScriptAtom::undefined());
    for (int i = 0; i < 300; ++i)
        at = named(at, ("n" + std::to_string(i)).c_str());
    ScriptThread* t = timelineOf(at);
    const std::string full = path(t, '/');
    std::string expected;
    // Of n0 to n299 the outermost 44 are dropped, so the path starts with /n44. The level is
    // beyond the limit too and does not appear.
    for (int i = 300 - 256; i < 300; ++i)
        expected += "/n" + std::to_string(i);
    EXPECT_EQ(full, expected);

    // Renamed, the cached path stays; the uncached one sees the new name.
    at->name = player->internName("renamed");
    // Changing a name directly does not touch the cache, so the old path is still returned here.
    // Code that renames a node cannot count on the cached path following.
    EXPECT_EQ(path(t, '/'), full);
    const std::string fresh = path(t, '/', true);
    // The text /renamed has eight characters, so exactly the last segment is compared.
    EXPECT_EQ(fresh.substr(fresh.size() - 8), "/renamed");
}

TEST_F(TargetPathTest, AnEmptyLevelSlotNamesItsLevel)
{
    struct Case {
        int32_t level;
        char separator;
        const char* expected;
    } cases[] = {
        {0, '/', "/"}, {0, '.', "_level0"}, {3, '/', "_level3"}, {15999, '/', "_global"}, {15999, '.', "_global"},
    };
    for (const Case& c : cases) {
        // Without a root node there are no names to climb through, and the path comes from m_layer
        // alone. Layer 0 gives / or _level0 depending on the separator; layer 15999 gives _global
        // with either one.
        ScriptThread* t = timelineOf(nullptr);
        t->m_layer = c.level;
        EXPECT_EQ(path(t, c.separator), c.expected);
    }
}

TEST_F(TargetPathTest, ReleasingATreeClearsVariablesAndCachedPathsOfEveryTimeline)
{
    SObject* stage = node(nullptr, CorePlayer::kCharacterPlayerRoot, 0, ScriptAtom::undefined());
    SObject* level0 = node(stage, 6, 0, ScriptAtom::undefined());
    SObject* a = named(level0, "a");
    SObject* b = named(a, "b");
    ScriptThread* ta = timelineOf(a);
    ScriptThread* tb = timelineOf(b);
    // The release starts at a node, so the nodes have to lead to their timelines. Through this
    // link the variables of b are reached when a is released.
    a->thread = ta;
    b->thread = tb;
    std::vector<ScriptObject*> objects;
    for (ScriptThread* t : {ta, tb}) {
        ScriptObject* object = newObject();
        object->setVariableByCString("x", ScriptAtom::integer(3), 0);
        t->m_scriptObject = object;
        // Remembered separately, so that the variables can be examined after the release whatever
        // the timelines then refer to.
        objects.push_back(object);
    }
    // This call also fills the cache of tb. Without it the last check would pass even if the
    // release left cached paths alone.
    EXPECT_EQ(path(tb, '/'), "/a/b");
    player->releaseTimelineTree(a);
    for (ScriptObject* object : objects) {
        ScriptVariable* x = object->findVariableByCString("x");
        // The variable itself remains on the object after the release; its value is what becomes
        // undefined.
        ASSERT_TRUE(x);
        EXPECT_TRUE(x->m_value.atom().isUndefined());
    }
    // The cache went: a renamed node shows in the cached path.
    b->name = player->internName("c");
    EXPECT_EQ(path(tb, '/'), "/a/c");
    for (ScriptThread* t : {ta, tb})
        t->m_scriptObject = nullptr;
}

// A main timeline with the clips a and a.b, each with a variable x.
class VariablePathTest : public TargetPathTest {
protected:
    // Builds main, a and b with links in both directions between node and timeline, because path
    // lookups go down through nodes and have to arrive at timelines.
    void SetUp() override
    {
        TargetPathTest::SetUp();
        ScriptPlayer* root = rootWithPeriod(10);
        // The level's root is the top of the tree ("/" climbs to it).
        level0 = node(nullptr, 6, 0, ScriptAtom::undefined());
        root->setRootNode(level0);
        level0->thread = root;
        // This timeline was not made by timelineOf, so it has to be recorded by hand for TearDown
        // to detach it as well.
        timelines.push_back(root);
        a = named(level0, "a");
        b = named(a, "b");
        ta = timelineOf(a);
        tb = timelineOf(b);
        a->thread = ta;
        b->thread = tb;
        for (ScriptThread* t : {static_cast<ScriptThread*>(root), ta, tb}) {
            ScriptObject* object = player->ensureTimelineScriptObject(t);
            ASSERT_TRUE(object);
            // The objects are placed in the active context, so that the access rules treat them as
            // the content's own.
            object->setSecurityContext(ownContext);
            // A different number on each timeline, 1 on main, 2 on a and 3 on b, so the value read
            // tells which timeline the path reached.
            object->setVariableByCString("x", ScriptAtom::integer(t == root ? 1 : t == ta ? 2 : 3), 0);
        }
        main = root;
    }
    void TearDown() override
    {
        // The script objects are unlinked first, while the timelines still have their root nodes;
        // the base class then detaches and deletes the nodes.
        for (ScriptThread* t : timelines)
            t->m_scriptObject = nullptr;
        TargetPathTest::TearDown();
    }
    SObject* level0 = nullptr;
    SObject* a = nullptr;
    SObject* b = nullptr;
    ScriptThread* main = nullptr;
    ScriptThread* ta = nullptr;
    ScriptThread* tb = nullptr;
};

TEST_F(VariablePathTest, VariablesAreReadThroughSlashAndDotPaths)
{
    struct Case {
        const char* name;
        int32_t value;
    } cases[] = {{"x", 1}, {"/a/b:x", 3}, {"/a:x", 2}, {"a.b.x", 3}, {"a.x", 2}};
    // The variable's name follows the colon or the last dot and the part before it names the
    // timeline: /a/b:x and a.b.x both read the 3 of b. A bare name is read on the starting
    // timeline.
    for (const Case& c : cases) {
        const ScriptAtom value = player->getVariableByCString(main, c.name);
        ASSERT_EQ(value.typeCode(), ScriptAtom::kTypeInteger) << c.name;
        EXPECT_EQ(value.intValue(), c.value) << c.name;
    }
    // The path leads to an existing timeline that has no such variable. That gives undefined, not
    // a value from a timeline further up.
    EXPECT_TRUE(player->getVariableByCString(main, "/a/b:nothing").isUndefined());
    // A slash path alone names a timeline while no script runs.
    EXPECT_EQ(player->getVariableByCString(main, "/a/b").toScriptObject(), tb->m_scriptObject.value());
}

TEST_F(VariablePathTest, BoundVariablesAreSetAsStringsOnTheirTimeline)
{
    struct Case {
        ScriptThread* from;
        const char* name;
        ScriptThread* holder;
        const char* variable;
    } cases[] = {
        // Names with a target part reach their timeline once the player's
        // path-separator rule is served.
        {tb, "y", tb, "y"},
        {ta, "z", ta, "z"},
        {main, "w", main, "w"},
    };
    for (const Case& c : cases) {
        // None of the names y, z and w exists after SetUp, so a record found afterwards can only
        // have been created by this call.
        player->setBoundVariable(c.from->m_scriptObject.value(), c.name, "hello");
        ScriptVariable* record = c.holder->m_scriptObject.value()->findVariableByCString(c.variable);
        ASSERT_TRUE(record) << c.name;
        EXPECT_TRUE(record->m_value.atom().isStringType()) << c.name;
        EXPECT_EQ(text(record->m_value.atom()), "hello") << c.name;
    }
}

TEST_F(VariablePathTest, TargetsFramesAndAbsolutePaths)
{
    // With no starting timeline an absolute path is still found. A relative path starts from the
    // timeline given, and an empty path finds none.
    EXPECT_EQ(player->findTimelineByPath(nullptr, "/a/b", nullptr), tb);
    EXPECT_EQ(player->findTimelineByPath(ta, "b", nullptr), tb);
    EXPECT_EQ(player->findTimelineByPath(nullptr, "", nullptr), nullptr);
    const char* rest = nullptr;
    // The colon divides the text: the part before it gives the timeline, and rest is set to what
    // follows.
    EXPECT_EQ(player->splitTargetAndRest("/a:v", nullptr, &rest), ta);
    EXPECT_STREQ(rest, "v");
    // Without a target part the starting timeline is returned and rest covers the whole text.
    EXPECT_EQ(player->splitTargetAndRest("v", tb, &rest), tb);
    EXPECT_STREQ(rest, "v");
    char* absolute = player->absoluteVariablePath("/a/b:v", nullptr);
    EXPECT_STREQ(absolute, "_level0/a/b:v");
    Krgc::systemFree(absolute);
    struct FrameCase {
        const char* text;
        ScriptThread* timeline;
        int32_t frame;
    } frames[] = {{"3", main, 2}, {"1", main, 0}, {"0", nullptr, -1}};
    // Frame numbers in text count from 1 and the result counts from 0, so 3 gives 2. The text 0
    // names no frame: no timeline is returned and the number is -1 afterwards.
    for (const FrameCase& c : frames) {
        int32_t frame = -1;
        EXPECT_EQ(player->resolveFrame(main, c.text, &frame), c.timeline) << c.text;
        EXPECT_EQ(frame, c.frame) << c.text;
    }
    EXPECT_EQ(player->rootTimelineOf(tb->m_scriptObject.value(), false), main);
    // The main timeline alone carries a movie link; a clip inside it has none, although its root
    // is that same timeline.
    EXPECT_TRUE(player->timelineHasMovieLink(main));
    EXPECT_FALSE(player->timelineHasMovieLink(tb));
}

// Frame 0: DoAction (1 byte), ShowFrame; frame 1: two DoActions (2 and 3
// bytes), a SetBackgroundColor, ShowFrame; frame 2: ShowFrame; End.
uint8_t frameTags[] = {
    0x01, 0x03, 0xAA,                    // DoAction, 1 byte
    0x40, 0x00,                          // ShowFrame
    0x02, 0x03, 0xBB, 0xBB,              // DoAction, 2 bytes
    0x43, 0x02, 0x01, 0x02, 0x03,        // SetBackgroundColor, 3 bytes
    0x03, 0x03, 0xCC, 0xCC, 0xCC,        // DoAction, 3 bytes
    0x40, 0x00,                          // ShowFrame
    0x40, 0x00,                          // ShowFrame
    0x00, 0x00,                          // End
};

TEST_F(ClassicCallsTest, AFramesActionsAreQueuedFromItsOwnTags)
{
    auto* timeline = new (gc) ScriptThread(player.get());
    // The reference the timeline already holds is released before the field is overwritten, since
    // afterwards nothing would lead to it.
    SharedDataRef::release(timeline->m_script);
    timeline->m_script = SharedDataRef::createOver(frameTags, sizeof frameTags, sizeof frameTags);
    // The tag array begins directly with the first tag of frame 0, with no header to pass over.
    timeline->m_firstTagPos = 0;
    // Blocks are queued under the timeline object's security context.
    player->ensureTimelineScriptObject(timeline)->setSecurityContext(ownContext);
    ActionList* list = player->actionList(DisplayPlayer::kFrameActionList);
    struct Case {
        int32_t frame;
        bool result;
        std::vector<int32_t> lengths;
    } cases[] = {
        {0, true, {1}}, {1, true, {2, 3}}, {2, true, {}}, {5, false, {}}, {-1, false, {}},
    };
    // The block lengths are all different, so they identify the tags. Frame 1 must give 2 and 3,
    // without the 1 of frame 0 and without the color tag between them. Frame 2 exists but has no
    // actions, so it succeeds with an empty list; frames 5 and -1 do not exist and fail.
    for (const Case& c : cases) {
        // Entries stay queued until they are cleared, so without this a row would also see the
        // blocks of the row before it.
        player->clearActionLists();
        EXPECT_EQ(player->runFrameActions(timeline, c.frame), c.result) << c.frame;
        std::vector<int32_t> lengths;
        // Follows the list from its head, so the lengths are gathered in queue order, which has to
        // match the order of the tags.
        for (ActionListEntry* e = list->head.value(); e; e = e->next.value()) {
            EXPECT_EQ(e->target.value(), timeline);
            lengths.push_back(e->length);
        }
        EXPECT_EQ(lengths, c.lengths) << c.frame;
    }
    player->clearActionLists();
    EXPECT_FALSE(player->quitRequested());
}

// Interning on the core player, whose current version comes from its real
// action contexts.
class CoreInterningTest : public ClassicCallsTest {
protected:
    // Runs body while an action context of that version is current.
    template <class Body>
    void atVersion(int version, Body&& body)
    {
        // The context is pushed for the duration of body alone. If it stayed, later lookups in the
        // same test would run under the wrong version.
        auto* context = new (gc) ActionContext(player.get());
        context->version = static_cast<uint8_t>(version);
        player->pushActionContext(context);
        body();
        player->popActionContext();
    }
};

TEST_F(CoreInterningTest, NamesByCaseAndByVersion)
{
    int seenVersion = 0;
    // Makes sure that the pushed context really decides the version, since the comparisons below
    // would mean little otherwise.
    atVersion(5, [&] { seenVersion = player->currentVersion(); });
    EXPECT_EQ(seenVersion, 5);
    const ScriptAtom abc = player->internName("abc");
    EXPECT_EQ(player->internName("abc").word(), abc.word());
    // Names that differ in case are separate atoms. The uppercase one leads to its lowercase form,
    // which is the same string object as the one interned as abc.
    const ScriptAtom upper = player->internName("ABC");
    EXPECT_NE(upper.word(), abc.word());
    EXPECT_EQ(upper.stringValue()->lowerCase(), abc.stringValue());

    const uint16_t accented[] = {0x00E9, 't', 0x00E9, 0};
    const uint16_t plain[] = {'a', 'b', 'c', 0};
    ScriptAtom old;
    ScriptAtom current;
    ScriptAtom oldPlain;
    ScriptAtom currentPlain;
    // The same text is interned under version 5 and then under version 6. The accented text gives
    // two names, because the older version marks it with code page 1; the plain text gives one
    // name, equal to the one interned from narrow characters.
    atVersion(5, [&] {
        old = player->internString16(accented);
        oldPlain = player->internString16(plain);
    });
    atVersion(6, [&] {
        current = player->internString16(accented);
        currentPlain = player->internString16(plain);
    });
    EXPECT_NE(old.word(), current.word()) << "non-ASCII text differs by its code-page mark";
    EXPECT_EQ(old.stringValue()->codePage(), 1);
    EXPECT_EQ(oldPlain.word(), currentPlain.word()) << "ASCII text is one name";
    EXPECT_EQ(oldPlain.word(), abc.word());
}

TEST_F(CoreInterningTest, TheTableGrowsAtTheLoadFactorAndIndexNamesUseTheCache)
{
    ASSERT_EQ(player->internCapacity(), ClassicPlayer::kFirstInternCapacity);
    // The loop below can only fill the table up to 819, so it must start with fewer entries than
    // that.
    ASSERT_LT(player->internCount() + player->internDeleted(), 819u);
    // Holds a reference to each new name, so the names stay in the table while it is being filled.
    // The 900 places are enough for 819 names and the one added afterwards.
    std::vector<RCScriptAtom> held(900);
    size_t n = 0;
    // Deleted slots count towards the load as well as live names. At 819 the test 5 x 819 = 4095 >
    // 4096 fails, so the table is as full as it can be without growing.
    while (player->internCount() + player->internDeleted() < 819) {
        held[n] = player->internName(("grow" + std::to_string(n)).c_str());
        ++n;
    }
    EXPECT_EQ(player->internCapacity(), 1024u);
    held[n] = player->internName("abc");
    EXPECT_EQ(player->internCapacity(), 2048u) << "5 x 820 > 4 x 1024: rebuilt before the search";

    struct Case {
        int32_t index;
        const char* text;
        bool cached;
        int32_t countAfter;
    } cases[] = {
        {99, "99", true, 100}, {100, "100", true, 125}, {200, "200", false, 125}, {-1, "-1", false, 125},
    };
    // The rows build on each other. Index 99 brings the cache to 100 entries and index 100 raises
    // it to 125, while 200 and -1 are answered without being cached and leave it at 125.
    for (const Case& c : cases) {
        const ScriptAtom name = player->internIndexName(c.index);
        EXPECT_EQ(text(name), c.text);
        EXPECT_EQ(player->indexNameCount(), c.countAfter) << c.index;
        // Compares the string objects themselves, so a cached index must give the very name that
        // was interned and not merely equal text.
        EXPECT_EQ(player->cachedIndexName(c.index) == name.stringValue(), c.cached) << c.index;
    }
    struct IntegerCase {
        const char* text;
        bool hasInteger;
        int32_t value;
    } integers[] = {{"12", true, 12}, {"12a", false, 0}, {" -7", true, -7}, {"x", false, 0}};
    for (const IntegerCase& c : integers) {
        // Reset for each row: when the text is not an integer the value has to be 0 afterwards. A
        // leading space and a minus sign are accepted, but a trailing letter is not.
        int32_t value = 0;
        EXPECT_EQ(player->cachedIndexOf(player->internName(c.text), &value), c.hasInteger) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// Three fields bound to one name, chained through a side table.
struct Chain {
    // Stands in for a link stored in the fields themselves, so the test can use addresses that
    // have no field behind them.
    std::map<RichEdit*, RichEdit*> next;
    // Uses find so that reading adds no entry. A field without a link gives null, which ends the
    // chain.
    static RichEdit* read(void* owner, RichEdit* field)
    {
        auto& links = static_cast<Chain*>(owner)->next;
        auto found = links.find(field);
        return found == links.end() ? nullptr : found->second;
    }
    // Writing null keeps an entry with a null target, which read reports in the same way as a
    // missing one.
    static void write(void* owner, RichEdit* field, RichEdit* to) { static_cast<Chain*>(owner)->next[field] = to; }
};

TEST(EditTextBindingTest, RemovingFieldsFromANamesBinding)
{
    // Plain addresses used as identities. There are no fields behind them, so links may be
    // followed only through the Chain callbacks.
    auto* f1 = reinterpret_cast<RichEdit*>(uintptr_t{0x100});
    auto* f2 = reinterpret_cast<RichEdit*>(uintptr_t{0x200});
    auto* f3 = reinterpret_cast<RichEdit*>(uintptr_t{0x300});
    auto* stranger = reinterpret_cast<RichEdit*>(uintptr_t{0x400});
    struct Case {
        const char* what;
        RichEdit* removed;
        RichEdit* first;
        std::vector<RichEdit*> chain;
    } cases[] = {
        {"first", f1, f2, {f2, f3}},
        {"middle", f2, f1, {f1, f3}},
        {"unbound", stranger, f1, {f1, f2, f3}},
        {"last", f3, f1, {f1, f2}},
    };
    // The table holds the first field and the chain holds the rest, f1 to f2 to f3. Removing f1
    // changes the table to f2, removing f2 links f1 directly to f3, and removing f3 ends the chain
    // at f2. A field that is not in the chain changes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new table and a new chain for each row, since a removal changes both.
        EditTextTable table;
        // Five letters and the terminating zero.
        char* key = static_cast<char*>(Krgc::systemAlloc(6));
        std::memcpy(key, "score", 6);
        table.insert(key, reinterpret_cast<uintptr_t>(f1));
        Chain chain;
        chain.next = {{f1, f2}, {f2, f3}};
        table.removeBinding("score", c.removed, &chain, Chain::read, Chain::write);
        ASSERT_EQ(table.firstRecord("score"), c.first);
        std::vector<RichEdit*> walked;
        for (RichEdit* f = table.firstRecord("score"); f; f = Chain::read(&chain, f))
            walked.push_back(f);
        EXPECT_EQ(walked, c.chain);
    }
    // The only field of a name: the entry goes.
    EditTextTable table;
    char* key = static_cast<char*>(Krgc::systemAlloc(2));
    std::memcpy(key, "n", 2);
    table.insert(key, reinterpret_cast<uintptr_t>(f1));
    Chain empty;
    table.removeBinding("n", f1, &empty, Chain::read, Chain::write);
    EXPECT_EQ(table.firstRecord("n"), nullptr);
    // Removing from a name that has no entry is allowed and does not create one.
    table.removeBinding("absent", f1, &empty, Chain::read, Chain::write);
    EXPECT_EQ(table.firstRecord("absent"), nullptr);
}

// A loader-style listener hears "onLoadInit" once, in the first frame after
// the load completed, through the player's frame step.
TEST_F(ClassicCallsTest, ALoadedMovieBroadcastsOnLoadInitOnceThroughTheFrameStep)
{
    rootWithPeriod(10);
    ScriptObject* listener = objectWithMethod("broadcastMessage", recordingNative);
    auto* loaded = new (gc) ScriptPlayer(player.get());
    ScriptThread::attachToPlayer(loaded, player.get());
    // Ties the listener to the loaded movie, so the frame step can find whom to tell once the load
    // is complete.
    player->setLoaderRecord(loaded, new MovieClipLoader(gc, listener, MovieClipLoader::kNoLevel, nullptr));
    loaded->m_loadComplete = 1;
    loaded->m_currentFrame = 0;
    player->m_loadedMovies.add(loaded);
    // Three frames are run although one broadcast is expected: the two further frames would reveal
    // a repeated one.
    for (int frame = 0; frame < 3; ++frame) {
        // Set again on each turn, so that each call of runFrames has one frame to run.
        player->m_framesDue = 1;
        player->runFrames();
    }
    ASSERT_EQ(seen.argumentCounts, std::vector<int32_t>{2});
    EXPECT_EQ(text(seen.arguments[0][0]), "onLoadInit");
    EXPECT_EQ(seen.arguments[0][1].toScriptObject(), player->timelineScriptObject(loaded));
    // The movie leaves the set after its broadcast, which is what keeps later frames from
    // announcing it again.
    EXPECT_FALSE(player->m_loadedMovies.contains(loaded));
    EXPECT_EQ(depth(), 0);
}

// The classic _root of a clip inside a movie loaded into a clip of the
// level: the loaded movie's root node is locked as its own root.
TEST_F(TargetPathTest, RootObjectWalkHonoursTheLockFromVersion7)
{
    struct Case {
        const char* name;
        int32_t version;
        bool locked;
        bool ignoreLock;
        bool stopAtLoadedRoot;
        const char* expected;  // "level", "loaded" or "clip"
    };
    const Case cases[] = {
        {"version 7, locked", 7, true, false, false, "loaded"},
        {"version 7, lock ignored", 7, true, true, false, "level"},
        {"version 7, not locked", 7, false, false, false, "level"},
        {"version 6 does not honour the lock", 6, true, false, false, "level"},
        {"version 10, locked", 10, true, false, false, "loaded"},
        {"stop node above the clip", 7, false, false, true, "clip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptPlayer* level = rootWithPeriod(10);
        level->m_version = c.version;
        level->m_movie = level;
        // The tree built for each row is level root, holder, loaded root, clip. The walk starts at
        // the clip and climbs until a rule stops it.
        SObject* levelRoot = node(nullptr, 6, 0, ScriptAtom::undefined());
        level->setRootNode(levelRoot);
        levelRoot->thread = level;
        timelines.push_back(level);
        SObject* holder = named(levelRoot, "holder");
        ScriptThread* holderTimeline = timelineOf(holder);
        holderTimeline->m_movie = level;
        holder->thread = holderTimeline;

        auto* loaded = new (gc) ScriptPlayer(player.get());
        loaded->m_version = c.version;
        loaded->m_movie = loaded;
        SObject* loadedRoot = named(holder, "loaded");
        loaded->setRootNode(loadedRoot);
        loadedRoot->thread = loaded;
        // The lock sits on the loaded movie's root node. From version 7 it ends the walk there,
        // unless the caller asks to ignore it.
        if (c.locked)
            loadedRoot->flags |= SObject::IsolatedRoot;
        timelines.push_back(loaded);
        SObject* clip = named(loadedRoot, "clip");
        ScriptThread* clipTimeline = timelineOf(clip);
        clipTimeline->m_movie = loaded;
        clip->thread = clipTimeline;

        ScriptAtom expected;
        const std::string which = c.expected;
        expected.setObjectHandle(which == "level" ? static_cast<ScriptThread*>(level)
                                 : which == "loaded" ? static_cast<ScriptThread*>(loaded)
                                                     : clipTimeline);
        // If no object could be made for the expected timeline, two undefined atoms would compare
        // equal and a failed walk would pass unnoticed.
        ASSERT_FALSE(expected.isUndefined());
        ScriptAtom found = ScriptAtom::undefined();
        // With the loaded root as stop node the walk may not step onto it, so the clip directly
        // below becomes the result.
        CorePlayer::findRootObject(clipTimeline, c.stopAtLoadedRoot ? loadedRoot : nullptr, c.ignoreLock, &found);
        EXPECT_EQ(found, expected);
        // Each row adds its own timelines to the list, so this clears the script objects of the
        // current row and, harmlessly, those of earlier ones again.
        for (ScriptThread* t : timelines)
            t->m_scriptObject = nullptr;
    }

    // A timeline without a root node has no _root.
    ScriptThread* bare = timelineOf(nullptr);
    // Starts as an integer, so the undefined checked below must have been written by the call.
    ScriptAtom found = ScriptAtom::integer(1);
    CorePlayer::findRootObject(bare, nullptr, false, &found);
    EXPECT_TRUE(found.isUndefined());
}

}  // namespace classic_calls_test
