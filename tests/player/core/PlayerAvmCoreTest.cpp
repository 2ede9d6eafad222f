// The player's virtual-machine core: API version bits, compatibility flags,
// error texts with their placeholders, the sampler's labels, the console's
// line stream and the trace output, uncaught-error reports, native
// construction and its permit, closures by name, the security callout, and
// the stack bound of a thread with a small stack.
#include "CoreTest.h"
#include "tests/support/coreplayer/PlainSecurityCallout.h"

#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/script/PlayerErrorMessages.h"
#include "player/foundation/text/StringRep16.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "tests/support/vmcore/StartHelpers.h"

#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Sampler.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/xml/E4XNode.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

using namespace tolvane;

namespace {

std::string textIn(AvmCore* core, const String* string)
{
    if (!string)
        return "(none)";
    StringBuffer buffer(core);
    buffer.writeString(string);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

// The player core with messages of its own for ids from 9000 on, to show
// the placeholder rule on texts the tables do not hold.
class MessageCore final : public PlayerAvmCore {
public:
    using PlayerAvmCore::PlayerAvmCore;
    String* getErrorMessage(int32_t id) override
    {
        const auto found = messages.find(id);
        if (found == messages.end())
            return PlayerAvmCore::getErrorMessage(id);
        return newStringFromUtf8CString(found->second.c_str());
    }
    std::map<int32_t, std::string> messages;
};

// A class whose construction asks the core's native-construction guard,
// as the constructors of runtime-only classes do; the answers are recorded
// in guardAnswers. The class object has no fields of its own: its layout is
// the one its Traits give.
std::vector<int32_t>* guardAnswers = nullptr;

class GuardedClass final : public ClassClosure {
public:
    explicit GuardedClass(VTable* cvtable) : ClassClosure(cvtable) {}
    Atom construct(int32_t argc, Atom* argv) override
    {
        auto* core = PlayerAvmCore::of(vtable->toplevel->core());
        guardAnswers->push_back(core->checkNativeConstruction(vtable->toplevel, ivtable()->traits));
        return ClassClosure::construct(argc, argv);
    }
};

// A class object of another class's class VTable: room for everything that
// VTable's Traits lay out after the class object's own fields.
template <class Cls>
Cls* newClassObject(VTable* cvtable)
{
    const size_t size = cvtable->traits->instanceSize();
    const size_t extra = size > sizeof(Cls) ? size - sizeof(Cls) : 0;
    return new (Krgc::GC::GetGC(cvtable), extra, Krgc::GC::kZero | Krgc::GC::kContainsPointers) Cls(cvtable);
}

// A class whose construction raises TypeError 1009 before any guard.
class RaisingClass final : public ClassClosure {
public:
    explicit RaisingClass(VTable* cvtable) : ClassClosure(cvtable) {}
    Atom construct(int32_t, Atom*) override { vtable->toplevel->throwTypeError(1009); }
};

// What a recording callout was asked: the operations and the domains.
struct CalloutRecord {
    Atom answer = kNullObjectAtom;
    std::vector<String*> asked;
    std::vector<tolvane::ScriptObject*> domains;
};

// A callout that records the operations asked and answers what the test set.
// It lives on the collector, which frees it without running a destructor: the
// record it fills is the test's.
class RecordingCallout final : public coreplayer_test::PlainSecurityCallout {
public:
    explicit RecordingCallout(CalloutRecord* record) : m_record(record) {}
    Atom checkOperation(String* operation, tolvane::ScriptObject* domain) override
    {
        m_record->asked.push_back(operation);
        m_record->domains.push_back(domain);
        return m_record->answer;
    }

private:
    CalloutRecord* m_record;
};

struct Raised {
    bool raised = false;
    Atom value = kNullObjectAtom;
};

class PlayerAvmCoreTest : public CoreTest {
protected:
    void TearDown() override
    {
        m_toplevelRoot.reset();
        delete core;
        core = nullptr;
        m_streamRoot.reset();
        CoreTest::TearDown();
    }

    // A core of the player, with or without debugging support (the detailed
    // error texts); its console lines go to trace, its debug output to debug.
    void make(bool debugSupport)
    {
        core = new MessageCore(player.get(), gc, debugSupport);
        m_streamRoot = std::make_unique<Krgc::GCRoot>(gc, m_streams, sizeof m_streams);
        m_streams[0] = new (gc) CapturedStream();
        m_streams[1] = new (gc) CapturedStream();
        core->setTraceOutput(m_streams[0]);
        core->setDebugOutput(m_streams[1]);
    }
    // The core started on the core class library, with its toplevel.
    void start(bool debugSupport)
    {
        make(debugSupport);
        registerCoreLibrary();
        m_toplevelRoot = std::make_unique<Krgc::GCRoot>(gc, &toplevel, sizeof toplevel);
        core->initBuiltinPool(0);
        PlainCodeContexts contexts(gc);
        ExceptionFrame frame;
        frame.catchAction = ExceptionFrame::kRethrow;
        frame.beginTry(core);
        try {
            toplevel = core->initToplevel(contexts);
        } catch (const ScriptErrorUnwind&) {
            frame.beginCatch();
            FAIL() << "the builtin scripts raised";
        }
        frame.endTry();
        ASSERT_NE(toplevel, nullptr);
    }

    Raised raised(const std::function<void()>& body)
    {
        const std::optional<Atom> value = catchRaise(core, body);
        return {value.has_value(), value.value_or(kNullObjectAtom)};
    }

    std::string textOf(const String* string) { return textIn(core, string); }
    String* str(const char* text) { return core->newStringFromUtf8CString(text); }

    static ErrorObject* errorOf(Atom value)
    {
        return isNonNullObject(value) ? dynamic_cast<ErrorObject*>(atomToObject(value)) : nullptr;
    }

    void setRootVersion(int version)
    {
        if (!player->rootMovie())
            player->setRootMovie(new (gc) ScriptPlayer(player.get()));
        player->rootMovie()->m_version = static_cast<uint8_t>(version);
    }

    MessageCore* core = nullptr;
    Toplevel* toplevel = nullptr;
    CapturedStream& trace() { return *m_streams[0]; }
    CapturedStream& debug() { return *m_streams[1]; }
    // The trace output and the debug output (collector objects, rooted).
    CapturedStream* m_streams[2] = {};

    std::unique_ptr<Krgc::GCRoot> m_streamRoot;
    std::unique_ptr<Krgc::GCRoot> m_toplevelRoot;
};

TEST_F(PlayerAvmCoreTest, ApiVersionBitsFollowTheConfiguredVersionElseTheRootMoviesSwfVersion)
{
    make(false);
    struct Case {
        int32_t configured;
        int swfVersion;  // 0: no root movie
        int32_t bit;
    };
    const Case cases[] = {
        {0, 0, 0},     {0, 8, 0},     {0, 9, 0},      {0, 10, 7},     {0, 11, 10},     {0, 20, 10},
        {671, 9, 11},  {660, 11, 0},  {673, 9, 13},   {659, 10, 7},   {674, 11, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "configured " << c.configured << " swf " << c.swfVersion);
        if (c.swfVersion)
            setRootVersion(c.swfVersion);
        core->setConfiguredApiVersion(c.configured);
        EXPECT_EQ(core->getApiVersionBits(), uint32_t{1} << c.bit);
    }
}

TEST_F(PlayerAvmCoreTest, CompatibilityFlagsOfLevelTwoAndAboveSetNineteenBits)
{
    make(false);
    for (int32_t level : {-1, 0, 1}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(*core->createCompatibilityFlags(level), 0u);
    }
    for (int32_t level : {2, 3}) {
        const uint32_t flags = *core->createCompatibilityFlags(level);
        EXPECT_EQ(std::popcount(flags), 19);
        EXPECT_EQ(flags & 0x1FFF, 0x1FFFu);
        EXPECT_EQ(flags & 0xFF0000, 0x3F0000u);
        EXPECT_EQ(flags & 0xE000, 0u);
    }
    uint32_t record = 0x40000000;
    PlayerAvmCore::applyCompatibilityFlags(&record, 1);
    EXPECT_EQ(record, 0x40000000u);
    PlayerAvmCore::applyCompatibilityFlags(&record, 2);
    EXPECT_EQ(record, 0x40000000u | PlayerAvmCore::kCompatibilityFlags);
}

TEST_F(PlayerAvmCoreTest, ErrorMessagesCarryThePlayersTextsOnlyWithDetailedErrors)
{
    struct Case {
        int32_t id;
        const char* plain;
        const char* detailed;
    };
    const Case cases[] = {
        {2012, "Error #2012", "Error #2012: %1 class cannot be instantiated."},
        {2000, "Error #2000", "Error #2000: No active security context."},
        {3003, "Error #3003", "Error #3003: File or directory does not exist."},
        // The engine's result texts, 3128 out of its neighbours' order, and
        // the last of the known ids.
        {3128, "Error #3128", "Error #3128: Disk I/O error occurred."},
        {3229, "Error #3229", "Error #3229: The protocol is not supported.:"},
        // A player id whose wording is not known is the number alone too.
        {2152, "Error #2152", "Error #2152"},
        // The core's own table answers its ids, also those above 2000.
        {2007, "Error #2007", "Error #2007: Parameter %1 must be non-null."},
        {1009, "Error #1009", "Error #1009: Cannot access a property or method of a null object reference."},
        // An id nobody knows is the number alone.
        {2999, "Error #2999", "Error #2999"},
    };
    for (bool detailed : {false, true}) {
        start(detailed);
        ASSERT_EQ(core->debugger != nullptr, detailed);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(textOf(core->getErrorMessage(c.id)), detailed ? c.detailed : c.plain);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(PlayerAvmCoreTest, ThePlayersMessageTableIsSortedAndFindsEveryId)
{
    for (int32_t i = 1; i < kPlayerErrorMessageCount; ++i)
        EXPECT_LT(kPlayerErrorMessageIds[i - 1].id, kPlayerErrorMessageIds[i].id) << i;
    for (int32_t i = 0; i < kPlayerErrorMessageCount; ++i) {
        const ErrorMessageId& entry = kPlayerErrorMessageIds[i];
        EXPECT_EQ(findPlayerErrorText(entry.id, 0), kPlayerErrorMessageTexts[0][entry.index]);
        EXPECT_EQ(findPlayerErrorText(entry.id + 1, 0) == nullptr,
                  i + 1 == kPlayerErrorMessageCount || kPlayerErrorMessageIds[i + 1].id != entry.id + 1);
    }
    // Every known id lies in the player's range and has a text.
    EXPECT_LE(kPlayerErrorMessageCount, 327);
    for (int32_t i = 0; i < kPlayerErrorMessageCount; ++i) {
        const ErrorMessageId& entry = kPlayerErrorMessageIds[i];
        EXPECT_GE(entry.id, 2000);
        EXPECT_LE(entry.id, 3503);
        ASSERT_NE(kPlayerErrorMessageTexts[0][entry.index], nullptr);
        EXPECT_GT(std::strlen(kPlayerErrorMessageTexts[0][entry.index]), 0u) << entry.id;
    }
    // The ids the core's table answers stay out of the player's.
    for (int32_t id : {2006, 2007, 2008, 2030, 2058, 1009, 0, -1})
        EXPECT_EQ(findPlayerErrorText(id, 0), nullptr) << id;
    EXPECT_EQ(findPlayerErrorText(2012, 1), nullptr);
}

TEST_F(PlayerAvmCoreTest, FormattedMessagesFillPlaceholdersOneToThreeAlwaysAndFourToSixOnlyAfterArgumentThree)
{
    start(true);
    core->messages[9001] = "100%x done %";
    core->messages[9002] = "caf\xC3\xA9 %1%2";
    core->messages[9003] = "[%1|%4|%5|%6]";
    struct Case {
        int32_t id;
        const char* args[6];
        const char* expected;
    };
    const Case cases[] = {
        {2051, {"a", "b", "c", "d"},
         "Error #2051: Security sandbox violation: a cannot evaluate scripting URLs within b (allowScriptAccess is c). "
         "Attempted URL was d."},
        // Without argument 3 the place of %4 stays empty, though argument 4 is given.
        {2051, {"a", "b", nullptr, "d"},
         "Error #2051: Security sandbox violation: a cannot evaluate scripting URLs within b (allowScriptAccess is ). "
         "Attempted URL was ."},
        {9003, {"one", nullptr, "three", "four", nullptr, "six"}, "[one|four|(null)|six]"},
        {9003, {"one", nullptr, nullptr, "four", "five", "six"}, "[one|||]"},
        {9001, {}, "100 done %"},
        {9002, {"\xE2\x82\xAC", nullptr}, "caf\xC3\xA9 \xE2\x82\xAC"},
        {2999, {"x"}, "Error #2999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        String* a[6] = {};
        for (int i = 0; i < 6; ++i)
            a[i] = c.args[i] ? str(c.args[i]) : nullptr;
        EXPECT_EQ(textOf(core->formatErrorMessage(c.id, a[0], a[1], a[2], a[3], a[4], a[5])), c.expected);
    }
}

TEST_F(PlayerAvmCoreTest, WithoutDetailedErrorsAFormattedMessageIsTheNumberAlone)
{
    start(false);
    EXPECT_EQ(textOf(core->formatErrorMessage(2051, str("a"), str("b"), str("c"), str("d"))), "Error #2051");
}

TEST_F(PlayerAvmCoreTest, ThrowPlayerErrorRaisesTheClassWithTheFormattedMessageAndTheId)
{
    start(true);
    const Raised r = raised([&] { core->throwPlayerError(toplevel->argumentErrorClass(), 2027, str("x"), str("-1")); });
    ASSERT_TRUE(r.raised);
    ErrorObject* error = errorOf(r.value);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorID(), 2027);
    EXPECT_EQ(textOf(core->atomToString(error->messageAtom())),
              "Error #2027: Parameter x must be a non-negative number; got -1.");
    EXPECT_TRUE(error->traits()->isSubtypeOf(toplevel->argumentErrorClass()->ivtable()->traits));
}

TEST_F(PlayerAvmCoreTest, TheSamplerRegistersTwentyFiveDistinctLabels)
{
    make(false);
    core->sampler = core->createSampler();
    std::set<std::string> labels;
    for (uint32_t i = 0; i < core->sampler->fakeMethodNames.length(); ++i)
        labels.insert(textOf(core->sampler->fakeMethodNames.get(i)));
    EXPECT_EQ(core->sampler->fakeMethodNames.length(), 25u);
    EXPECT_EQ(labels.size(), 25u);
    // The SWF layer's labels are among them; a label never registered is
    // not found, so no pseudo-frame is pushed for it.
    for (const char* label : {"[abc-decode]", "[swf]", "[parse-query-string]", "[all-complete]", "[io]"}) {
        EXPECT_EQ(labels.count(label), 1u) << label;
        EXPECT_NE(Sampler::pseudoFrameLabel(core, label), nullptr) << label;
    }
    EXPECT_EQ(Sampler::pseudoFrameLabel(core, "[never-registered]"), nullptr);
}

TEST_F(PlayerAvmCoreTest, TheConsoleStreamSendsALineAtItsLineFeedAndKeepsTheRestBuffered)
{
    make(false);
    auto* stream = core->consoleStream();
    stream->writeText("a\nb");
    EXPECT_EQ(trace().text, "a\n");
    EXPECT_EQ(stream->pendingLine(), "b");
    stream->writeText("\n\n");
    EXPECT_EQ(trace().text, "a\nb\n\n");
    // writeN: at most count characters, or up to an earlier NUL; 0 does nothing.
    EXPECT_EQ(stream->writeN("xy\nz", 0), 0);
    EXPECT_EQ(stream->writeN("cd\nefg", 4), 4);
    EXPECT_EQ(trace().text, "a\nb\n\ncd\n");
    EXPECT_EQ(stream->pendingLine(), "e");
    EXPECT_EQ(stream->writeN("h\0i\n", 4), 1);
    EXPECT_EQ(stream->pendingLine(), "eh");
    // The core's console writer prints through the stream.
    core->console.writeCString("!").writeInt(42).writeChar('\n');
    EXPECT_EQ(trace().text, "a\nb\n\ncd\neh!42\n");
}

TEST_F(PlayerAvmCoreTest, ConsoleLinesReachTheDebugOutputOnlyWithDetailedErrorsAndWithoutSuppression)
{
    struct Case {
        bool detailed;
        bool suppress;
        const char* debugText;
    };
    const Case cases[] = {{false, false, ""}, {true, false, "hello\n"}, {true, true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.detailed << c.suppress);
        start(c.detailed);
        core->suppressErrorOutput = c.suppress;
        core->writeConsoleLine("hello");
        EXPECT_EQ(trace().text, "hello\n");
        EXPECT_EQ(debug().text, c.debugText);
        TearDown();
        SetUp();
    }
}

TEST_F(PlayerAvmCoreTest, AnUncaughtErrorPrintsItsTextAndALineFeedToTheTraceOutput)
{
    start(false);
    const Raised r = raised([&] { toplevel->throwTypeError(1009); });
    ASSERT_TRUE(r.raised);
    core->reportUncaughtError(core->exception, toplevel);
    EXPECT_EQ(trace().text, "TypeError: Error #1009\n");
    EXPECT_EQ(debug().text, "");
    EXPECT_FALSE(core->verifyErrorReported());
    // A thrown non-error value prints its string; null prints "(null)".
    trace().text.clear();
    core->reportUncaughtError(Exception::create(core, str("plain")->toAtom()), toplevel);
    core->reportUncaughtError(Exception::create(core, kNullObjectAtom), toplevel);
    EXPECT_EQ(trace().text, "plain\n(null)\n");
}

TEST_F(PlayerAvmCoreTest, AnUncaughtVerifyErrorIsRemembered)
{
    start(false);
    const Raised r = raised([&] { toplevel->throwVerifyError(1107); });
    ASSERT_TRUE(r.raised);
    core->reportUncaughtError(core->exception, toplevel);
    EXPECT_TRUE(core->verifyErrorReported());
    EXPECT_EQ(trace().text, "VerifyError: Error #1107\n");
}

TEST_F(PlayerAvmCoreTest, DetailedUncaughtReportsAlsoGoToTheDebugOutput)
{
    start(true);
    const Raised r = raised([&] { toplevel->throwRangeError(1125); });
    ASSERT_TRUE(r.raised);
    Exception* thrown = Exception::create(core, r.value);
    core->reportUncaughtError(thrown, toplevel);
    const std::string first = trace().text.substr(0, trace().text.find('\n'));
    EXPECT_EQ(first.rfind("RangeError: Error #1125: ", 0), 0u) << first;
    EXPECT_EQ(debug().text.rfind(first + "\n", 0), 0u) << debug().text;
    // An exception the debugger already saw is not printed again on the console.
    trace().text.clear();
    thrown->flags |= Exception::kSeenByDebugger;
    core->reportUncaughtError(thrown, toplevel);
    EXPECT_EQ(trace().text, "");
}

TEST_F(PlayerAvmCoreTest, ScriptConstructionOfANativeOnlyClassRaises2012AndNativeConstructionPasses)
{
    start(true);
    std::vector<int32_t> answers;
    ClassClosure* objectClass = toplevel->builtinClass(0);
    ASSERT_NE(objectClass, nullptr);
    guardAnswers = &answers;
    auto* guarded = newClassObject<GuardedClass>(objectClass->vtable);
    Krgc::GCRoot keep(gc, &guarded, sizeof guarded);

    // From script: no permit.
    Atom argv[1] = {kNullObjectAtom};
    const Raised fromScript = raised([&] { guarded->construct(0, argv); });
    ASSERT_TRUE(fromScript.raised);
    ErrorObject* error = errorOf(fromScript.value);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorID(), 2012);
    EXPECT_EQ(textOf(core->atomToString(error->messageAtom())),
              "Error #2012: " + textOf(core->typeNameForError(objectClass->ivtable()->traits))
                  + " class cannot be instantiated.");
    EXPECT_TRUE(error->traits()->isSubtypeOf(toplevel->argumentErrorClass()->ivtable()->traits));

    // From native code: the permit passes once and is consumed.
    const Raised fromNative = raised([&] {
        const Atom made = core->constructFromNative(guarded, 0, argv);
        EXPECT_TRUE(isNonNullObject(made));
    });
    EXPECT_FALSE(fromNative.raised);
    EXPECT_FALSE(core->nativeConstructionPermitted());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], 0);
}

TEST_F(PlayerAvmCoreTest, ANativeConstructionThatRaisesPassesTheErrorOnAndClearsThePermit)
{
    start(false);
    auto* raising = newClassObject<RaisingClass>(toplevel->builtinClass(0)->vtable);
    Krgc::GCRoot keep(gc, &raising, sizeof raising);
    Atom argv[1] = {kNullObjectAtom};
    int caughtBetween = 0;
    const Raised r = raised([&] {
        // The caller's own frame sees the same error first.
        ExceptionFrame frame;
        frame.catchAction = ExceptionFrame::kRethrow;
        frame.beginTry(core);
        try {
            core->constructFromNative(raising, 0, argv);
        } catch (const ScriptErrorUnwind&) {
            frame.beginCatch();
            ++caughtBetween;
            EXPECT_FALSE(core->nativeConstructionPermitted());
            core->throwException(core->exception);
        }
        frame.endTry();
    });
    EXPECT_EQ(caughtBetween, 1);
    ASSERT_TRUE(r.raised);
    ErrorObject* error = errorOf(r.value);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorID(), 1009);
    EXPECT_FALSE(core->nativeConstructionPermitted());
}

TEST_F(PlayerAvmCoreTest, CheckCallerPermissionThrowsWhatTheCalloutAnswers)
{
    start(false);
    CalloutRecord record;
    auto* callout = new (gc) RecordingCallout(&record);
    Krgc::GCRoot keep(gc, &callout, sizeof callout);
    core->setSecurityCallout(callout);
    tolvane::ScriptObject* domain = toplevel->builtinClass(0)->newScriptObjectInstance();

    EXPECT_FALSE(raised([&] { core->checkCallerPermission("readClipboard", domain); }).raised);
    const Atom refusal = str("refused")->toAtom();
    record.answer = refusal;
    const Raised r = raised([&] { core->checkCallerPermission("writeFile", domain); });
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.value, refusal);
    ASSERT_EQ(record.asked.size(), 2u);
    EXPECT_EQ(textOf(record.asked[0]), "readClipboard");
    EXPECT_EQ(textOf(record.asked[1]), "writeFile");
    EXPECT_EQ(record.domains, (std::vector<tolvane::ScriptObject*>{domain, domain}));
    core->setSecurityCallout(nullptr);
}

TEST_F(PlayerAvmCoreTest, StrictAndGetterClosureFindersAnswerNullForTheWrongKindOfBinding)
{
    start(false);
    // Error instances: "getStackTrace" is a method, "errorID" an accessor,
    // "message" a variable.
    const Raised r = raised([&] { toplevel->throwError(1000); });
    ASSERT_TRUE(r.raised);
    tolvane::ScriptObject* error = atomToObject(r.value);
    struct Case {
        const char* name;
        bool plain;
        bool strict;
        bool getter;
    };
    const Case cases[] = {
        {"getStackTrace", true, true, false},
        {"errorID", true, false, true},
        {"message", false, false, false},
        {"noSuchName", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MethodClosure* plain = core->findMethodClosureByName(error, c.name);
        EXPECT_EQ(plain != nullptr, c.plain);
        EXPECT_EQ(core->findStrictMethodClosureByName(error, c.name) != nullptr, c.strict);
        MethodClosure* getter = core->findGetterClosureByName(error, c.name);
        EXPECT_EQ(getter != nullptr, c.getter);
        if (plain) {
            EXPECT_EQ(plain->receiver(), error->toAtom());
        }
    }
    // The getter closure reads the value.
    MethodClosure* getter = core->findGetterClosureByName(error, "errorID");
    ASSERT_NE(getter, nullptr);
    Atom argv[1] = {error->toAtom()};
    EXPECT_EQ(core->atomToInt32(getter->call(0, argv)), 1000);
}

TEST_F(PlayerAvmCoreTest, ThePlayerMakesItsCoreOnceAndAnswersItsScriptLinesWithIt)
{
    EXPECT_FALSE(player->hasVmCore());
    EXPECT_EQ(player->scriptCore(), nullptr);
    registerCoreLibrary();
    registerApiLibrary();
    player->createVmCore();
    ASSERT_TRUE(player->hasVmCore());
    tolvane::AvmCore* made = player->scriptCore();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(player->deliveryCore(), made);
    EXPECT_TRUE(player->scriptCoreReady());
    auto* playerCore = PlayerAvmCore::of(made);
    EXPECT_EQ(playerCore->corePlayer(), player.get());
    EXPECT_NE(playerCore->builtinPool, nullptr);
    EXPECT_NE(playerCore->playerglobalPool(), nullptr);
    player->createVmCore();
    EXPECT_EQ(player->scriptCore(), made);
    // The core's current error goes to the uncaught-error report.
    m_streamRoot = std::make_unique<Krgc::GCRoot>(gc, m_streams, sizeof m_streams);
    m_streams[0] = new (gc) CapturedStream();
    playerCore->setTraceOutput(m_streams[0]);
    playerCore->exception = Exception::create(playerCore, playerCore->newStringFromUtf8CString("lost")->toAtom());
    player->reportScriptError();
    EXPECT_EQ(trace().text, "lost\n");
    playerCore->setTraceOutput(nullptr);
    player->destroyVmCore();
    EXPECT_FALSE(player->hasVmCore());
}

TEST_F(PlayerAvmCoreTest, ClassicStringsBecomeVmStringsOfTheirSixteenBitCharacters)
{
    make(false);
    const uint16_t left[] = {'a', 0xE9, 0};
    const uint16_t right[] = {0x20AC, 'z', 0};
    StringRep16* joined = StringRep16::concat(StringRep16::createFromUtf16(player.get(), left, 10),
                                             StringRep16::createFromUtf16(player.get(), right, 10));
    ASSERT_FALSE(joined->isFlat());
    String* made = core->newStringFromStringRep16Ref(joined);
    ASSERT_EQ(made->length(), 4);
    const uint16_t expected[] = {'a', 0xE9, 0x20AC, 'z'};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(made->charCodeAt(i), expected[i]) << i;
    EXPECT_EQ(core->newStringFromStringRep16(nullptr), core->kEmptyString);
}

// ---- The stack bound of the running thread

struct DeepRun {
    PlayerAvmCore* core;
    Toplevel* toplevel;
    bool raised = false;
    Atom value = kNullObjectAtom;
    int depth = 0;
};

constexpr int kDeepestLevel = 1 << 24;

// One level of a deep native recursion that checks the stack at each level,
// as nested XML and type applications do.
__attribute__((noinline)) void descend(DeepRun& run, int level)
{
    volatile char pad[256];
    pad[0] = static_cast<char>(level);
    checkXmlStack(run.core, run.toplevel);
    run.depth = level;
    // Far deeper than any test stack holds: the stack check ends it first.
    if (level < kDeepestLevel)
        descend(run, level + 1);
    pad[1] = pad[0];
}

void* runDeep(void* argument)
{
    auto& run = *static_cast<DeepRun*>(argument);
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kCatch;
    frame.beginTry(run.core);
    try {
        descend(run, 0);
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        run.raised = true;
        run.value = run.core->exception->atom;
    }
    frame.endTry();
    return nullptr;
}

TEST_F(PlayerAvmCoreTest, DeepRecursionOnASmallStackRaisesTheStackOverflowError)
{
    start(false);
    for (size_t stackBytes : {size_t{256} << 10, size_t{1} << 20}) {
        SCOPED_TRACE(stackBytes);
        DeepRun run{core, toplevel};
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_attr_init(&attributes), 0);
        ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attributes, runDeep, &run), 0);
        pthread_attr_destroy(&attributes);
        ASSERT_EQ(pthread_join(thread, nullptr), 0);
        ASSERT_TRUE(run.raised);
        ErrorObject* error = errorOf(run.value);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(textOf(core->atomToString(error->messageAtom())), "Error #1023");
        // The recursion went deep, and stopped inside the thread's stack.
        EXPECT_GT(run.depth, 100);
        EXPECT_LT(static_cast<size_t>(run.depth) * 256, stackBytes);
    }
}


// What a thread reports of its own stack bound, read on the thread itself.
struct BoundOfThread {
    uintptr_t bound = 0;
    uintptr_t local = 0;
    uintptr_t again = 0;
};

void* readBoundOnThread(void* argument)
{
    auto& seen = *static_cast<BoundOfThread*>(argument);
    volatile char marker = 0;
    seen.local = reinterpret_cast<uintptr_t>(&marker);
    seen.bound = PlayerAvmCore::threadStackBound();
    seen.again = PlayerAvmCore::threadStackBound();
    return nullptr;
}

// Every try block of script sets the stack limit: the bound is each
// thread's own (below its running frames, within its stack) and cheap to
// ask for again and again.
TEST_F(PlayerAvmCoreTest, EachThreadHasItsOwnStackBoundAndTryBlocksEnterCheaply)
{
    start(false);
    BoundOfThread main;
    readBoundOnThread(&main);
    ASSERT_NE(main.bound, 0u);
    EXPECT_LT(main.bound, main.local);
    EXPECT_EQ(main.again, main.bound);
    for (size_t stackBytes : {size_t{256} << 10, size_t{1} << 20}) {
        SCOPED_TRACE(stackBytes);
        BoundOfThread other;
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_attr_init(&attributes), 0);
        ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attributes, readBoundOnThread, &other), 0);
        pthread_attr_destroy(&attributes);
        ASSERT_EQ(pthread_join(thread, nullptr), 0);
        EXPECT_NE(other.bound, main.bound) << "not the main thread's";
        EXPECT_LT(other.bound, other.local);
        EXPECT_LE(other.local - other.bound, stackBytes);
        EXPECT_EQ(other.again, other.bound);
    }
    // Each entry sets the limit from the bound: 20,000 entries take well
    // under half a second (reading the main thread's attributes each time
    // takes many seconds).
    constexpr int kEntries = 20000;
    const double begin = testsupport::threadCpuSeconds();
    for (int i = 0; i < kEntries; ++i) {
        ExceptionFrame frame;
        frame.beginTry(core);
        frame.endTry();
    }
    const double elapsed = testsupport::threadCpuSeconds() - begin;
    EXPECT_LT(elapsed, 0.5 * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(core->stackLimit, main.bound + PlayerAvmCore::kStackMargin);
}

}  // namespace
