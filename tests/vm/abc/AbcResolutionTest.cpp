// Resolution of loaded Traits: which slots need initial values, the
// synthesised initialiser, qualified names, the order in which a hierarchy
// is resolved with its trace, and the activations of a class's methods.
#include "AbcTraitsFixture.h"

#include "tests/support/vmcore/CapturedStream.h"

#include "vm/compiled/AotAbcInfo.h"
#include "vm/core/VerboseFlags.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/TraitsBindings.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using abctest::ConstKind;
using abctest::Trait;
namespace ClassFlag = abctest::ClassFlag;
namespace MethodFlag = abctest::MethodFlag;

// Collects what visitInitBody reports, keyed by slot number, so a test can ask for a slot directly
// and read a missing key as "not reported". The order of the calls is not kept, and a second
// report for the same slot would replace the first.
class RecordingVisitor final : public InitVisitor {
public:
    void visitSlot(Atom value, uint32_t slotIndex, Traits* slotType) override
    {
        seen[slotIndex] = {value, slotType};
    }
    std::map<uint32_t, std::pair<Atom, Traits*>> seen;
};

// Trait::slot takes the value kind as a plain byte, and a scoped enum does not convert to one by
// itself.
uint8_t kindByte(ConstKind kind)
{
    return static_cast<uint8_t>(kind);
}

// ---- Initial values

TEST_F(AbcTraitsTest, OnlyValuesThatZeroedMemoryDoesNotHoldAreReported)
{
    TestBlock b;
    struct Case {
        const char* what;
        const char* type;  // "" for *
        // 0 means that the trait has no default. Kinds without a pool of their own, such as True,
        // False and Null, still need a nonzero index to count as present, hence the 1 in those
        // cases.
        uint32_t valueIndex;
        ConstKind valueKind;
        // Whether the visitor is expected to see the slot.
        bool reported;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A slot is skipped when its default is what cleared memory already gives: 0, false, 0.0 or a
    // null String. Slots typed * or Object hold atoms, and there undefined and null have to be
    // written. A Number without a value defaults to NaN, which is not zero bits either.
    const Case cases[] = {
        {"* without value (undefined)", "", 0, ConstKind::Undefined, true},
        {"Object without value (null)", "Object", 0, ConstKind::Undefined, true},
        {"int without value", "int", 0, ConstKind::Undefined, false},
        {"int 5", "int", b.intConst(5), ConstKind::Int, true},
        {"uint 0", "uint", b.uintConst(0), ConstKind::UInt, false},
        {"Boolean false", "Boolean", 1, ConstKind::False, false},
        {"Boolean true", "Boolean", 1, ConstKind::True, true},
        {"Number 0.0", "Number", b.doubleConst(0.0), ConstKind::Double, false},
        {"Number -0.0", "Number", b.doubleConst(-0.0), ConstKind::Double, false},
        {"Number NaN", "Number", b.doubleConst(nan), ConstKind::Double, true},
        {"Number without value (NaN)", "Number", 0, ConstKind::Undefined, true},
        {"Number as the integer 0", "Number", b.intConst(0), ConstKind::Int, false},
        {"Number 1.5", "Number", b.doubleConst(1.5), ConstKind::Double, true},
        {"String without value", "String", 0, ConstKind::Undefined, false},
        {"String null", "String", 1, ConstKind::Null, false},
        {"String \"\"", "String", b.string(""), ConstKind::Utf8, true},
        {"Error null", "Error", 1, ConstKind::Null, false},
    };
    TestClass spec{"Defaults"};
    // Case i becomes slot i: a declared id of 0 leaves the numbering to the order of declaration,
    // and the base Object puts no slots in front. The checks below rely on this match.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const uint32_t type = *c.type ? b.qname("", c.type) : 0;
        spec.instanceTraits.push_back(Trait::slot(b.qname("", "s" + std::to_string(i)), 0, type, c.valueIndex,
                                                  kindByte(c.valueKind)));
    }
    const uint32_t index = addTestClass(b, spec);
    PoolObject* pool = mustLoad(withScript(b));
    Traits* t = instanceOf(pool, index);
    ASSERT_FALSE(resolveError(t));
    RecordingVisitor visitor;
    t->visitInitBody(visitor, toplevel->toplevel(), t->getBindings());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto found = visitor.seen.find(static_cast<uint32_t>(i));
        // Checked in both directions: a needed value that is missing and a value reported without
        // need fail alike.
        EXPECT_EQ(found != visitor.seen.end(), cases[i].reported) << cases[i].what;
        if (found == visitor.seen.end())
            continue;
        // The type handed over is the slot's declared type.
        EXPECT_EQ(found->second.second, t->getBindings()->slot(static_cast<uint32_t>(i)).type) << cases[i].what;
    }
    // The reported value is the default itself.
    EXPECT_EQ(visitor.seen.at(0).first, kUndefinedAtom);
    // The keys are positions in the case table: 3 is int 5, 6 is Boolean true and 9 is Number NaN.
    // A case inserted above them shifts these numbers.
    EXPECT_EQ(visitor.seen.at(3).first, integerToAtom(5));
    EXPECT_EQ(visitor.seen.at(6).first, kTrueAtom);
    // NaN is not equal to itself, so an equality check could not confirm it.
    EXPECT_TRUE(std::isnan(core->atomToNumber(visitor.seen.at(9).first)));
}

TEST_F(AbcTraitsTest, SlotNumbersOfTheVisitorFollowDeclaredIdsAndTheBase)
{
    TestBlock b;
    const uint32_t intType = b.qname("", "int");
    TestClass base{"Base"};
    base.instanceTraits = {Trait::slot(b.qname("", "a"), 0, 0)};
    addTestClass(b, base);
    TestClass sub{"Sub", "Base"};
    // Declared ids 4 and 2 in that order, after the base's one slot; an id
    // of 4 needs four traits.
    sub.instanceTraits = {Trait::slot(b.qname("", "c"), 4, intType, b.intConst(7), kindByte(ConstKind::Int)),
                          Trait::slot(b.qname("", "x"), 2, 0), Trait::method(b.qname("", "m"), 0, b.method({})),
                          Trait::method(b.qname("", "n"), 0, b.method({}))};
    const uint32_t index = addTestClass(b, sub);
    PoolObject* pool = mustLoad(withScript(b));
    Traits* t = instanceOf(pool, index);
    ASSERT_FALSE(resolveError(t));
    RecordingVisitor visitor;
    t->visitInitBody(visitor, toplevel->toplevel(), t->getBindings());
    // Only this level's traits are visited, under the numbers the bindings
    // give them: ids are honoured in one pool.
    ASSERT_EQ(visitor.seen.size(), 2u);
    // Ids count from 1 and bindings from 0, so id 4 is slot 3 and id 2 is slot 1. Slot 0 is the
    // base's a.
    EXPECT_EQ(visitor.seen.at(3).first, integerToAtom(7));
    EXPECT_EQ(visitor.seen.at(1).first, kUndefinedAtom);
    TraitsBindings* bindings = t->getBindings();
    // The highest declared id sets the count. Slot 2 has no trait behind it, so it is counted here
    // but was not visited.
    EXPECT_EQ(bindings->slotCount(), 4u);
    EXPECT_EQ(bindings->findBinding(core->internLatin1("c"), t->ns()), makeBinding(3, kBindVar));
    EXPECT_EQ(bindings->findBinding(core->internLatin1("x"), t->ns()), makeBinding(1, kBindVar));
}

// An interpreted method with an activation whose traits are given.
struct ActivationMethod {
    // The method's index in the block, which is also its index in the loaded pool.
    uint32_t method;
};

// The flag asks for an activation, and the traits of the body become the slots of that activation.
// Both are needed, so the body is added here too, with a lone returnvoid as its code.
ActivationMethod addActivationMethod(TestBlock& b, std::vector<Trait> traits)
{
    abctest::MethodSpec spec;
    spec.flags = MethodFlag::NeedActivation;
    const uint32_t method = b.method(spec);
    abctest::BodySpec body = makeBody(method, {0x47});
    body.traits = std::move(traits);
    b.body(body);
    return {method};
}

TEST_F(AbcTraitsTest, AnInitialiserIsSynthesisedOnlyWhenASlotNeedsAValue)
{
    TestBlock b;
    const uint32_t intType = b.qname("", "int");
    // This slot starts as undefined, which cleared memory does not represent, so the activation
    // needs an initialiser.
    const ActivationMethod untyped = addActivationMethod(b, {Trait::slot(b.qname("", "u"), 0, 0)});
    // One slot has an explicit 0 and the other no value. For int both come to the same cleared
    // memory.
    const ActivationMethod zeros =
        addActivationMethod(b, {Trait::slot(b.qname("", "i"), 0, intType, b.intConst(0), kindByte(ConstKind::Int)),
                                Trait::slot(b.qname("", "j"), 0, intType)});
    // The same untyped slot as in the first activation, but the class comes with an instance
    // initialiser, so none has to be made for it.
    TestClass withInit{"HasInit"};
    withInit.instanceTraits = {Trait::slot(b.qname("", "u"), 0, 0)};
    const uint32_t classIndex = addTestClass(b, withInit);
    PoolObject* pool = mustLoad(withScript(b));

    Traits* a = pool->methodAt(untyped.method)->activationTraits();
    ASSERT_TRUE(a);
    // Loading alone leaves the activation without an initialiser; resolving it is what creates
    // one.
    EXPECT_FALSE(a->init());
    ASSERT_FALSE(resolveError(a));
    MethodInfo* init = a->init();
    ASSERT_TRUE(init);
    // -1 marks a method that has no place in the pool's method table. In the same way infoPos is
    // null below, as there is no description to point at.
    EXPECT_EQ(init->methodId(), -1);
    EXPECT_EQ(init->declaringTraits(), a);
    EXPECT_EQ(init->pool(), pool);
    EXPECT_FALSE(init->infoPos());
    EXPECT_TRUE(init->flags() & MethodInfo::kAwaitingBody);
    EXPECT_TRUE(init->isResolved());
    // The method is flagged as awaiting its body, yet bodyPos already points at code. That code
    // returns at once, so it stores no slot value itself.
    ASSERT_TRUE(init->bodyPos());
    EXPECT_EQ(init->bodyPos()[0], 0x47) << "returnvoid";
    EXPECT_EQ(init->bodyPos()[1], 0x00);
    // A synthesised initialiser has the signature of a method without
    // description: no parameters, void result, the activation as receiver.
    EXPECT_EQ(init->getSignature()->paramCount(), 0);
    EXPECT_EQ(init->getSignature()->returnTraits(), builtin(kBuiltinVoid));
    EXPECT_EQ(init->getSignature()->receiverTraits(), a);

    Traits* z = pool->methodAt(zeros.method)->activationTraits();
    ASSERT_TRUE(z);
    ASSERT_FALSE(resolveError(z));
    EXPECT_FALSE(z->init()) << "int slots holding 0 need no initialiser";

    // A Traits with its own initialiser keeps it.
    Traits* c = instanceOf(pool, classIndex);
    // Read before resolution, so that a replacement made while resolving would be noticed.
    MethodInfo* own = c->init();
    ASSERT_TRUE(own);
    ASSERT_FALSE(resolveError(c));
    EXPECT_EQ(c->init(), own);
}

// ---- Names

TEST_F(AbcTraitsTest, QualifiedNamesAreCachedAndDropTheClassSuffix)
{
    TestBlock b;
    abctest::ClassSpec spec;
    spec.name = b.qname("zinth.display", "Sprite");
    spec.superName = b.qname("", "Object");
    spec.iinit = b.method({});
    spec.cinit = b.method({});
    const uint32_t index = b.addClass(spec);
    b.scriptTraits.push_back(Trait::classTrait(spec.name, 0, index));
    PoolObject* pool = mustLoad(withScript(b));
    // classAt gives the class Traits, whose printed name ends in $, and itraits leads from there
    // to the instance Traits.
    Traits* klass = pool->classAt(index);
    Traits* instance = klass->itraits();
    EXPECT_EQ(printed(klass), "zinth.display::Sprite$");
    String* name = instance->qualifiedNameString();
    EXPECT_EQ(text(name), "zinth.display::Sprite");
    // The $ is dropped for the class Traits, so class and instance give the same text.
    EXPECT_EQ(text(klass->qualifiedNameString()), "zinth.display::Sprite");
    // This compares pointers: a name formatted a second time would be another String with equal
    // text.
    EXPECT_EQ(instance->qualifiedNameString(), name) << "cached";
    EXPECT_EQ(text(builtin(kBuiltinObject)->qualifiedNameString()), "Object");
    EXPECT_EQ(text(builtin(kBuiltinVectorInt)->qualifiedNameString()), "Vector.<int>");
}

// ---- Resolution order and trace

TEST_F(AbcTraitsTest, AHierarchyResolvesRootFirstAndInterfacesBeforeTheirExtensions)
{
    TestBlock b;
    const uint32_t iName = b.qname("", "I");
    const uint32_t jName = b.qname("", "J");
    addTestClass(b, {"I", "", ClassFlag::Interface | ClassFlag::Sealed});
    TestClass j{"J", "", ClassFlag::Interface | ClassFlag::Sealed};
    j.interfaces = {iName};
    addTestClass(b, j);
    addTestClass(b, {"A"});
    addTestClass(b, {"B", "A"});
    // C extends B, which extends A, and implements J, which extends I. Resolving C alone therefore
    // has to pull in the other four.
    TestClass c{"C", "B"};
    c.interfaces = {jName};
    const uint32_t index = addTestClass(b, c);
    PoolObject* pool = mustLoad(withScript(b));
    // The trace follows the core's own verbose word, set after the pool
    // took its copy.
    CapturedStream console;
    core->console.setStream(&console);
    // One bit is added here and the same bit removed afterwards, so other verbose settings stay as
    // they were.
    core->settings.verboseFlags |= kVerboseTraits;
    auto error = resolveError(instanceOf(pool, index));
    core->settings.verboseFlags &= ~kVerboseTraits;
    core->console.setStream(nullptr);
    ASSERT_FALSE(error) << error->message;
    std::vector<std::string> resolved;
    size_t at = 0;
    // Cuts out the text from "Resolved " to the end of its line. Moving at to that line end keeps
    // the search from finding the same line again.
    while ((at = console.text.find("Resolved ", at)) != std::string::npos) {
        const size_t end = console.text.find('\n', at);
        resolved.push_back(console.text.substr(at, end - at));
        at = end;
    }
    // Only Traits not yet resolved are traced (Object may be among them);
    // take the names in order.
    std::vector<std::string> names;
    // "Resolved " is nine characters long, so the name starts at 9 and runs to the first comma: a
    // line beginning "Resolved ::A, type:" gives "::A".
    for (const std::string& line : resolved)
        names.push_back(line.substr(9, line.find(',') - 9));
    const std::vector<std::string> expected = {"::A", "::B", "::I", "::J", "::C"};
    std::vector<std::string> ours;
    for (const std::string& n : names) {
        if (n != "::Object")
            ours.push_back(n);
    }
    EXPECT_EQ(ours, expected) << console.text;
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // traced.
    ASSERT_FALSE(resolved.empty());
    // The first 32 characters end inside the word "domain", so the value printed after it is not
    // compared.
    EXPECT_EQ(resolved.back().substr(0, 32), "Resolved ::C, type:instance,doma") << resolved.back();
    EXPECT_NE(console.text.find("Resolved ::I, type:interface,domain:"), std::string::npos) << console.text;
}

// ---- Activations

TEST_F(AbcTraitsTest, ActivationsOfAClassTakeTheirDeclarersScopeAndCompiledInitialisers)
{
    // A lambda without captures converts to a plain function pointer. The test uses it as an
    // address to compare and does not call it.
    static void (*const compiledInit)() = [] {};
    TestBlock b;
    abctest::MethodSpec spec;
    spec.flags = MethodFlag::NeedActivation;
    // Method 0: a compiled body with an activation; method 1 without one.
    const uint32_t withActivation = b.method(spec);
    const uint32_t plain = b.method({});
    // The code is empty because the method has a compiled function. The body is still needed,
    // since it describes the slots of the activation.
    abctest::BodySpec body = makeBody(withActivation, {});
    body.traits = {Trait::slot(b.qname("", "local"), 0, b.qname("", "int"))};
    b.body(body);
    TestClass c{"Host"};
    c.instanceTraits = {Trait::method(b.qname("", "f"), 0, withActivation),
                        Trait::method(b.qname("", "g"), 0, plain)};
    const uint32_t index = addTestClass(b, c);
    const std::vector<uint8_t> bytes = withScript(b);

    // Two methods, the class's two initialisers and the script's.
    constexpr size_t kMethods = 5;
    // Indexed by method number. The entries left null belong to the methods without a compiled
    // function, here the three initialisers.
    std::vector<AotMethodCode> code(kMethods, nullptr);
    code[withActivation] = compiledInit;
    code[plain] = compiledInit;
    std::vector<Traits*> activations(code.size(), nullptr);
    std::vector<AotActivationInit> inits(code.size(), AotActivationInit{AotActivationInit::kNoInitMethod, nullptr});
    // 41 lies outside the block's five methods, so finding it on the initialiser below shows that
    // the id came from this table and not from a pool index.
    inits[withActivation] = {41, compiledInit};
    AotAbcInfo info{};
    // The descriptor holds raw pointers into the vectors, so these must stay alive and must not be
    // resized while the pool uses them.
    info.methodCode = code.data();
    info.methodCount = static_cast<uint32_t>(code.size());
    info.activationTraits = activations.data();
    info.activationInits = inits.data();
    info.activationInitCount = static_cast<uint32_t>(inits.size());
    NativeInitializer natives;
    natives.core = core;
    natives.compiledInfo = &info;
    natives.compiledMethods = code.data();
    natives.compiledMethodCount = static_cast<uint32_t>(code.size());
    PoolObject* pool = nullptr;
    auto error = toplevel->catchError([&] { pool = load(bytes, &natives); });
    ASSERT_FALSE(error) << error->message;
    // The tables were given five entries before the load and are indexed by method number, so a
    // different method count has to end the test.
    ASSERT_EQ(pool->methodCount(), kMethods);

    Traits* host = instanceOf(pool, index);
    MethodInfo* f = pool->methodAt(withActivation);
    Traits* activation = f->activationTraits();
    ASSERT_TRUE(activation);
    // The declarer's static scope: the class's chain.
    ScopeTypeChain::NewEntry entries[] = {{builtin(kBuiltinObject), false}};
    ScopeTypeChain* scope = ScopeTypeChain::create(gc, host, nullptr, entries, 1, nullptr, host);
    // The scope must be in place before initActivations runs, because that call gives the
    // activation its copy of it.
    host->setDeclaringScope(scope);
    host->initActivations();

    // Unlike the synthesised kind, this initialiser is native and compiled ahead, and it does not
    // wait for a body.
    MethodInfo* init = activation->init();
    ASSERT_TRUE(init) << "the descriptor's initialiser";
    EXPECT_EQ(init->methodId(), 41);
    EXPECT_TRUE(init->isNative());
    EXPECT_TRUE(init->isCompiledAhead());
    EXPECT_TRUE(init->isResolved());
    EXPECT_FALSE(init->awaitsBody());
    EXPECT_EQ(init->nativeHandler(), compiledInit);
    EXPECT_EQ(init->declaringTraits(), activation);

    ScopeTypeChain* copied = activation->declaringScope();
    ASSERT_TRUE(copied);
    // A chain records its owner, so the activation cannot share the object that belongs to the
    // class. It gets one with equal entries under its own ownership.
    EXPECT_NE(copied, scope);
    EXPECT_EQ(copied->owner(), activation);
    EXPECT_TRUE(copied->equals(scope));
    // The method's word now holds the chain, and kScopeTag marks it as such. The activation is
    // reached from there as the owner of the chain.
    EXPECT_EQ(f->activationWord(), reinterpret_cast<uintptr_t>(copied) | MethodInfo::kScopeTag);
    EXPECT_EQ(f->activationTraits(), activation) << "still reached through the chain";
    EXPECT_EQ(pool->methodAt(plain)->activationWord(), 0u);

    // A second run changes nothing.
    host->initActivations();
    EXPECT_EQ(activation->declaringScope(), copied);
    EXPECT_EQ(activation->init(), init);
}

}  // namespace
}  // namespace tolvane
