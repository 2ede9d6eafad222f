// Late-bound calls and construction from compiled code: the code lists, the
// conversion of described values, calls of compiled and other methods
// through a property, function values, construction and type application.
#include "tests/vm/compiled/CompiledSupportTest.h"

#include "vm/abc/ArgumentPacking.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/gc/GC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// add(a:int, b:int):int
uintptr_t adapterOfAdd(MethodEnv*, int32_t, uint64_t* args)
{
    return intResult(slotInt(args[1]) + slotInt(args[2]));
}

constexpr uint8_t kReturnVoid = 0x47;
constexpr uint8_t kIntConstantKind = 0x03;

// What the capturing adapters below received, and what they answer.
struct Captured {
    int32_t argc = -1;
    std::vector<uint64_t> words;
};
Captured s_captured;
// The callee's words: the receiver, its parameters and the environment.
size_t s_wordCount = 0;
uintptr_t s_wordResult = 0;
double s_numberResult = 0;

// The receiver, the supplied parameters and the environment (the slots of
// omitted parameters are the adapter's to fill).
void capture(int32_t argc, const uint64_t* words)
{
    const size_t supplied = std::min(static_cast<size_t>(argc), s_wordCount - 2);
    s_captured = {argc, std::vector<uint64_t>(words, words + 1 + supplied)};
    s_captured.words.push_back(words[s_wordCount - 1]);
}

uintptr_t captureWords(MethodEnv*, int32_t argc, uint64_t* words)
{
    capture(argc, words);
    return s_wordResult;
}

double captureWordsForNumber(MethodEnv*, int32_t argc, uint64_t* words)
{
    capture(argc, words);
    return s_numberResult;
}

// The class a generic factory answers for its type argument.
Atom s_specialised = kNullObjectAtom;

class GenericFactory final : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    Atom applyTypeArgs(int32_t, Atom*) override { return s_specialised; }
};

class CompiledCallsTest : public CompiledSupportTest {
protected:
    // A class C with the compiled method add(a:int, b:int):int and the
    // byte-code method one(a:int); an instance of it.
    ScriptObject* instanceOfC()
    {
        abctest::AbcBuilder b;
        abctest::MethodSpec add;
        add.paramTypes = {b.qname("", "int"), b.qname("", "int")};
        add.returnType = b.qname("", "int");
        const uint32_t addIndex = b.method(add);
        abctest::MethodSpec one;
        one.paramTypes = {b.qname("", "int")};
        const uint32_t oneIndex = b.method(one);
        abctest::ClassSpec c;
        c.name = b.qname("", "C");
        c.superName = b.qname("", "Object");
        c.iinit = b.method({});
        c.cinit = b.method({});
        c.instanceTraits = {abctest::Trait::method(b.qname("", "add"), 1, addIndex),
                            abctest::Trait::method(b.qname("", "one"), 2, oneIndex)};
        const uint32_t classIndex = b.addClass(c);
        const uint32_t init = b.method({});
        for (uint32_t m : {addIndex, oneIndex, c.iinit, c.cinit, init})
            b.body({m, 1, 2, 0, 1, {kReturnVoid}, {}, {}});
        b.script({init, {abctest::Trait::classTrait(c.name, 0, classIndex)}});
        PoolObject* pool = loadContent(b.bytes());
        MethodInfo* addMethod = pool->methodAt(addIndex);
        addMethod->setCompiled(reinterpret_cast<void (*)()>(&adapterOfAdd), MethodInfo::CompiledInvoker::kGeneral);
        ClassClosure* cls = newClass(pool, classIndex);
        VTable* ivtable = cls->ivtable();
        ScriptEnv* script = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
        ivtable->resolveSignatures(script->scope()->cloneWithNewVTable(ivtable, script->abcEnv()));
        mgr->init(addMethod, nullptr);
        return newInstance(cls);
    }

    // A class D whose compiled methods take and answer each kind of type
    // (their adapters capture the words); an instance of it. Every method
    // but k converts by its call shape once it has been called.
    ScriptObject* instanceOfD()
    {
        abctest::AbcBuilder b;
        const auto type = [&b](const char* name) { return std::string_view(name) == "*" ? 0 : b.qname("", name); };
        struct Member {
            const char* name;
            std::vector<const char*> params;
            const char* result;
        };
        const Member members[] = {
            {"w", {"int", "uint", "Number", "Boolean", "String", "Object", "*"}, "Number"},
            {"g", {"Number", "int"}, "int"},
            {"s", {"String"}, "String"},
            {"b", {"*"}, "Boolean"},
            {"a", {"Object"}, "*"},
            {"u", {"uint"}, "uint"},
            {"v", {}, "void"},
            {"k", {"Array"}, "int"},
        };
        abctest::ClassSpec d;
        d.name = b.qname("", "D");
        d.superName = b.qname("", "Object");
        d.iinit = b.method({});
        d.cinit = b.method({});
        std::vector<uint32_t> indices;
        for (const Member& m : members) {
            abctest::MethodSpec spec;
            for (const char* p : m.params)
                spec.paramTypes.push_back(type(p));
            spec.returnType = type(m.result);
            // g's int parameter is optional (5).
            if (std::string_view(m.name) == "g")
                spec.options = {{b.intConst(5), kIntConstantKind}};
            indices.push_back(b.method(spec));
            d.instanceTraits.push_back(abctest::Trait::method(b.qname("", m.name), static_cast<uint32_t>(indices.size()),
                                                              indices.back()));
        }
        const uint32_t classIndex = b.addClass(d);
        const uint32_t init = b.method({});
        std::vector<uint32_t> bodies = indices;
        bodies.insert(bodies.end(), {d.iinit, d.cinit, init});
        for (uint32_t m : bodies)
            b.body({m, 1, 2, 0, 1, {kReturnVoid}, {}, {}});
        b.script({init, {abctest::Trait::classTrait(d.name, 0, classIndex)}});
        PoolObject* pool = loadContent(b.bytes());
        for (size_t i = 0; i < std::size(members); ++i) {
            MethodInfo* method = pool->methodAt(indices[i]);
            const bool number = std::string_view(members[i].result) == "Number";
            method->setCompiled(number ? reinterpret_cast<void (*)()>(&captureWordsForNumber)
                                       : reinterpret_cast<void (*)()>(&captureWords),
                                number ? MethodInfo::CompiledInvoker::kNumber : MethodInfo::CompiledInvoker::kGeneral);
        }
        ClassClosure* cls = newClass(pool, classIndex);
        VTable* ivtable = cls->ivtable();
        ScriptEnv* script = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
        ivtable->resolveSignatures(script->scope()->cloneWithNewVTable(ivtable, script->abcEnv()));
        for (uint32_t index : indices)
            mgr->init(pool->methodAt(index), nullptr);
        return newInstance(cls);
    }

    // The environment of the method name of object.
    MethodEnv* methodEnvOf(ScriptObject* object, const Multiname& name)
    {
        const uint32_t binding = toplevel->getBinding(object->traits(), &name);
        EXPECT_EQ(bindingKind(binding), kBindMethod);
        return object->vtable->methodEnv(bindingIndex(binding));
    }
};

// A late-bound call from a compiled caller's list, in the Atom or the
// native result form.
template <class... Args>
uintptr_t callPropertyInForm(bool atomForm, MethodEnv* env, const Multiname* name, Atom receiver,
                             uint32_t descriptor, Args... args)
{
    return atomForm ? aotCallPropertyAtomV(env, name, receiver, descriptor, args...)
                    : aotCallPropertyVoidV(env, name, receiver, descriptor, args...);
}

// A method environment invoked with a list, in either form.
uintptr_t invokePacked(bool atomForm, MethodEnv* callee, uint32_t descriptor, ...)
{
    va_list args;
    va_start(args, descriptor);
    const uintptr_t result = atomForm ? aotInvokeEnvPackedAtom(callee, descriptor, args)
                                      : aotInvokeEnvPackedVoid(callee, descriptor, args);
    va_end(args);
    return result;
}

TEST_F(CompiledCallsTest, DescriptorsAndTypeStringsCountTheirCodes)
{
    EXPECT_EQ(packedTypeCount(0x6A000000), 2u);
    EXPECT_EQ(packedTypeCode(0x6A000000, 0), uint32_t{kArgNumber});
    EXPECT_EQ(packedTypeCode(0x6A000000, 1), uint32_t{kArgAny});
    EXPECT_EQ(packedTypeCount(0x10000000), 1u);
    EXPECT_EQ(packedTypeCount(0x0FFFFFFF), 0u);
    EXPECT_EQ(packedTypeCount(0x11111111), 8u);
    // The count is the position of the first 0 code, whatever the codes
    // around it hold (single bits, all bits, codes after it).
    for (uint32_t fill : {0x1u, 0x8u, 0xFu, 0x6u}) {
        for (uint32_t first = 0; first <= 8; ++first) {
            uint32_t descriptor = 0;
            for (uint32_t k = 0; k < 8; ++k) {
                const uint32_t code = k == first ? 0 : (k > first ? 0x9u : fill);
                descriptor |= code << (28 - 4 * k);
            }
            EXPECT_EQ(packedTypeCount(descriptor), first) << std::hex << descriptor;
        }
    }
    const uint8_t codes[] = {0x57, 0x90};
    EXPECT_EQ(typeStringCount(codes), 3u);
    EXPECT_EQ(typeStringCode(codes, 0), uint32_t{kArgString});
    EXPECT_EQ(typeStringCode(codes, 1), uint32_t{kArgInt});
    EXPECT_EQ(typeStringCode(codes, 2), uint32_t{kArgBoolean});
}

TEST_F(CompiledCallsTest, FunctionValuesGetTheDescribedValuesAsAtoms)
{
    TestFunction* f = newFunction();
    Atom seen[2] = {};
    f->behaviour = [&](int32_t argc, Atom* argv) {
        seen[0] = argv[0];
        seen[1] = argc >= 1 ? argv[1] : 0;
        return integerToAtom(argc);
    };
    const Atom result = aotCallValue(env, f->toAtom(), 0x6A000000, 1.5, key("x"));
    EXPECT_EQ(result, integerToAtom(1));
    ASSERT_TRUE(isDoubleAtom(seen[0]));
    EXPECT_EQ(doubleOf(seen[0]), 1.5);
    EXPECT_EQ(seen[1], key("x"));

    EXPECT_EQ(aotCallValueOnObject(env, f, 0x10000000, kNullObjectAtom), integerToAtom(0));
    EXPECT_EQ(f->lastReceiver, kNullObjectAtom);

    auto raised = catchError([&] { aotCallValue(env, kUndefinedAtom, 0x10000000, kNullObjectAtom); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->className, "TypeError");
    EXPECT_EQ(raised->id, 1006);
    EXPECT_NE(raised->message.find("value is not a function."), std::string::npos) << raised->message;
}

TEST_F(CompiledCallsTest, ConstructionOfValues)
{
    TestFunction* f = newFunction();
    f->constructed = key("made");
    EXPECT_EQ(aotConstruct(env, f->toAtom(), 0x1A000000, kNullObjectAtom, integerToAtom(4)), key("made"));
    EXPECT_EQ(f->lastArgc, 1);
    EXPECT_EQ(aotConstructWithUint(env, f->toAtom(), kNullObjectAtom, 0xFFFFFFFFu), key("made"));
    EXPECT_EQ(f->constructions, 2);

    auto raised = catchError([&] { aotConstruct(env, integerToAtom(3), 0x10000000, kNullObjectAtom); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1007);
}

TEST_F(CompiledCallsTest, CompiledMethodsGetNativeWordsAndAnswerByTheAskedForm)
{
    ScriptObject* c = instanceOfC();
    const Multiname add = publicName("add");
    const Atom sum = aotCallPropertyAtomV(env, &add, c->toAtom(), 0x17700000, c->toAtom(), 2, 3);
    EXPECT_EQ(sum, integerToAtom(5));
    const uintptr_t raw = aotCallPropertyVoidV(env, &add, c->toAtom(), 0x17700000, c->toAtom(), -2, -3);
    EXPECT_EQ(static_cast<int32_t>(raw), -5);
    EXPECT_EQ(aotCallPropertyOnObjectV(env, &add, c, 0x17700000, c->toAtom(), 40, 2), integerToAtom(42));

    auto raised = catchError([&] { aotCallPropertyOnObjectV(env, &add, nullptr, 0x10000000, kNullObjectAtom); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1009);
    raised = catchError([&] { aotCallPropertyAtomV(env, &add, kUndefinedAtom, 0x10000000, kUndefinedAtom); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1010);
}

// The dispatch id the test's interface bindings give number 40.
int32_t s_addDispId = 0;

TEST_F(CompiledCallsTest, InterfaceMethodsAreFoundThroughTheReceiversBindings)
{
    ScriptObject* c = instanceOfC();
    const Multiname add = publicName("add");
    const uint32_t binding = toplevel->getBinding(c->traits(), &add);
    ASSERT_EQ(bindingKind(binding), kBindMethod);
    // Disp id d is dispatch index d - 1.
    s_addDispId = static_cast<int32_t>(bindingIndex(binding)) + 1;
    EXPECT_EQ(c->vtable->interfaceBindings, nullptr) << "a class without compiled code binds no interface";
    auto raised = catchError([&] { aotInterfaceMethod(env, c, 40); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->className, "TypeError");
    EXPECT_EQ(raised->id, 1006);
    EXPECT_NE(raised->message.find("value is not a function"), std::string::npos) << raised->message;

    c->vtable->interfaceBindings = [](int32_t number) { return number == 40 ? s_addDispId : -1; };
    EXPECT_EQ(aotInterfaceMethod(env, c, 40), c->vtable->methodEnv(bindingIndex(binding)));
    EXPECT_EQ(callInterface<int32_t>(env, 40, c, 40, 2), 42) << "entered with native arguments";
    EXPECT_EQ(callInterface<int32_t>(env, 40, c, -7, 2), -5);
    // Numbers the class does not implement, and a null receiver.
    for (const uint32_t number : {41u, 0u, 0x80000000u, 0xFFFFFFFFu}) {
        raised = catchError([&] { aotInterfaceMethod(env, c, number); });
        ASSERT_TRUE(raised) << number;
        EXPECT_EQ(raised->id, 1006) << number;
    }
    raised = catchError([&] { callInterface<int32_t>(env, 40, nullptr, 1, 2); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1009);
}

TEST_F(CompiledCallsTest, ExtraArgumentToAMethodWithoutRestRaisesArgumentError)
{
    // The test's class is made without the declaring scope a real definition
    // gives it, which the verifier refuses (1101); what is watched here is
    // the call path's count check, so its bodies are taken as verified.
    mgr->setVerifier([](MethodInfo*, MethodSignature*, Toplevel*, AbcEnv*) {});
    ScriptObject* c = instanceOfC();
    const Multiname one = publicName("one");
    auto raised = catchError([&] { aotCallPropertyAtomV(env, &one, c->toAtom(), 0x17700000, c->toAtom(), 1, 2); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->className, "ArgumentError");
    EXPECT_EQ(raised->id, 1063);
    EXPECT_NE(raised->message.find("Expected 1, got 2."), std::string::npos) << raised->message;
    const Multiname add = publicName("add");
    raised = catchError([&] { aotCallPropertyAtomV(env, &add, c->toAtom(), 0x17000000, c->toAtom(), 1); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1063);
}

// Calls from a compiled caller's list convert by the callee's recorded
// call shape once it has been called; each case runs with the shape
// forgotten (the signature's path, which records it) and then recorded, in
// both result forms, and gives the same words, result and error.
TEST_F(CompiledCallsTest, TheRecordedShapeGivesWhatTheSignatureGives)
{
    ScriptObject* d = instanceOfD();
    const Atom self = d->toAtom();
    ScriptObject* plain = newObject();
    String* hello = latin1("hello");
    const Multiname w = publicName("w"), g = publicName("g"), s = publicName("s"), b = publicName("b"),
                    a = publicName("a"), u = publicName("u"), v = publicName("v"), k = publicName("k");
    const double nan = std::nan("");
    struct Case {
        const Multiname* member;
        size_t words;        // receiver, parameters, environment
        uintptr_t word;      // the adapter's word result
        double number;       // or its Number result
        std::function<uintptr_t(bool atomForm)> call;
    };
    const std::vector<Case> cases = {
        // Each value of its parameter's own type.
        {&w, 9, 0, 7.0, [&](bool f) {
             return callPropertyInForm(f, env, &w, self, 0x1786951A, self, -3, 4000000000u, 2.5, 1, hello,
                                       plain->toAtom(), kUndefinedAtom);
         }},
        // Untyped values converted to each type.
        {&w, 9, 0, -0.0, [&](bool f) {
             return callPropertyInForm(f, env, &w, self, 0x1AAAAAAA, self, core->doubleToAtom(7.9),
                                       latin1("12")->toAtom(), integerToAtom(3), latin1("")->toAtom(),
                                       hello->toAtom(), kUndefinedAtom, kNullObjectAtom);
         }},
        // Numbers, ints and Booleans across types; an Object value as such.
        {&w, 9, 0, nan, [&](bool f) {
             return callPropertyInForm(f, env, &w, self, 0x166775A1, self, -2.75, 4294967295.0, 7, 2, hello,
                                       integerToAtom(-1), plain->toAtom());
         }},
        {&w, 9, 0, 1e300, [&](bool f) {
             return callPropertyInForm(f, env, &w, self, 0x1786951A, self, 1, 2u, 1.0, 0,
                                       static_cast<String*>(nullptr), kNullObjectAtom, kTrueAtom);
         }},
        // Too few values.
        {&w, 9, 0, 1.0, [&](bool f) { return callPropertyInForm(f, env, &w, self, 0x17000000, self, 1); }},
        // The optional parameter omitted, given, and a value too many.
        {&g, 4, intResult(1 << 28), 0, [&](bool f) { return callPropertyInForm(f, env, &g, self, 0x16000000, self, 0.5); }},
        {&g, 4, intResult(-(1 << 28)), 0,
         [&](bool f) { return callPropertyInForm(f, env, &g, self, 0x17700000, self, 9, -9); }},
        {&g, 4, intResult(0), 0, [&](bool f) { return callPropertyInForm(f, env, &g, self, 0x16770000, self, 1.0, 2, 3); }},
        {&g, 4, intResult(0), 0, [&](bool f) { return callPropertyInForm(f, env, &g, self, 0x10000000, self); }},
        {&s, 3, pointerResult(hello), 0, [&](bool f) { return callPropertyInForm(f, env, &s, self, 0x15000000, self, hello); }},
        {&s, 3, pointerResult(nullptr), 0,
         [&](bool f) { return callPropertyInForm(f, env, &s, self, 0x1A000000, self, kNullStringAtom); }},
        {&b, 3, booleanResult(true), 0, [&](bool f) { return callPropertyInForm(f, env, &b, self, 0x17000000, self, 0); }},
        {&b, 3, booleanResult(false), 0,
         [&](bool f) { return callPropertyInForm(f, env, &b, self, 0x19000000, self, 1); }},
        {&a, 3, kTrueAtom, 0, [&](bool f) { return callPropertyInForm(f, env, &a, self, 0x19000000, self, 1); }},
        {&a, 3, kNullObjectAtom, 0,
         [&](bool f) { return callPropertyInForm(f, env, &a, self, 0x11000000, self, kUndefinedAtom); }},
        {&u, 3, uintResult(4000000000u), 0, [&](bool f) { return callPropertyInForm(f, env, &u, self, 0x17000000, self, -1); }},
        {&u, 3, uintResult(7), 0, [&](bool f) { return callPropertyInForm(f, env, &u, self, 0x18000000, self, 7u); }},
        {&v, 2, 0, 0, [&](bool f) { return callPropertyInForm(f, env, &v, self, 0x10000000, self); }},
        // The receiver given untyped.
        {&v, 2, 0, 0, [&](bool f) { return callPropertyInForm(f, env, &v, self, 0xA0000000, self); }},
        // Receivers the environment is invoked with directly: not of the
        // class (TypeError 1034), and undefined (null).
        {&v, 2, 0, 0, [&](bool f) { return invokePacked(f, methodEnvOf(d, v), 0x10000000, plain->toAtom()); }},
        {&v, 2, 0, 0, [&](bool f) { return invokePacked(f, methodEnvOf(d, v), 0xA0000000, kUndefinedAtom); }},
        {&v, 2, 0, 0, [&](bool f) { return invokePacked(f, methodEnvOf(d, v), 0x15000000, hello); }},
        // An Array parameter is not converted by its code: no shape.
        {&k, 3, intResult(2), 0, [&](bool f) { return callPropertyInForm(f, env, &k, self, 0x11000000, self, kNullObjectAtom); }},
        {&k, 3, intResult(2), 0,
         [&](bool f) { return callPropertyInForm(f, env, &k, self, 0x11000000, self, integerToAtom(1)); }},
    };
    struct Outcome {
        std::string value;
        int32_t error = 0;
        Captured received;
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(&c - cases.data());
        MethodInfo* method = methodEnvOf(d, *c.member)->method();
        const bool numberMember = c.member == &w;
        for (const bool atomForm : {true, false}) {
            Outcome outcomes[2];
            method->setDirectCallShape({});
            for (Outcome& o : outcomes) {
                s_captured = {};
                s_wordCount = c.words;
                s_wordResult = c.word;
                s_numberResult = c.number;
                auto error = catchError([&] {
                    const uintptr_t result = c.call(atomForm);
                    // Atoms (and the boxed Number of the native form) by
                    // their kind and text; native words as they are.
                    o.value = atomForm || numberMember
                                  ? std::to_string(atomKind(result)) + ":" + textOf(result)
                                  : std::to_string(result);
                });
                o.error = error ? error->id : 0;
                o.received = s_captured;
            }
            EXPECT_EQ(method->directCallShape().ready, c.member != &k) << label;
            EXPECT_EQ(outcomes[0].value, outcomes[1].value) << label << (atomForm ? " Atom" : " native");
            EXPECT_EQ(outcomes[0].error, outcomes[1].error) << label;
            EXPECT_EQ(outcomes[0].received.argc, outcomes[1].received.argc) << label;
            EXPECT_EQ(outcomes[0].received.words, outcomes[1].received.words) << label;
        }
    }
}

// What the recorded shape's conversions give, read back from the words.
TEST_F(CompiledCallsTest, RecordedShapeConversionsReadBack)
{
    ScriptObject* d = instanceOfD();
    const Atom self = d->toAtom();
    const Multiname w = publicName("w"), g = publicName("g"), v = publicName("v");
    s_wordCount = 9;
    s_numberResult = 7.0;
    // The first call records the shape.
    callPropertyInForm(true, env, &w, self, 0x1786951A, self, 0, 0u, 0.0, 0, static_cast<String*>(nullptr),
                       kNullObjectAtom, kNullObjectAtom);
    ASSERT_TRUE(methodEnvOf(d, w)->method()->directCallShape().ready);
    EXPECT_EQ(callPropertyInForm(true, env, &w, self, 0x1AAAAAAA, self, core->doubleToAtom(-7.9),
                                 latin1("12")->toAtom(), integerToAtom(3), latin1("")->toAtom(), integerToAtom(12),
                                 kUndefinedAtom, kNullObjectAtom),
              integerToAtom(7))
        << "an integral Number result is an integer Atom";
    ASSERT_EQ(s_captured.words.size(), 9u);
    EXPECT_EQ(s_captured.argc, 7);
    EXPECT_EQ(slotPointer<void>(s_captured.words[0]), d) << "the receiver untagged";
    EXPECT_EQ(slotInt(s_captured.words[1]), -7);
    EXPECT_EQ(slotUint(s_captured.words[2]), 12u);
    EXPECT_EQ(slotDouble(s_captured.words[3]), 3.0);
    EXPECT_FALSE(slotBoolean(s_captured.words[4]));
    EXPECT_EQ(text(slotPointer<String>(s_captured.words[5])), "12");
    EXPECT_EQ(slotAtom(s_captured.words[6]), kNullObjectAtom) << "an undefined Object is null";
    EXPECT_EQ(slotAtom(s_captured.words[7]), kNullObjectAtom);
    EXPECT_EQ(slotPointer<MethodEnv>(s_captured.words[8]), methodEnvOf(d, w));

    // The optional parameter's slot is the adapter's to fill: argc says so.
    s_wordCount = 4;
    s_wordResult = intResult(1 << 28);
    const Atom wide = callPropertyInForm(true, env, &g, self, 0x17000000, self, 3);
    EXPECT_EQ(s_captured.argc, 1);
    ASSERT_EQ(s_captured.words.size(), 3u);
    EXPECT_EQ(slotDouble(s_captured.words[1]), 3.0);
    ASSERT_TRUE(isDoubleAtom(wide)) << "an int past the integer Atoms is boxed";
    EXPECT_EQ(core->atomToNumber(wide), 268435456.0);

    // The receiver is checked against the declaring class.
    s_wordCount = 2;
    auto raised = catchError([&] { invokePacked(true, methodEnvOf(d, v), 0x10000000, newObject()->toAtom()); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->className, "TypeError");
    EXPECT_EQ(raised->id, 1034);
    raised = catchError([&] { callPropertyInForm(true, env, &w, self, 0x17700000, self, 1, 2); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1063);
}

TEST_F(CompiledCallsTest, TypeApplicationAsksTheFactoryEveryTime)
{
    VTable* vtable = toplevel->objectVTable();
    const size_t extra = vtable->traits->instanceSize() - vtable->traits->nativeSize();
    auto* factory = new (core->gc, extra, Krgc::GC::kZero) GenericFactory(vtable, objectClass->prototypePtr());
    ClassClosure* first = newClass(builtinPool, 3);
    ClassClosure* second = newClass(builtinPool, 9);
    // No table of specialised types is kept beside the factory's answer.
    s_specialised = first->toAtom();
    EXPECT_EQ(aotApplyType(env, factory->toAtom(), objectClass->toAtom()), first);
    s_specialised = second->toAtom();
    EXPECT_EQ(aotApplyType(env, factory->toAtom(), objectClass->toAtom()), second);
    s_specialised = kNullObjectAtom;
}

TEST_F(CompiledCallsTest, TypeApplicationNeedsAParameterisedType)
{
    auto raised = catchError([&] { aotApplyType(env, kNullObjectAtom, kNullObjectAtom); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1127);
    raised = catchError([&] { aotApplyType(env, newObject()->toAtom(), kNullObjectAtom); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->className, "TypeError");
    EXPECT_EQ(raised->id, 1127);
}

}  // namespace
}  // namespace tolvane
