// ExternalInterface with a container that a test plays: the recording host
// installed as the core player's platform host answers evaluations and
// call-outs from queues and calls registered callbacks back with requests,
// so that the value formats, the requests and the callbacks run for real.
// Without a container (the platform's own answer) call and addCallback
// refuse with Error 2067.
#include "externalapp.ids.h"
#include "tests/library/api/EventClassesFixture.h"
#include "tests/library/api/PlayerApplicationBlock.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include "api/ui/ExternalInterfaceClass.h"
#include "library/api/events/EventPattern.h"
#include "player/classic/natives/ExternalCallback.h"
#include "player/classic/natives/ExternalInterfaceGlobalData.h"
#include "player/classic/natives/ExternalScriptHost.h"
#include "player/security/SecurityContext.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/FixedHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/dates/DateObject.h"
#include "vm/xml/XMLObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace tolvane {
namespace external_interface_test {

namespace EI = aot::api::ExternalInterface;

// A container: answers from queues (an empty answer is none), records what
// it is asked.
class RecordingHost final : public ExternalScriptHost {
public:
    // The request is recorded before the queue is looked at, so a test can check what was sent
    // even when the host answers with nothing. The returned buffer is a fresh allocation that this
    // class keeps no pointer to; it belongs to whoever receives it.
    char* hostCallOut(const char* request) override
    {
        callOuts.emplace_back(request);
        return next(callOutAnswers);
    }
    char* hostEvaluate(const char* script) override
    {
        evaluations.emplace_back(script);
        return next(evaluationAnswers);
    }
    // Registration gives no answer. The counter tells a test whether the host was reached at all,
    // and the copied name stays valid after the caller's text is gone.
    void hostAddCallback(const char* name) override
    {
        ++addedCount;
        lastAdded = name;
    }
    char* objectID() override { return nullptr; }
    bool isAvailable() override { return available; }

    // Tests clear this to play a page without a container while the host itself stays installed.
    bool available = true;
    std::vector<std::string> callOuts;
    std::vector<std::string> evaluations;
    std::deque<std::string> callOutAnswers;
    std::deque<std::string> evaluationAnswers;
    size_t addedCount = 0;
    std::string lastAdded;

private:
    // Takes the front answer off the queue and hands out a NUL-terminated copy. An empty queue and
    // an empty text both give null, but the empty text uses up its place: with {"", "x"} the first
    // call gives null and the second gives "x". A test can therefore say which of several
    // questions goes unanswered.
    static char* next(std::deque<std::string>& answers)
    {
        if (answers.empty())
            return nullptr;
        // Copied before the pop, because pop_front destroys the string that front() refers to.
        const std::string text = answers.front();
        answers.pop_front();
        if (text.empty())
            return nullptr;
        // Allocated with the system allocator, the same family that releases a callback's answer
        // in invoke. The extra byte holds the terminator, which std::string::copy does not write,
        // so it is set by hand below.
        auto* out = static_cast<char*>(Krgc::systemAlloc(text.size() + 1));
        text.copy(out, text.size());
        out[text.size()] = 0;
        return out;
    }
};

// Loads the application block whose Exposed functions and Box class the tests use, and puts the
// recording host under the player. Tests reach the interface in two ways: callAs goes through
// script property lookup with a chosen running context, while toXML, toJS and toAS call the
// conversion methods directly.
class ExternalInterfaceTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the steps below already use its core, toplevel, gc
        // and player. A fatal failure there only returns from the base function, so it has to be
        // asked for here before going on.
        EventClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Static, so the pointer handed to install stays valid after SetUp returns. The table has
        // to be in place before the block is loaded, and TearDown takes it out again.
        static const AotAbcInfo* const table[] = {&aot::externalapp::kAbcInfo};
        ApplicationDescriptors::install(table, 1);
        std::vector<uint8_t> bytes = readApplicationStub(ZINTH_EXTERNALAPP_STUB);
        ScriptEnv* entry = nullptr;
        // Loading and running the entry script share one guard, so an error from either is
        // reported below by its class and id.
        const Raised failed = raised([&] {
            entry = loadPlayerApplicationBlock(core, toplevel, bytes);
            core->runScriptEntry(entry);
        });
        ASSERT_FALSE(failed.raised) << failed.className << " " << failed.id;
        // Held for the whole test, because exposed and newBox look up Exposed and Box on it each
        // time they are called.
        global = keep(entry->global());
        cls = static_cast<ExternalInterfaceClass*>(apiClassNamed("zinth.external.ExternalInterface"));
        ASSERT_NE(cls, nullptr);
        // The root has to exist before the first context is made: codeContextFor stores its result
        // only in m_contexts, and allocating the second context may start a collection that would
        // otherwise find no reference to the first.
        m_contextsRoot = std::make_unique<Krgc::GCRoot>(gc, m_contexts, sizeof m_contexts);
        // Two URLs on different hosts, so that the contexts belong to different domains.
        // SecurityEdges depends on this when one tries to take over a name the other registered.
        mine = codeContextFor("http://a.example/one.swf");
        theirs = codeContextFor("http://b.example/two.swf");
        player->setPlatformHost(&host);
    }
    void TearDown() override
    {
        // The host is a member of this fixture, so the player has to let go of its address before
        // the fixture is destroyed. The player is checked first because TearDown also runs after a
        // SetUp that stopped early.
        if (player)
            player->setPlatformHost(nullptr);
        ApplicationDescriptors::install(nullptr, 0);
        // Released while the collector it was registered with is still there, thus before the base
        // fixture is torn down.
        m_contextsRoot.reset();
        EventClassesFixture::TearDown();
    }

    PlayerCodeContext* codeContextFor(const char* url)
    {
        // Builds a code context whose security context carries the given URL, on top of the domain
        // environment of the toplevel's own context. What tells two such contexts apart is
        // therefore their security context, not the classes they see.
        UrlResolution resolved;
        resolved.set(url, nullptr, false);
        auto* security = new (gc) SecurityContext(nullptr, nullptr, resolved, 10, true, false, nullptr, nullptr);
        CodeContext* api = toplevel->codeContext();
        auto* context = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, security);
        // Storing the context here is what keeps it alive, through the root over this array. The
        // array has four places and SetUp uses two, so a test may make two more.
        m_contexts[m_contextCount++] = context;
        return context;
    }

    // ExternalInterface.name(args...) as code of the context (a getter's
    // value for a getter).
    Atom callAs(PlayerCodeContext* context, const char* name, std::vector<Atom> args, Raised* failed = nullptr)
    {
        // Makes the context the running code until this function returns. The same call can so be
        // made on behalf of mine or theirs, with nothing else changed.
        MethodFrameGuard running(core, context);
        Atom result = kUndefinedAtom;
        const Raised outcome = raised([&] {
            // The lookup is inside the guard because reading a getter runs it, and an error it
            // raises is to be reported like one from a function.
            const Atom function = toplevel->getPublicProperty(cls, name);
            // A getter's value is the answer.
            if (!isNonNullObject(function)) {
                result = function;
                return;
            }
            // The receiver goes in front of the arguments, and the count passed on leaves it out:
            // for ("f", sum) the vector holds three atoms and the count is 2.
            args.insert(args.begin(), cls->toAtom());
            result = atomToObject(function)->call(static_cast<int32_t>(args.size() - 1), args.data());
        });
        // A caller that passes failed takes over the checking, and the result is undefined when
        // something was raised. Without it, an error counts as a test failure, so plain calls need
        // no check of their own.
        if (failed)
            *failed = outcome;
        else
            EXPECT_FALSE(outcome.raised) << name << ": " << outcome.className << " " << outcome.id;
        return result;
    }
    // A static function of Exposed (the class is held by the block's global).
    Atom exposed(const char* name)
    {
        return toplevel->getPublicProperty(atomToObject(toplevel->getPublicProperty(global, "Exposed")), name);
    }
    ArrayObject* array(std::initializer_list<Atom> values)
    {
        // Copied into a vector because the elements of an initializer list are const, while the
        // array class is given a pointer from data() and a length.
        std::vector<Atom> items(values);
        auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
        return static_cast<ArrayObject*>(keep(arrays->newArrayFromValues(items.data(), static_cast<uint32_t>(items.size()))));
    }
    ScriptObject* object(std::initializer_list<std::pair<const char*, Atom>> properties)
    {
        // Kept before the properties are set, since setting them may allocate while nothing else
        // refers to the new object. Properties are added in the order they are listed.
        ScriptObject* made = keep(toplevel->objectClass.value()->newScriptObjectInstance());
        for (const auto& [name, value] : properties)
            toplevel->setPublicProperty(made, name, value);
        return made;
    }
    std::string toXML(Atom value) { return text(EI::_toXML(cls, value, aot::api::apiDirectEnv(EI::staticMethod::_toXML))); }
    std::string toJS(Atom value) { return text(EI::_toJS(cls, value, aot::api::apiDirectEnv(EI::staticMethod::_toJS))); }
    Atom toAS(const char* xml)
    {
        // The text is parsed to an XML object first, because decoding works on a parsed element. A
        // raise can thus come from the parser or from the decoder, and callers that expect one
        // wrap the whole call.
        XMLObject* parsed = XMLObject::createFromText(toplevel, core->newStringFromUtf8CString(xml), nullptr);
        return EI::_toAS(cls, parsed->toAtom(), aot::api::apiDirectEnv(EI::staticMethod::_toAS));
    }
    // Sets the slot on the class itself, so it affects encoding, decoding and callbacks alike
    // until it is changed again. Tests that go on to check the unmarshalled behaviour have to
    // clear it first.
    void setMarshall(bool on) { cls->slots.marshallExceptions = on ? 1 : 0; }
    // Gives null for a name without a record, which the tests use to show that a refused
    // registration left nothing behind.
    ExternalCallback* registered(const char* name) { return player->externalInterfaceState()->find(name); }
    // The host calls a callback back; its answer text, or "(none)".
    std::string invoke(const char* name, const char* request)
    {
        ExternalCallback* callback = registered(name);
        // An EXPECT with a return after it, because the fatal ASSERT macros can be used only in
        // functions that return void.
        EXPECT_NE(callback, nullptr) << name;
        if (!callback)
            return "(none)";
        char* answer = callback->call(request);
        // The text is copied before the buffer is freed, and a null answer becomes "(none)" since
        // std::string cannot be built from a null pointer.
        const std::string out = answer ? answer : "(none)";
        Krgc::systemFreeIfSet(answer);
        return out;
    }

    RecordingHost host;
    ScriptObject* global = nullptr;
    ExternalInterfaceClass* cls = nullptr;
    PlayerCodeContext* mine = nullptr;
    PlayerCodeContext* theirs = nullptr;

    // Builds the error through its class, as script code would, so that it carries the real class
    // name. Slot 0 of argv is the receiver and is not counted, hence the 1 for two atoms.
    Atom newError(const char* message)
    {
        Atom argv[] = {toplevel->errorClass()->toAtom(), str(message)};
        return toplevel->errorClass()->construct(1, argv);
    }
    ScriptObject* newBox()
    {
        // Box comes from the application block and has sealed members, unlike the dynamic objects
        // that object() makes. With no arguments, argv holds just the receiver and the count is 0.
        const Atom boxClass = toplevel->getPublicProperty(global, "Box");
        Atom argv[] = {boxClass};
        return keep(atomToObject(atomToObject(boxClass)->construct(0, argv)));
    }
    std::vector<std::string> names(Atom value)
    {
        // Each name is turned into text in the order the list gives. Null and number values come
        // back as an empty list, so the loop needs no special case for them.
        ArrayObject* list = cls->_getPropNames(value);
        std::vector<std::string> out;
        for (uint32_t i = 0; i < list->getLength(); ++i)
            out.push_back(printed(list->getUintProperty(i)));
        return out;
    }

private:
    // Zeroed from the start, because the collector may scan all four places through the root
    // before they are filled.
    PlayerCodeContext* m_contexts[4] = {};
    size_t m_contextCount = 0;
    std::unique_ptr<Krgc::GCRoot> m_contextsRoot;
};

TEST_F(ExternalInterfaceTest, WithoutAContainerCallAndAddCallbackRefuseBeforeAnything)
{
    host.available = false;
    EXPECT_EQ(callAs(mine, "available", {}), kFalseAtom);
    for (const char* name : {"call", "addCallback"}) {
        Raised failed;
        // The arguments are ones that succeed when a container is there, so the refusal can come
        // only from its absence.
        callAs(mine, name, {str("f"), exposed("sum")}, &failed);
        EXPECT_TRUE(failed.raised) << name;
        EXPECT_EQ(failed.className, "Error") << name;
        EXPECT_EQ(failed.id, 2067) << name;
    }
    EXPECT_TRUE(host.evaluations.empty()) << "the conversion script was not sent";
    EXPECT_EQ(host.addedCount, 0u);
    // The platform's own host: nothing is available and there is no id.
    player->setPlatformHost(nullptr);
    // Asked directly on the class, with the player back on its own host rather than on a recording
    // host that says no.
    EXPECT_FALSE(cls->get_available());
    EXPECT_EQ(cls->get_objectID(), nullptr);
    EXPECT_FALSE(cls->get_activeX());
    EXPECT_EQ(raised([&] { cls->construct(0, nullptr); }).id, 2012);
}

TEST_F(ExternalInterfaceTest, ACallbackAnswersAnInvokeRequestInTheXmlFormat)
{
    // The first registration also sends the conversion script, and the second one below must not
    // send it again: the count of evaluations stays at 1 while two names are registered.
    callAs(mine, "addCallback", {str("sum"), exposed("sum")});
    EXPECT_EQ(host.lastAdded, "sum");
    ASSERT_EQ(host.evaluations.size(), 1u) << "the conversion script, once";
    callAs(mine, "addCallback", {str("echo"), exposed("echo")});
    EXPECT_EQ(host.evaluations.size(), 1u);

    EXPECT_EQ(invoke("sum", "<invoke name=\"sum\" returntype=\"xml\"><arguments><number>3</number>"
                            "<number>4</number></arguments></invoke>"),
              "<number>7</number>");
    // Same callback and same arguments as above; just the returntype differs. It picks the format
    // of the answer, so the sum 3 + 4 comes back as a bare 7 instead of a number element.
    EXPECT_EQ(invoke("sum", "<invoke name=\"sum\" returntype=\"javascript\"><arguments><number>3</number>"
                            "<number>4</number></arguments></invoke>"),
              "7");
    // The arguments decode to values that encode back to the same text.
    const char* values = "<array><property id=\"0\"><string>a&lt;b</string></property><property id=\"1\"><true/>"
                         "</property><property id=\"2\"><null/></property></array>";
    // echo returns its arguments as an array, so the answer is the sent array wrapped in one more,
    // at id 0. The escaped text, the boolean and the null have to survive both directions for the
    // two strings to be equal.
    EXPECT_EQ(invoke("echo", (std::string("<invoke name=\"echo\" returntype=\"xml\"><arguments>") + values +
                              "</arguments></invoke>")
                                 .c_str()),
              std::string("<array><property id=\"0\">") + values + "</property></array>");
    // A null request answers nothing and runs nothing.
    EXPECT_EQ(registered("sum")->call(nullptr), nullptr);
}

TEST_F(ExternalInterfaceTest, CallSendsTheScriptThenTheExactRequestAndDecodesTheAnswer)
{
    // One empty answer for the conversion script and one for the call expression. With both
    // unanswered, the value has to come from the call-out, whose queue holds the 7.
    host.evaluationAnswers = {"", ""};
    host.callOutAnswers = {"<number>7</number>"};
    ScriptObject* argument = object({{"a", array({integer(1), str("x"), kNullObjectAtom})->toAtom()}});
    const Atom answer = callAs(mine, "call", {str("f"), argument->toAtom()});
    EXPECT_EQ(core->atomToNumber(answer), 7);
    ASSERT_EQ(host.evaluations.size(), 2u);
    // Entry 0 is the conversion script, entry 1 the call itself. The one argument appears here as
    // script text, {a:[1,"x",null]}, and in the call-out request below as property elements, so
    // both encoders are checked on the same value.
    EXPECT_EQ(host.evaluations[1], "try { __zinth__toXML(f(({a:[1,\"x\",null]}))) ; } catch (e) { \"<undefined/>\"; }");
    ASSERT_EQ(host.callOuts.size(), 1u);
    EXPECT_EQ(host.callOuts[0],
              "<invoke name=\"f\" returntype=\"xml\"><arguments><object><property id=\"a\"><array>"
              "<property id=\"0\"><number>1</number></property><property id=\"1\"><string>x</string></property>"
              "<property id=\"2\"><null/></property></array></property></object></arguments></invoke>");
    // No answer at all gives null.
    EXPECT_EQ(callAs(mine, "call", {str("g")}), kNullObjectAtom);
}

TEST_F(ExternalInterfaceTest, TheXmlValueFormat)
{
    // 86400000 is one day in milliseconds (24 * 60 * 60 * 1000), and the Date row expects just
    // that count, not a formatted date.
    DateObject* date = DateObject::create(toplevel->dateClass()->ivtable(), toplevel->dateClass()->prototypePtr(), 86400000);
    keep(date);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* what;
        Atom value;
        std::string expected;
    };
    const Row rows[] = {
        {"markup characters", str("a<b&d"), "<string>a&lt;b&amp;d</string>"},
        {"quotes", str("\"'>"), "<string>&quot;&apos;&gt;</string>"},
        {"undefined", kUndefinedAtom, "<undefined/>"},
        {"integer", integer(1), "<number>1</number>"},
        {"NaN", num(nan), "<number>NaN</number>"},
        {"Infinity", num(-inf), "<number>-Infinity</number>"},
        {"null", kNullObjectAtom, "<null/>"},
        {"booleans", array({kTrueAtom, kFalseAtom})->toAtom(),
         "<array><property id=\"0\"><true/></property><property id=\"1\"><false/></property></array>"},
        {"nested arrays", array({array({array({integer(2)})->toAtom()})->toAtom()})->toAtom(),
         "<array><property id=\"0\"><array><property id=\"0\"><array><property id=\"0\"><number>2</number>"
         "</property></array></property></array></property></array>"},
        {"Date", date->toAtom(), "<date>86400000</date>"},
        {"function", exposed("sum"), "<null/>"},
        {"object", object({{"k", str("v")}})->toAtom(), "<object><property id=\"k\"><string>v</string></property></object>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string got;
        // Guarded per row, so a value that raises is reported under its own name and the remaining
        // rows still run.
        const Raised failed = raised([&] { got = toXML(row.value); });
        EXPECT_FALSE(failed.raised) << failed.className << " " << failed.id;
        EXPECT_EQ(got, row.expected);
    }
    // A plain object with its own length is taken for an Array: TypeError 1034.
    EXPECT_EQ(raised([&] { toXML(object({{"length", integer(3)}})->toAtom()); }).id, 1034);
    // An object that holds itself is cut where it comes round again.
    ScriptObject* loop = object({});
    // The outer object is written with its self property, and the second meeting with the same
    // object gives null. Without that cut the encoder would never reach an end.
    toplevel->setPublicProperty(loop, "self", loop->toAtom());
    EXPECT_EQ(toXML(loop->toAtom()), "<object><property id=\"self\"><null/></property></object>");
    // An Error is null unless exceptions are marshalled.
    Atom error = 0;
    ASSERT_FALSE(raised([&] { error = newError("boom"); }).raised);
    EXPECT_EQ(toXML(error), "<null/>");
    setMarshall(true);
    EXPECT_EQ(toXML(error), "<exception>Error: boom</exception>");
    setMarshall(false);
    // The escaping helper is called directly with a null text, which raises an error rather than
    // counting as empty.
    EXPECT_EQ(raised([&] { EI::_escapeXML(cls, nullptr, aot::api::apiDirectEnv(EI::staticMethod::_escapeXML)); }).id, 1009);
}

TEST_F(ExternalInterfaceTest, TheScriptTextFormat)
{
    struct Row {
        const char* what;
        Atom value;
        std::string expected;
    };
    const Row rows[] = {
        {"quote, line feed, return", str("\"\n\r"), "\"\\\"\\n\\r\""},
        {"backslash unchanged", str("a\\b"), "\"a\\b\""},
        {"null", kNullObjectAtom, "null"},
        {"undefined", kUndefinedAtom, "undefined"},
        {"number", num(2.5), "2.5"},
        {"array", array({integer(1), str("a")})->toAtom(), "[1,\"a\"]"},
        {"object", object({{"x", integer(1)}})->toAtom(), "({x:1})"},
    };
    // Here strings are quoted for script source: quotes, line feeds and returns are escaped, and
    // an object is put in parentheses so that it reads as an expression and not as a block.
    for (const Row& row : rows)
        EXPECT_EQ(toJS(row.value), row.expected) << row.what;
    // The expected text is taken from the function's own string conversion, so the test does not
    // depend on how that string looks.
    EXPECT_EQ(toJS(exposed("sum")), printed(exposed("sum"))) << "a function gives its string form";
    DateObject* date = DateObject::create(toplevel->dateClass()->ivtable(), toplevel->dateClass()->prototypePtr(), 5);
    keep(date);
    EXPECT_EQ(toJS(date->toAtom()), "new Date (5)");
}

TEST_F(ExternalInterfaceTest, DecodingPlacesElementsAtTheirIdsAndReadsEveryKind)
{
    Atom sparse = 0;
    ASSERT_FALSE(raised([&] {
        sparse = toAS("<array><property id=\"2\"><string>c</string></property>"
                      "<property id=\"0\"><number>1</number></property></array>");
    }).raised);
    auto* values = dynamic_cast<ArrayObject*>(atomToObject(sparse));
    ASSERT_NE(values, nullptr);
    // The elements arrive as id 2, then id 0. Each goes to its id and not to its place in the
    // document, so the length is the highest id plus one, 3, and index 1 is a hole that reads as
    // undefined.
    EXPECT_EQ(values->getLength(), 3u);
    EXPECT_EQ(printed(values->getUintProperty(2)), "c");
    EXPECT_EQ(core->atomToNumber(values->getUintProperty(0)), 1);
    EXPECT_EQ(values->getUintProperty(1), kUndefinedAtom);

    const Atom object = toAS("<object><property id=\"k\"><true/></property><other id=\"x\"><true/></other></object>");
    EXPECT_EQ(toplevel->getPublicProperty(atomToObject(object), "k"), kTrueAtom);
    EXPECT_EQ(toplevel->getPublicProperty(atomToObject(object), "x"), kUndefinedAtom) << "only property children";
    EXPECT_EQ(toAS("<undefined/>"), kUndefinedAtom);
    EXPECT_EQ(toAS("<false/>"), kFalseAtom);
    EXPECT_EQ(toAS("<null/>"), kNullObjectAtom);
    EXPECT_EQ(core->atomToNumber(toAS("<number>-12.5</number>")), -12.5);
    auto* date = dynamic_cast<DateObject*>(atomToObject(toAS("<date>1000</date>")));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->valueOf(), 1000);
    Atom found = 0;
    {
        // The class is looked up in the domain of the running content.
        MethodFrameGuard running(core, mine);
        // toAS is called directly and so sets up no frame of its own; the guard above supplies the
        // context for the class lookup.
        const Raised lookup = raised([&] { found = toAS("<class>zinth.geom.Point</class>"); });
        ASSERT_FALSE(lookup.raised) << lookup.className << " " << lookup.id;
    }
    EXPECT_EQ(found, apiClassNamed("zinth.geom.Point")->toAtom());
    EXPECT_EQ(raised([&] { toAS("<class>no.such.Thing</class>"); }).className, "ReferenceError");
    // An exception is undefined unless exceptions are marshalled; then it
    // raises an Error carrying the text.
    EXPECT_EQ(toAS("<exception>bad</exception>"), kUndefinedAtom);
    // The same element now raises, so the call is wrapped. The flag is cleared afterwards to leave
    // the class as it was.
    setMarshall(true);
    const Raised thrown = raised([&] { toAS("<exception>bad</exception>"); });
    EXPECT_EQ(thrown.className, "Error");
    setMarshall(false);
}

TEST_F(ExternalInterfaceTest, ACallbacksErrorIsRaisedOrCarriedAsAnException)
{
    callAs(mine, "addCallback", {str("fail"), exposed("fail")});
    const char* xmlRequest = "<invoke name=\"fail\" returntype=\"xml\"><arguments></arguments></invoke>";
    // Not marshalled: the error leaves _callIn; the container hears nothing.
    EXPECT_EQ(invoke("fail", xmlRequest), "(none)");
    setMarshall(true);
    EXPECT_EQ(invoke("fail", xmlRequest), "<exception>Error: boom</exception>");
    // The script form of a call from the container.
    Atom answer = 0;
    ASSERT_FALSE(raised([&] {
        MethodFrameGuard running(core, mine);
        // Calls _callIn without going through the registered record, so the frame above has to
        // provide the running context. Marshalling is still on from the step before; that is why
        // the error comes back as a throw statement and does not leave the call.
        answer = EI::_callIn(cls, static_cast<FunctionObject*>(atomToObject(exposed("fail"))), core->kEmptyString,
                             array({}), aot::api::apiDirectEnv(EI::staticMethod::_callIn))
                     ->toAtom();
    }).raised);
    EXPECT_EQ(printed(answer), "throw \"Error: boom\"");
}

TEST_F(ExternalInterfaceTest, RegisteringANameAgainReleasesTheReplacedRecord)
{
    // The first registration is made before the measurement, so that the conversion script and the
    // first record are already part of the starting figure.
    callAs(mine, "addCallback", {str("f"), exposed("fail")});
    const size_t before = Krgc::FixedHeap::instance()->bytesInUse();
    // Each round replaces the record with one for the other function. The last index, 99999, is
    // odd, so sum is the closure that remains.
    for (int i = 0; i < 100000; ++i)
        callAs(mine, "addCallback", {str("f"), exposed(i % 2 ? "sum" : "fail")});
    const size_t after = Krgc::FixedHeap::instance()->bytesInUse();
    // The limit is 1 MiB over 100000 replacements, about 10 bytes each, so keeping even a small
    // record per round would exceed it. The comparison comes first because the sizes are unsigned
    // and a shrinking heap would wrap to a huge difference.
    EXPECT_LT(after > before ? after - before : 0, size_t{1} << 20);
    ExternalInterfaceGlobalData* state = player->externalInterfaceState();
    ASSERT_NE(state->callbacks, nullptr);
    EXPECT_EQ(state->callbacks->next, nullptr) << "one record for the name";
    // The newest closure (sum, the last of the loop) answers.
    EXPECT_EQ(invoke("f", "<invoke name=\"f\" returntype=\"xml\"><arguments><number>1</number><number>2</number>"
                          "</arguments></invoke>"),
              "<number>3</number>");
}

TEST_F(ExternalInterfaceTest, SecurityEdges)
{
    struct Row {
        const char* what;
        std::function<void()> run;
        int32_t id;
    };
    // These rows call the methods of the class directly with null, passing by the script side of
    // call and addCallback.
    const Row rows[] = {
        {"null name", [&] { cls->_addCallback(nullptr, nullptr); }, 2007},
        {"null expression", [&] { cls->_evalJS(nullptr); }, 2007},
        {"null request", [&] { cls->_callOut(nullptr); }, 2007},
    };
    for (const Row& row : rows)
        EXPECT_EQ(raised(row.run).id, row.id) << row.what;
    // Empty texts give null without asking the container.
    EXPECT_EQ(cls->_evalJS(core->kEmptyString), nullptr);
    EXPECT_EQ(cls->_callOut(core->kEmptyString), nullptr);
    EXPECT_TRUE(host.evaluations.empty());
    EXPECT_TRUE(host.callOuts.empty());

    // A name that content of another domain registered stays theirs.
    callAs(theirs, "addCallback", {str("shared"), exposed("sum")});
    Raised refused;
    callAs(mine, "addCallback", {str("shared"), exposed("fail")}, &refused);
    EXPECT_EQ(refused.className, "SecurityError");
    EXPECT_EQ(refused.id, 2059);
    // The answer is 1 + 1 from sum. Had the refused call replaced the closure, fail would run here
    // and the answer would be "(none)".
    EXPECT_EQ(invoke("shared", "<invoke name=\"shared\" returntype=\"xml\"><arguments><number>1</number>"
                               "<number>1</number></arguments></invoke>"),
              "<number>2</number>");

    // _getPropNames: variables and readable accessors, then dynamic
    // non-function properties; nothing for null or a number.
}

TEST_F(ExternalInterfaceTest, PropertyNamesOfTheScriptTextForm)
{
    std::vector<std::string> sealed;
    ASSERT_FALSE(raised([&] { sealed = names(newBox()->toAtom()); }).raised);
    // Sorted before comparing, so the test fixes which names are listed but not their order.
    std::sort(sealed.begin(), sealed.end());
    EXPECT_EQ(sealed, (std::vector<std::string>{"area", "height", "width"}));
    std::vector<std::string> dynamic;
    // The object has a number and a function as dynamic properties; the function's name is left
    // out of the list.
    ASSERT_FALSE(raised([&] { dynamic = names(object({{"x", integer(1)}, {"f", exposed("sum")}})->toAtom()); }).raised);
    EXPECT_EQ(dynamic, (std::vector<std::string>{"x"}));
    EXPECT_TRUE(names(kNullObjectAtom).empty());
    EXPECT_TRUE(names(integer(4)).empty());
    // Just the opening is compared, since the order of Box's members in the text is not fixed by
    // this test.
    EXPECT_EQ(toJS(newBox()->toAtom()).substr(0, 2), "({");
}

TEST_F(ExternalInterfaceTest, ARefusedConversionScriptIsTriedAgainAndSentOnce)
{
    // Set on the player, not on the host: the host still says it is available, so the refusal
    // comes from the networking check.
    player->m_allowNetworking = CorePlayer::kNetworkingNone;
    Raised refused;
    callAs(mine, "addCallback", {str("f"), exposed("sum")}, &refused);
    EXPECT_EQ(refused.className, "SecurityError");
    EXPECT_EQ(refused.id, 2060);
    EXPECT_EQ(registered("f"), nullptr) << "nothing registered after the refusal";
    // The call-out check only refuses: null, and nothing reaches the container.
    String* answer = core->kEmptyString;
    {
        MethodFrameGuard running(core, mine);
        ASSERT_FALSE(raised([&] { answer = cls->_callOut(core->internConstantCString("<invoke/>")); }).raised);
    }
    EXPECT_EQ(answer, nullptr);
    EXPECT_TRUE(host.callOuts.empty());
    // The same registration is repeated with networking allowed. The count at the end covers the
    // whole test, so a value of 1 also shows that the refused try sent nothing to the host.
    player->m_allowNetworking = CorePlayer::kNetworkingAll;
    callAs(mine, "addCallback", {str("f"), exposed("sum")});
    callAs(mine, "addCallback", {str("g"), exposed("sum")});
    EXPECT_EQ(host.evaluations.size(), 1u) << "sent at the first try that passed, then never again";
}

// Parses an answer and decodes it as call does; the outcome in words.
class ExternalValueReading : public ExternalInterfaceTest {
protected:
    std::string decode(const std::string& text)
    {
        Atom value = 0;
        const Raised failed = raised([&] {
            // The text goes in with its length and not as a C string, so a NUL byte inside a
            // mutated document reaches the parser along with what follows it.
            XMLObject* parsed = XMLObject::createFromText(toplevel, core->newStringFromUtf8(
                reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), false), nullptr);
            value = EI::_toAS(cls, parsed->toAtom(), aot::api::apiDirectEnv(EI::staticMethod::_toAS));
        });
        // Errors from parsing and from decoding end up in the same wording, so a row's outcome
        // says what was raised but not at which of the two stages.
        return failed.raised ? "raised " + failed.className : "value";
    }
};

TEST_F(ExternalValueReading, TenThousandLevelsDecodeAndEncodeWithinTheirTime)
{
    constexpr int kDepth = 10000;
    std::string nested;
    for (int i = 0; i < kDepth; ++i)
        nested += "<array><property id=\"0\">";
    nested += "<number>1</number>";
    for (int i = 0; i < kDepth; ++i)
        nested += "</property></array>";
    // The clock starts after the document has been built and stops after the last check, so the
    // limit covers parsing, decoding, the walk down, and both encoders. It counts the thread's
    // processor time, which waiting for other processes does not add to.
    const double start = testsupport::threadCpuSeconds();
    Atom value = 0;
    ASSERT_FALSE(raised([&] {
        XMLObject* parsed = XMLObject::createFromText(toplevel, core->newStringFromUtf8CString(nested.c_str()), nullptr);
        value = EI::_toAS(cls, parsed->toAtom(), aot::api::apiDirectEnv(EI::staticMethod::_toAS));
    }).raised);
    // Down to the number, level by level.
    Atom at = value;
    int depth = 0;
    // Each step goes to element 0 of the current array. The object check comes before the cast
    // because the innermost atom is a number, which holds no object; there the pointer is null and
    // the loop ends.
    while (auto* level = dynamic_cast<ArrayObject*>(isNonNullObject(at) ? atomToObject(at) : nullptr)) {
        at = level->getUintProperty(0);
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(core->atomToNumber(at), 1);
    // Encoded back, the same text.
    std::string encoded;
    ASSERT_FALSE(raised([&] { encoded = toXML(value); }).raised);
    // Equal to the input because the document was written in the encoder's own form: double
    // quotes, id 0 on each level and no spaces.
    EXPECT_EQ(encoded, nested);
    std::string script;
    ASSERT_FALSE(raised([&] { script = toJS(value); }).raised);
    // One bracket per level around the number: three levels would give [[[1]]].
    EXPECT_EQ(script, std::string(kDepth, '[') + "1" + std::string(kDepth, ']'));
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(ExternalValueReading, MegabyteValuesDecodeWithinTheirTime)
{
    // 1 << 20 is 1048576 characters. They are plain ASCII, so the byte count of the text and the
    // length of the decoded string are the same.
    const std::string big(1 << 20, 'x');
    std::string many = "<array>";
    // The second load has many small values where the first has one large one: 50000 elements
    // whose ids run in order from 0, so a cost per element that grows with the position would show
    // up in the time.
    for (int i = 0; i < 50000; ++i)
        many += "<property id=\"" + std::to_string(i) + "\"><number>" + std::to_string(i) + "</number></property>";
    many += "</array>";
    const double start = testsupport::threadCpuSeconds();
    Atom text = 0;
    ASSERT_FALSE(raised([&] {
        text = EI::_toAS(cls, XMLObject::createFromText(toplevel, core->newStringFromUtf8CString(
                                   ("<string>" + big + "</string>").c_str()), nullptr)->toAtom(),
                         aot::api::apiDirectEnv(EI::staticMethod::_toAS));
    }).raised);
    EXPECT_EQ(core->atomToString(text)->length(), 1 << 20);
    EXPECT_EQ(decode(many), "value");
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(ExternalValueReading, MalformedAnswersRaiseOrGiveAValue)
{
    struct Row {
        const char* what;
        const char* text;
        const char* outcome;
    };
    // A null outcome accepts either a value or a TypeError; the other rows fix the result. The
    // property rows show the line that is drawn: no child or two children raise, whereas a single
    // text child gives a value.
    const Row rows[] = {
        {"unknown entity", "<string>&bogus;</string>", nullptr},
        {"unclosed", "<array><property id=\"0\"><number>1</number>", "raised TypeError"},
        {"empty property", "<object><property id=\"a\"></property></object>", "raised TypeError"},
        {"two values in a property", "<object><property id=\"a\"><true/><false/></property></object>", "raised TypeError"},
        {"text in a property", "<object><property id=\"a\">text</property></object>", "value"},
        {"unknown element", "<wat/>", "value"},
        {"namespaced number", "<n:number xmlns:n=\"urn:x\">1</n:number>", "value"},
    };
    for (const Row& row : rows) {
        const std::string outcome = decode(row.text);
        if (row.outcome)
            EXPECT_EQ(outcome, row.outcome) << row.what;
        else
            EXPECT_TRUE(outcome == "value" || outcome == "raised TypeError") << row.what << ": " << outcome;
    }
}

TEST_F(ExternalValueReading, MutatedDocumentsAndRequestsNeverCrash)
{
    // The environment can ask for a longer run; without it there are 300 rounds. A text that does
    // not start with a number becomes 0 in atoi, and then no round runs.
    const char* env = std::getenv("ZINTH_API_EXTERNAL_FUZZ_ITERATIONS");
    const int iterations = env ? std::atoi(env) : 300;
    const std::string seeds[] = {
        "<object><property id=\"a\"><array><property id=\"0\"><number>1</number></property><property id=\"1\">"
        "<string>x&amp;y</string></property></array></property><property id=\"d\"><date>5</date></property></object>",
        "<invoke name=\"echo\" returntype=\"xml\"><arguments><number>1</number><string>s</string><null/>"
        "<undefined/><true/></arguments></invoke>",
    };
    callAs(mine, "addCallback", {str("echo"), exposed("echo")});
    // A fixed seed, and the generator's sequence is laid down by the C++ standard, so a failing
    // round comes back at the same index in the next run.
    std::mt19937 random(20261220);
    const double start = testsupport::threadCpuSeconds();
    for (int i = 0; i < iterations; ++i) {
        // Even rounds start from a value and are decoded; odd rounds start from an invoke request
        // and go to the callback. The choice further down uses the same parity.
        std::string text = seeds[i % 2];
        const int edits = 1 + static_cast<int>(random() % 4);
        // One to four edits per round. The loop stops when the text has been erased completely,
        // because the position is taken modulo its size.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 4) {
            // The four edits replace one character with any ASCII code including NUL, delete up to
            // 8, repeat up to 31 from the same spot, or open an array level that nothing closes.
            // Erase and substr cut their count at the end of the text, so a position near the end
            // is fine.
            case 0: text[at] = static_cast<char>(random() % 128); break;
            case 1: text.erase(at, 1 + random() % 8); break;
            case 2: text.insert(at, text.substr(at, random() % 32)); break;
            default: text.insert(at, "<array><property id=\"0\">"); break;
            }
        }
        if (i % 2 == 0) {
            const std::string outcome = decode(text);
            // rfind with position 0 can match only at the start, so this tests for the prefix.
            // Which error class was raised does not matter here, just that the outcome is one of
            // the two kinds.
            EXPECT_TRUE(outcome == "value" || outcome.rfind("raised ", 0) == 0) << outcome;
        } else {
            // The callback's errors stay inside the call: an answer or none.
            char* answer = registered("echo")->call(text.c_str());
            Krgc::systemFreeIfSet(answer);
        }
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 20.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace external_interface_test
}  // namespace tolvane
