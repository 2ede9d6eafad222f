// The core player's classic calls, members and paths: the stack contract of
// a call, deferral while actions run (with its 2048-call bound), the abort
// and recursion rules, the broadcast through "broadcastMessage", the
// argument stack's growth and access filter, the deferred interval items,
// member reads with version visibility and getters, display properties by
// index, the rewriting of path texts, classic numbers, the capabilities
// object and the per-name tokens.
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "player/core/DoLaterNode.h"
#include "player/display/actions/ActionContext.h"
#include "player/security/SecurityContextTable.h"
#include "tests/player/core/CoreTest.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace classic_calls_test {

// What the test natives saw.
struct Seen {
    int calls = 0;
    std::vector<int32_t> argumentCounts;
    std::vector<std::vector<ScriptAtom>> arguments;
    ScriptAtom answer = ScriptAtom::undefined();
};
Seen seen;

void recordingNative(NativeCallRecord* call)
{
    ++seen.calls;
    seen.argumentCounts.push_back(call->argumentCount);
    seen.arguments.emplace_back(call->arguments, call->arguments + call->argumentCount);
    call->result = seen.answer;
}

// Sums its integer arguments.
void sumNative(NativeCallRecord* call)
{
    int32_t sum = 0;
    for (int i = 0; i < call->argumentCount; ++i)
        sum += call->arguments[i].intValue();
    call->result = ScriptAtom::integer(sum);
}

class ClassicCallsTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        seen = Seen{};
        // The content's own context: its objects pass the access test.
        ownContext = player->securityContextTable().contextForUrl("http://one.test/a.swf", 8);
        player->setActiveSecurityContext(ownContext);
    }
    void TearDown() override
    {
        player->setActiveSecurityContext(nullptr);
        kept.clear();
        CoreTest::TearDown();
    }
    // A new object held by the test (the outermost context pop reaps
    // objects nothing counts).
    ScriptObject* newObject()
    {
        ScriptObject* object = player->newScriptObject(0);
        kept.push_back(std::make_unique<RCScriptAtom>());
        *kept.back() = ScriptAtom::ofPointer(object, ScriptAtom::kObject);
        return object;
    }
    ScriptObject* newNative(NativeFunction fn)
    {
        ScriptObject* function = newObject();
        function->setNativeFunction(fn);
        return function;
    }
    ScriptObject* objectWithMethod(const char* name, NativeFunction fn)
    {
        ScriptObject* object = newObject();
        object->setVariableByCString(name, ScriptAtom::ofPointer(newNative(fn), ScriptAtom::kObject), 0);
        return object;
    }
    int32_t depth() { return player->argumentStack().m_iCount; }
    SecurityContext* ownContext = nullptr;
    std::vector<std::unique_ptr<RCScriptAtom>> kept;
    std::string text(ScriptAtom atom)
    {
        char* t = atom.toNewCString();
        std::string s = t;
        Krgc::systemFree(t);
        return s;
    }
};

TEST_F(ClassicCallsTest, ACallConsumesItsArgumentsAndLeavesOneValue)
{
    ScriptObject* object = objectWithMethod("sum", sumNative);
    struct Case {
        std::vector<int32_t> arguments;
        int32_t sum;
    } cases[] = {{{}, 0}, {{1}, 1}, {{1, 2, 3}, 6}, {{10, -4}, 6}};
    for (const Case& c : cases) {
        const int32_t before = depth();
        for (auto it = c.arguments.rbegin(); it != c.arguments.rend(); ++it)
            player->pushArgument(ScriptAtom::integer(*it));
        EXPECT_TRUE(player->callMethodByName(object, "sum", static_cast<int>(c.arguments.size())));
        ASSERT_EQ(depth(), before + 1);
        EXPECT_EQ(player->popResult().intValue(), c.sum);
    }
    // The first argument is the topmost one.
    ScriptObject* recorder = objectWithMethod("record", recordingNative);
    player->pushArgument(ScriptAtom::integer(2));
    player->pushArgument(ScriptAtom::integer(1));
    player->callMethodByName(recorder, "record", 2);
    player->popResult();
    ASSERT_EQ(seen.arguments.size(), 1u);
    EXPECT_EQ(seen.arguments[0][0].intValue(), 1);
    EXPECT_EQ(seen.arguments[0][1].intValue(), 2);
}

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
        player->m_scriptsAborted = c.aborted;
        const int32_t before = depth();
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
    player->m_callDepth = static_cast<uint16_t>(player->m_recursionLimit - 1);
    EXPECT_FALSE(player->callMethodByName(object, "record", 0));
    EXPECT_TRUE(player->popResult().isUndefined());
    EXPECT_TRUE(player->m_scriptsAborted);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(player->m_callDepth, player->m_recursionLimit - 1);

    // One below: the call runs and the depth comes back.
    player->m_scriptsAborted = false;
    player->m_callDepth = static_cast<uint16_t>(player->m_recursionLimit - 2);
    EXPECT_TRUE(player->callMethodByName(object, "record", 0));
    player->popResult();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(player->m_callDepth, player->m_recursionLimit - 2);
}

TEST_F(ClassicCallsTest, CallsWhileActionsRunAreDeferredUpToTheBound)
{
    ScriptObject* object = objectWithMethod("record", recordingNative);
    player->m_runningActions = true;
    for (size_t i = 0; i < CorePlayer::kMaxDeferredCalls; ++i) {
        player->pushArgument(ScriptAtom::integer(static_cast<int32_t>(i)));
        ASSERT_FALSE(player->callMethodByName(object, "record", 1));
        ASSERT_TRUE(player->popResult().isUndefined());
    }
    ASSERT_EQ(player->deferredCallCount(), CorePlayer::kMaxDeferredCalls);
    const int32_t before = depth();
    player->pushArgument(ScriptAtom::integer(-1));
    player->pushArgument(ScriptAtom::integer(-2));
    EXPECT_FALSE(player->callMethodByName(object, "record", 2));
    EXPECT_EQ(depth(), before + 1);
    EXPECT_TRUE(player->popResult().isUndefined());
    EXPECT_EQ(player->deferredCallCount(), CorePlayer::kMaxDeferredCalls);
    EXPECT_EQ(seen.calls, 0);

    // Run later, in order, with their arguments.
    player->m_runningActions = false;
    player->runDeferredCalls();
    EXPECT_EQ(player->deferredCallCount(), 0u);
    ASSERT_EQ(seen.calls, static_cast<int>(CorePlayer::kMaxDeferredCalls));
    for (int i : {0, 1, 2047})
        EXPECT_EQ(seen.arguments[static_cast<size_t>(i)][0].intValue(), i);
    EXPECT_EQ(depth(), before);
}

TEST_F(ClassicCallsTest, ClearingAnIntervalCancelsItsPendingCompletionAndKeepsIt)
{
    int a = 0;
    int b = 0;
    player->appendDoLater(new DoIntervalCompleteNode(gc, &a));
    player->appendDoLater(new DoIntervalCompleteNode(gc, &b));
    player->cancelDoLaterFor(&a);
    ASSERT_EQ(player->deferredCallCount(), 2u);
    EXPECT_EQ(player->deferredCalls()[0]->cancelled, 1);
    EXPECT_EQ(player->deferredCalls()[1]->cancelled, 0);
    EXPECT_EQ(player->deferredCalls()[0]->kind, DoLaterNode::kIntervalComplete);
}

TEST_F(ClassicCallsTest, ABroadcastCallsBroadcastMessageWithTheEventFirst)
{
    ScriptObject* broadcaster = objectWithMethod("broadcastMessage", recordingNative);
    ScriptObject* clip = newObject();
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
    for (const Case& c : cases) {
        seen = Seen{};
        seen.answer = c.answer;
        const int32_t before = depth();
        EXPECT_EQ(player->callMethodByNameWithArgs(broadcaster, "onLoadInit", &argument, 1, false), c.result);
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
    ASSERT_EQ(base, 0);
    for (int32_t i = 0; i < 129; ++i) {
        player->pushArgument(ScriptAtom::integer(i));
        if (i == 127)
            EXPECT_EQ(stack.m_iAllocSize, 128);
    }
    EXPECT_EQ(stack.m_iAllocSize, 256);
    for (int32_t i = 128; i >= 0; --i)
        ASSERT_EQ(player->popResult().intValue(), i);
}

TEST_F(ClassicCallsTest, AForeignObjectTheContentMayNotAccessIsPushedAsNull)
{
    SecurityContext* mine = ownContext;
    SecurityContext* theirs = player->securityContextTable().contextForUrl("http://two.test/b.swf", 8);
    ASSERT_TRUE(mine && theirs && mine != theirs);
    ScriptObject* own = newObject();
    own->setSecurityContext(mine);
    ScriptObject* foreign = newObject();
    foreign->setSecurityContext(theirs);
    player->setActiveSecurityContext(mine);
    const int32_t before = depth();
    player->pushArgument(ScriptAtom::ofPointer(foreign, ScriptAtom::kObject));
    player->pushArgument(ScriptAtom::ofPointer(own, ScriptAtom::kObject));
    EXPECT_EQ(depth(), before + 2);
    EXPECT_EQ(player->popResult().toScriptObject(), own);
    EXPECT_TRUE(player->popResult().isNull());
}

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
        const std::string name = "v" + std::to_string(n++);
        object->setVariableByCString(name.c_str(), ScriptAtom::integer(42), c.flags);
        auto* context = new (gc) ActionContext(player.get());
        context->version = static_cast<uint8_t>(c.version);
        player->pushActionContext(context);
        ScriptAtom value;
        const bool found = player->getMemberByCString(object, name.c_str(), &value);
        player->popActionContext();
        EXPECT_EQ(found, c.visible) << name << " at version " << c.version;
        EXPECT_EQ(found ? value.intValue() : -1, c.visible ? 42 : -1);
    }
}

TEST_F(ClassicCallsTest, AGetterPropertyIsCalledOnTheReceiver)
{
    seen.answer = ScriptAtom::integer(99);
    ScriptObject* object = newObject();
    ASSERT_TRUE(object->addProperty(player->internName("size"),
                                    ScriptAtom::ofPointer(newNative(recordingNative), ScriptAtom::kObject),
                                    ScriptAtom::null(), 0));
    ScriptAtom value;
    ASSERT_TRUE(player->getMemberByCString(object, "size", &value));
    EXPECT_EQ(value.intValue(), 99);
    EXPECT_EQ(seen.argumentCounts, std::vector<int32_t>{0});
    // Inherited through a prototype, the getter still runs.
    ScriptObject* child = newObject();
    child->setProto(ScriptAtom::ofPointer(object, ScriptAtom::kObject), 0);
    ASSERT_TRUE(player->getMemberByCString(child, "size", &value));
    EXPECT_EQ(value.intValue(), 99);
    EXPECT_EQ(seen.calls, 2);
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
    for (const Case& c : cases) {
        char* out = player->normalizeTargetPath(nullptr, c.text, true);
        EXPECT_STREQ(out, c.expected) << c.text;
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
        segment.resize(9, 'z');
        path += "/" + segment;
    }
    ASSERT_GE(path.size(), 10000u);
    const auto start = std::chrono::steady_clock::now();
    char* out = player->normalizeTargetPath(nullptr, path.c_str(), true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    std::vector<std::string> segments;
    for (const char* p = out; *p;) {
        ASSERT_EQ(*p, '/');
        const char* end = std::strchr(p + 1, '/');
        segments.emplace_back(p + 1, end ? end : p + std::strlen(p));
        p = end ? end : p + std::strlen(p);
    }
    Krgc::systemFree(out);
    ASSERT_EQ(segments.size(), 256u);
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
    for (const Case& c : cases) {
        ScriptAtom atom;
        player->storeNumberAtom(&atom, c.value);
        EXPECT_EQ(atom.typeCode() == ScriptAtom::kTypeInteger, c.integer) << c.value;
        EXPECT_EQ(player->atomToNumber(atom, true), c.value == 0 ? 0 : c.value);
    }
    struct IntCase {
        double value;
        int32_t expected;
    } ints[] = {{4294967297.0, 1}, {2147483648.0, INT32_MIN}, {-1, -1}};
    for (const IntCase& c : ints)
        EXPECT_EQ(CorePlayer::doubleToInt32(c.value), c.expected) << c.value;
}

TEST_F(ClassicCallsTest, TheCapabilitiesObjectGetsTheTwentyTwoPropertiesInOrder)
{
    CorePlayer::CapabilitiesRecord record;
    record.version = "LNX 11,0,0,1";
    record.playerType = "StandAlone";
    record.maxLevelIDC = "5.1";
    record.hasAudio = true;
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
    for (uint32_t i = 0; i < object->recordCount(); ++i) {
        if (object->records()[i].isLive())
            stored.push_back(text(object->records()[i].getName()));
    }
    ASSERT_EQ(stored.size(), 22u);
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i], names[i]);
    ScriptAtom value;
    ASSERT_TRUE(player->getMemberByCString(object, "screenDPI", &value));
    EXPECT_TRUE(value.isNumberType());
    EXPECT_EQ(player->atomToNumber(value, true), record.screenDPI);
    ASSERT_TRUE(player->getMemberByCString(object, "maxLevelIDC", &value));
    EXPECT_TRUE(value.isStringType());
    EXPECT_EQ(text(value), "5.1");
    ASSERT_TRUE(player->getMemberByCString(object, "hasAudio", &value));
    EXPECT_EQ(value.word(), ScriptAtom::kTrueWord);
}

TEST_F(ClassicCallsTest, NameTokensAreStablePerNameInAnyCase)
{
    const std::string first = player->getNameToken("Movie");
    const std::string again = player->getNameToken("mOVIE");
    const std::string other = player->getNameToken("other");
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    for (const std::string& token : {first, other}) {
        ASSERT_EQ(token.size(), 14u);
        EXPECT_EQ(token.substr(0, 6), "_zinth");
        EXPECT_EQ(token.find_first_not_of("0123456789ABCDEF", 6), std::string::npos) << token;
    }
}

}  // namespace classic_calls_test
