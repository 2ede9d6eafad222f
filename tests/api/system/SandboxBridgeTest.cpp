// The sandbox bridge's copies between two toplevels: values arrive as new
// objects of the destination, Errors as Errors of the destination's own
// class, functions as proxy functions that copy their arguments in and
// their result out, and the input and output duplications answer null for
// targets that are not objects. Deep and cyclic graphs give a copy or an
// error within a time bound.
#include "tests/api/system/SystemTestSupport.h"

#include "api/desktop/DoorObject.h"
#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderObject.h"
#include "api/net/ObjectEncodingClass.h"
#include "api/toplevel/amf/ObjectCoding.h"
#include "tests/support/amf/AmfMutation.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/core/Exception.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tolvane {
namespace sandbox_bridge_test {

// A function whose call records the receiver and the arguments it got and
// answers an object made in its own toplevel.
class RecordingFunction final : public FunctionObject {
public:
    RecordingFunction(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}
    static RecordingFunction* make(Toplevel* toplevel)
    {
        auto* model = static_cast<FunctionObject*>(toplevel->functionClass->prototypePtr());
        auto* f = ClassClosure::createSized<RecordingFunction>(model->vtable, model->callMethodEnv());
        f->setDelegate(model);
        return f;
    }
    Atom call(int32_t argc, Atom* argv) override
    {
        s_calls.emplace_back(argv, argv + argc + 1);
        return s_answer;
    }
    static inline std::vector<std::vector<Atom>> s_calls;
    static inline Atom s_answer = kUndefinedAtom;
};

// A function that throws an Error of its own toplevel with a message and a
// further enumerable property.
class ThrowingFunction final : public FunctionObject {
public:
    ThrowingFunction(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}
    static ThrowingFunction* make(Toplevel* toplevel)
    {
        auto* model = static_cast<FunctionObject*>(toplevel->functionClass->prototypePtr());
        auto* f = ClassClosure::createSized<ThrowingFunction>(model->vtable, model->callMethodEnv());
        f->setDelegate(model);
        return f;
    }
    Atom call(int32_t, Atom*) override
    {
        Toplevel* top = toplevel();
        ClassClosure* errors = top->errorClass();
        Atom argv[] = {errors->toAtom(), core()->internConstantCString("refused")->toAtom()};
        const Atom error = errors->construct(1, argv);
        PlayerToplevel::of(top)->setPublicProperty(atomToObject(error), "detail", core()->internConstantCString("home")->toAtom());
        core()->throwAtom(error);
    }
};

class SandboxBridgeTest : public SystemClassesFixture {
protected:
    void SetUp() override
    {
        SystemClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_root = std::make_unique<Krgc::GCRoot>(gc, &other, sizeof other);
        ASSERT_FALSE(raised([&] { other = core->newToplevel(nullptr); }).raised);
        ASSERT_NE(other, nullptr);
        RecordingFunction::s_calls.clear();
    }
    void TearDown() override
    {
        RecordingFunction::s_calls.clear();
        RecordingFunction::s_answer = kUndefinedAtom;
        other = nullptr;
        m_root.reset();
        SystemClassesFixture::TearDown();
    }

    ScriptObject* plainObject(Toplevel* top) { return keep(top->objectClass->newScriptObjectInstance()); }
    Toplevel* homeOf(Atom value) { return DoorObject::homeToplevel(value); }
    // The copy into the other toplevel, as running content.
    Raised copy(Atom value, Atom* out)
    {
        return runAs(remoteCode, [&] { *out = DoorObject::duplicateValue(value, toplevel, other); });
    }

    // What the body raised, as running content; nullopt when it returned.
    std::optional<Atom> raisedValue(const std::function<void()>& body)
    {
        MethodFrameGuard running(core, remoteCode);
        return catchRaise(core, body);
    }
    // The public name of a property, as the running content names it.
    Multiname publicNameOf(const char* name)
    {
        return Multiname(core->publicNamespaceForCurrentApi(), core->internConstantCString(name));
    }
    // A door for the fixture's toplevel (the running content's) onto an
    // object of the other one.
    DoorObject* doorOnto(ScriptObject* target) { return keep(DoorObject::create(toplevel, target)); }

    PlayerToplevel* other = nullptr;

private:
    std::unique_ptr<Krgc::GCRoot> m_root;
};

TEST_F(SandboxBridgeTest, ObjectsAndErrorsArriveAsNewValuesOfTheDestination)
{
    ScriptObject* source = plainObject(toplevel);
    toplevel->setPublicProperty(source, "a", integer(1));
    toplevel->setPublicProperty(source, "b", str("two"));
    Atom copied = kUndefinedAtom;
    ASSERT_FALSE(copy(source->toAtom(), &copied).raised);
    ASSERT_TRUE(isNonNullObject(copied));
    EXPECT_NE(copied, source->toAtom());
    EXPECT_EQ(homeOf(copied), other);
    EXPECT_EQ(printed(other->getPublicProperty(atomToObject(copied), "a")), "1");
    EXPECT_EQ(printed(other->getPublicProperty(atomToObject(copied), "b")), "two");

    // An Error of the source becomes an Error of the destination's own class.
    Atom argv[] = {toplevel->errorClass()->toAtom(), str("boom"), integer(5)};
    const Atom thrown = toplevel->errorClass()->construct(2, argv);
    toplevel->setPublicProperty(atomToObject(thrown), "detail", str("kept"));
    Atom error = kUndefinedAtom;
    ASSERT_FALSE(copy(thrown, &error).raised);
    ASSERT_TRUE(isNonNullObject(error));
    EXPECT_NE(error, thrown);
    EXPECT_EQ(homeOf(error), other);
    EXPECT_TRUE(atomToObject(error)->traits()->subtypeOf(other->errorClass()->ivtable()->traits));
    EXPECT_EQ(printed(other->getPublicProperty(atomToObject(error), "detail")), "kept");

    // An exception record crosses with a copy of its value.
    Exception* record = Exception::create(core, thrown);
    Exception* crossed = nullptr;
    ASSERT_FALSE(runAs(remoteCode, [&] { crossed = DoorObject::duplicateException(record, toplevel, other); }).raised);
    ASSERT_NE(crossed, nullptr);
    EXPECT_EQ(homeOf(crossed->atom), other);
}

TEST_F(SandboxBridgeTest, TheDuplicationsAnswerNullForTargetsThatAreNotObjects)
{
    ScriptObject* target = plainObject(other);
    auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
    ArrayObject* empty = keep(arrays->newArray());
    ArrayObject* result = empty;
    ASSERT_FALSE(runAs(remoteCode, [&] {
                     result = DoorObject::duplicateInputArguments(kNullObjectAtom, empty, toplevel);
                 }).raised);
    EXPECT_EQ(result, nullptr);
    ASSERT_FALSE(runAs(remoteCode, [&] {
                     result = DoorObject::duplicateInputArguments(target->toAtom(), nullptr, toplevel);
                 }).raised);
    EXPECT_EQ(result, nullptr);
    ASSERT_FALSE(runAs(remoteCode, [&] {
                     result = DoorObject::duplicateInputArguments(target->toAtom(), empty, toplevel);
                 }).raised);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getLength(), 0u);
    EXPECT_EQ(homeOf(result->toAtom()), other) << "an Array of the target's sandbox";
    Atom out = kUndefinedAtom;
    ASSERT_FALSE(runAs(remoteCode, [&] { out = DoorObject::duplicateOutputArgument(integer(3), str("x"), toplevel); }).raised);
    EXPECT_EQ(out, kNullObjectAtom);
    // A value that is not a function has no proxy.
    EXPECT_EQ(DoorObject::createSandboxBridgeProxyFunction(str("f"), kNullObjectAtom, toplevel, other), kNullObjectAtom);
}

TEST_F(SandboxBridgeTest, AFunctionCrossesAsAProxyThatCopiesItsArgumentsAndResult)
{
    RecordingFunction* function = keep(RecordingFunction::make(toplevel));
    ScriptObject* answer = plainObject(toplevel);
    toplevel->setPublicProperty(answer, "n", integer(9));
    RecordingFunction::s_answer = answer->toAtom();

    Atom proxy = kUndefinedAtom;
    ASSERT_FALSE(copy(function->toAtom(), &proxy).raised);
    ASSERT_TRUE(isNonNullObject(proxy));
    EXPECT_NE(proxy, function->toAtom());
    ScriptObject* argument = plainObject(other);
    other->setPublicProperty(argument, "k", str("v"));
    Atom result = kUndefinedAtom;
    ASSERT_FALSE(runAs(remoteCode, [&] {
                     Atom argv[] = {kNullObjectAtom, argument->toAtom()};
                     result = atomToObject(proxy)->call(1, argv);
                 }).raised);
    // The function got a copy of the argument, not the argument itself.
    ASSERT_EQ(RecordingFunction::s_calls.size(), 1u);
    ASSERT_EQ(RecordingFunction::s_calls[0].size(), 2u);
    const Atom received = RecordingFunction::s_calls[0][1];
    ASSERT_TRUE(isNonNullObject(received));
    EXPECT_NE(received, argument->toAtom());
    EXPECT_EQ(printed(toplevel->getPublicProperty(atomToObject(received), "k")), "v");
    // The answer came back as a copy.
    ASSERT_TRUE(isNonNullObject(result));
    EXPECT_NE(result, answer->toAtom());
    EXPECT_EQ(printed(toplevel->getPublicProperty(atomToObject(result), "n")), "9");
}

// What the wrapped function throws in its own sandbox reaches the proxy's
// caller as an Error of the caller's sandbox, as a door call's error does.
TEST_F(SandboxBridgeTest, AnErrorThrownThroughAProxyArrivesAsTheCallersOwn)
{
    ThrowingFunction* function = keep(ThrowingFunction::make(toplevel));
    Atom proxy = kUndefinedAtom;
    ASSERT_FALSE(copy(function->toAtom(), &proxy).raised);
    ASSERT_TRUE(isNonNullObject(proxy));
    EXPECT_EQ(homeOf(proxy), other);
    const std::optional<Atom> thrown = raisedValue([&] {
        Atom argv[] = {kNullObjectAtom};
        atomToObject(proxy)->call(0, argv);
    });
    ASSERT_TRUE(thrown.has_value());
    ASSERT_TRUE(isNonNullObject(*thrown));
    EXPECT_EQ(homeOf(*thrown), other);
    EXPECT_EQ(other->instanceOf(*thrown, other->errorClass()->toAtom()), kTrueAtom);
    EXPECT_EQ(other->instanceOf(*thrown, toplevel->errorClass()->toAtom()), kFalseAtom);
    EXPECT_EQ(utf8(other->getPublicProperty(atomToObject(*thrown), "detail")), "home");
    EXPECT_EQ(utf8(other->getPublicProperty(atomToObject(*thrown), "message")), "refused");
}

TEST_F(SandboxBridgeTest, AProxyOfANullFunctionRaisesOnlyWhenCalled)
{
    ClassClosure* security = apiClassNamed("zinth.system.Security");
    ScriptObject* make = DoorObject::proxyMaker(toplevel);
    ASSERT_NE(make, nullptr);
    Atom proxy = kUndefinedAtom;
    ASSERT_FALSE(runAs(remoteCode, [&] {
                     Atom argv[] = {security->toAtom(), kNullObjectAtom, kNullObjectAtom, security->toAtom(),
                                    security->toAtom()};
                     proxy = make->call(4, argv);
                 }).raised);
    ASSERT_TRUE(isNonNullObject(proxy));
    const Raised called = runAs(remoteCode, [&] {
        Atom argv[] = {kNullObjectAtom, integer(1)};
        atomToObject(proxy)->call(1, argv);
    });
    EXPECT_EQ(called.className, "TypeError");
    EXPECT_EQ(called.id, 1009);
}

TEST_F(SandboxBridgeTest, DeepAndCyclicGraphsGiveACopyOrAnErrorInBoundedTime)
{
    // A chain 10,000 objects deep and an object that holds itself.
    ScriptObject* head = plainObject(toplevel);
    ScriptObject* last = head;
    for (int depth = 0; depth < 10000; ++depth) {
        ScriptObject* next = toplevel->objectClass->newScriptObjectInstance();
        toplevel->setPublicProperty(last, "child", next->toAtom());
        last = next;
    }
    ScriptObject* cycle = plainObject(toplevel);
    toplevel->setPublicProperty(cycle, "self", cycle->toAtom());

    const double start = testsupport::threadCpuSeconds();
    Atom deep = kUndefinedAtom;
    const Raised deepResult = copy(head->toAtom(), &deep);
    EXPECT_TRUE(deepResult.raised || isNonNullObject(deep));
    Atom cyclic = kUndefinedAtom;
    ASSERT_FALSE(copy(cycle->toAtom(), &cyclic).raised);
    ASSERT_TRUE(isNonNullObject(cyclic));
    EXPECT_EQ(other->getPublicProperty(atomToObject(cyclic), "self"), cyclic) << "the cycle is kept in the copy";
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
}

// The copy is the AMF writer and reader between the toplevels: random
// object graphs, read from mutated AMF3 bytes in the source, copy or raise
// an Error, each within its time bound.
TEST_F(SandboxBridgeTest, GraphsReadFromMutatedAmfCopyOrRaiseInTime)
{
    auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
    const auto newBytes = [&] {
        return static_cast<ByteArrayObject*>(keep(toplevel->constructWithSignature(toplevel->byteArrayClass(), "")));
    };
    // The seeds: nested objects and arrays with a shared member, a cycle,
    // strings (one long), numbers, booleans, null, a function (which AMF
    // leaves out).
    ScriptObject* plain = plainObject(toplevel);
    ScriptObject* shared = plainObject(toplevel);
    toplevel->setPublicProperty(plain, "name", str("text"));
    toplevel->setPublicProperty(plain, "n", core->doubleToAtom(2.5));
    toplevel->setPublicProperty(plain, "i", integer(-7));
    toplevel->setPublicProperty(plain, "t", kTrueAtom);
    toplevel->setPublicProperty(plain, "z", kNullObjectAtom);
    toplevel->setPublicProperty(plain, "a", shared->toAtom());
    toplevel->setPublicProperty(plain, "b", shared->toAtom());
    toplevel->setPublicProperty(shared, "back", plain->toAtom());
    // A copied string: the interned constants point into their text.
    toplevel->setPublicProperty(shared, "long", core->newStringFromUtf8CString(std::string(5000, 'L').c_str())->toAtom());
    toplevel->setPublicProperty(shared, "f", RecordingFunction::make(toplevel)->toAtom());
    ArrayObject* array = keep(arrays->newArray());
    array->setUintProperty(0, integer(1));
    array->setUintProperty(1, plain->toAtom());
    array->setUintProperty(2, str("two"));
    toplevel->setPublicProperty(array, "named", shared->toAtom());
    std::vector<testsupport::Bytes> pool;
    for (const Atom seed : {plain->toAtom(), array->toAtom(), shared->toAtom()}) {
        ByteArray& bytes = newBytes()->byteArray();
        bytes.setObjectEncoding(3);
        ASSERT_FALSE(raised([&] { bytes.writeObject(seed); }).raised);
        pool.emplace_back(bytes.buffer(), bytes.buffer() + bytes.length());
    }

    const double kBound = 1.0 * testsupport::kSanitizerSlowdown;
    const uint32_t rounds = testsupport::amfFuzzIterations() / 3;
    std::mt19937 rng(20261220);
    uint32_t copies = 0;
    std::map<std::string, uint32_t> refusals;
    ByteArray& bytes = newBytes()->byteArray();
    for (uint32_t round = 0; round < rounds; ++round) {
        const testsupport::Bytes input = testsupport::mutateAmf(pool[rng() % pool.size()], pool, rng);
        bytes.setLength(0);
        bytes.setLength(static_cast<uint32_t>(input.size()));
        if (!input.empty())
            std::memcpy(bytes.writableBuffer(), input.data(), input.size());
        bytes.setPosition(0);
        bytes.setObjectEncoding(3);
        Atom graph = kUndefinedAtom;
        if (raised([&] { graph = bytes.readObject(); }).raised)
            continue;
        const double start = testsupport::threadCpuSeconds();
        Atom copied = kUndefinedAtom;
        const Raised result = copy(graph, &copied);
        const std::string where = "round " + std::to_string(round);
        EXPECT_LT(testsupport::threadCpuSeconds() - start, kBound) << where;
        if (result.raised) {
            EXPECT_NE(result.className.find("Error"), std::string::npos) << where << ": " << result.className;
            ++refusals[result.className];
            continue;
        }
        ++copies;
        if (isNonNullObject(graph) && isNonNullObject(copied)) {
            EXPECT_NE(copied, graph) << where;
            EXPECT_EQ(homeOf(copied), other) << where;
        }
        if (round % 128 == 127)
            collect();
    }
    // The rounds reached the copy: most mutated graphs still read.
    EXPECT_GT(copies, rounds / 10);
    std::string seen;
    for (const auto& [name, n] : refusals)
        seen += " " + name + ":" + std::to_string(n);
    std::printf("%u rounds: %u copies, refusals%s\n", rounds, copies, seen.c_str());
}

TEST_F(SandboxBridgeTest, ADoorCopiesReadsRefusesWritesAndDeletesAndEnumeratesTheTarget)
{
    ScriptObject* target = plainObject(other);
    ScriptObject* inner = plainObject(other);
    other->setPublicProperty(inner, "x", str("y"));
    other->setPublicProperty(target, "a", integer(1));
    other->setPublicProperty(target, "inner", inner->toAtom());
    DoorObject* door = doorOnto(target);
    EXPECT_EQ(door->toplevel(), toplevel);
    EXPECT_EQ(door->getDelegate(), nullptr) << "a door has no prototype";
    EXPECT_NE(door->vtable, doorOnto(target)->vtable) << "each door has a vtable of its own";

    Atom read = kUndefinedAtom;
    ASSERT_FALSE(runAs(remoteCode, [&] { read = toplevel->getPublicProperty(door, "inner"); }).raised);
    ASSERT_TRUE(isNonNullObject(read));
    EXPECT_NE(atomToObject(read), inner) << "the reader gets a copy";
    EXPECT_EQ(homeOf(read), toplevel);
    EXPECT_EQ(utf8(toplevel->getPublicProperty(atomToObject(read), "x")), "y");

    // Writes and deletes through the door change nothing and raise nothing.
    const struct Change {
        const char* what;
        std::function<void()> run;
    } changes[] = {
        {"write", [&] { toplevel->setPublicProperty(door, "a", integer(2)); }},
        {"new name", [&] { toplevel->setPublicProperty(door, "b", integer(3)); }},
        {"delete", [&] { EXPECT_FALSE(door->deleteAtomProperty(str("a"))); }},
    };
    for (const Change& change : changes) {
        EXPECT_FALSE(runAs(remoteCode, change.run).raised) << change.what;
        EXPECT_EQ(printed(other->getPublicProperty(target, "a")), "1") << change.what;
        EXPECT_EQ(printed(other->getPublicProperty(target, "b")), "undefined") << change.what;
    }

    // Presence is the target's.
    bool hasA = false;
    bool hasB = true;
    ASSERT_FALSE(runAs(remoteCode, [&] {
                     hasA = door->hasAtomProperty(str("a"));
                     hasB = door->hasAtomProperty(str("b"));
                 }).raised);
    EXPECT_TRUE(hasA);
    EXPECT_FALSE(hasB);

    // Enumeration gives the target's names, in its order.
    std::vector<std::string> seen;
    std::vector<std::string> expected;
    for (int32_t i = door->nextNameIndex(0); i > 0; i = door->nextNameIndex(i))
        seen.push_back(utf8(door->nextName(i)));
    for (int32_t i = target->nextNameIndex(0); i > 0; i = target->nextNameIndex(i))
        expected.push_back(utf8(target->nextName(i)));
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SandboxBridgeTest, ADoorCallCopiesArgumentsInAndTheResultOutAndAnErrorArrivesAsTheCallersOwn)
{
    ScriptObject* target = plainObject(other);
    RecordingFunction* method = keep(RecordingFunction::make(other));
    ScriptObject* answer = plainObject(other);
    other->setPublicProperty(answer, "n", integer(7));
    RecordingFunction::s_answer = answer->toAtom();
    other->setPublicProperty(target, "f", method->toAtom());
    other->setPublicProperty(target, "fails", keep(ThrowingFunction::make(other))->toAtom());
    DoorObject* door = doorOnto(target);

    ScriptObject* argument = plainObject(toplevel);
    toplevel->setPublicProperty(argument, "k", str("v"));
    Atom result = kUndefinedAtom;
    ASSERT_FALSE(runAs(remoteCode, [&] {
                     const Multiname name = publicNameOf("f");
                     Atom argv[] = {door->toAtom(), argument->toAtom()};
                     result = door->callProperty(&name, 1, argv);
                 }).raised);
    ASSERT_EQ(RecordingFunction::s_calls.size(), 1u);
    const std::vector<Atom>& call = RecordingFunction::s_calls[0];
    ASSERT_EQ(call.size(), 2u);
    EXPECT_EQ(call[0], target->toAtom()) << "the method runs on the target";
    ASSERT_TRUE(isNonNullObject(call[1]));
    EXPECT_NE(atomToObject(call[1]), argument);
    EXPECT_EQ(homeOf(call[1]), other) << "the argument arrives as a value of the home sandbox";
    EXPECT_EQ(utf8(other->getPublicProperty(atomToObject(call[1]), "k")), "v");
    ASSERT_TRUE(isNonNullObject(result));
    EXPECT_EQ(homeOf(result), toplevel);
    EXPECT_EQ(printed(toplevel->getPublicProperty(atomToObject(result), "n")), "7");

    // The home sandbox's Error arrives as an Error of the caller's own class
    // with its enumerable properties.
    const std::optional<Atom> thrown = raisedValue([&] {
        const Multiname name = publicNameOf("fails");
        Atom argv[] = {door->toAtom()};
        door->callProperty(&name, 0, argv);
    });
    ASSERT_TRUE(thrown.has_value());
    ASSERT_TRUE(isNonNullObject(*thrown));
    EXPECT_EQ(homeOf(*thrown), toplevel);
    EXPECT_EQ(toplevel->instanceOf(*thrown, toplevel->errorClass()->toAtom()), kTrueAtom);
    EXPECT_EQ(toplevel->instanceOf(*thrown, other->errorClass()->toAtom()), kFalseAtom);
    EXPECT_EQ(utf8(toplevel->getPublicProperty(atomToObject(*thrown), "detail")), "home");

    // A method the target lacks raises in the home sandbox; the caller gets
    // its own TypeError-derived copy, an Error of its toplevel.
    const std::optional<Atom> missing = raisedValue([&] {
        const Multiname name = publicNameOf("absent");
        Atom argv[] = {door->toAtom()};
        door->callProperty(&name, 0, argv);
    });
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(homeOf(*missing), toplevel);
}

// The copy of a value read through a door fails in the home sandbox (its
// object writer refuses dynamic objects): the reader gets an Error of its own
// sandbox, never the home sandbox's error object.
TEST_F(SandboxBridgeTest, ASerialisationFailureOfADoorReadReachesTheReaderAsItsOwnError)
{
    ScriptObject* target = plainObject(other);
    other->setPublicProperty(target, "o", plainObject(other)->toAtom());
    other->setPublicProperty(target, "n", integer(4));
    DoorObject* door = doorOnto(target);
    auto* encoding = static_cast<ObjectEncodingClass*>(other->getApiClass(amf::kObjectEncodingClassId));
    ASSERT_NE(encoding, nullptr);
    // A dynamic-property writer whose method throws: every dynamic object the
    // home sandbox writes fails there with the home sandbox's Error.
    ScriptObject* writer = plainObject(other);
    other->setPublicProperty(writer, "writeDynamicProperties", keep(ThrowingFunction::make(other))->toAtom());
    encoding->set_dynamicPropertyWriter(writer);

    const std::optional<Atom> thrown = raisedValue([&] { toplevel->getPublicProperty(door, "o"); });
    ASSERT_TRUE(thrown.has_value());
    ASSERT_TRUE(isNonNullObject(*thrown));
    EXPECT_EQ(homeOf(*thrown), toplevel);
    EXPECT_EQ(toplevel->instanceOf(*thrown, toplevel->errorClass()->toAtom()), kTrueAtom);
    EXPECT_EQ(toplevel->instanceOf(*thrown, other->errorClass()->toAtom()), kFalseAtom);

    // A value the writer still takes crosses as before.
    Atom read = kUndefinedAtom;
    ASSERT_FALSE(runAs(remoteCode, [&] { read = toplevel->getPublicProperty(door, "n"); }).raised);
    EXPECT_EQ(printed(read), "4");
    encoding->set_dynamicPropertyWriter(nullptr);
}

// A LoaderInfo's bridges: null while nothing is offered, the offered object
// itself for the code that offered it, and for code of another sandbox a new
// door of that code's own toplevel on every read, through which values arrive
// as copies of the reader's sandbox.
TEST_F(SandboxBridgeTest, ALoaderInfoBridgeIsTheObjectForItsOwnerAndANewDoorOfTheReaderForOthers)
{
    ScriptObject* made = nullptr;
    ASSERT_FALSE(constructAs(applicationCode, "zinth.display.Loader", {}, &made).raised);
    auto* loader = dynamic_cast<LoaderObject*>(made);
    ASSERT_NE(loader, nullptr);
    LoaderInfoObject* info = keep(loader->get_contentLoaderInfo());
    ASSERT_NE(info, nullptr);
    CodeContext* otherCode = contentOfSandbox(kSandboxRemote, other);

    const auto read = [&](CodeContext* reader) {
        Atom parent = kUndefinedAtom;
        Atom child = kUndefinedAtom;
        const Raised r = runAs(reader, [&] {
            parent = info->get_parentSandboxBridge();
            child = info->get_childSandboxBridge();
        });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        return std::make_pair(parent, child);
    };
    for (CodeContext* reader : {applicationCode, remoteCode, otherCode}) {
        const auto [parent, child] = read(reader);
        EXPECT_EQ(parent, kNullObjectAtom);
        EXPECT_EQ(child, kNullObjectAtom);
    }

    ScriptObject* offered = plainObject(toplevel);
    ScriptObject* inner = plainObject(toplevel);
    toplevel->setPublicProperty(inner, "x", str("y"));
    toplevel->setPublicProperty(offered, "n", integer(5));
    toplevel->setPublicProperty(offered, "inner", inner->toAtom());
    const Raised set = runAs(applicationCode, [&] { info->set_parentSandboxBridge(offered->toAtom()); });
    ASSERT_FALSE(set.raised) << set.className << " " << set.id;
    EXPECT_EQ(read(applicationCode).first, offered->toAtom()) << "the owner gets its own object";

    const struct Reader {
        const char* name;
        CodeContext* code;
        PlayerToplevel* home;
    } readers[] = {
        {"another sandbox of the same toplevel", remoteCode, toplevel},
        {"a sandbox of another toplevel", otherCode, other},
    };
    for (const Reader& reader : readers) {
        const Atom first = read(reader.code).first;
        const Atom second = read(reader.code).first;
        ASSERT_TRUE(isNonNullObject(first)) << reader.name;
        auto* door = dynamic_cast<DoorObject*>(atomToObject(first));
        ASSERT_NE(door, nullptr) << reader.name << ": never the offered object itself";
        EXPECT_EQ(door->target(), offered) << reader.name;
        EXPECT_EQ(door->toplevel(), reader.home) << reader.name << ": the door is the reader's";
        EXPECT_NE(second, first) << reader.name << ": a new door on every read";
        keep(door);

        Atom n = kUndefinedAtom;
        Atom copied = kUndefinedAtom;
        ASSERT_FALSE(runAs(reader.code, [&] {
                         n = reader.home->getPublicProperty(door, "n");
                         copied = reader.home->getPublicProperty(door, "inner");
                     }).raised)
            << reader.name;
        EXPECT_EQ(printed(n), "5") << reader.name;
        ASSERT_TRUE(isNonNullObject(copied)) << reader.name;
        EXPECT_NE(atomToObject(copied), inner) << reader.name;
        EXPECT_EQ(homeOf(copied), reader.home) << reader.name;
        EXPECT_EQ(utf8(reader.home->getPublicProperty(atomToObject(copied), "x")), "y") << reader.name;
    }
    EXPECT_EQ(read(otherCode).second, kNullObjectAtom) << "the child bridge is still unset";

    // Offering null withdraws the bridge for everyone.
    ASSERT_FALSE(runAs(applicationCode, [&] { info->set_parentSandboxBridge(kNullObjectAtom); }).raised);
    for (CodeContext* reader : {applicationCode, remoteCode, otherCode})
        EXPECT_EQ(read(reader).first, kNullObjectAtom);
}

}  // namespace sandbox_bridge_test
}  // namespace tolvane
