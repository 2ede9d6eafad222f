// Method environments: scope lookups, the first use of a script's global
// object, indexed and runtime-name access, initialisation, deletion,
// enumeration, object literals, catch scopes and the argument count error.
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/CountingInitializer.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/core/VerboseFlags.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Sampler.h"
#include "vm/core/Debugger.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DebuggerMethodInfo.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/xml/QNameObject.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"

#include <optional>
#include <vector>

namespace tolvane {
namespace {

using abctest::Trait;

// An object that records the indexed stores it receives. It has no fields
// of its own: its Traits' dynamic table follows the object header.
uint32_t g_lastIndex = 0;
// Both counters are file-level, since IndexRecorder may not have fields of its own. They outlive a
// test, so a test that checks this count must set it to zero first. g_lastIndex is not reset
// anywhere and means something only after a store.
int g_indexStores = 0;
// Stands in for an ordinary object wherever a test must know which store path was taken: a store
// that reaches setUintProperty leaves a trace in the two globals, while one that goes by name or
// by signed index does not. The value is stored either way, because the override forwards to
// ScriptObject.
class IndexRecorder final : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    // The C++ size alone is too small for an instance, so the allocation is enlarged by whatever
    // the Traits need beyond their native part. The VTable also supplies the collector, through
    // GetGC, so it must itself be a collected object.
    static IndexRecorder* create(VTable* ivtable, ScriptObject* delegate)
    {
        const Traits* t = ivtable->traits;
        const size_t extra = t->instanceSize() - t->nativeSize();
        return new (Krgc::GC::GetGC(ivtable), extra, Krgc::GC::kZero) IndexRecorder(ivtable, delegate);
    }
    void setUintProperty(uint32_t index, Atom value) override
    {
        // Recording happens before the base call, so an index is noted even if the store itself
        // raises an error.
        g_lastIndex = index;
        ++g_indexStores;
        ScriptObject::setUintProperty(index, value);
    }
};
// A data member added to IndexRecorder would push the C++ object into the space where the Traits
// place the dynamic table. This check turns that mistake into a build error.
static_assert(sizeof(IndexRecorder) == sizeof(ScriptObject));

// Each test gets a freshly loaded block of content whose main script declares a variable g1, a
// constant c1, a method f and the class p1's Amb. SetUp goes as far as registering the script's
// environment but does not run its initialiser, so tests can observe the first lookup that does.
class MethodEnvTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        // The base part comes first because the steps below use the inherited gc, core, toplevel
        // and abcEnv.
        ToplevelTest::SetUp();
        // The initialiser's counts are static and shared by all tests in the process. Without the
        // reset, a check such as "runs is 1" would depend on which tests ran before.
        CountingInitializer::reset();
        abctest::AbcBuilder& b = block.builder;
        // The class index is kept because tests reach Fixed through it, by newClass(pool,
        // fixedIndex) and pool->classAt(fixedIndex). Its slot x is the fixed, non-dynamic binding
        // that the scope and deletion tests rely on.
        fixedIndex = block.addClass("Fixed", "Object", false, {Trait::slot(b.qname("", "x"), 0, 0)});
        block.addClass("Base", "Object", false, {Trait::method(b.qname("", "m"), 0, b.method({}))});
        block.addClass("Derived", "Base", false, {});
        // Two classes named "Amb" in two packages, defined by two scripts:
        // ambiguous through a set of both. The script of p2 comes first; the
        // main script is the last.
        for (const char* package : {"p2", "p1"}) {
            abctest::ClassSpec c;
            c.name = b.qname(package, "Amb");
            c.superName = b.qname("", "Object");
            c.iinit = b.method({});
            c.cinit = b.method({});
            const Trait trait = Trait::classTrait(c.name, 0, b.addClass(c));
            // p2's class becomes the trait of a script that is added at once, while p1's joins the
            // traits still being collected for the main script. A lookup of p1's Amb therefore
            // ends at the main script's global object.
            if (std::string_view(package) == "p2")
                b.script({b.method({}), {trait}});
            else
                block.scriptTraits.push_back(trait);
        }
        abctest::MethodSpec f;
        // f has two parameters and one default value, so exactly one argument is required: 2 - 1 =
        // 1. The argument count test expects that number in its message.
        f.paramTypes = {b.qname("", "int"), b.qname("", "Number")};
        f.options = {{b.doubleConst(2.5), static_cast<uint8_t>(abctest::ConstKind::Double)}};
        // g1 is an ordinary variable and c1 a constant. The pair lets the initialisation test show
        // that the restriction on who may initialise applies to the constant alone.
        block.scriptTraits.push_back(Trait::slot(b.qname("", "g1"), 0, 0));
        block.scriptTraits.push_back(Trait::constant(b.qname("", "c1"), 0, 0));
        block.scriptTraits.push_back(Trait::method(b.qname("", "f"), 0, b.method(f)));
        // The traits of the main script have to be complete by now, since block.bytes() produces
        // the content that is loaded. A trait pushed later would not be in the pool.
        pool = loadContent(block.bytes());
        contentEnv = AbcEnv::create(gc, pool, abcEnv->codeContext());
        // The index relies on the main script being the last one in the pool: p2's script is at a
        // lower index.
        scriptTraits = pool->scriptAt(pool->scriptCount() - 1);
        MethodInfo* init = scriptTraits->init();
        // The script's initialiser is redirected to a native counter, so running it records the
        // run, the receiver and the argument count instead of executing bytecode.
        init->setEntries(nullptr, CountingInitializer::invoke);
        // The traits are checked against their hierarchy before a VTable is built from them. The
        // catch scope test keeps the same order for Fixed.
        scriptTraits->checkOverridesInHierarchy(toplevel);
        scriptVTable = core->newVTable(scriptTraits, toplevel->objectVTable(), toplevel);
        // A script has no enclosing scopes, hence zero entries. The ScopeChain made from these
        // types therefore has no values to set, and emptyOuter() can hand it out as an empty outer
        // chain.
        ScopeTypeChain* types = ScopeTypeChain::create(gc, scriptTraits, nullptr, nullptr, 0, nullptr, nullptr);
        ScopeChain* scope = ScopeChain::create(gc, scriptVTable, contentEnv, types, nullptr, core->publicNamespace);
        script = ScriptEnv::create(gc, init, scope);
        ScriptEnv* envs[] = {script};
        // Registration is what lets a lookup by name reach this script. It needs the finished
        // ScriptEnv, so it is the last step.
        core->domainMgr->registerScriptEnvs(contentEnv, envs, 1);
    }

    // The global object, made by the first lookup that needs it.
    ScriptObject* global()
    {
        // Any name the script defines would do. The first call runs the initialiser as a side
        // effect, so a test that counts runs must not call this helper beforehand; later calls
        // return the same object.
        const Multiname g1 = publicName("g1");
        return script->findDefinition(&g1);
    }
    // A scope chain of no outer values (a script's).
    const ScopeChain* emptyOuter() { return script->scope(); }

    // Holds the builder and the list of script traits; changes to it after SetUp no longer affect
    // the loaded pool.
    ContentBlock block;
    uint32_t fixedIndex = 0;
    PoolObject* pool = nullptr;
    // The environment of the loaded pool. It shares the code context of the inherited abcEnv, and
    // the scope chains that tests build by hand refer to it as well.
    AbcEnv* contentEnv = nullptr;
    Traits* scriptTraits = nullptr;
    // Also the source of the environments of the script's methods: tests take f's from here by its
    // binding index, after a lookup has initialised the script.
    VTable* scriptVTable = nullptr;
    ScriptEnv* script = nullptr;
};

// ---- Scope lookup

TEST_F(MethodEnvTest, TheFirstLookupOfAScriptsNameRunsItsInitialiserOnce)
{
    // Creating and registering the environment must not create the global object; that is left to
    // the first lookup.
    EXPECT_EQ(script->global(), nullptr);
    const Multiname g1 = publicName("g1");
    ScriptObject* local = newObject();
    // The one local scope lacks g1, so the search has to go past it and on to the registered
    // scripts.
    const Atom scopes[] = {local->toAtom()};
    const Atom found = script->findProperty(emptyOuter(), scopes, 1, &g1, true, nullptr);
    ASSERT_NE(script->global(), nullptr);
    EXPECT_EQ(found, script->global()->toAtom());
    EXPECT_EQ(CountingInitializer::runs, 1);
    EXPECT_EQ(CountingInitializer::receiver, found) << "the global object is the initialiser's receiver";
    // The receiver is not counted as an argument.
    EXPECT_EQ(CountingInitializer::argc, 0);
    EXPECT_EQ(script->global()->getDelegate(), objectClass->prototypePtr());
    EXPECT_TRUE(scriptVTable->linked);

    // The same search and the direct definition lookup must both return the existing global
    // object. A second run would reset the script's variables.
    EXPECT_EQ(script->findProperty(emptyOuter(), scopes, 1, &g1, true, nullptr), found);
    EXPECT_EQ(script->findDefinition(&g1)->toAtom(), found);
    EXPECT_EQ(CountingInitializer::runs, 1) << "the initialiser runs exactly once";
}

TEST_F(MethodEnvTest, ANameFoundNowhereGivesTheGlobalValueUndefinedOrReferenceError)
{
    // With no outer scopes, the value at the bottom of the local scopes, scopes[0], plays the part
    // of the global value, and a lookup that is not strict falls back to it.
    ScriptObject* bottom = newObject();
    const Atom scopes[] = {bottom->toAtom()};
    const Multiname missing = publicName("nowhere");
    EXPECT_EQ(script->findProperty(emptyOuter(), scopes, 1, &missing, false, nullptr), bottom->toAtom());

    // An attribute name differs from the plain one only by this flag, yet its fallback is
    // undefined and not the global value.
    Multiname attribute = missing;
    attribute.setFlag(Multiname::kAttribute, true);
    EXPECT_EQ(script->findProperty(emptyOuter(), scopes, 1, &attribute, false, nullptr), kUndefinedAtom);

    // The cast gives both list elements the type const Multiname*. Without it the braced list
    // would mix const and non-const pointers and the loop would not compile.
    for (const Multiname* name : {&missing, static_cast<const Multiname*>(&attribute)}) {
        expectError([&] { script->findProperty(emptyOuter(), scopes, 1, name, true, nullptr); }, "ReferenceError", 1065);
    }
    EXPECT_EQ(expectError([&] { script->findDefinition(&missing); }, "ReferenceError", 1065),
              "Error #1065: Variable nowhere is not defined.");
    // Failed lookups must not initialise the script as a side effect, whether they were strict or
    // not.
    EXPECT_EQ(CountingInitializer::runs, 0);

    // The global value's own dynamic property makes it the answer.
    bottom->setAtomProperty(key("dyn"), integerToAtom(1));
    const Multiname dyn = publicName("dyn");
    EXPECT_EQ(script->findGlobalProperty(bottom->toAtom(), &dyn), bottom->toAtom());
    EXPECT_EQ(script->findGlobalProperty(bottom->toAtom(), &missing), kNullObjectAtom);
}

TEST_F(MethodEnvTest, AnAmbiguousDefinitionRaisesReferenceError1008)
{
    Namespace* p1 = nullptr;
    Namespace* p2 = nullptr;
    // The namespaces are taken from the loaded classes, so the names built below carry the very
    // Namespace objects the pool uses. A class Amb whose URI is not p1 is taken to be p2's.
    for (uint32_t i = 0; i < pool->classCount(); ++i) {
        Traits* t = pool->classAt(i)->itraits();
        if (displayText(t->name()) == "Amb")
            (displayText(t->ns()->getURI()) == "p1" ? p1 : p2) = t->ns();
    }
    ASSERT_TRUE(p1 && p2);
    NamespaceSet* both = NamespaceSet::create(gc, 2);
    both->setNsAt(0, p1);
    both->setNsAt(1, p2);
    const Multiname amb(both, name("Amb"));
    expectError([&] { script->findDefinition(&amb); }, "ReferenceError", 1008);
    const Atom scopes[] = {newObject()->toAtom()};
    // The lookup is not strict here, yet the ambiguity still raises: the fallback to the global
    // value covers names that are missing, not names that are found twice.
    expectError([&] { script->findProperty(emptyOuter(), scopes, 1, &amb, false, nullptr); }, "ReferenceError", 1008);
    const Multiname one(p1, name("Amb"));
    ScriptObject* found = nullptr;
    // catchError gives an empty result when nothing was raised, so a false value means the lookup
    // succeeded.
    EXPECT_FALSE(catchError([&] { found = script->findDefinition(&one); }));
    EXPECT_EQ(found, script->global()) << "one namespace names one definition";
}

TEST_F(MethodEnvTest, AWithValueWithTheNameInItsPrototypeChainWinsOverAFixedBindingBelow)
{
    ClassClosure* fixed = newClass(pool, fixedIndex);
    ScriptObject* fixedObject = newInstance(fixed);
    ScriptObject* prototype = newObject();
    // x is placed on the prototype and not on the `with` object, so the lookup succeeds only if it
    // follows the delegate chain.
    prototype->setAtomProperty(key("x"), integerToAtom(1));
    ScriptObject* withObject = ScriptObject::create(toplevel->objectVTable(), prototype);
    ScriptObject* bottom = newObject();
    const Multiname x = publicName("x");
    // Scopes run from the outermost at index 0 to the innermost at the end, and the search goes
    // from the end downwards.
    const Atom scopes[] = {bottom->toAtom(), fixedObject->toAtom(), withObject->toAtom()};

    // The last argument points at scopes[2], marking it as a `with` value whose properties are
    // searched dynamically. In the next call the count is 2 and the pointer null, so the `with`
    // object is left out and the fixed slot x is found.
    EXPECT_EQ(script->findProperty(emptyOuter(), scopes, 3, &x, true, &scopes[2]), withObject->toAtom());
    EXPECT_EQ(script->findProperty(emptyOuter(), scopes, 2, &x, true, nullptr), fixedObject->toAtom());
    // The result is the `with` value itself, even though x lives on its prototype. A miss gives
    // the null object atom, which a caller can tell from any real scope value.
    EXPECT_EQ(script->findWithProperty(withObject->toAtom(), &x), withObject->toAtom());
    EXPECT_EQ(script->findWithProperty(bottom->toAtom(), &x), kNullObjectAtom);
    // A primitive `with` value: its class prototype's chain.
    toplevel->stringClass->prototypePtr()->setAtomProperty(key("x"), integerToAtom(2));
    const Atom text = name("text")->toAtom();
    // For a primitive the answer is the primitive itself, not the String prototype that holds x.
    EXPECT_EQ(script->findWithProperty(text, &x), text);
    for (const Atom nothing : {kNullObjectAtom, kUndefinedAtom}) {
        expectError([&] { script->findWithProperty(nothing, &x); }, "TypeError",
                    nothing == kUndefinedAtom ? 1010 : 1009);
    }
}

TEST_F(MethodEnvTest, AnOuterWithScopeIsSearchedDynamicallyOtherOuterScopesByTheirRecordedTraits)
{
    // The global object must exist before it can be put into the outer chain below.
    ScriptObject* globalObject = global();
    ScriptObject* withObject = newObject();
    withObject->setAtomProperty(key("w"), integerToAtom(1));
    ClassClosure* fixed = newClass(pool, fixedIndex);
    ScriptObject* fixedObject = newInstance(fixed);
    // Outer values: the global object, a `with` object and an object
    // recorded as a plain Object (its own fixed "x" is not seen).
    const ScopeTypeChain::NewEntry entries[] = {
        {scriptTraits, false}, {withObject->traits(), true}, {toplevel->objectVTable()->traits, false}};
    ScopeTypeChain* types = ScopeTypeChain::create(gc, scriptTraits, nullptr, entries, 3, nullptr, nullptr);
    ScopeChain* outer = ScopeChain::create(gc, scriptVTable, contentEnv, types, nullptr, nullptr);
    outer->setScope(0, globalObject->toAtom());
    outer->setScope(1, withObject->toAtom());
    outer->setScope(2, fixedObject->toAtom());
    const Atom local[] = {newObject()->toAtom()};

    const Multiname w = publicName("w");
    // w is a dynamic property, so it is found at outer index 1 only because that entry carries the
    // `with` flag.
    EXPECT_EQ(script->findProperty(outer, local, 1, &w, true, nullptr), withObject->toAtom());
    const Multiname x = publicName("x");
    // The search passes the local object, then index 2, whose recorded type has no x, then the
    // `with` object, which has none either. As the lookup is not strict it falls back to the
    // global value, which is now outer value 0 and not the bottom local scope.
    EXPECT_EQ(script->findProperty(outer, local, 1, &x, false, nullptr), globalObject->toAtom())
        << "the recorded Object type hides the fixed binding";
    const Multiname g1 = publicName("g1");
    EXPECT_EQ(script->findProperty(outer, local, 1, &g1, true, nullptr), globalObject->toAtom());
}

TEST_F(MethodEnvTest, LexicalScopesListTheCapturedValuesInnermostFirst)
{
    EXPECT_EQ(script->lexicalScopes(), nullptr) << "a script captures nothing";
    const ScopeTypeChain::NewEntry entries[] = {{scriptTraits, false}, {toplevel->objectVTable()->traits, false}};
    ScopeTypeChain* types = ScopeTypeChain::create(gc, scriptTraits, nullptr, entries, 2, nullptr, nullptr);
    ScopeChain* scope = ScopeChain::create(gc, scriptVTable, contentEnv, types, nullptr, nullptr);
    const Atom outer = global()->toAtom();
    const Atom inner = newObject()->toAtom();
    scope->setScope(0, outer);
    scope->setScope(1, inner);
    // The script's own method is reused with a different scope, so the captured values are the
    // only difference from the null result above.
    MethodEnv* env = MethodEnv::create(gc, script->method(), scope);
    ArrayObject* scopes = env->lexicalScopes();
    ASSERT_NE(scopes, nullptr);
    EXPECT_EQ(scopes->getLength(), 2u);
    // The array reverses the storage order: scope 1, the innermost, appears at element 0, and
    // scope 0 at element 1.
    EXPECT_EQ(scopes->getUintProperty(0), inner);
    EXPECT_EQ(scopes->getUintProperty(1), outer);
}

// ---- Indexed and runtime names

TEST_F(MethodEnvTest, IndexedAccessReadsNamesOfNegativeIndicesAndPrimitivesThroughTheirPrototype)
{
    ScriptObject* object = newObject();
    object->setAtomProperty(key("-1"), integerToAtom(11));
    // A negative int cannot be an array index, so it is turned into its decimal text and matches
    // the property named "-1".
    EXPECT_EQ(script->getIntProperty(object->toAtom(), -1), integerToAtom(11));
    // The smallest int32 is written as a subtraction because 2147483648 does not fit an int, so
    // negating that literal would not give an int. Its text, "-2147483648", also checks that the
    // conversion does not negate the value, which would overflow.
    script->setIntProperty(object->toAtom(), -2147483647 - 1, integerToAtom(12));
    EXPECT_EQ(object->getAtomProperty(key("-2147483648")), integerToAtom(12));
    script->setIntProperty(object->toAtom(), 4, integerToAtom(13));
    EXPECT_EQ(script->getIntProperty(object->toAtom(), 4), integerToAtom(13));

    // Index 3 lies outside the two characters of "ab", so the only place the value 14 can come
    // from is the String prototype.
    toplevel->stringClass->prototypePtr()->setAtomProperty(key("3"), integerToAtom(14));
    EXPECT_EQ(script->getIntProperty(name("ab")->toAtom(), 3), integerToAtom(14));

    std::string message =
        expectError([&] { script->setIntProperty(integerToAtom(5), 3, integerToAtom(1)); }, "ReferenceError", 1056);
    EXPECT_NE(message.find("property 3 on Number"), std::string::npos) << message;
    // The largest uint32 must appear as 4294967295 in the message; treated as a signed int it
    // would read -1.
    message = expectError([&] { script->setUintProperty(kTrueAtom, 4294967295u, integerToAtom(1)); },
                          "ReferenceError", 1056);
    EXPECT_NE(message.find("4294967295"), std::string::npos) << message;
    for (const Atom nothing : {kNullObjectAtom, kUndefinedAtom}) {
        // Null and undefined have separate error codes, 1009 and 1010, for reads and stores alike.
        const int32_t expected = nothing == kUndefinedAtom ? 1010 : 1009;
        expectError([&] { script->getIntProperty(nothing, 0); }, "TypeError", expected);
        expectError([&] { script->setIntProperty(nothing, 0, kUndefinedAtom); }, "TypeError", expected);
    }
}

TEST_F(MethodEnvTest, ADoubleRuntimeNameStoresThroughTheUnsignedStoreAndReadsByName)
{
    g_indexStores = 0;
    auto* recorder = IndexRecorder::create(toplevel->objectVTable(), objectClass->prototypePtr());
    Multiname runtimeName;
    runtimeName.setNamespace(core->publicNamespace);
    // This flag says that the name part is supplied at run time, as the last argument of the calls
    // below. The Multiname itself contributes the namespace.
    runtimeName.setFlag(Multiname::kRuntimeName, true);
    VTable* vtable = recorder->vtable;
    // 4294967295.0 is a whole number that fits uint32 but not int32, so it tells the unsigned path
    // from the signed one.
    const Atom big = core->doubleToAtom(4294967295.0);
    script->setPropertyWithRuntimeName(recorder->toAtom(), &runtimeName, integerToAtom(7), vtable, big);
    EXPECT_EQ(g_indexStores, 1);
    EXPECT_EQ(g_lastIndex, 4294967295u);
    EXPECT_EQ(script->getPropertyWithRuntimeName(recorder->toAtom(), &runtimeName, vtable, big), integerToAtom(7));
    // The value stored by index is visible under the decimal text, so indexed and named access
    // share one property.
    EXPECT_EQ(recorder->getAtomProperty(key("4294967295")), integerToAtom(7));

    // -1.0 stores through the signed store, under the name "-1"; 2.5 by name.
    script->setPropertyWithRuntimeName(recorder->toAtom(), &runtimeName, integerToAtom(8), vtable,
                                       core->doubleToAtom(-1.0));
    // The count is still 1: the store of -1.0 did not pass through setUintProperty.
    EXPECT_EQ(g_indexStores, 1);
    EXPECT_EQ(recorder->getAtomProperty(key("-1")), integerToAtom(8));
    script->setPropertyWithRuntimeName(recorder->toAtom(), &runtimeName, integerToAtom(9), vtable,
                                       core->doubleToAtom(2.5));
    // The value was stored under the double 2.5 and is read back with the string "2.5": both lead
    // to the same property name.
    EXPECT_EQ(script->getPropertyWithRuntimeName(recorder->toAtom(), &runtimeName, vtable, key("2.5")),
              integerToAtom(9));
    // A small integer name also reaches the unsigned store, and reading with the double 6.0 finds
    // the same property as the integer 6.
    script->setPropertyWithRuntimeName(recorder->toAtom(), &runtimeName, integerToAtom(10), vtable, integerToAtom(6));
    EXPECT_EQ(g_lastIndex, 6u);
    EXPECT_EQ(script->getPropertyWithRuntimeName(recorder->toAtom(), &runtimeName, vtable, core->doubleToAtom(6.0)),
              integerToAtom(10));
}

TEST_F(MethodEnvTest, AQNameRuntimeNameTakesTheQNamesWholeName)
{
    // The QName class, made with its own class object.
    toplevel->setBuiltinClass(Toplevel::kQNameClassIndex,
                              runtime->newClass(builtinPool->classAt(Toplevel::kQNameClassIndex), nullptr,
                                                &QNameClass::create));
    ScriptObject* object = newObject();
    object->setAtomProperty(key("a"), integerToAtom(3));
    Multiname runtimeName;
    runtimeName.setNamespace(core->publicNamespace);
    runtimeName.setFlag(Multiname::kRuntimeName, true);
    VTable* vtable = object->vtable;
    const auto read = [&](QNameObject* q) {
        return script->getPropertyWithRuntimeName(object->toAtom(), &runtimeName, vtable, q->toAtom());
    };
    const auto write = [&](QNameObject* q, Atom value) {
        script->setPropertyWithRuntimeName(object->toAtom(), &runtimeName, value, vtable, q->toAtom());
    };
    // new QName("", "a") and new QName("", "c").
    EXPECT_EQ(read(QNameObject::create(toplevel, core->publicNamespace, key("a"), false)), integerToAtom(3));
    write(QNameObject::create(toplevel, core->publicNamespace, key("c"), false), integerToAtom(4));
    EXPECT_EQ(object->getAtomProperty(key("c")), integerToAtom(4));
    // The QName's namespace takes part: new QName(null, "a") (any namespace)
    // and new QName("urn:x", "a") are no dynamic names of the object. Their
    // texts ("*::a", "urn:x::a") would have read undefined and stored a
    // property of that name.
    Namespace* other = core->internNamespace(core->newNamespace(name("urn:x"), Namespace::kPublic, 0));
    // A null namespace stands for any namespace, and the second QName has one that differs from
    // the public namespace of the object's dynamic properties. Both must fail although the object
    // does have a property "a".
    for (QNameObject* q : {QNameObject::create(toplevel, nullptr, key("a"), false),
                           QNameObject::create(toplevel, other, key("a"), false)}) {
        // Both reading and storing raise, with 1069 and 1056. The two checks after the loop
        // confirm that the failed store left nothing behind under the QName's text.
        const std::string message = expectError([&] { read(q); }, "ReferenceError", 1069);
        EXPECT_NE(message.find("::a not found on Object"), std::string::npos) << message;
        expectError([&] { write(q, integerToAtom(5)); }, "ReferenceError", 1056);
    }
    EXPECT_EQ(object->getAtomProperty(key("*::a")), kUndefinedAtom);
    EXPECT_EQ(object->getAtomProperty(key("urn:x::a")), kUndefinedAtom);
}

// ---- Initialisation and deletion

TEST_F(MethodEnvTest, AConstantIsInitialisedOnlyFromItsDeclaringInitialiser)
{
    ScriptObject* globalObject = global();
    const Multiname c1 = publicName("c1");
    // This call is allowed because script is the environment of the initialiser that declares c1.
    script->initProperty(globalObject->toAtom(), &c1, integerToAtom(5), scriptVTable);
    EXPECT_EQ(toplevel->getProperty(globalObject->toAtom(), &c1, scriptVTable), integerToAtom(5));

    const Multiname f = publicName("f");
    // The binding packs a kind and an index into one number. The kind is checked before the index
    // is used, since only for a method does the index select an environment in the VTable.
    const uint32_t binding = toplevel->getBinding(scriptTraits, &f);
    ASSERT_EQ(bindingKind(binding), kBindMethod);
    MethodEnv* other = scriptVTable->methodEnv(bindingIndex(binding));
    ASSERT_NE(other, nullptr);
    // f belongs to the same script but is not its initialiser, so it may not set the constant. The
    // read that follows checks that the old value 5 survived the refused store.
    expectError([&] { other->initProperty(globalObject->toAtom(), &c1, integerToAtom(6), scriptVTable); }, "ReferenceError", 1074);
    EXPECT_EQ(toplevel->getProperty(globalObject->toAtom(), &c1, scriptVTable), integerToAtom(5));
    const Multiname g1 = publicName("g1");
    // A plain slot has no such restriction: f's environment can initialise g1.
    other->initProperty(globalObject->toAtom(), &g1, integerToAtom(7), scriptVTable);
    EXPECT_EQ(toplevel->getProperty(globalObject->toAtom(), &g1, scriptVTable), integerToAtom(7));
}

TEST_F(MethodEnvTest, DeleteRemovesDynamicPropertiesOnlyAndRefusesPrimitives)
{
    ScriptObject* object = newObject();
    object->setAtomProperty(key("gone"), integerToAtom(1));
    const Multiname gone = publicName("gone");
    EXPECT_EQ(script->deleteProperty(object->toAtom(), &gone), kTrueAtom);
    EXPECT_FALSE(object->hasAtomProperty(key("gone")));

    ScriptObject* fixedObject = newInstance(newClass(pool, fixedIndex));
    const Multiname x = publicName("x");
    // Deleting a fixed slot reports false and raises nothing, whereas a primitive or undefined
    // target does raise.
    EXPECT_EQ(script->deleteProperty(fixedObject->toAtom(), &x), kFalseAtom) << "a fixed slot stays";

    expectError([&] { script->deleteProperty(integerToAtom(5), &x); }, "ReferenceError", 1120);
    expectError([&] { script->deleteProperty(kUndefinedAtom, &x); }, "TypeError", 1010);
}

TEST_F(MethodEnvTest, DescendantsOfANonObjectRaise)
{
    const Multiname x = publicName("x");
    expectError([&] { script->getDescendants(integerToAtom(1), &x); }, "TypeError", 1016);
    // Null gets its own code, 1009, rather than the 1016 given for a number.
    expectError([&] { script->getDescendants(kNullObjectAtom, &x); }, "TypeError", 1009);
}

// ---- Enumeration

TEST_F(MethodEnvTest, ForInWalksTheDelegatesAndANamespaceYieldsUriThenPrefix)
{
    ScriptObject* prototype = newObject();
    prototype->setAtomProperty(key("b"), integerToAtom(2));
    ScriptObject* object = ScriptObject::create(toplevel->objectVTable(), prototype);
    object->setAtomProperty(key("a"), integerToAtom(1));
    // hasNext changes both variables. Once the object's own names are used up, cursor moves on to
    // the delegate, so nextName and nextValue must be given cursor and not the original object.
    // Here "a" comes from object and "b" from prototype.
    Atom cursor = object->toAtom();
    int32_t index = 0;
    std::vector<std::string> names;
    std::vector<Atom> values;
    while (script->hasNext(&cursor, &index)) {
        names.push_back(textOf(script->nextName(cursor, index)));
        values.push_back(script->nextValue(cursor, index));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(values, (std::vector<Atom>{integerToAtom(1), integerToAtom(2)}));
    // At the end both are cleared, the cursor to null and the index to 0.
    EXPECT_EQ(cursor, kNullObjectAtom);
    EXPECT_EQ(index, 0);

    Namespace* ns = core->newNamespace(name("http://u"), Namespace::kPublic, 0);
    cursor = ns->toAtom();
    index = 0;
    names.clear();
    values.clear();
    while (script->hasNext(&cursor, &index)) {
        names.push_back(textOf(script->nextName(cursor, index)));
        values.push_back(script->nextValue(cursor, index));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"uri", "prefix"}));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(textOf(values[0]), "http://u");
    EXPECT_EQ(values[1], ns->getPrefix());

    // Enumerating undefined does not raise; it ends at once and clears cursor and index, even
    // though index started at 3.
    cursor = kUndefinedAtom;
    index = 3;
    EXPECT_FALSE(script->hasNext(&cursor, &index));
    EXPECT_EQ(cursor, kNullObjectAtom);
    EXPECT_EQ(index, 0);
    // A negative index ends the enumeration instead of being used as a position.
    index = -1;
    cursor = object->toAtom();
    EXPECT_FALSE(script->hasNext(&cursor, &index));
    // Positions start at 1, so index 0 names no property: the name is the null string and the
    // value undefined.
    EXPECT_EQ(script->nextName(object->toAtom(), 0), kNullStringAtom);
    EXPECT_EQ(script->nextValue(object->toAtom(), 0), kUndefinedAtom);
    expectError([&] { script->nextName(kNullObjectAtom, 1); }, "TypeError", 1009);
}

// ---- Objects for a running method

TEST_F(MethodEnvTest, AnObjectLiteralTakesItsPairsDownwardsInOrder)
{
    // Pairs lie downwards: value of pair i at pairs[-2i], its name below.
    const Atom words[] = {key("b"), integerToAtom(2), key("a"), integerToAtom(1)};
    // The pointer is to the last word. Pair 0 is the value words[3] = 1 with the name words[2] =
    // "a", and pair 1 is words[1] = 2 with words[0] = "b".
    ScriptObject* literal = script->newObject(&words[3], 2);
    EXPECT_EQ(literal->getDelegate(), objectClass->prototypePtr());
    EXPECT_EQ(literal->getAtomProperty(key("a")), integerToAtom(1));
    EXPECT_EQ(literal->getAtomProperty(key("b")), integerToAtom(2));
    // A repeated name keeps the value of its later pair.
    const Atom repeated[] = {key("a"), integerToAtom(4), key("a"), integerToAtom(3)};
    // Pair 0 holds the value 3 and pair 1 the value 4. Pairs are stored in that order, so 4
    // overwrites 3.
    EXPECT_EQ(script->newObject(&repeated[3], 2)->getAtomProperty(key("a")), integerToAtom(4));

    // Plain Object traits need no VTable of their own: the scope reuses that of the Object class
    // and has its prototype as delegate.
    ScriptObject* plainCatch = script->newCatchScopeObject(toplevel->objectVTable()->traits);
    EXPECT_EQ(plainCatch->vtable, objectClass->ivtable());
    EXPECT_EQ(plainCatch->getDelegate(), objectClass->prototypePtr());
    Traits* fixedTraits = pool->classAt(fixedIndex)->itraits();
    fixedTraits->checkOverridesInHierarchy(toplevel);
    ScriptObject* typedCatch = script->newCatchScopeObject(fixedTraits);
    EXPECT_EQ(typedCatch->traits(), fixedTraits);
    // A typed catch scope has no delegate, so a name missing from its own traits cannot be picked
    // up from the Object prototype.
    EXPECT_EQ(typedCatch->getDelegate(), nullptr);
    EXPECT_TRUE(typedCatch->vtable->linked);
}

TEST_F(MethodEnvTest, TheClosureCacheIsMadeOnceAndAMethodWithoutActivationHasNone)
{
    EXPECT_EQ(script->activationVTable(), nullptr);
    MethodClosureCache* cache = script->closureCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(script->closureCache(), cache);
    // Making the closure cache must not make an activation VTable appear: the two are independent
    // parts of the environment.
    EXPECT_EQ(script->activationVTable(), nullptr);
    EXPECT_EQ(script->invocationCount(), 0u);
}

TEST_F(MethodEnvTest, TheArgumentCountErrorNamesTheRequiredAndGivenCounts)
{
    // Called for its side effect: the lookup initialises the script, and f's environment is then
    // read from scriptVTable.
    global();
    const Multiname f = publicName("f");
    MethodEnv* env = scriptVTable->methodEnv(bindingIndex(toplevel->getBinding(scriptTraits, &f)));
    // f accepts one or two arguments, so 0 is too few and 3 too many. Both messages state the
    // required count, 1, and not the maximum.
    for (const int32_t given : {0, 3}) {
        const std::string message = expectError([&] { env->throwArgumentCountError(given); }, "ArgumentError", 1063);
        EXPECT_NE(message.find("Expected 1, got " + std::to_string(given) + "."), std::string::npos) << message;
    }
}

TEST_F(MethodEnvTest, ARegisterIsNamedOnceAndOnlyWithinTheLocals)
{
    MethodInfo* init = scriptTraits->init();
    const auto id = static_cast<uint32_t>(init->methodId());
    init->setRegisterName(0, name("ignored"));  // no records: nothing happens
    // The table is sized by the pool's method count, so the initialiser's id is a valid position
    // in it.
    pool->createDebuggerRecords(pool->methodCount());
    // The record allows two locals, so registers 0 and 1 can be named while 2 and -1 must be
    // ignored.
    pool->setDebuggerRecord(id, DebuggerMethodInfo::create(core, 2, 0, 1));
    DebuggerMethodInfo* record = pool->debuggerRecord(id);
    init->setRegisterName(1, name("first"));
    init->setRegisterName(1, name("second"));
    init->setRegisterName(2, name("outside"));
    init->setRegisterName(-1, name("negative"));
    // The name given before the records existed was not kept for later, so register 0 still has
    // its default text.
    EXPECT_EQ(text(record->registerName(0)), "undefined");
    // This compares String pointers, which is why the name has to be interned for the check to
    // hold.
    EXPECT_EQ(record->registerName(1), name("first")) << "named once, interned";
}

TEST_F(MethodEnvTest, TheDebugPathCountsInvocationsAndRestoresTheCallersEntry)
{
    std::optional<CaughtError> none = catchError([&] {
        // Under a debugger the pool environment counts invocations.
        AbcEnv* counted = AbcEnv::create(gc, pool, abcEnv->codeContext());
        ScopeChain* scope = ScopeChain::create(gc, scriptVTable, counted, script->scope()->scopeTraits(), nullptr,
                                               nullptr);
        MethodEnv* env = MethodEnv::create(gc, scriptTraits->init(), scope);
        // Constructing an entry links it onto core->callStack, so caller must be declared before
        // callee to end up beneath it.
        CallStackEntry caller(core, name("caller"));
        // Any positive line will do; it has to be set so that the reset to -1 on exit can be seen.
        caller.line = 12;
        CallStackEntry callee(core, name("callee"));
        // debugEnter returns the running invocation count, so entering twice with the same entry
        // gives 1 and then 2.
        EXPECT_EQ(env->debugEnter(&callee), 1);
        EXPECT_EQ(env->debugEnter(&callee), 2);
        EXPECT_EQ(env->invocationCount(), 2u);
        // A single exit makes the caller current again despite the two entries, since it follows
        // the entry's own link and not the invocation count.
        env->debugExit(&callee);
        EXPECT_EQ(core->callStack, &caller);
        EXPECT_EQ(caller.line, -1) << "a positive line is reset";
        core->callStack = &callee;  // the entry's own destructor unlinks it
    });
    EXPECT_FALSE(none);
}

// A profiler that records the entries and exits it hears of.
class RecordingProfiler final : public Profiler {
public:
    // Read through the member so that a test can switch the profiler off and on while it stays
    // attached to the core.
    bool isEnabled() const override { return enabled; }
    void notifyCatch(void*) override {}
    // The frame pointer is kept as it is, without a copy, so it may be used only while the
    // CallStackEntry is alive.
    void notifyMethodEntry(const MethodInfoBase* method, CallStackEntry* frame) override
    {
        heard.push_back({true, method, frame});
    }
    void notifyMethodExit(const MethodInfoBase* method, CallStackEntry* frame) override
    {
        heard.push_back({false, method, frame});
    }
    // One record for each notification; entry is true for a method entry and false for an exit,
    // and the vector keeps the order in which they came.
    struct Heard {
        bool entry;
        const MethodInfoBase* method;
        CallStackEntry* frame;
    };
    bool enabled = true;
    std::vector<Heard> heard;
};

TEST_F(MethodEnvTest, AnEnabledProfilerHearsEntriesAndExitsWhileNoSamplerSamples)
{
    RecordingProfiler profiler;
    // The core now points at a local variable of this test, so the pointer must be cleared before
    // the function returns.
    core->profiler = &profiler;
    MethodEnv* env = MethodEnv::create(gc, scriptTraits->init(), script->scope());
    std::optional<CaughtError> none = catchError([&] {
        CallStackEntry callee(core, name("callee"));
        env->debugEnter(&callee);
        env->debugExit(&callee);
        // Inside the lambda a failed ASSERT leaves only the lambda, so the clean-up at the end of
        // the test still runs. The check also guards the two element accesses below.
        ASSERT_EQ(profiler.heard.size(), 2u);
        EXPECT_TRUE(profiler.heard[0].entry);
        EXPECT_FALSE(profiler.heard[1].entry);
        for (const auto& heard : profiler.heard) {
            EXPECT_EQ(heard.method, scriptTraits->init());
            EXPECT_EQ(heard.frame, &callee);
        }
        // Disabled: nothing. A sampler that is not sampling leaves the
        // profiler listening; a sampling one takes its place.
        profiler.enabled = false;
        // The preceding debugExit took callee off the stack. It is put back before each further
        // round so that the call stack matches the entry passed in.
        core->callStack = &callee;
        env->debugEnter(&callee);
        env->debugExit(&callee);
        EXPECT_EQ(profiler.heard.size(), 2u);
        profiler.enabled = true;
        // The sampler exists but has not started, so this round is still heard: an entry and an
        // exit raise the count from 2 to 4.
        core->sampler = core->createSampler();
        core->callStack = &callee;
        env->debugEnter(&callee);
        env->debugExit(&callee);
        EXPECT_EQ(profiler.heard.size(), 4u);
        core->sampler->startSampling();
        core->callStack = &callee;
        env->debugEnter(&callee);
        env->debugExit(&callee);
        // While sampling is on, the profiler hears nothing, although it is still enabled, so the
        // count remains 4.
        EXPECT_EQ(profiler.heard.size(), 4u);
        core->sampler->stopSampling();
        core->callStack = &callee;  // the entry's own destructor unlinks it
    });
    EXPECT_FALSE(none);
    // Sampler and profiler are both detached from the core here, after the lambda, so this also
    // happens when the lambda ended early. Leaving either pointer set would let later teardown
    // reach a destroyed object.
    delete core->sampler;
    core->sampler = nullptr;
    core->profiler = nullptr;
}

}  // namespace
}  // namespace tolvane
