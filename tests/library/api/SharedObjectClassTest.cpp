// The compiled SharedObject on a headless player whose documents live in a
// temporary folder: getLocal through the class, setProperty and flush
// writing a file that the next player run reads back; the operations of a
// never-bound object (2139, 2130, size 0); flush's answers by the core's
// (a recording core stands in front of the store for "pending" and false);
// setProperty's loose equality; send and fps through the bridge; the
// folder operations' errors; SharedObjectFlushStatus; a Responder made
// with a null result function; and compiled content (netapp/) that keeps a
// value in a SharedObject over two player runs and reads a query into
// URLVariables.
#include "tests/library/api/EventClassesFixture.h"
#include "tests/library/api/PlayerApplicationBlock.h"

#include "netapp.ids.h"

#include "api/net/AvmBridgeObject.h"
#include "api/net/ResponderObject.h"
#include "api/net/SharedObjectObject.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "api/net/AS3SharedObject.h"
#include "storage/sharedobjects/SharedObjectConnection.h"
#include "storage/sharedobjects/SharedObjectNative.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"
#include "tests/support/foundation/TestPhaseProcess.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/compiled/ApplicationDescriptors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Drives the compiled SharedObject class through script calls on a real player and checks what
// lands on disk, what scripts see and what goes over a connection. Calls run inside a code context
// for a test URL, so they count as code of a movie, and restart() tears the player down and brings
// up another on the same folder to prove that values persist. A replaceable core handler, kept in
// function-level statics, records operations and can fake the answer of a flush. The remote tests
// feed hand-built big-endian messages to the player and read back the requests that a recording
// connection collected.
constexpr int32_t kSharedObjectNatives = 2106;

// What the stand-in core answers for a flush, and the operations it saw.
struct FlushAnswer {
    // kStore lets the real store answer. The other three replace its answer with the string
    // "pending", with false, or with the integer 1.
    enum Kind { kStore, kPending, kFalse, kNumber } kind = kStore;
    // Method numbers below 100, in the order they arrived. answerFlushes() empties the list, and a
    // test may clear it to look at one stretch of calls.
    std::vector<uint32_t> seen;
};
// The core handler is a plain function that can't capture the fixture, so its settings live in a
// static that both the tests and the handler reach through this accessor.
FlushAnswer& flushAnswer()
{
    static FlushAnswer answer;
    return answer;
}
// Holds the handler that was in place before the recording one. answerFlushes() has to fill it
// first, because answeringDispatcher() calls it without a null check.
ClassicNativeHandler& storeDispatcher()
{
    static ClassicNativeHandler handler = nullptr;
    return handler;
}
// Records every operation on an instance, answers a flush as asked, and
// hands everything else to the store.
void answeringDispatcher(NativeCallInfo* call)
{
    const auto method = static_cast<uint32_t>(call->methodIndex);
    // Numbers from 100 up are passed on but not recorded, so they don't show in the lists the
    // tests compare.
    if (method < 100)
        flushAnswer().seen.push_back(method);
    // A flush with a faked answer never reaches the store, so it writes nothing. With kStore the
    // call falls through to the real handler below.
    if (method == sharedobjectnative::kFlush && flushAnswer().kind != FlushAnswer::kStore) {
        switch (flushAnswer().kind) {
        // The size 8 is the seven letters of "pending" plus the terminating zero.
        case FlushAnswer::kPending: call->result.setCString(call->player, "pending", 8); break;
        case FlushAnswer::kFalse: call->result = ::ScriptAtom::boolean(false); break;
        // Only kNumber gets here, since kStore was excluded above. The integer 1 tests that the
        // class compares the answer with true loosely.
        default: call->result = ::ScriptAtom::integer(1); break;
        }
        return;
    }
    storeDispatcher()(call);
}

class SharedObjectClassTest : public EventClassesFixture {
protected:
    // Picks the folder once per test and leaves the player to start(), so that restart() can make
    // another player without changing the folder.
    void SetUp() override
    {
        // A phase run in a child process works in its parent's folder.
        if (const char* given = std::getenv(kFolderVariable)) {
            folder = given;
            // The parent still needs the files after the child exits, so the child must not delete
            // the folder in TearDown.
            ownsFolder = false;
        } else {
            // mkdtemp writes the final name over the X characters, so the pattern has to be a
            // writable array and not a pointer to a literal.
            char pattern[] = "/tmp/zinth-shared-object-class-XXXXXX";
            ASSERT_NE(::mkdtemp(pattern), nullptr);
            folder = pattern;
        }
        start();
    }
    void start()
    {
        // The folder is set before the base SetUp, so it is already in place while that brings the
        // player up.
        globals.setResourceFolder(folder.c_str());
        EventClassesFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the lines below would go on to use a player or collector that may not exist.
        if (HasFatalFailure())
            return;
        // The collector is told about m_code here because the fixture itself is not one of its
        // objects. The root comes before the allocation, so the new code context is reachable as
        // soon as it is stored.
        m_codeRoot = std::make_unique<Krgc::GCRoot>(gc, &m_code, sizeof m_code);
        m_code.context = player->securityContextTable().contextForUrl("http://one.test/game.swf", 10);
        ASSERT_NE(m_code.context, nullptr);
        // Forces the context's security decision to allow, so the tests meet the rules of the
        // class and not a refusal that depends on the test URL.
        m_code.context->setForcedDecision(SecurityContext::kForceAllow);
        m_code.code = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(toplevel->codeContext()->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)),
                              nullptr, m_code.context);
    }
    // Undoes start() in reverse. The global tables are reset first because they outlive the player
    // and would leak into the next test, and the root is released while the collector still
    // exists, before the base TearDown.
    void stop()
    {
        ApplicationDescriptors::install(nullptr, 0);
        // A null handler puts the default back: answerFlushes() installs null and then reads the
        // store's handler from the same slot.
        AvmBridgeObject::installCoreDispatcher(kSharedObjectNatives, nullptr);
        m_code = {};
        m_codeRoot.reset();
        EventClassesFixture::TearDown();
    }
    void TearDown() override
    {
        stop();
        // Errors while removing the folder go into this code and are dropped, so a failed cleanup
        // neither throws nor fails the test.
        std::error_code ignored;
        if (ownsFolder)
            std::filesystem::remove_all(folder, ignored);
    }
    // The player shuts down (its shared objects flushed); a new one starts
    // on the same documents folder.
    void restart()
    {
        // The shutdown has to come while the player is still whole, before stop() dismantles it.
        // Script objects obtained earlier belong to the old player and must be fetched again
        // afterwards.
        player->shutdown();
        stop();
        start();
    }
    // The stand-in core in front of the store.
    void answerFlushes(FlushAnswer::Kind kind)
    {
        // The recorder is taken out before the current handler is read. On a second call, as in
        // the loop over the flush cases, storeDispatcher() would otherwise be set to
        // answeringDispatcher itself, and every forwarded call would recurse without end.
        AvmBridgeObject::installCoreDispatcher(kSharedObjectNatives, nullptr);
        storeDispatcher() = AvmBridgeObject::coreDispatcher(kSharedObjectNatives);
        flushAnswer() = {};
        flushAnswer().kind = kind;
        AvmBridgeObject::installCoreDispatcher(kSharedObjectNatives, answeringDispatcher);
    }

    // The body as code of the movie; what it raises.
    Raised asMovie(const std::function<void()>& body)
    {
        // While this guard lives, the movie's code context is the running one, so natives that ask
        // who is calling find the context for one.test.
        MethodFrameGuard running(core, m_code.code);
        return raised(body);
    }
    ScriptObject* sharedObjectClass() { return apiClass("zinth.net.SharedObject"); }
    // Fails the test if getLocal raises, and gives null if the answer is null or an object of
    // another class. Callers therefore assert on the pointer before using it.
    SharedObjectObject* getLocal(const char* name)
    {
        Atom made = kUndefinedAtom;
        const Raised r = asMovie([&] { made = callOf(sharedObjectClass(), "getLocal", {str(name)}); });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        return isNonNullObject(made) ? keep(dynamic_cast<SharedObjectObject*>(atomToObject(made))) : nullptr;
    }
    // object.name(args...) letting what it raises through.
    Atom callOf(ScriptObject* object, const char* name, std::initializer_list<Atom> args = {})
    {
        const Atom function = toplevel->getPublicProperty(object, name);
        // The receiver goes in slot 0 and the arguments follow, but the count passed to call()
        // leaves the receiver out: setProperty("volume", 7) makes three slots and a count of 2.
        std::vector<Atom> argv{object->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        // A missing member raises TypeError 1006 as script code would see it. The throw leaves the
        // function, so the next line never dereferences a value that isn't an object.
        if (!isNonNullObject(function))
            toplevel->throwTypeError(1006);
        return atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
    }
    // What object.name(args...) raised as content of the movie, and its result.
    Raised callAsMovie(ScriptObject* object, const char* name, std::initializer_list<Atom> args = {},
                       Atom* result = nullptr)
    {
        return asMovie([&] {
            const Atom answer = callOf(object, name, args);
            // Reached only if the call returned. When it raises, the caller's variable keeps its
            // former value, which matters where one Atom is reused for several calls.
            if (result)
                *result = answer;
        });
    }
    // Searches subfolders too, because the store chooses its own layout below the folder.
    // Directories are not counted.
    std::vector<std::string> files() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file())
                found.push_back(entry.path().string());
        }
        return found;
    }

    // The net application block loaded as the movie's code: its script's
    // global object.
    ScriptObject* loadContent()
    {
        // The table is static, so it is still there after this function returns. stop() uninstalls
        // it, which is why content has to be loaded again after a restart.
        const AotAbcInfo* const table[] = {&aot::netapp::kAbcInfo};
        ApplicationDescriptors::install(table, 1);
        std::vector<uint8_t> bytes = readApplicationStub(ZINTH_NETAPP_STUB);
        ScriptObject* global = nullptr;
        const Raised r = raised([&] {
            ScriptEnv* entry = loadPlayerApplicationBlock(core, toplevel, bytes, m_code.context);
            // Runs the script's initializer if it has not run yet. It sits inside raised(), so an
            // error from that initializer is reported like one from loading.
            global = entry->initializedGlobal();
        });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        return keep(global);
    }

    // A parent test passes its folder and the phase name to the child process through these two
    // environment variables.
    static constexpr const char* kFolderVariable = "ZINTH_TEST_SHARED_OBJECT_FOLDER";
    static constexpr const char* kPhaseVariable = "ZINTH_TEST_SHARED_OBJECT_PHASE";
    std::string folder;
    bool ownsFolder = true;

private:
    // Kept as a plain struct so that one root can cover both pointers by address and size, and so
    // that assigning {} clears them together.
    struct Code {
        SecurityContext* context;
        PlayerCodeContext* code;
    } m_code = {};
    std::unique_ptr<Krgc::GCRoot> m_codeRoot;
};

// setProperty and flush write the object's file; the next run reads it.
TEST_F(SharedObjectClassTest, APropertySetAndFlushedIsReadBackByTheNextRun)
{
    SharedObjectObject* prefs = getLocal("prefs");
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(getLocal("prefs"), prefs) << "one script object per open object";
    ASSERT_FALSE(callAsMovie(prefs, "setProperty", {str("volume"), integer(7)}).raised);
    ASSERT_FALSE(callAsMovie(prefs, "setProperty", {str("name"), str("ada")}).raised);
    // setProperty only marks the value as changed locally. The mark is checked before the flush,
    // while it is still pending.
    EXPECT_EQ(prefs->propertyState("volume"), SharedObjectObject::kChangedLocally);
    Atom status = kUndefinedAtom;
    const Raised flushed = callAsMovie(prefs, "flush", {}, &status);
    ASSERT_FALSE(flushed.raised) << flushed.className << " " << flushed.id;
    EXPECT_EQ(printed(status), "flushed");
    Atom size = kUndefinedAtom;
    ASSERT_FALSE(asMovie([&] { size = toplevel->getPublicProperty(prefs, "size"); }).raised);
    EXPECT_GT(core->atomToInt32(size), 0);
    const std::vector<std::string> written = files();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find("prefs"), std::string::npos) << written[0];

    // From here prefs points into the player that was shut down, so the object is fetched again
    // under the same name.
    restart();
    SharedObjectObject* again = getLocal("prefs");
    ASSERT_NE(again, nullptr);
    ScriptObject* data = again->get_data();
    EXPECT_EQ(core->atomToInt32(toplevel->getPublicProperty(data, "volume")), 7);
    EXPECT_EQ(printed(toplevel->getPublicProperty(data, "name")), "ada");

    // clear empties the data and the file goes.
    ASSERT_FALSE(callAsMovie(again, "clear").raised);
    // The property is gone from the live data as well, and the empty listing below shows that the
    // file was deleted and not just rewritten empty.
    EXPECT_TRUE(isUndefinedAtom(toplevel->getPublicProperty(again->get_data(), "volume")));
    EXPECT_TRUE(files().empty());
}

// flush by the core's answer; setProperty by loose equality.
TEST_F(SharedObjectClassTest, FlushAnswersAndLooseEquality)
{
    SharedObjectObject* so = getLocal("rows");
    ASSERT_NE(so, nullptr);
    struct Case {
        FlushAnswer::Kind kind;
        const char* result;
        int32_t error;
    };
    const Case cases[] = {
        {FlushAnswer::kStore, "flushed", 0},
        {FlushAnswer::kPending, "pending", 0},
        {FlushAnswer::kFalse, nullptr, 2130},
        {FlushAnswer::kNumber, "flushed", 0},  // 1 == true
    };
    for (const Case& c : cases) {
        // Reinstalls the recorder for each case, which also empties the list, so the check at the
        // end of the loop sees the operations of this one flush.
        answerFlushes(c.kind);
        Atom status = kUndefinedAtom;
        const Raised r = callAsMovie(so, "flush", {integer(10)}, &status);
        if (c.error) {
            EXPECT_TRUE(r.raised);
            EXPECT_EQ(r.className, "Error");
            // False is not passed to the script as a result: flush turns it into Error 2130.
            // Pending is an ordinary return value.
            EXPECT_EQ(r.id, c.error);
        } else {
            EXPECT_FALSE(r.raised) << r.id;
            EXPECT_EQ(printed(status), c.result);
        }
        // Holds for each kind of answer: one flush call from script makes exactly one core
        // operation, with no retry after false.
        EXPECT_EQ(flushAnswer().seen, (std::vector<uint32_t>{sharedobjectnative::kFlush}));
    }
    answerFlushes(FlushAnswer::kStore);

    // "1" == 1: nothing changes, nothing is marked.
    ASSERT_FALSE(callAsMovie(so, "setProperty", {str("level"), integer(1)}).raised);
    // "level" did not exist yet, and undefined is not loosely equal to 1, so this first call does
    // mark it.
    EXPECT_EQ(so->propertyState("level"), SharedObjectObject::kChangedLocally);
    SharedObjectObject* fresh = getLocal("other");
    ASSERT_NE(fresh, nullptr);
    // Written straight into the data object, bypassing setProperty, so the property has a value
    // but no mark. Any mark seen afterwards must come from the call under test.
    toplevel->setPublicProperty(fresh->get_data(), "level", integer(1));
    ASSERT_FALSE(callAsMovie(fresh, "setProperty", {str("level"), str("1")}).raised);
    EXPECT_EQ(fresh->propertyState("level"), 0);
    // The value is still the integer 1, so the string was not stored either. An equal value leaves
    // both the data and the mark alone.
    EXPECT_EQ(toplevel->getPublicProperty(fresh->get_data(), "level"), integer(1));
    // undefined == null: a missing property set to null is left alone.
    ASSERT_FALSE(callAsMovie(fresh, "setProperty", {str("none")}).raised);
    EXPECT_EQ(fresh->propertyState("none"), 0);
    ASSERT_FALSE(callAsMovie(fresh, "setProperty", {str("level"), integer(2)}).raised);
    EXPECT_EQ(fresh->propertyState("level"), SharedObjectObject::kChangedLocally);

    // send and fps reach the core with their numbers.
    flushAnswer().seen.clear();
    AvmBridgeObject::installCoreDispatcher(kSharedObjectNatives, answeringDispatcher);
    ASSERT_FALSE(callAsMovie(fresh, "send", {str("hello"), integer(1)}).raised);
    // Setting the property runs its setter, which is what sends the core operation.
    ASSERT_FALSE(asMovie([&] { toplevel->setPublicProperty(fresh, "fps", num(12)); }).raised);
    ASSERT_FALSE(callAsMovie(fresh, "close").raised);
    EXPECT_EQ(flushAnswer().seen, (std::vector<uint32_t>{sharedobjectnative::kSend, sharedobjectnative::kSetFps,
                                                         sharedobjectnative::kClose}));
}

// A SharedObject never bound: connect 2139, flush 2130, size 0; the class's
// other rules.
TEST_F(SharedObjectClassTest, AnUnboundObjectAndTheClassRules)
{
    // Made with the constructor and not through getLocal or getRemote, so no stored object stands
    // behind it.
    ScriptObject* unbound = nullptr;
    asMovie([&] { unbound = constructNamed("zinth.net.SharedObject", {}); });
    ASSERT_NE(unbound, nullptr) << lastError.className << " " << lastError.id;
    ASSERT_NE(dynamic_cast<SharedObjectObject*>(unbound), nullptr);
    struct Case {
        const char* member;
        std::initializer_list<Atom> args;
        const char* className;
        int32_t id;
    };
    const Case cases[] = {
        {"connect", {kNullObjectAtom}, "Error", 2139},
        {"flush", {}, "Error", 2130},
        {"setDirty", {str("x")}, "Error", 2159},
    };
    for (const Case& c : cases) {
        const Raised r = callAsMovie(unbound, c.member, c.args);
        EXPECT_TRUE(r.raised) << c.member;
        EXPECT_EQ(r.className, c.className) << c.member;
        EXPECT_EQ(r.id, c.id) << c.member;
    }
    // Reading size, close and clear are harmless on an unbound object: they raise nothing, while
    // the three members above do.
    EXPECT_EQ(core->atomToInt32(toplevel->getPublicProperty(unbound, "size")), 0);
    EXPECT_FALSE(callAsMovie(unbound, "close").raised);
    EXPECT_FALSE(callAsMovie(unbound, "clear").raised);

    ScriptObject* cls = sharedObjectClass();
    // The default is a property of the class and is copied into an object when it is opened. It is
    // set to 0 for one object and then back to 3.
    EXPECT_EQ(core->atomToInt32(toplevel->getPublicProperty(cls, "defaultObjectEncoding")), 3);
    toplevel->setPublicProperty(cls, "defaultObjectEncoding", integer(0));
    SharedObjectObject* amf0 = getLocal("amf0");
    ASSERT_NE(amf0, nullptr);
    EXPECT_EQ(amf0->objectEncodingField(), 0u) << "a new object takes the default";
    toplevel->setPublicProperty(cls, "defaultObjectEncoding", integer(3));

    struct FolderCase {
        const char* member;
        Atom url;
        const char* className;
        int32_t id;
    };
    const FolderCase folders[] = {
        {"deleteAll", kNullObjectAtom, "TypeError", 2007},
        {"getDiskUsage", kNullObjectAtom, "TypeError", 2007},
        // Content that is not privileged gets no answer.
        {"getDiskUsage", str("http://one.test/"), "IllegalOperationError", 2014},
    };
    for (const FolderCase& c : folders) {
        const Raised r = callAsMovie(cls, c.member, {c.url});
        EXPECT_TRUE(r.raised) << c.member;
        EXPECT_EQ(r.className, c.className) << c.member;
        EXPECT_EQ(r.id, c.id) << c.member;
    }

    ScriptObject* flushStatus = apiClass("zinth.net.SharedObjectFlushStatus");
    ASSERT_NE(flushStatus, nullptr);
    EXPECT_EQ(printed(toplevel->getPublicProperty(flushStatus, "FLUSHED")), "flushed");
    EXPECT_EQ(printed(toplevel->getPublicProperty(flushStatus, "PENDING")), "pending");
    EXPECT_NE(constructNamed("zinth.net.SharedObjectFlushStatus", {}), nullptr);
    EXPECT_FALSE(lastError.raised);
}

// A Responder made with a null result function: constructed, and an answer
// for it calls nothing.
TEST_F(SharedObjectClassTest, AResponderWithoutAResultFunction)
{
    ScriptObject* made = constructNamed("zinth.net.Responder", {kNullObjectAtom});
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    auto* responder = dynamic_cast<ResponderObject*>(made);
    ASSERT_NE(responder, nullptr);
    EXPECT_EQ(responder->result(), nullptr);
    EXPECT_EQ(responder->status(), nullptr);
    // With no function to call the helper answers false and raises nothing, so callers need no
    // null check of their own.
    EXPECT_FALSE(invokeClosureCatching(responder, responder->result(), str("answer")))
        << "nothing is called for the missing function";
}

// Real use over two processes: a first run of this program sets "level"
// and an array of about 100 KB in getLocal("game") and flushes; its player
// shuts down with the process; a second process reads both back.
TEST_F(SharedObjectClassTest, ASecondProcessReadsWhatTheFirstFlushed)
{
    // The order matters: the write phase asserts an empty folder and the read phase needs its
    // file. Both children get this test's folder and leave it in place, and this process opens no
    // shared object of its own there.
    for (const char* phase : {"write", "read"}) {
        // The child is this same program running a single disabled case. Zero means that its
        // assertions passed.
        EXPECT_EQ(testsupport::runTestPhaseInChild("SharedObjectClassTest.DISABLED_PhaseOfTwoProcesses",
                                                   {{kFolderVariable, folder}, {kPhaseVariable, phase}}),
                  0)
                << "the " << phase << " phase failed (its output is above)";
    }
    EXPECT_EQ(files().size(), 1u) << "the one object's file";
}

// One phase of the case above, run only as its child.
TEST_F(SharedObjectClassTest, DISABLED_PhaseOfTwoProcesses)
{
    // The DISABLED_ prefix keeps the case out of ordinary runs. If it is started by hand without
    // the variable, it stops here.
    const char* phase = std::getenv(kPhaseVariable);
    ASSERT_NE(phase, nullptr);
    constexpr uint32_t kCount = 32768;
    SharedObjectObject* game = getLocal("game");
    ASSERT_NE(game, nullptr);
    if (std::string(phase) == "write") {
        ASSERT_TRUE(files().empty()) << "a fresh folder";
        auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
        ArrayObject* list = keep(arrays->newArray(kCount));
        // Each element depends on its index, so lost, shifted or swapped elements show up on
        // reading. The largest is 32767 * 37 = 1212379, well within int32.
        for (uint32_t i = 0; i < kCount; ++i)
            list->setUintProperty(i, integer(static_cast<int32_t>(i * 37)));
        ASSERT_FALSE(callAsMovie(game, "setProperty", {str("level"), integer(3)}).raised);
        ASSERT_FALSE(callAsMovie(game, "setProperty", {str("list"), list->toAtom()}).raised);
        Atom status = kUndefinedAtom;
        ASSERT_FALSE(callAsMovie(game, "flush", {}, &status).raised);
        EXPECT_EQ(printed(status), "flushed");
        const std::vector<std::string> written = files();
        ASSERT_EQ(written.size(), 1u);
        // The bound is 92160 bytes, a little under three bytes for each of the 32768 elements, so
        // a file holding only part of the list would fall short.
        EXPECT_GT(std::filesystem::file_size(written[0]), 90u * 1024) << "about 100 KB";
        return;
    }
    ScriptObject* data = game->get_data();
    EXPECT_EQ(core->atomToInt32(toplevel->getPublicProperty(data, "level")), 3);
    auto* list = dynamic_cast<ArrayObject*>(atomToObject(toplevel->getPublicProperty(data, "list")));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getLength(), kCount);
    uint32_t wrong = 0;
    // Mismatches are counted and checked once, so a broken list gives one failure and not up to
    // 32768.
    for (uint32_t i = 0; i < kCount; ++i)
        wrong += core->atomToInt32(list->getUintProperty(i)) != static_cast<int32_t>(i * 37);
    EXPECT_EQ(wrong, 0u);
}

// Content keeps a value over two player runs and reads a query whose name
// repeats.
TEST_F(SharedObjectClassTest, ContentKeepsAValueAcrossRunsAndReadsAQuery)
{
    ScriptObject* content = loadContent();
    ASSERT_NE(content, nullptr);
    Atom answer = kUndefinedAtom;
    Raised r = callAsMovie(content, "keep", {str("prefs"), str("volume"), integer(7)}, &answer);
    ASSERT_FALSE(r.raised) << r.className << " " << r.id;
    EXPECT_EQ(printed(answer), "flushed");
    r = callAsMovie(content, "written", {str("a=1&b=2&a=3")}, &answer);
    ASSERT_FALSE(r.raised) << r.className << " " << r.id;
    const std::string text = printed(answer);
    // The content answers the values of "a", then a bar, then the query written out again. The
    // repeated name keeps both values in order, hence "1,3".
    EXPECT_EQ(text.substr(0, 4), "1,3|");
    for (const char* pair : {"a=1", "a=3", "b=2"})
        EXPECT_NE(text.find(pair), std::string::npos) << text;
    // Four characters for "1,3|" and eleven for three pairs of three characters joined by two
    // ampersands. The order of the pairs is left open, so only the length and each pair are
    // checked.
    EXPECT_EQ(text.size(), 4 + 11u) << text;

    restart();
    content = loadContent();
    ASSERT_NE(content, nullptr);
    r = callAsMovie(content, "kept", {str("prefs"), str("volume")}, &answer);
    ASSERT_FALSE(r.raised) << r.className << " " << r.id;
    EXPECT_EQ(printed(answer), "7");
}

// ---- Remote objects

// A connection that records what a remote object sends.
class ScriptRecordingConnection final : public SharedObjectConnection {
public:
    std::string sharedObjectConnectionUri() override { return "rtmp://localhost/app"; }
    uint32_t sharedObjectConnectionEncoding() override { return encoding; }
    SecurityContext* sharedObjectConnectionContext() override { return nullptr; }
    uint32_t sharedObjectNetworkTimer() override { return 1000; }
    void sendSharedObjectMessage(uint8_t kind, const uint8_t* body, uint32_t length) override
    {
        // Copies the bytes, because the body is only a pointer lent for the duration of the call.
        sent.push_back({kind, std::vector<uint8_t>(body, body + length)});
    }
    // The event types of a sent message (after its header).
    std::vector<uint8_t> types(size_t i) const
    {
        const auto& [kind, b] = sent.at(i);
        // Skips the header: one extra byte for the AMF3 kind, a two-byte name length, the name and
        // twelve more bytes. For "room" in an AMF3 message the events start at 1 + 2 + 4 + 12 =
        // 19.
        uint32_t at = kind == kKindAmf3 ? 1 : 0;
        at += 2 + ((uint32_t(b[at]) << 8) | b[at + 1]) + 12;
        std::vector<uint8_t> out;
        // An event begins with a type byte and a four-byte length, so fewer than five bytes left
        // means there is no further event.
        while (at + 5 <= b.size()) {
            out.push_back(b[at]);
            at += 5 + ((uint32_t(b[at + 1]) << 24) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 8) | b[at + 4]);
        }
        return out;
    }
    // Tests may change this before connecting, since the remote object asks its connection for the
    // encoding.
    uint32_t encoding = 3;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> sent;
};

// Big-endian message bytes.
struct MessageBytes {
    std::vector<uint8_t> b;
    MessageBytes& u8(uint8_t v) { b.push_back(v); return *this; }
    // The wider writers are built from the narrower ones, high half first: u16(0x0102) appends 01
    // and then 02.
    MessageBytes& u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    MessageBytes& u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
    // The length prefix has 16 bits, so a text must be at most 65535 bytes long.
    MessageBytes& text(const std::string& t) { u16(uint16_t(t.size())); b.insert(b.end(), t.begin(), t.end()); return *this; }
    MessageBytes& raw(const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); return *this; }
    MessageBytes& number(double x)
    {
        // Writes an AMF0 number: the marker byte 0 and then the eight bytes of the double, high
        // byte first. 7.0 becomes 00 40 1C followed by six zero bytes.
        uint64_t bits;
        std::memcpy(&bits, &x, 8);
        return u8(0).u32(uint32_t(bits >> 32)).u32(uint32_t(bits));
    }
    MessageBytes& event(uint8_t type, const MessageBytes& payload)
    {
        // The length counts the payload only, not the five bytes in front. For "score" with a
        // number it is 2 + 5 + 9 = 16, and the whole event takes 21 bytes.
        return u8(type).u32(uint32_t(payload.b.size())).raw(payload.b);
    }
};

class RemoteSharedObjectClassTest : public SharedObjectClassTest {
protected:
    SharedObjectObject* getRemote(const char* name, Atom persistence = kFalseAtom)
    {
        Atom made = kUndefinedAtom;
        const Raised r = asMovie([&] {
            made = callOf(sharedObjectClass(), "getRemote", {str(name), str("rtmp://localhost/app"), persistence});
        });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        return isNonNullObject(made) ? keep(dynamic_cast<SharedObjectObject*>(atomToObject(made))) : nullptr;
    }
    // A message of the AMF3 kind for the object's name.
    bool receive(const MessageBytes& events, const char* name = "room")
    {
        MessageBytes message;
        // Follows the header layout that types() skips: a leading byte, the name with its length,
        // and three 32-bit fields making twelve bytes.
        message.u8(0).text(name).u32(1).u32(0).u32(0).raw(events.b);
        // The result tells whether the player accepted the message. A malformed one gives false.
        return player->sharedObjects()->dispatchRemoteMessage(SharedObjectConnection::kKindAmf3, message.b.data(),
                                                              uint32_t(message.b.size()), &connection);
    }
    // Each "sync" event's change list as code:name[:oldValue] entries.
    void recordSyncs(SharedObjectObject* so)
    {
        listen(so, "sync", [this](EventObject* event) {
            std::vector<std::string> entries;
            Atom list = toplevel->getPublicProperty(event, "changeList");
            ScriptObject* array = atomToObject(list);
            const uint32_t n = static_cast<uint32_t>(core->atomToNumber(toplevel->getPublicProperty(array, "length")));
            for (uint32_t i = 0; i < n; ++i) {
                ScriptObject* entry = atomToObject(array->getUintProperty(i));
                // The name and old value are added only if the entry has them, so a clear is just
                // "clear" while a rejected change of x from 1 reads "reject:x:1".
                std::string text = printed(toplevel->getPublicProperty(entry, "code"));
                const Atom name = toplevel->getPublicProperty(entry, "name");
                if (!isUndefinedAtom(name))
                    text += ":" + printed(name);
                const Atom old = toplevel->getPublicProperty(entry, "oldValue");
                if (!isUndefinedAtom(old))
                    text += ":" + printed(old);
                entries.push_back(text);
            }
            syncs.push_back(entries);
        });
    }
    std::string dataValue(SharedObjectObject* so, const char* name)
    {
        const Atom value = toplevel->getPublicProperty(so->get_data(), name);
        // A missing property gets its own text, so it can't be mistaken for a stored value that
        // prints as an empty string.
        return isUndefinedAtom(value) ? "(none)" : printed(value);
    }
    uint8_t state(SharedObjectObject* so, const char* name) { return so->propertyState(name); }

    // A member of the fixture, so it outlives the record that was connected to it, even if a test
    // ends early at a failed assertion.
    ScriptRecordingConnection connection;
    std::vector<std::vector<std::string>> syncs;
};

TEST_F(RemoteSharedObjectClassTest, GetRemoteRulesAndTheEncodingOfARemoteObject)
{
    ScriptObject* cls = sharedObjectClass();
    const struct {
        std::vector<Atom> args;
        const char* className;
        int32_t id;
    } refusals[] = {
            {{kNullObjectAtom}, "TypeError", 2007},
            {{str("room"), str("rtmp://localhost/app"), integerToAtom(5)}, "ArgumentError", 2005},
            {{str("room"), str("rtmp://localhost/app"), kNullObjectAtom}, "ArgumentError", 2005},
    };
    for (const auto& c : refusals) {
        const Raised r = asMovie([&] {
            // Does the steps of callOf() by hand, because the arguments are in a vector here and
            // callOf() takes an initializer list.
            const Atom function = toplevel->getPublicProperty(cls, "getRemote");
            std::vector<Atom> argv{cls->toAtom()};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            atomToObject(function)->call(static_cast<int32_t>(c.args.size()), argv.data());
        });
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.className, c.className);
        EXPECT_EQ(r.id, c.id);
    }
    SharedObjectObject* so = getRemote("room");
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(getRemote("room"), so) << "one script object per remote object";
    // The persistence argument is part of the identity: the same name and address with "/" give a
    // different object from the one made with false.
    SharedObjectObject* persistent = getRemote("room", str("/"));
    ASSERT_NE(persistent, nullptr);
    EXPECT_NE(persistent, so);
    ASSERT_NE(so->record(), nullptr);
    EXPECT_EQ(so->record()->m_remoteUri, "rtmp://localhost/app");

    // Unconnected, a remote object answers the encoding new connections
    // take; the property is read-only.
    ScriptObject* netConnection = apiClass("zinth.net.NetConnection");
    ASSERT_NE(netConnection, nullptr);
    Atom encoding = kUndefinedAtom;
    EXPECT_FALSE(callAsMovie(so, "toString").raised);
    EXPECT_FALSE(asMovie([&] { encoding = toplevel->getPublicProperty(so, "objectEncoding"); }).raised);
    EXPECT_EQ(printed(encoding), "3");
    // The object already exists when the default changes, yet it answers 0 below, so an
    // unconnected object looks the default up at each read and keeps no copy.
    EXPECT_FALSE(asMovie([&] { toplevel->setPublicProperty(netConnection, "defaultObjectEncoding", integerToAtom(0)); }).raised);
    EXPECT_FALSE(asMovie([&] { encoding = toplevel->getPublicProperty(so, "objectEncoding"); }).raised);
    EXPECT_EQ(printed(encoding), "0");
    const Raised write = asMovie([&] { toplevel->setPublicProperty(so, "objectEncoding", integerToAtom(3)); });
    EXPECT_EQ(write.className, "ReferenceError");
    EXPECT_EQ(write.id, 1074);
    // Connected, it answers its connection's, and sends in it.
    connection.encoding = 3;
    so->record()->connectRemote(&connection, "");
    EXPECT_FALSE(asMovie([&] { encoding = toplevel->getPublicProperty(so, "objectEncoding"); }).raised);
    EXPECT_EQ(printed(encoding), "3");
    // Connecting sends one message by itself, with no change made and no update asked for.
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0].first, SharedObjectConnection::kKindAmf3);
    so->record()->disconnect();
}

// The server's events change the script object's data and reach content as
// "sync" events; local changes go out as requests and come back confirmed.
TEST_F(RemoteSharedObjectClassTest, ARemoteObjectStaysInStepWithTheServer)
{
    SharedObjectObject* so = getRemote("room");
    ASSERT_NE(so, nullptr);
    recordSyncs(so);
    AS3SharedObject* record = so->record();
    record->connectRemote(&connection, "");
    EXPECT_TRUE(receive(MessageBytes().event(4, MessageBytes().text("early").number(1))));
    EXPECT_EQ(dataValue(so, "early"), "(none)") << "events before the use success have no effect";
    EXPECT_TRUE(syncs.empty());

    // One message carries the use success (type 11) and a change (type 4), handled in that order.
    // The success adds no entry of its own, so content hears a single sync that lists only the
    // change.
    ASSERT_TRUE(receive(MessageBytes().event(11, {}).event(4, MessageBytes().text("score").number(7))));
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs.back(), std::vector<std::string>{"change:score"});
    EXPECT_EQ(dataValue(so, "score"), "7");
    // A value in the newer encoding after the switch marker.
    ASSERT_TRUE(receive(MessageBytes().event(4, MessageBytes().text("who").u8(0x11).u8(0x06).u8(0x07).raw({'a', 'b', 'c'}))));
    EXPECT_EQ(dataValue(so, "who"), "abc");

    // A local change goes out once as a request, then counts as sent.
    EXPECT_FALSE(callAsMovie(so, "setProperty", {str("x"), integerToAtom(1)}).raised);
    EXPECT_EQ(state(so, "x"), SharedObjectObject::kChangedLocally);
    // setProperty sends nothing by itself. The update is asked for directly here, so the test need
    // not wait for the network timer.
    record->sendUpdate(true);
    // Message 0 is the one sent on connecting, so the request for x is message 1.
    ASSERT_EQ(connection.sent.size(), 2u);
    EXPECT_EQ(connection.types(1), std::vector<uint8_t>{3});
    EXPECT_EQ(state(so, "x"), SharedObjectObject::kSentToServer);
    EXPECT_TRUE(record->m_awaitingAck);
    // The server's own value for it wins, reported as a reject.
    ASSERT_TRUE(receive(MessageBytes().event(4, MessageBytes().text("x").number(5))));
    EXPECT_EQ(syncs.back(), std::vector<std::string>{"reject:x:1"});
    EXPECT_EQ(dataValue(so, "x"), "5");
    EXPECT_EQ(state(so, "x"), 0);
    EXPECT_FALSE(record->m_awaitingAck);

    // A confirmed change and a confirmed removal (null sends a request remove).
    EXPECT_FALSE(callAsMovie(so, "setProperty", {str("y"), integerToAtom(2)}).raised);
    record->sendUpdate(true);
    // Type 5 confirms by name only and carries no value, so the local value stays and just its
    // mark goes.
    ASSERT_TRUE(receive(MessageBytes().event(5, MessageBytes().text("y"))));
    EXPECT_EQ(syncs.back(), std::vector<std::string>{"success:y"});
    EXPECT_EQ(state(so, "y"), 0);
    // y holds 2, which is not loosely equal to null, so this counts as a change and goes out as a
    // removal request, type 10.
    EXPECT_FALSE(callAsMovie(so, "setProperty", {str("y"), kNullObjectAtom}).raised);
    record->sendUpdate(true);
    EXPECT_EQ(connection.types(connection.sent.size() - 1), std::vector<uint8_t>{10});
    // The same type 5 event as before now means a removal, because the object remembers that a
    // null was sent for y.
    ASSERT_TRUE(receive(MessageBytes().event(5, MessageBytes().text("y"))));
    EXPECT_EQ(dataValue(so, "y"), "(none)") << "a confirmed removal deletes the property";

    ASSERT_TRUE(receive(MessageBytes().event(9, MessageBytes().text("score"))));
    EXPECT_EQ(syncs.back(), std::vector<std::string>{"delete:score"});
    EXPECT_EQ(dataValue(so, "score"), "(none)");
    ASSERT_TRUE(receive(MessageBytes().event(8, {})));
    EXPECT_EQ(syncs.back(), std::vector<std::string>{"clear"});
    EXPECT_EQ(dataValue(so, "who"), "(none)");

    // A message that breaks off changes nothing.
    const size_t before = syncs.size();
    // The first event is complete, but the second announces 100 bytes and the message ends there.
    // Since z stays unset, the whole message is checked before any event is applied.
    MessageBytes broken;
    broken.event(4, MessageBytes().text("z").number(1)).u8(4).u32(100);
    EXPECT_FALSE(receive(broken));
    EXPECT_EQ(dataValue(so, "z"), "(none)");
    EXPECT_EQ(syncs.size(), before);

    // Disconnected, what was sent and not confirmed is changed again.
    EXPECT_FALSE(callAsMovie(so, "setProperty", {str("z"), integerToAtom(3)}).raised);
    record->sendUpdate(true);
    EXPECT_EQ(state(so, "z"), SharedObjectObject::kSentToServer);
    // The connection goes while z is unconfirmed. It falls back from sent to changed locally and
    // changes are marked as pending, so the value is not taken as delivered.
    record->disconnect();
    EXPECT_EQ(state(so, "z"), SharedObjectObject::kChangedLocally);
    EXPECT_TRUE(record->m_changesPending);
}

}  // namespace
}  // namespace tolvane
