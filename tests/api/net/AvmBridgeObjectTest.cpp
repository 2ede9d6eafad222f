// The bridge between a script front end and its classic core object: the
// core object made by its classic constructor, calls of the core by selector
// (through a classic function object, from an argument array, with a
// prepared last argument, straight through a dispatcher), values converted
// with and without the table of converted objects, properties stored on the
// core object, status events with their info objects, and calls of client
// methods whose failures become "asyncError" events. The recording core
// answers the connection group; the argument stack is left as it was found.
#include "tests/api/net/BridgeFixture.h"

#include "player/classic/model/ActionScriptStack.h"
#include "player/security/SecurityScopes.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/objects/Multiname.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace avm_bridge_object_test {

using testsupport::RecordingNetCore;

// Makes script-side bridge objects, connects them to classic core objects and checks both
// directions of traffic between the two. Calls going down are read from the recording core's log:
// selector, receiver, argument texts and answer. Events and client calls going up are heard by
// listeners and by script functions whose bodies are lambdas of the test. Work that can raise a
// script error goes through run, whose Thrown result shows whether an error got out. A bridge is
// made first and given its core object second, and several tests compare the depth of the argument
// stack before and after a call.
constexpr int32_t kEventDispatcherClassId = 259;
// The kind() expected of a core object that the classic constructor built. The next constant is
// the kind() of the wrapper an object travels in when it is converted without the table.
constexpr int32_t kClassicNetConnectionKind = 15;
constexpr int32_t kClassicBridgeKind = 39;

// A bridge whose base client call can be aimed at any object (the front
// ends aim it at their client objects).
class TestBridge final : public AvmBridgeObject {
public:
    using AvmBridgeObject::AvmBridgeObject;
    using AvmBridgeObject::callMethodOf;
};

class AvmBridgeObjectTest : public BridgeFixture {
protected:
    // A bridge object over the dispatcher class, made by running code.
    TestBridge* bridge()
    {
        // The instance takes its vtable and prototype from the class with this id, so the tests
        // can attach event listeners to the bridge.
        ClassClosure* cls = toplevel->resolveClassById(kEventDispatcherClassId);
        // Stays null when the creation throws, because the assignment in the lambda is then never
        // reached. The failed expectation is recorded and keep is skipped.
        TestBridge* made = nullptr;
        const Thrown thrown =
            run([&] { made = ClassClosure::createSized<TestBridge>(cls->ivtable(), cls->prototypePtr()); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made ? keep(made) : nullptr;
    }
    // A bridge whose core object is the classic NetConnection.
    TestBridge* connectedBridge()
    {
        TestBridge* made = bridge();
        // The constructor gets no arguments (null array, count 0), and the null holder means the
        // name is looked up on the global object.
        const Thrown thrown =
            run([&] { made->createCoreObject("NetConnection", AvmBridgeObject::kNetConnectionNatives, nullptr, 0, nullptr); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        // EXPECT and not ASSERT: a fatal googletest assertion returns without a value, which does
        // not compile in a function that returns a pointer.
        EXPECT_NE(classicCoreObject(made), nullptr);
        return made;
    }
    // Only meaningful as a difference: a test reads it before and after a call, so entries that
    // were already on the stack do not matter.
    int32_t stackDepth() { return player->argumentStack().m_iCount; }

    // The texts of the last recorded call.
    std::vector<std::string> lastTexts()
    {
        // back() on an empty vector is undefined, so an empty log gives an empty list. A call
        // without arguments gives the same list, so check the number of calls first when the two
        // must be told apart.
        return recording->calls().empty() ? std::vector<std::string>{} : recording->calls().back().texts;
    }
};

TEST_F(AvmBridgeObjectTest, ABridgeStartsWithoutCoreObjectAndItsCallsReachNothing)
{
    AvmBridgeObject* object = bridge();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(classicCoreObject(object), nullptr);
    EXPECT_EQ(object->nativeClassId(), -1);
    EXPECT_FALSE(object->convertWithTable());
    const int32_t depth = stackDepth();
    // Starts as null, not undefined, so the check for undefined below proves that invoke's answer
    // was stored here.
    Atom result = kNullObjectAtom;
    ArrayObject* args = array({plainObject()});
    const Thrown thrown = run([&] {
        Atom argv[] = {s("a"), core->intToAtom(2)};
        result = object->invoke(2, argv, 2);
        EXPECT_EQ(object->invokeWithArgsArray(2, args), kUndefinedAtom);
        // Without a core object there is nowhere to read the property back from. What is checked
        // is that the store raises no error and makes no recorded call.
        object->setCoreProperty("proxyType", s("HTTP"));
    });
    EXPECT_FALSE(thrown.raised) << thrown.message;
    EXPECT_EQ(result, kUndefinedAtom);
    EXPECT_TRUE(recording->calls().empty()) << "the core is never called";
    EXPECT_EQ(stackDepth(), depth) << "nothing pushed";
}

TEST_F(AvmBridgeObjectTest, TheCoreObjectIsMadeByTheNamedClassicConstructor)
{
    AvmBridgeObject* object = connectedBridge();
    ASSERT_NE(classicCoreObject(object), nullptr);
    EXPECT_EQ(classicCoreObject(object)->kind(), kClassicNetConnectionKind) << "the classic NetConnection constructor ran";
    // A property read on top of the kind check: the new object already answers "false" for
    // isConnected before any connect call.
    EXPECT_EQ(classicText(classicMember(classicCoreObject(object), "isConnected")), "false");
    EXPECT_EQ(object->nativeClassId(), AvmBridgeObject::kNetConnectionNatives);

    struct Case {
        const char* constructor;
        const char* holder;
        bool made;
    };
    // "Maker" is the NetConnection constructor kept on a global object
    // "Holder" only; a holder name that names no object leaves the global
    // object as the holder.
    const Case cases[] = {
        {"NetConnection", nullptr, true},
        {"NetConnection", "NoSuchHolder", true},
        {"NoSuchConstructor", nullptr, false},
        {"Maker", nullptr, false},
        {"Maker", "Holder", true},
    };
    {
        // The classic globals are read and written with ownContext entered. The inner block ends
        // the scope object and the counted atom before the cases run; from then on the global
        // variable "Holder" is what leads to the object.
        SecurityContextScope scope(*player);
        scope.enter(ownContext);
        ::ScriptObject* global = player->getGlobalObject(true);
        ASSERT_NE(global, nullptr);
        RCScriptAtom holder;
        holder.setNewObject(player.get());
        // The same constructor under a second name, reachable through the holder only. "Maker"
        // without a holder must therefore fail, while "Maker" on "Holder" must give an object of
        // the NetConnection kind.
        holder.atom().toScriptObject()->setVariableByCString("Maker", classicMember(global, "NetConnection"), 0);
        global->setVariableByCString("Holder", holder.atom(), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.constructor) + " on " + (c.holder ? c.holder : "the global object"));
        AvmBridgeObject* made = bridge();
        // Taken anew for each case, after the bridge is made, so the comparison covers
        // createCoreObject alone, including the cases where no constructor is found and two
        // arguments were given.
        const int32_t depth = stackDepth();
        const Thrown thrown = run([&] {
            Atom argv[] = {s("first"), core->intToAtom(9)};
            made->createCoreObject(c.constructor, 2101, argv, 2, c.holder);
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(made->nativeClassId(), 2101) << "set in every case";
        EXPECT_EQ(classicCoreObject(made) != nullptr, c.made);
        // The cases that expect no object leave a null pointer here, so the kind is read only when
        // there is an object.
        if (classicCoreObject(made)) {
            EXPECT_EQ(classicCoreObject(made)->kind(), kClassicNetConnectionKind);
        }
        EXPECT_EQ(stackDepth(), depth) << "the arguments and the result are taken off the stack";
    }
}

TEST_F(AvmBridgeObjectTest, InvokeCallsTheCoresFunctionOfTheSelectorOnTheCoreObject)
{
    AvmBridgeObject* object = connectedBridge();
    // The arguments are made inside the running code, on its stack (where
    // the collector looks): the case names them.
    struct Case {
        // Only a label for the trace. The values come from fill, which picks them by the case's
        // position, so the table and the switch below must stay in the same order.
        const char* arguments;
        // Left empty, no reply is registered for the selector, and invoke is then expected to
        // answer undefined.
        std::optional<::ScriptAtom> answer;
        std::vector<std::string> texts;
        std::string result;
    };
    const Case cases[] = {
        {"none", std::nullopt, {}, "undefined"},
        {"a string, an int, true, null", ::ScriptAtom::integer(7), {"a", "2", "true", "null"}, "7"},
        {"a double", ::ScriptAtom::boolean(false), {"2.5"}, "false"},
    };
    // Writes the arguments of case k into argv and returns how many it wrote. The caller's array
    // must have room for the largest case, which is four.
    auto fill = [&](size_t k, Atom* argv) -> uint32_t {
        switch (k) {
        case 1:
            argv[0] = s("a");
            argv[1] = core->intToAtom(2);
            argv[2] = kTrueAtom;
            argv[3] = kNullObjectAtom;
            return 4;
        case 2:
            argv[0] = core->doubleToAtom(2.5);
            return 1;
        default:
            return 0;
        }
    };
    // Serves as selector and as case position plus one: the second case runs with selector 2,
    // registers the reply 7 for it and calls fill with k = 1, which writes four atoms.
    int32_t selector = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Drops the calls of the case before, so that exactly one call is expected below and index
        // 0 is this case's.
        recording->clear();
        if (c.answer)
            recording->reply(RecordingNetCore::kConnectionGroup, selector, *c.answer);
        const int32_t depth = stackDepth();
        Atom result = kNullObjectAtom;
        const Thrown thrown = run([&] {
            Atom argv[4] = {};
            const uint32_t count = fill(static_cast<size_t>(selector - 1), argv);
            result = object->invoke(static_cast<uint32_t>(selector), argv, count);
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        // Fatal on purpose: the next line binds a reference to the first call, which must exist.
        ASSERT_EQ(recording->calls().size(), 1u);
        const RecordingNetCore::Call& call = recording->calls()[0];
        EXPECT_EQ(call.group, RecordingNetCore::kConnectionGroup);
        EXPECT_EQ(call.selector, selector);
        EXPECT_EQ(call.receiver, classicCoreObject(object));
        EXPECT_EQ(call.texts, c.texts) << "first argument first";
        EXPECT_EQ(valueText(result), c.result);
        EXPECT_EQ(stackDepth(), depth);
        // Has to be the last step, as the lines above still use the selector for the call being
        // checked. A failed ASSERT leaves the whole test, so selector and case cannot drift apart.
        ++selector;
    }
}

TEST_F(AvmBridgeObjectTest, AnArgumentArrayAndAPreparedLastArgumentReachTheCoreAsInvokesArguments)
{
    AvmBridgeObject* object = connectedBridge();
    ScriptObject* element = plainObject();
    struct Case {
        const char* name;
        std::vector<ScriptObject*> array;
        // Chooses the path: true sends the array, false sends two plain arguments with the
        // prepared one. The prepared value is dereferenced only on the second path, so a case with
        // false here must supply one.
        bool useArray;
        std::optional<::ScriptAtom> prepared;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"an empty array", {}, true, std::nullopt, {}},
        // An object travels wrapped; the classic rules print a wrapper so.
        {"an array of one object", {element}, true, std::nullopt, {"[type Object]"}},
        {"a prepared last argument", {}, false, ::ScriptAtom::integer(42), {"a", "42"}},
        {"an undefined prepared argument", {}, false, ::ScriptAtom::undefined(), {"a", "last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recording->clear();
        const int32_t depth = stackDepth();
        const Thrown thrown = run([&] {
            if (c.useArray) {
                // The script array is built inside the running code from the pointers in the case.
                // Only the first element is used, so a case with more elements would need a change
                // here.
                object->invokeWithArgsArray(2,
                                            c.array.empty() ? array({}) : array({c.array[0]}));
                return;
            }
            // The prepared value takes the place of the last argument and is not added after it:
            // with 42 the core sees "a", "42". An undefined prepared value leaves the original, so
            // the core sees "a", "last".
            Atom argv[] = {s("a"), s("last")};
            object->invokeWithPreparedArgument(2, argv, 2, &*c.prepared);
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        ASSERT_EQ(recording->calls().size(), 1u);
        EXPECT_EQ(lastTexts(), c.texts);
        EXPECT_EQ(stackDepth(), depth);
    }
}

TEST_F(AvmBridgeObjectTest, CallCoreNativeFillsTheCallRecordAndAnswersItsResult)
{
    AvmBridgeObject* object = connectedBridge();
    // Static, because the dispatcher lambda captures nothing and can still reach static locals.
    // The record is copied during the call so it can be examined afterwards.
    static NativeCallInfo seen;
    static ::ScriptAtom presetResult;
    ClassicNativeHandler dispatcher = [](NativeCallInfo* call) {
        seen = *call;
        // Must be read before the next line overwrites it; it shows which result a dispatcher
        // finds when it sets none itself.
        presetResult = call->result;
        // The answer depends on the argument count, so it proves the result travels back: 3
        // arguments give 300. That this equals the method index of the first call is coincidence;
        // the second call, with index 4 and no arguments, gives 0.
        call->result = ::ScriptAtom::integer(int32_t(call->argc) * 100);
    };
    ::ScriptAtom argv[] = {::ScriptAtom::integer(1), ::ScriptAtom::null(), ::ScriptAtom::boolean(true)};
    const ::ScriptAtom result =
        AvmBridgeObject::callCoreNative(player.get(), dispatcher, classicCoreObject(object), 300, argv, 3);
    EXPECT_EQ(result.word(), ::ScriptAtom::integer(300).word());
    EXPECT_EQ(seen.player, static_cast<ClassicPlayer*>(player.get()));
    EXPECT_EQ(seen.thread, nullptr) << "a connection object has no display node";
    EXPECT_EQ(seen.argc, 3u);
    // Compares addresses, not contents: the dispatcher works on the caller's own array, so
    // anything it wrote there would be seen by the caller.
    EXPECT_EQ(seen.argv, argv);
    EXPECT_EQ(seen.isConstructor, 0);
    EXPECT_TRUE(presetResult.isUndefined());
    EXPECT_EQ(seen.thisAtom.toScriptObject(), classicCoreObject(object));
    EXPECT_EQ(seen.methodIndex, 300u);

    // Without core object the receiver is undefined; the dispatcher runs.
    const ::ScriptAtom bare = AvmBridgeObject::callCoreNative(player.get(), dispatcher, nullptr, 4, nullptr, 0);
    EXPECT_EQ(bare.word(), ::ScriptAtom::integer(0).word());
    EXPECT_TRUE(seen.thisAtom.isUndefined());
    EXPECT_EQ(seen.methodIndex, 4u);
}

TEST_F(AvmBridgeObjectTest, TheTableOfConvertedObjectsKeepsSharedAndCyclicReferences)
{
    AvmBridgeObject* object = connectedBridge();
    // The graph has a cycle (self points back to graph) and a shared object (a and b are the same
    // one, with n = 5). Those are the two shapes a plain recursive copy gets wrong.
    ScriptObject* shared = plainObject();
    ScriptObject* graph = plainObject();
    run([&] {
        toplevel->setPublicProperty(shared, "n", core->intToAtom(5));
        toplevel->setPublicProperty(graph, "self", graph->toAtom());
        toplevel->setPublicProperty(graph, "a", shared->toAtom());
        toplevel->setPublicProperty(graph, "b", shared->toAtom());
    });

    // Without the table an object travels wrapped.
    ::ScriptAtom shallow = ::ScriptAtom::undefined();
    // Relies on the flag still being off, as it is on a new bridge.
    run([&] { shallow = object->toScriptAtom(graph->toAtom()); });
    ASSERT_TRUE(shallow.isObject());
    EXPECT_EQ(shallow.objectValue()->kind(), kClassicBridgeKind);

    object->setConvertWithTable(true);
    ::ScriptAtom deep = ::ScriptAtom::undefined();
    // With the flag on, the same graph comes back as a classic object whose properties can be read
    // directly. A copier that did not remember graph would follow self without end.
    run([&] { deep = object->toScriptAtom(graph->toAtom()); });
    ASSERT_TRUE(deep.isObject());
    ::ScriptObject* copy = deep.objectValue();
    EXPECT_EQ(classicMember(copy, "self").toScriptObject(), copy) << "a cycle stays a cycle";
    ::ScriptObject* a = classicMember(copy, "a").toScriptObject();
    ASSERT_NE(a, nullptr);
    // Compares identity. Two separate copies with equal contents would fail here.
    EXPECT_EQ(classicMember(copy, "b").toScriptObject(), a) << "a shared object is copied once";
    EXPECT_EQ(classicText(classicMember(a, "n")), "5");

    // Values other than objects convert the same either way.
    for (bool table : {false, true}) {
        // Set explicitly in both rounds, since the flag is still on from the conversion above.
        object->setConvertWithTable(table);
        run([&] {
            EXPECT_EQ(classicText(object->toScriptAtom(s("text"))), "text");
            EXPECT_TRUE(object->toScriptAtom(kNullObjectAtom).isNull());
            // Comparing the words shows that the value arrives as the integer -3 and not as text
            // or another form that merely prints alike.
            EXPECT_EQ(object->toScriptAtom(core->intToAtom(-3)).word(), ::ScriptAtom::integer(-3).word());
        });
    }
}

TEST_F(AvmBridgeObjectTest, SetCorePropertyStoresTheConvertedValueOnTheCoreObject)
{
    AvmBridgeObject* object = connectedBridge();
    const Thrown thrown = run([&] {
        object->setCoreProperty("proxyType", s("HTTP"));
        object->setCoreProperty("maxPeerConnections", core->intToAtom(12));
    });
    EXPECT_FALSE(thrown.raised) << thrown.message;
    EXPECT_EQ(classicText(classicMember(classicCoreObject(object), "proxyType")), "HTTP");
    // Compared by word, so the number must be stored as an integer; the text "12" would not pass.
    EXPECT_EQ(classicMember(classicCoreObject(object), "maxPeerConnections").word(), ::ScriptAtom::integer(12).word());
}

class BridgeStatusTest : public AvmBridgeObjectTest {
protected:
    // What one event's info object held, copied out as text. The flags tell an absent property
    // from one that is present with an empty text, which the strings alone could not do.
    struct Heard {
        std::string code, level, description, details, extra;
        bool hasDescription = false, hasDetails = false;
    };
    // Listens for "netStatus" on the object, reading each event's info.
    std::vector<Heard>& listenForStatus(AvmBridgeObject* object)
    {
        // The listener keeps this and appends to a member, so the fixture must outlive the events.
        // The returned reference is that same member: a test may clear it between cases and goes
        // on reading the new entries through it.
        listen(object, "netStatus", listener([this](EventObject* event) {
                   ScriptObject* info = atomToObject(toplevel->getPublicProperty(event, "info"));
                   Heard h;
                   // A property that does not exist reads as "undefined" and not as an empty
                   // string; the check of the missing level further down relies on this.
                   auto read = [&](const char* name) { return valueText(toplevel->getPublicProperty(info, name)); };
                   auto has = [&](const char* name) {
                       // The presence test takes a resolved multiname, so the plain name is first
                       // turned into the public name on this info object.
                       const Multiname m = toplevel->publicNameOn(info, name);
                       return toplevel->hasProperty(info->toAtom(), &m, info->vtable);
                   };
                   h.code = read("code");
                   h.level = read("level");
                   h.hasDescription = has("description");
                   h.hasDetails = has("details");
                   h.description = h.hasDescription ? read("description") : "";
                   h.details = h.hasDetails ? read("details") : "";
                   h.extra = has("stream") ? read("stream") : "";
                   m_heard.push_back(h);
               }));
        return m_heard;
    }

private:
    std::vector<Heard> m_heard;
};

TEST_F(BridgeStatusTest, TheInfoObjectCarriesCodeLevelExtrasAndTheTextsGiven)
{
    AvmBridgeObject* object = connectedBridge();
    std::vector<Heard>& heard = listenForStatus(object);
    struct Case {
        const char* code;
        const char* level;
        const char* description;
        const char* details;
        bool extra;
    };
    const Case cases[] = {
        {"NetConnection.Connect.Success", "status", nullptr, nullptr, false},
        {"NetConnection.Connect.Failed", "error", "refused", nullptr, false},
        {"NetStream.Play.StreamNotFound", "error", nullptr, "clip.flv", true},
        {"NetConnection.Call.Failed", "error", "no method", "echo", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        heard.clear();
        // The names of the extra properties end with a null entry, so no count is passed. Each
        // name pairs with the value at the same position: "stream" with "the stream".
        const char* names[] = {"stream", nullptr};
        Atom values[] = {s("the stream")};
        const Thrown thrown = run([&] {
            // A null description or details must leave the property out altogether. Cases without
            // extras pass no name list, and the values given next to it must then have no effect.
            object->dispatchNetStatus(c.code, c.level, c.description, c.details, nullptr, c.extra ? names : nullptr,
                                      values, false);
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        // One dispatch must give exactly one event; the check is fatal because the following lines
        // index the first entry.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].code, c.code);
        EXPECT_EQ(heard[0].level, c.level);
        EXPECT_EQ(heard[0].hasDescription, c.description != nullptr);
        EXPECT_EQ(heard[0].description, c.description ? c.description : "");
        EXPECT_EQ(heard[0].hasDetails, c.details != nullptr);
        EXPECT_EQ(heard[0].details, c.details ? c.details : "");
        EXPECT_EQ(heard[0].extra, c.extra ? "the stream" : "");
    }

    // A given info object goes as it is: no code or level is added.
    heard.clear();
    RCScriptAtom info;
    // The info object gets a code and nothing else. Whatever else the listener finds on it would
    // have been added by dispatchNetStatus.
    info.setNewObject(player.get());
    ::ScriptAtom code;
    code.setCString(player.get(), "Own.Code", player->currentVersion());
    info.atom().toScriptObject()->setVariableByCString("code", code, 0);
    const Thrown thrown = run([&] {
        object->dispatchNetStatus("Ignored.Code", "status", "ignored", nullptr, &info.atom(), nullptr, nullptr, false);
    });
    EXPECT_FALSE(thrown.raised) << thrown.message;
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].code, "Own.Code");
    // "undefined" means the level is missing, although "status" was passed: the level, code and
    // description arguments are all ignored once an info object is given.
    EXPECT_EQ(heard[0].level, "undefined");
    EXPECT_FALSE(heard[0].hasDescription);
}

TEST_F(BridgeStatusTest, AListenerThatThrowsDoesNotStopTheCaller)
{
    AvmBridgeObject* object = connectedBridge();
    int thrownCount = 0;
    // Added before the recording listener, on the same object and event. A count of 2 at the end
    // shows that throwing once does not remove a listener.
    listen(object, "netStatus", listener([&](EventObject*) {
               ++thrownCount;
               toplevel->throwTypeError(1006);
           }));
    std::vector<Heard>& heard = listenForStatus(object);
    bool after = false;
    // Both dispatches sit in one run: had the first error come out, the assignment between them
    // and the second dispatch would have been skipped.
    const Thrown thrown = run([&] {
        object->dispatchNetStatus("A.Code", "status", nullptr, nullptr, nullptr, nullptr, nullptr, false);
        after = true;
        object->dispatchNetStatus("B.Code", "status", nullptr, nullptr, nullptr, nullptr, nullptr, false);
    });
    EXPECT_FALSE(thrown.raised) << "the listener's error never reaches the caller";
    EXPECT_TRUE(after);
    EXPECT_EQ(thrownCount, 2);
    // Only the last entry is checked. Whether the second listener also heard "A.Code", after the
    // first one threw, is left open by this test.
    ASSERT_FALSE(heard.empty()) << "later events are delivered";
    EXPECT_EQ(heard.back().code, "B.Code");
}

TEST_F(AvmBridgeObjectTest, ClientMethodsAreCalledAndTheirFailuresBecomeAsyncErrors)
{
    // Declared as TestBridge, since callMethodOf is made public only there.
    TestBridge* object = connectedBridge();
    struct AsyncHeard {
        std::string text;
        bool carriesError;
    };
    std::vector<AsyncHeard> asyncErrors;
    listen(object, "asyncError", listener([&](EventObject* event) {
               asyncErrors.push_back({valueText(toplevel->getPublicProperty(event, "text")),
                                      isNonNullObject(toplevel->getPublicProperty(event, "error"))});
           }));
    // Another front end as the target: sealed, without such methods.
    AvmBridgeObject* client = bridge();
    ScriptObject* receiverSeen = nullptr;
    std::vector<std::string> argumentsSeen;
    ScriptObject* holder = plainObject();
    // Captures the locals above by reference, so they must live as long as the function may be
    // called. The list is cleared on entry and holds the arguments of the latest call only.
    AnswerFunction* echo = function([&](Atom receiver, const std::vector<Atom>& arguments) {
        receiverSeen = atomToObject(receiver);
        argumentsSeen.clear();
        for (Atom a : arguments)
            argumentsSeen.push_back(valueText(a));
        return str("answered")->toAtom();
    });
    // The return type is spelled out because the body has no return statement: it would otherwise
    // be deduced as void, which does not fit a behaviour that answers an Atom.
    AnswerFunction* failing = function([&](Atom, const std::vector<Atom>&) -> Atom { toplevel->throwRangeError(1125); });
    run([&] {
        toplevel->setPublicProperty(holder, "onEcho", echo->toAtom());
        toplevel->setPublicProperty(holder, "onMetaData", failing->toAtom());
        // Present but not callable. It must be reported like a method that throws, and not passed
        // over silently like a name that is missing.
        toplevel->setPublicProperty(holder, "onNumber", core->intToAtom(3));
    });

    enum Target { kHolder, kOtherFrontEnd, kItself };
    struct Case {
        const char* method;
        Target target;
        // The expected return value. It means the call completed: "onMetaData" is found and run,
        // but it throws, so false is expected.
        bool called;
        // Part of the text the "asyncError" event must contain, or null when no event may be sent.
        // A missing method is such a case: it gives false and nothing else.
        const char* asyncError;
    };
    const Case cases[] = {
        {"onEcho", kHolder, true, nullptr},
        {"onMissing", kHolder, false, nullptr},
        {"onMissing", kOtherFrontEnd, false, nullptr},
        {"onMissing", kItself, false, nullptr},
        {"onMetaData", kHolder, false, "2095"},
        {"onNumber", kHolder, false, "2095"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " on target " + std::to_string(c.target));
        asyncErrors.clear();
        receiverSeen = nullptr;
        ::ScriptAtom args[] = {::ScriptAtom::integer(4), ::ScriptAtom::boolean(true)};
        ::ScriptAtom result = ::ScriptAtom::integer(99);
        // Starts as true, and the result slot as 99, so the cases that expect false and undefined
        // cannot pass on values nobody wrote.
        bool called = true;
        bool after = false;
        const Thrown thrown = run([&] {
            switch (c.target) {
            case kHolder:
                called = object->callMethodOf(holder, c.method, args, 2, &result);
                break;
            case kOtherFrontEnd:
                called = object->callClientMethod(c.method, args, 2, client, &result);
                break;
            case kItself:
                // A null client aims the call at the bridge itself, which has no "onMissing"
                // either.
                called = object->callClientMethod(c.method, args, 2, nullptr, &result);
                break;
            }
            after = true;
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        EXPECT_TRUE(after) << "the caller's frame continues";
        EXPECT_EQ(called, c.called);
        if (c.called) {
            EXPECT_EQ(receiverSeen, holder) << "the target is the receiver";
            EXPECT_EQ(argumentsSeen, (std::vector<std::string>{"4", "true"}));
            EXPECT_EQ(classicText(result), "answered");
        } else {
            EXPECT_TRUE(result.isUndefined()) << "the result slot is cleared first";
        }
        // Checks both sides: no event where none is expected, and exactly one otherwise, which
        // makes index 0 valid below.
        ASSERT_EQ(asyncErrors.size(), c.asyncError ? 1u : 0u);
        if (c.asyncError) {
            EXPECT_NE(asyncErrors[0].text.find(c.asyncError), std::string::npos) << asyncErrors[0].text;
            // The text must also name the method: for "onMetaData" it has to contain both "2095"
            // and "onMetaData". The error the function threw is carried apart from it, in the
            // event's error property.
            EXPECT_NE(asyncErrors[0].text.find(c.method), std::string::npos) << asyncErrors[0].text;
            EXPECT_TRUE(asyncErrors[0].carriesError) << "the caught error travels with the event";
        }
    }

    // More arguments than the native stack's area holds take the
    // collector's area; all of them arrive.
    std::vector<::ScriptAtom> many(1200);
    // Each value equals its index, so a lost or shifted argument changes the last one: 1200 values
    // run from 0 to 1199, and "1199" is expected at the end.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = ::ScriptAtom::integer(static_cast<int32_t>(i));
    bool called = false;
    // The null result pointer is allowed and means that the function's answer is not wanted; the
    // return value still tells that the call was made.
    run([&] { called = object->callMethodOf(holder, "onEcho", many.data(), static_cast<int32_t>(many.size()), nullptr); });
    EXPECT_TRUE(called);
    ASSERT_EQ(argumentsSeen.size(), many.size());
    EXPECT_EQ(argumentsSeen.back(), std::to_string(many.size() - 1));
}

}  // namespace avm_bridge_object_test
}  // namespace tolvane
