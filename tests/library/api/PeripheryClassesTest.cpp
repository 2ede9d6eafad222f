// The periphery classes content may call although this platform offers no
// printer, desktop window or browser: PrintJob (unsupported, three text
// properties kept, printing refused with the errors of a failed job),
// NativeWindow (fixed answers, the constructor reaching its native), the
// stage web view's companion sprite (focus kept, device keys handed to the
// stage first) and scanHardware (forwarded to the camera natives).
#include "tests/library/api/EventClassesFixture.h"

#include "api/desktop/WindowObject.h"
#include "api/display/StageObject.h"
#include "player/core/CorePlayer.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "vm/core/Debugger.h"
#include "vm/core/MethodFrame.h"
#include "library/api/events/EventPattern.h"
#include "library/api/media/StageWebViewClasses.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace periphery_classes_test {

constexpr const char* kPrintJob = "zinth.printing.PrintJob";
constexpr const char* kNativeWindow = "zinth.display.NativeWindow";
// Ids stand beside the names above because the helpers look classes up in two ways: apiClass and
// constructNamed take a name, while instanceWithoutConstructor, construct, resolveClassById and
// newEvent take an id.
constexpr int32_t kNativeWindowId = 372;
constexpr int32_t kStageWebViewImplId = 438;
constexpr int32_t kKeyboardEventId = 276;
constexpr int32_t kFocusEventId = 271;
constexpr int32_t kNullArgument = 2007;
constexpr int32_t kNotImplemented = 1001;

// These three device keys are the ones the companion intercepts; kLetterA is the contrast, a key
// that must pass through it unchanged.
constexpr uint32_t kBack = 0x01000016;
constexpr uint32_t kMenu = 0x01000012;
constexpr uint32_t kSearch = 0x0100001F;
constexpr uint32_t kLetterA = 65;

// A debugger that only asks for the errors' full texts.
class TextsDebugger final : public Debugger {
public:
    // Gives one answer for whatever is thrown, so attaching this debugger adds the error text
    // without making the outcome depend on the error or on the flag.
    bool filterException(Exception*, bool) override { return false; }
};

// Helpers shared by the tests below and by WebViewCompanionTest, which derives from it. Several of
// them report through the inherited lastError, which the next such helper overwrites, so a check
// on it must come straight after the call it belongs to.
class PeripheryClassesTest : public EventClassesFixture {
protected:
    // The message of the error the body raises, with a debugger attached so
    // that it carries its text; empty when nothing is raised.
    std::string raisedMessage(const std::function<void()>& body)
    {
        // The debugger lives on the stack while core holds a plain pointer to it, so the pointer
        // has to be cleared before this function returns. catchRaise hands a raised error back as
        // a value, which lets control reach that reset.
        TextsDebugger debugger;
        core->debugger = &debugger;
        const std::optional<Atom> thrown = catchRaise(core, body);
        core->debugger = nullptr;
        // Content may throw a value that is no object at all; that has no message to read and
        // gives the same empty string as a body that raises nothing.
        if (!thrown || !isNonNullObject(*thrown))
            return "";
        // The debugger is already detached here, so the text must have been stored in the error
        // when it was raised, not put together when it is read.
        return printed(toplevel->getPublicProperty(atomToObject(*thrown), "message"));
    }
    // Compares the converted number and not the atom, so the result doesn't depend on how the
    // number is stored.
    bool isNumber(Atom value, double expected) { return core->atomToNumber(value) == expected; }
    // object.name = value as content writes it; an error fails the test.
    void write(ScriptObject* object, const char* name, Atom value)
    {
        // The write goes through the object's public property, so a setter's coercion and errors
        // take part in it. A failure is recorded but doesn't stop the test.
        lastError = raised([&] { toplevel->setPublicProperty(object, name, value); });
        EXPECT_FALSE(lastError.raised) << name << ": " << lastError.className << " " << lastError.id;
    }
};

// ---- PrintJob

TEST_F(PeripheryClassesTest, ANewPrintJobIsUnsupportedAndEmpty)
{
    ScriptObject* cls = apiClass(kPrintJob);
    ASSERT_NE(cls, nullptr);
    // Comparing with the atom itself is stricter than testing for a falsy value: null, undefined
    // or 0 would fail here.
    for (const char* name : {"isSupported", "supportsPageSetupDialog", "active"})
        EXPECT_EQ(read(cls, name), kFalseAtom) << name;
    EXPECT_EQ(read(cls, "printers"), kNullObjectAtom);

    ScriptObject* job = keep(constructNamed(kPrintJob, {}));
    ASSERT_NE(job, nullptr) << lastError.className << " " << lastError.id;
    // The two nulls are different atoms and the table tells them apart: unset text properties
    // answer the null String, the two areas the null object.
    const struct Row {
        const char* name;
        Atom expected;
    } rows[] = {
        {"orientation", kNullStringAtom}, {"printer", kNullStringAtom}, {"jobName", kNullStringAtom},
        {"paperArea", kNullObjectAtom},   {"printableArea", kNullObjectAtom}, {"isColor", kFalseAtom},
    };
    for (const Row& row : rows)
        EXPECT_EQ(read(job, row.name), row.expected) << row.name;
    for (const char* name : {"paperHeight", "paperWidth", "pageHeight", "pageWidth", "maxPixelsPerInch", "firstPage",
                             "lastPage", "copies"}) {
        const Atom value = read(job, name);
        EXPECT_TRUE(isNumber(value, 0)) << name << " " << printed(value);
    }
}

TEST_F(PeripheryClassesTest, PrintJobKeepsItsTextPropertiesAndDropsTheCopyCount)
{
    ScriptObject* job = keep(constructNamed(kPrintJob, {}));
    ASSERT_NE(job, nullptr) << lastError.className << " " << lastError.id;
    // This second job is never written to; it shows whether a value stored on the first one leaks
    // across instances.
    ScriptObject* other = keep(constructNamed(kPrintJob, {}));
    ASSERT_NE(other, nullptr);
    for (const char* name : {"orientation", "printer", "jobName"}) {
        // The value is built from the property's own name, for example "v-printer" for printer, so
        // a value stored under the wrong name would be noticed.
        const std::string value = std::string("v-") + name;
        write(job, name, str(value.c_str()));
        EXPECT_EQ(printed(read(job, name)), value) << name;
        // Each job keeps its own table.
        EXPECT_EQ(read(other, name), kNullStringAtom) << name;
    }
    write(job, "orientation", str("landscape"));
    EXPECT_EQ(printed(read(job, "orientation")), "landscape");
    write(job, "orientation", kNullObjectAtom);
    // The null object written above comes back as the null String: the assignment clears
    // "landscape" and is coerced to text type, without becoming the word "null".
    EXPECT_EQ(read(job, "orientation"), kNullStringAtom);
    // No value is checked.
    write(job, "printer", integer(7));
    // The integer 7 is turned into the text "7" on assignment; it is neither refused nor matched
    // against a list of printers.
    EXPECT_EQ(printed(read(job, "printer")), "7");

    // The setter takes 3 without raising and the getter still answers 0.
    write(job, "copies", integer(3));
    EXPECT_TRUE(isNumber(read(job, "copies"), 0));
    // Three rounds show that both calls can be repeated on a job that was never started, and that
    // the first round leaves nothing behind that makes a later one raise.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(call(job, "terminate"), kUndefinedAtom);
        EXPECT_FALSE(lastError.raised);
        EXPECT_EQ(call(job, "selectPaperSize", {str("a4")}), kUndefinedAtom);
        EXPECT_FALSE(lastError.raised);
    }
    // The rounds above left the stored text alone. Comparing atoms also shows that the value is
    // now a String and no longer the integer that was assigned.
    EXPECT_EQ(read(job, "printer"), str("7"));
    EXPECT_EQ(read(job, "paperWidth"), integer(0));
}

TEST_F(PeripheryClassesTest, PrintingIsRefusedWithTheErrorsOfAFailedJob)
{
    ScriptObject* job = keep(constructNamed(kPrintJob, {}));
    ASSERT_NE(job, nullptr) << lastError.className << " " << lastError.id;
    write(job, "jobName", str("kept"));
    // The message column holds the bare text; the "Error #id: " prefix is added when it is
    // compared.
    const struct Row {
        const char* member;
        std::vector<Atom> args;
        const char* errorClass;
        int32_t id;
        std::string message;
    } rows[] = {
        {"showPageSetupDialog", {}, "IllegalOperationError", 2037,
         "Functions called in incorrect sequence, or earlier call was unsuccessful."},
        {"start", {}, "IOError", 2055, "The print job could not be started."},
        {"start2", {}, "IOError", 2055, "The print job could not be started."},
        {"start2", {kNullObjectAtom, kFalseAtom}, "IOError", 2055, "The print job could not be started."},
        {"send", {}, "IOError", 2056, "The print job could not be sent to the printer."},
        // A null sprite is not looked at.
        {"addPage", {kNullObjectAtom}, "IOError", 2057, "The page could not be added to the print job."},
        {"addPage", {kNullObjectAtom, kNullObjectAtom, kNullObjectAtom, integer(2)}, "IOError", 2057,
         "The page could not be added to the print job."},
    };
    for (const Row& row : rows) {
        const Atom function = toplevel->getPublicProperty(job, row.member);
        // A fatal check, since the lines below turn this atom into an object and call it.
        ASSERT_TRUE(isNonNullObject(function)) << row.member;
        // argv[0] is the receiver and the count passed to call leaves it out: for start2 with two
        // arguments argv has three entries and the count is 2.
        std::vector<Atom> argv{job->toAtom()};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const Raised r =
            raised([&] { atomToObject(function)->call(static_cast<int32_t>(row.args.size()), argv.data()); });
        EXPECT_TRUE(r.raised) << row.member;
        EXPECT_EQ(r.className, row.errorClass) << row.member;
        EXPECT_EQ(r.id, row.id) << row.member;
        // The member is called a second time, now with a debugger attached, because the first call
        // was made for the class and id alone. Each refusal therefore has to be repeatable on the
        // same job.
        const std::string message =
            raisedMessage([&] { atomToObject(function)->call(static_cast<int32_t>(row.args.size()), argv.data()); });
        // For start this expects "Error #2055: The print job could not be started."
        EXPECT_EQ(message, "Error #" + std::to_string(row.id) + ": " + row.message) << row.member;
        // A refused call must not disturb the job's stored properties, so jobName is read again
        // after each row.
        EXPECT_EQ(printed(read(job, "jobName")), "kept") << row.member;
    }
}

// ---- NativeWindow

TEST_F(PeripheryClassesTest, NativeWindowAnswersItsFixedResults)
{
    ScriptObject* cls = apiClass(kNativeWindow);
    ASSERT_NE(cls, nullptr);
    for (const char* name : {"isSupported", "supportsMenu", "supportsNotification", "supportsTransparency"})
        EXPECT_EQ(read(cls, name), kFalseAtom) << name;
    // Null, not zero points.
    EXPECT_EQ(read(cls, "systemMinSize"), kNullObjectAtom);
    EXPECT_EQ(read(cls, "systemMaxSize"), kNullObjectAtom);

    // The constructor raises when it gets no options, as the next test shows, so the members are
    // tried on an instance whose constructor never ran. Their answers can't depend on anything it
    // sets up.
    ScriptObject* window = instanceWithoutConstructor(kNativeWindowId);
    ASSERT_NE(window, nullptr);
    // Each setter is given a value and the getter still answers the fixed one.
    const struct Row {
        const char* name;
        Atom assigned;
        // Where the assigned value differs, as with "Main" against the null String, the row shows
        // that the value is dropped. Where both are null it shows just that the setter accepts
        // null without raising.
        Atom expected;
    } rows[] = {
        {"title", str("Main"), kNullStringAtom},
        {"bounds", kNullObjectAtom, kNullObjectAtom},
        {"visible", kTrueAtom, kFalseAtom},
        {"alwaysInFront", kTrueAtom, kFalseAtom},
        {"minSize", kNullObjectAtom, kNullObjectAtom},
        {"maxSize", kNullObjectAtom, kNullObjectAtom},
        {"menu", kNullObjectAtom, kNullObjectAtom},
    };
    for (const Row& row : rows) {
        write(window, row.name, row.assigned);
        EXPECT_EQ(read(window, row.name), row.expected) << row.name;
    }
    // The value 100 is distinct from the expected 0, so a setter that kept it would be caught.
    for (const char* name : {"width", "height", "x", "y"}) {
        write(window, name, num(100));
        const Atom value = read(window, name);
        EXPECT_TRUE(isNumber(value, 0)) << name << " " << printed(value);
    }
    EXPECT_EQ(read(window, "stage"), kNullObjectAtom);
    for (const char* name : {"displayState", "systemChrome", "type"})
        EXPECT_EQ(read(window, name), kNullStringAtom) << name;
    for (const char* name : {"transparent", "minimizable", "maximizable", "resizable", "active"})
        EXPECT_EQ(read(window, name), kFalseAtom) << name;

    // The expected atoms separate two kinds of refusal: the move, resize and ordering calls answer
    // false, while calls such as minimize and close answer undefined.
    const struct Call {
        const char* member;
        std::vector<Atom> args;
        Atom expected;
    } calls[] = {
        {"startMove", {}, kFalseAtom},
        {"startResize", {}, kFalseAtom},
        {"startResize", {str("TL")}, kFalseAtom},
        {"orderToFront", {}, kFalseAtom},
        {"orderToBack", {}, kFalseAtom},
        {"orderInFrontOf", {window->toAtom()}, kFalseAtom},
        {"orderInBackOf", {kNullObjectAtom}, kFalseAtom},
        {"globalToScreen", {kNullObjectAtom}, kNullObjectAtom},
        {"minimize", {}, kUndefinedAtom},
        {"maximize", {}, kUndefinedAtom},
        {"restore", {}, kUndefinedAtom},
        {"activate", {}, kUndefinedAtom},
        {"notifyUser", {str("critical")}, kUndefinedAtom},
        {"close", {}, kUndefinedAtom},
    };
    // close comes last in the table, so no other call is made on a window that has already been
    // asked to close.
    for (const Call& c : calls) {
        const Atom function = toplevel->getPublicProperty(window, c.member);
        ASSERT_TRUE(isNonNullObject(function)) << c.member;
        std::vector<Atom> argv{window->toAtom()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Null is also the expected answer of globalToScreen, so for that row the check on
        // r.raised is what tells a null answer from a call that never returned.
        Atom result = kNullObjectAtom;
        const Raised r =
            raised([&] { result = atomToObject(function)->call(static_cast<int32_t>(c.args.size()), argv.data()); });
        EXPECT_FALSE(r.raised) << c.member << ": " << r.className << " " << r.id;
        EXPECT_EQ(result, c.expected) << c.member;
    }
    // close ends nothing.
    EXPECT_EQ(read(window, "closed"), kFalseAtom);
}

TEST_F(PeripheryClassesTest, NativeWindowConstructorReachesItsNative)
{
    // The dispatcher's constructor runs, then the native _init: the first
    // window binds the player's stage and becomes the initial window before
    // the missing options raise TypeError 2007.
    auto* window = dynamic_cast<WindowObject*>(instanceWithoutConstructor(kNativeWindowId));
    // Covers both a missing instance and one of another native type, since dynamic_cast gives null
    // in either case.
    ASSERT_NE(window, nullptr);
    const Raised r = raised([&] {
        MethodFrameGuard running(core, toplevel->codeContext());
        aot::api::NativeWindow::iinit(window, nullptr, aot::api::apiDirectEnv(aot::api::NativeWindow::kIinit));
    });
    // The options argument is null, and the constructor body is called directly, under a frame for
    // the API's own code that ends with the lambda.
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.id, kNullArgument);
    // The raise undoes nothing: the window stays registered as the initial one and keeps its stage
    // although its constructor failed. Checking the options before the binding would break these
    // two expectations.
    EXPECT_EQ(core->initialWindow(), window);
    EXPECT_NE(window->getStage(), nullptr);
}

// ---- The stage web view's companion

class WebViewCompanionTest : public PeripheryClassesTest {
protected:
    // Builds a code context for a movie and leaves it running for the whole test, so test bodies
    // and content listeners act as that movie's code.
    void SetUp() override
    {
        PeripheryClassesTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only. Without this check
        // the lines below would go on with a core or player that may not exist.
        if (HasFatalFailure())
            return;
        // The companion runs as code of a movie, whose placeholder character
        // gives script-made sprites their nodes. The movie is not the root.
        auto* security = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, nullptr, nullptr);
        security->setForcedDecision(SecurityContext::kForceAllow);
        auto* movie = new (player->m_gc) ScriptPlayer(player.get());
        ScriptThread::attachToPlayer(movie, player.get());
        // The fixture isn't allocated by the collector, so a pointer kept in it doesn't by itself
        // hold the context. The root covers the memory of the m_context member, not the object,
        // and is registered while the member is still null, so the context is held from the moment
        // it is assigned.
        m_contextRoot = std::make_unique<Krgc::GCRoot>(gc, &m_context, sizeof m_context);
        m_context = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(toplevel->codeContext()->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)),
                              movie, security);
        // Held in a member rather than a local because the frame must outlast SetUp; TearDown ends
        // it.
        m_running = std::make_unique<MethodFrameGuard>(core, m_context);
    }
    // Undoes SetUp in reverse: the frame that uses the context ends first, then the pointer and
    // its root go, and the base fixture is torn down last. After an early return from SetUp the
    // members are still null and the resets do nothing.
    void TearDown() override
    {
        m_running.reset();
        m_context = nullptr;
        m_contextRoot.reset();
        PeripheryClassesTest::TearDown();
    }

    // The companion as the runtime makes it.
    ScriptObject* newCompanion()
    {
        ClassClosure* cls = toplevel->resolveClassById(kStageWebViewImplId);
        // ASSERT macros can't be used in a function that returns a value, so the failure is
        // recorded here and the null return lets the caller's ASSERT_NE stop the test.
        EXPECT_NE(cls, nullptr);
        if (!cls)
            return nullptr;
        Atom made = kNullObjectAtom;
        Atom argv[] = {cls->toAtom()};
        // The native entry point is what separates this from construct, which is refused for the
        // same class. argv holds just the class in the receiver's place, hence the count of 0.
        lastError = raised([&] { made = core->constructFromNative(cls, 0, argv); });
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return isNonNullObject(made) ? keep(atomToObject(made)) : nullptr;
    }
    // A stage over the player's main display list with the companion on it,
    // made by the API's own code (so that the companion's listeners, which
    // run as that code, may use it).
    ScriptObject* stageWith(ScriptObject* companion)
    {
        ScriptObject* stage = nullptr;
        lastError = raised([&] {
            // Replaces the movie's frame just while the stage is created; when the lambda ends,
            // the movie's context is current again, and addChild below runs under it.
            MethodFrameGuard apiCode(core, toplevel->codeContext());
            stage = core->createStageObject(toplevel, toplevel->codeContext(), player->mainDisplayList());
        });
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        if (!stage)
            return nullptr;
        keep(stage);
        call(stage, "addChild", {companion->toAtom()});
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return stage;
    }
    EventObject* keyEvent(const char* type, uint32_t keyCode)
    {
        // The event is made cancelable, without which preventDefault would have no effect and the
        // prevented checks would mean nothing. It also bubbles, so it can travel from the
        // companion up to the stage. The largest code used, 0x0100001F, fits in int32_t, so the
        // cast keeps its value.
        return keep(newEvent(kKeyboardEventId, {str(type), kTrueAtom, kTrueAtom, integer(0), integer(int32_t(keyCode))}));
    }
    // A content listener running the behaviour, added at the priority.
    void listenAt(ScriptObject* target, const char* type, int32_t priority, TestListener::Behaviour behaviour)
    {
        // The listener is given a raw pointer to the behaviour. Each one has its own heap
        // allocation, so it stays in place when the vector grows, and it lives as long as the
        // fixture.
        m_behaviours.push_back(std::make_unique<TestListener::Behaviour>(std::move(behaviour)));
        TestListener* f = keep(TestListener::make(toplevel, m_behaviours.back().get()));
        const Raised r = raised([&] {
            // The first false leaves out the capture phase, so on a parent such as the stage the
            // listener sees events as they bubble; the last one asks for a strong reference.
            dynamic_cast<EventDispatcherObject*>(target)->addEventListener(core->internConstantCString(type), f, false,
                                                                           priority, false);
        });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
    }
    // A content listener counting the events it sees.
    int* countAt(ScriptObject* target, const char* type, int32_t priority)
    {
        // Allocated on its own for the same reason as the behaviours: the lambda and the caller
        // both keep the pointer while later calls add more counters.
        m_counts.push_back(std::make_unique<int>(0));
        int* count = m_counts.back().get();
        listenAt(target, type, priority, [count](EventObject*) { ++*count; });
        return count;
    }
    bool dispatchAndReadPrevented(ScriptObject* target, EventObject* event)
    {
        call(target, "dispatchEvent", {event->toAtom()});
        // Must come before the next line, whose call replaces lastError.
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return core->atomToBoolean(call(event, "isDefaultPrevented"));
    }

private:
    // Registered by address with m_contextRoot, so it must be cleared before that root is dropped.
    PlayerCodeContext* m_context = nullptr;
    std::unique_ptr<Krgc::GCRoot> m_contextRoot;
    std::unique_ptr<MethodFrameGuard> m_running;
    std::vector<std::unique_ptr<int>> m_counts;
    std::vector<std::unique_ptr<TestListener::Behaviour>> m_behaviours;
};

TEST_F(WebViewCompanionTest, OnlyTheRuntimeConstructsTheCompanion)
{
    // The ordinary way of constructing is refused even though the movie's context was given a
    // forced allow decision, so the refusal belongs to the class.
    ScriptObject* made = construct(kStageWebViewImplId, {});
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(lastError.className, "ArgumentError");
    EXPECT_EQ(lastError.id, 2012);

    ScriptObject* companion = newCompanion();
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(read(companion, "focusRect"), kFalseAtom);
    EXPECT_EQ(read(companion, "tabIndex"), integer(-1));
    EXPECT_EQ(read(companion, "tabEnabled"), kTrueAtom);
    // The constructor adds these four listeners itself; the tests below work by dispatching such
    // events at the companion.
    for (const char* type : {"keyFocusChange", "focusOut", "keyDown", "keyUp"})
        EXPECT_EQ(call(companion, "hasEventListener", {str(type)}), kTrueAtom) << type;
}

TEST_F(WebViewCompanionTest, DeviceKeysStopAtTheCompanionWithoutAStage)
{
    ScriptObject* companion = newCompanion();
    ASSERT_NE(companion, nullptr);
    // One below the highest possible priority. A device key that never gets here shows that the
    // companion's own listener still runs ahead of content asking for almost the top place.
    int* downSeen = countAt(companion, "keyDown", INT_MAX - 1);
    // The lowest priority, so this shows that a stopped keyUp misses listeners placed after the
    // companion's, and says nothing about content at a higher priority.
    int* upSeen = countAt(companion, "keyUp", INT_MIN);
    const struct Row {
        const char* type;
        uint32_t keyCode;
        bool deviceKey;
        // Stopping and preventing are separate results: a device keyDown is stopped and prevented,
        // a device keyUp is stopped but not prevented, and the letter is neither.
        bool prevented;
    } rows[] = {
        {"keyDown", kBack, true, true},     {"keyDown", kMenu, true, true},
        {"keyDown", kSearch, true, true},   {"keyDown", kLetterA, false, false},
        {"keyUp", kBack, true, false},      {"keyUp", kMenu, true, false},
        {"keyUp", kSearch, true, false},    {"keyUp", kLetterA, false, false},
    };
    for (const Row& row : rows) {
        // The counters run on through the whole table, so each row looks at the difference. For
        // keyDown with kBack both differences are 0; for keyDown with kLetterA the down counter
        // rises by 1 and the other stays.
        const int downBefore = *downSeen;
        const int upBefore = *upSeen;
        EventObject* event = keyEvent(row.type, row.keyCode);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(dispatchAndReadPrevented(companion, event), row.prevented) << row.type << " " << row.keyCode;
        const bool isDown = std::string(row.type) == "keyDown";
        EXPECT_EQ(*downSeen - downBefore, isDown && !row.deviceKey ? 1 : 0) << row.type << " " << row.keyCode;
        EXPECT_EQ(*upSeen - upBefore, !isDown && !row.deviceKey ? 1 : 0) << row.type << " " << row.keyCode;
    }
}

TEST_F(WebViewCompanionTest, DeviceKeysGoToTheStageFirst)
{
    ScriptObject* companion = newCompanion();
    ASSERT_NE(companion, nullptr);
    ScriptObject* stage = stageWith(companion);
    ASSERT_NE(stage, nullptr);
    // Fatal because a companion that is not on the stage would take the path of the previous test,
    // and the checks below would then be about the wrong case.
    ASSERT_EQ(read(companion, "stage"), stage->toAtom());
    int* contentSeen = countAt(companion, "keyDown", INT_MAX - 1);
    int* stageSeen = countAt(stage, "keyDown", 0);

    // No stage listener prevents the default: stopped, not prevented.
    EventObject* back = keyEvent("keyDown", kBack);
    EXPECT_FALSE(dispatchAndReadPrevented(companion, back));
    // Exactly one delivery: the stage gets the key that is handed to it, and the stopped original
    // doesn't bubble up to be counted a second time.
    EXPECT_EQ(*stageSeen, 1);
    EXPECT_EQ(*contentSeen, 0);

    // Other keys pass untouched.
    EXPECT_FALSE(dispatchAndReadPrevented(companion, keyEvent("keyDown", kLetterA)));
    EXPECT_EQ(*contentSeen, 1);

    // A stage listener prevents the clone's default: the key stays prevented.
    listenAt(stage, "keyDown", 0, [this](EventObject* event) { call(event, "preventDefault"); });
    // Taken afresh because the letter key above was not stopped and bubbles to the stage as well,
    // so its counter need not still be at 1.
    const int stageBefore = *stageSeen;
    for (const uint32_t key : {kBack, kMenu, kSearch}) {
        EventObject* event = keyEvent("keyDown", key);
        // Without a stage the companion prevented these keys by itself; with one, the result
        // follows what the stage's listeners did.
        EXPECT_TRUE(dispatchAndReadPrevented(companion, event)) << key;
    }
    EXPECT_EQ(*stageSeen - stageBefore, 3);
    // Still the single letter key from before: none of the three device keys got through to
    // content on the companion.
    EXPECT_EQ(*contentSeen, 1);
}

TEST_F(WebViewCompanionTest, EveryKeyFocusChangeIsCancelledAndFocusComesBack)
{
    ScriptObject* companion = newCompanion();
    ASSERT_NE(companion, nullptr);
    const struct Row {
        uint32_t keyCode;
        bool shiftKey;
        // Key, shift state and direction vary, "none" included, while the expected result stays
        // the same, so the cancelling can't depend on them. These rows run before there is a
        // stage.
        const char* direction;
    } rows[] = {{9, false, "none"}, {9, true, "bottom"}, {37, false, "top"}, {0, false, "none"}};
    for (const Row& row : rows) {
        EventObject* event = keep(newEvent(kFocusEventId, {str("keyFocusChange"), kTrueAtom, kTrueAtom, kNullObjectAtom,
                                                           boolean(row.shiftKey), integer(int32_t(row.keyCode)),
                                                           str(row.direction)}));
        ASSERT_NE(event, nullptr);
        EXPECT_TRUE(dispatchAndReadPrevented(companion, event)) << row.keyCode << " " << row.direction;
    }

    ScriptObject* stage = stageWith(companion);
    ASSERT_NE(stage, nullptr);
    // Focus moving to the companion itself returns to it.
    write(stage, "focus", kNullObjectAtom);
    EventObject* toSelf =
        keep(newEvent(kFocusEventId, {str("focusOut"), kTrueAtom, kFalseAtom, companion->toAtom()}));
    ASSERT_NE(toSelf, nullptr);
    dispatchAndReadPrevented(companion, toSelf);
    // The focus was set to null just before the dispatch, so finding the companion here means that
    // its handler put it back.
    EXPECT_EQ(read(stage, "focus"), companion->toAtom());
    // Focus leaving for nothing is told to the native side and changes no focus.
    write(stage, "focus", kNullObjectAtom);
    EventObject* away = keep(newEvent(kFocusEventId, {str("focusOut"), kTrueAtom, kFalseAtom, kNullObjectAtom}));
    dispatchAndReadPrevented(companion, away);
    // The counterpart of the case above: the focus starts as null and must stay so, which shows
    // that the handler doesn't claim it whenever it sees a focusOut.
    EXPECT_EQ(read(stage, "focus"), kNullObjectAtom);
}

TEST_F(WebViewCompanionTest, HandlersRaise1009ForANullEvent)
{
    ScriptObject* companion = newCompanion();
    ASSERT_NE(companion, nullptr);
    // The cast is unchecked and relies on newCompanion having built the object from
    // kStageWebViewImplId.
    auto* self = static_cast<StageWebViewImplObject*>(companion);
    using namespace aot::api;
    // A dispatched event is an object, so null can reach the handlers only through direct calls
    // like these, each with the environment of its own method. A handler has to turn the null into
    // a script error that can be caught.
    const std::vector<std::function<void()>> handlers = {
        [&] { StageWebViewImpl::onKeyFocusChange(self, nullptr, apiDirectEnv(StageWebViewImpl::method::onKeyFocusChange)); },
        [&] { StageWebViewImpl::onFocusOut(self, nullptr, apiDirectEnv(StageWebViewImpl::method::onFocusOut)); },
        [&] { StageWebViewImpl::onKeyDown(self, nullptr, apiDirectEnv(StageWebViewImpl::method::onKeyDown)); },
        [&] { StageWebViewImpl::onKeyUp(self, nullptr, apiDirectEnv(StageWebViewImpl::method::onKeyUp)); },
    };
    for (size_t i = 0; i < handlers.size(); ++i) {
        const Raised r = raised(handlers[i]);
        EXPECT_EQ(r.className, "TypeError") << i;
        EXPECT_EQ(r.id, 1009) << i;
    }
}

// ---- scanHardware

TEST_F(PeripheryClassesTest, ScanHardwareForwardsToTheCameraNatives)
{
    // The name stands for a function and not a class; apiClass is used here just to find it, and
    // the result is called directly.
    ScriptObject* scan = apiClass("zinth.media.scanHardware");
    ASSERT_NE(scan, nullptr);
    // Holds the receiver alone, so the argument count below is 0.
    const Atom argv[] = {kNullObjectAtom};
    // Starts as null so that the undefined expected below has to come from the call itself.
    Atom result = kNullObjectAtom;
    // The camera natives' _scanHardware answers nothing, also on a player
    // without camera or microphone managers (the rescans themselves are
    // the camera natives' tests).
    const Raised r = raised([&] { result = scan->call(0, const_cast<Atom*>(argv)); });
    EXPECT_FALSE(r.raised) << r.className << " " << r.id;
    EXPECT_EQ(result, kUndefinedAtom);
}

}  // namespace periphery_classes_test
}  // namespace tolvane
