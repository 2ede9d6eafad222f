// The override rules on loaded classes: which member may redefine which,
// the signature check with its console report, the receiver rule through
// Object, and the implementation of declared interfaces.
#include "AbcTraitsFixture.h"

#include "tests/support/vmcore/CapturedStream.h"

#include "vm/core/VerboseFlags.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/TraitsBindings.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using abctest::Trait;
using abctest::TraitAttr::Override;
namespace ClassFlag = abctest::ClassFlag;

// Builds small class hierarchies in a TestBlock, loads them, and checks which overrides are
// accepted and what is reported for the others. Errors come at two stages. A member that clashes
// by name or kind fails the load itself, so those tests use loadError. A wrong signature or a
// missing interface member passes the load and fails when the class is resolved, so those tests
// load first and then call resolveError on the Traits. The text of a failed signature check goes
// to the core's console, which the console helper captures.
class AbcOverrideTest : public AbcTraitsTest {
protected:
    // Runs fn with the console captured; answers what was written.
    template <typename Fn>
    std::string console(Fn&& fn)
    {
        CapturedStream stream;
        core->console.setStream(&stream);
        fn();
        // The stream is a local object, so the console must let go of it before this function
        // returns.
        core->console.setStream(nullptr);
        return stream.text;
    }
};

// What a base class has under the name "p".
enum class Existing { None, Method, Getter, Setter, GetSet, Var, Const };
// What the subclass declares under "p".
enum class Declared { Method, Getter, Setter };

// Appends to the traits the members that the base class gets under the public name "p". None
// leaves the list as it was, and GetSet adds two traits of the same name, which the loader joins
// into one binding. Every method made here has the same empty signature.
void addMember(TestBlock& b, std::vector<Trait>& traits, Existing what)
{
    const uint32_t p = b.qname("", "p");
    switch (what) {
    case Existing::None:
        break;
    case Existing::Method:
        traits.push_back(Trait::method(p, 0, b.method({})));
        break;
    case Existing::Getter:
        traits.push_back(Trait::getter(p, 0, b.method({})));
        break;
    case Existing::Setter:
        traits.push_back(Trait::setter(p, 0, b.method({})));
        break;
    case Existing::GetSet:
        traits.push_back(Trait::getter(p, 0, b.method({})));
        traits.push_back(Trait::setter(p, 0, b.method({})));
        break;
    case Existing::Var:
        traits.push_back(Trait::slot(p, 0, 0));
        break;
    case Existing::Const:
        traits.push_back(Trait::constant(p, 0, 0));
        break;
    }
}

Trait declaredTrait(TestBlock& b, Declared what, bool withOverride)
{
    const uint32_t p = b.qname("", "p");
    // A conditional expression evaluates one of its branches, so a single method is added to the
    // block whichever kind is declared.
    Trait t = what == Declared::Method   ? Trait::method(p, 0, b.method({}))
              : what == Declared::Getter ? Trait::getter(p, 0, b.method({}))
                                         : Trait::setter(p, 0, b.method({}));
    return withOverride ? t.withAttrs(Override) : t;
}

// ---- The name-level matrix

TEST_F(AbcOverrideTest, EveryExistingKindAgainstEveryDeclaredKind)
{
    struct Case {
        Existing existing;
        Declared declared;
        bool withOverride;
        int32_t resultKind;  // the binding kind of "p" in the subclass, or -1 for VerifyError 1053
    };
    // Override is needed exactly when the base already has that same part. A setter over a lone
    // getter is new, so without the attribute it completes the pair (kBindGetSet), and with it
    // there is nothing to override (-1). Over a full pair, either half needs the attribute. A
    // method never replaces an accessor, nor an accessor a method, and variables and constants are
    // refused with the attribute or without it.
    const Case cases[] = {
        {Existing::None, Declared::Method, false, kBindMethod},
        {Existing::None, Declared::Method, true, -1},
        {Existing::None, Declared::Getter, false, kBindGetter},
        {Existing::None, Declared::Getter, true, -1},
        {Existing::None, Declared::Setter, false, kBindSetter},
        {Existing::None, Declared::Setter, true, -1},
        {Existing::Method, Declared::Method, true, kBindMethod},
        {Existing::Method, Declared::Method, false, -1},
        {Existing::Method, Declared::Getter, true, -1},
        {Existing::Method, Declared::Setter, false, -1},
        {Existing::Getter, Declared::Getter, true, kBindGetter},
        {Existing::Getter, Declared::Getter, false, -1},
        {Existing::Getter, Declared::Setter, false, kBindGetSet},
        {Existing::Getter, Declared::Setter, true, -1},
        {Existing::Getter, Declared::Method, true, -1},
        {Existing::Setter, Declared::Setter, true, kBindSetter},
        {Existing::Setter, Declared::Setter, false, -1},
        {Existing::Setter, Declared::Getter, false, kBindGetSet},
        {Existing::Setter, Declared::Getter, true, -1},
        {Existing::GetSet, Declared::Getter, true, kBindGetSet},
        {Existing::GetSet, Declared::Setter, true, kBindGetSet},
        {Existing::GetSet, Declared::Getter, false, -1},
        {Existing::GetSet, Declared::Setter, false, -1},
        {Existing::GetSet, Declared::Method, true, -1},
        {Existing::Var, Declared::Method, true, -1},
        {Existing::Var, Declared::Method, false, -1},
        {Existing::Var, Declared::Getter, true, -1},
        {Existing::Const, Declared::Setter, false, -1},
        {Existing::Const, Declared::Setter, true, -1},
    };
    // Each case loads into the same domain: its classes have names of their own.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The case's number goes into both class names, for example B7 and S7, and into the
        // expected message.
        const std::string n = std::to_string(i);
        const std::string what = "existing " + std::to_string(static_cast<int>(c.existing)) + ", declared "
                                 + std::to_string(static_cast<int>(c.declared))
                                 + (c.withOverride ? " with override" : " without override");
        SCOPED_TRACE(what);
        TestBlock b;
        TestClass base{"B" + n};
        addMember(b, base.instanceTraits, c.existing);
        // The base goes into the block before the subclass that names it. The returned index is
        // what instanceOf needs later to find the class in the pool.
        const uint32_t baseIndex = addTestClass(b, base);
        TestClass sub{"S" + n, "B" + n};
        sub.instanceTraits = {declaredTrait(b, c.declared, c.withOverride)};
        const uint32_t subIndex = addTestClass(b, sub);
        // A clash of this kind is raised while the block loads, so there is no pool to look at and
        // the case ends here.
        if (c.resultKind < 0) {
            auto error = loadError(withScript(b));
            ASSERT_TRUE(error) << what;
            EXPECT_EQ(error->message, verifyMessage(1053, "Illegal override of p in S" + n + ".")) << what;
            continue;
        }
        PoolObject* pool = mustLoad(withScript(b));
        Traits* s = instanceOf(pool, subIndex);
        String* p = core->internLatin1("p");
        // A binding word packs a kind and an index. The class's own namespace serves for the
        // lookup, since "p" is declared under the same public name.
        const uint32_t word = s->getBindings()->findBinding(p, s->ns());
        EXPECT_EQ(static_cast<int32_t>(bindingKind(word)), c.resultKind) << what;
        // An override keeps the base's method id.
        const uint32_t baseWord = instanceOf(pool, baseIndex)->getBindings()->findBinding(p, s->ns());
        // A zero word means that the base has no "p", as with Existing::None. Otherwise the index
        // must match even where the kind changes: a setter added to a getter turns kBindGetter
        // into kBindGetSet but stays at the getter's index.
        if (baseWord) {
            EXPECT_EQ(bindingIndex(word), bindingIndex(baseWord)) << what;
        }
        // The signature check runs at this point. All members have the same empty signature, so a
        // case that passed by name must pass here too.
        ASSERT_FALSE(resolveError(s)) << what;
    }
}

TEST_F(AbcOverrideTest, ProtectedMembersAreMatchedThroughTheBasesProtectedNamespace)
{
    TestBlock b;
    // Base and subclass have protected namespaces of different names, so the two "p" members do
    // not share a qualified name. They match because the loader looks up the base's protected
    // namespace when it handles a protected member of the subclass.
    const uint32_t baseNs = b.ns(abctest::NsKind::Protected, "PB");
    const uint32_t subNs = b.ns(abctest::NsKind::Protected, "PS");
    TestClass base{"PB", "Object", ClassFlag::Sealed | ClassFlag::ProtectedNs};
    base.protectedNs = baseNs;
    base.instanceTraits = {Trait::method(b.qname(baseNs, b.string("p")), 0, b.method({}))};
    const uint32_t baseIndex = addTestClass(b, base);
    TestClass sub{"PS", "PB", ClassFlag::Sealed | ClassFlag::ProtectedNs};
    sub.protectedNs = subNs;
    sub.instanceTraits = {Trait::method(b.qname(subNs, b.string("p")), 0, b.method({})).withAttrs(Override)};
    const uint32_t subIndex = addTestClass(b, sub);
    // Without the attribute the same member is an illegal redefinition.
    TestClass bad{"PX", "PB", ClassFlag::Sealed | ClassFlag::ProtectedNs};
    bad.protectedNs = b.ns(abctest::NsKind::Protected, "PX");
    bad.instanceTraits = {Trait::method(b.qname(bad.protectedNs, b.string("p")), 0, b.method({}))};
    // The copy is taken after the namespace and method of PX were added to the block, so the
    // indices held by its traits are valid in the copy. The original block never receives the
    // class PX, which lets it load normally below.
    TestBlock badBlock = b;
    addTestClass(badBlock, bad);
    auto error = loadError(withScript(badBlock));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1053);

    PoolObject* pool = mustLoad(withScript(b));
    Traits* s = instanceOf(pool, subIndex);
    Traits* pb = instanceOf(pool, baseIndex);
    ASSERT_FALSE(resolveError(s));
    String* p = core->internLatin1("p");
    const uint32_t word = s->getBindings()->findBinding(p, s->protectedNamespace());
    EXPECT_EQ(bindingKind(word), kBindMethod);
    // The whole word is compared, kind and index, although each class is searched under its own
    // protected namespace.
    EXPECT_EQ(word, pb->getBindings()->findBinding(p, pb->protectedNamespace())) << "the base's method id";
    // The shared index leads to different methods in the two classes: the subclass has put its own
    // in the base's place.
    EXPECT_NE(s->getBindings()->method(bindingIndex(word)), pb->getBindings()->method(bindingIndex(word)));
}

TEST_F(AbcOverrideTest, AnIllegalOverrideIsTracedUnderThePoolsVerboseBit)
{
    TestBlock b;
    TestClass c{"C"};
    // C has no base member named "p", so the Override attribute alone makes the declaration
    // illegal.
    c.instanceTraits = {declaredTrait(b, Declared::Method, true)};
    addTestClass(b, c);
    // The bit must be on before the load, because the failure and its trace both happen during it.
    // The trace comes in addition to the error, which is still raised.
    core->settings.verboseFlags |= kVerboseTraits;
    std::optional<StandInRaisedError> error;
    const std::string text = console([&] { error = loadError(withScript(b)); });
    core->settings.verboseFlags &= ~kVerboseTraits;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1053);
    EXPECT_NE(text.find("illegal override in C: p\n"), std::string::npos) << text;
}

// ---- Signatures

struct SignatureCase {
    const char* what;
    // The base class B of the case gets virt and the subclass S gets over; these are the two sides
    // that a report prints.
    abctest::MethodSpec virt;
    abctest::MethodSpec over;
    std::string report;  // the console text of the failed check; "" when the override is accepted
};

TEST_F(AbcOverrideTest, OverridesMustKeepTheSignature)
{
    TestBlock b;
    const uint32_t intType = b.qname("", "int");
    const uint32_t stringType = b.qname("", "String");
    // Its return type stays at index 0, which the reports print as an asterisk.
    abctest::MethodSpec none;
    abctest::MethodSpec returnsInt;
    returnsInt.returnType = intType;
    abctest::MethodSpec oneInt;
    oneInt.paramTypes = {intType};
    abctest::MethodSpec oneString;
    oneString.paramTypes = {stringType};
    // It has the same number of parameters as oneInt, but its single parameter is optional. The
    // mismatch reported in that case therefore comes from the optional counts, 0 against 1, while
    // both sides show params=1.
    abctest::MethodSpec oneOptional;
    oneOptional.paramTypes = {intType};
    oneOptional.options = {abctest::OptionalValue{b.intConst(1), static_cast<uint8_t>(abctest::ConstKind::Int)}};
    // The reports contain class names numbered by position, such as B1 and S1 for the second case,
    // so inserting or moving a case means changing the expected texts as well. Declared parameters
    // are numbered from 1; number 0 is the receiver.
    const std::vector<SignatureCase> cases = {
        {"same signature", oneInt, oneInt, ""},
        {"a different return type", none, returnsInt,
         "\nreturn types dont match\n   virt * B1/f()\n   over int S1/f()\n"},
        {"one more optional parameter", oneInt, oneOptional,
         "\nparam count mismatch\n   virt params=1 optional=0 B2/f()\n   over params=1 optional=1 S2/f()\n"},
        {"one more parameter", none, oneInt,
         "\nparam count mismatch\n   virt params=0 optional=0 B3/f()\n   over params=1 optional=0 S3/f()\n"},
        {"a different parameter type", oneInt, oneString,
         "\nparam 1 incompatible\n   virt int B4/f()\n   over String S4/f()\n"},
    };
    std::vector<uint32_t> subs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string n = std::to_string(i);
        TestClass base{"B" + n};
        base.instanceTraits = {Trait::method(b.qname("", "f"), 0, b.method(cases[i].virt))};
        addTestClass(b, base);
        TestClass sub{"S" + n, "B" + n};
        sub.instanceTraits = {Trait::method(b.qname("", "f"), 0, b.method(cases[i].over)).withAttrs(Override)};
        subs.push_back(addTestClass(b, sub));
    }
    // All the cases load together in one block, the bad ones too, because signatures are not
    // compared until a class is resolved.
    PoolObject* pool = mustLoad(withScript(b));
    for (size_t i = 0; i < cases.size(); ++i) {
        const SignatureCase& c = cases[i];
        Traits* s = instanceOf(pool, subs[i]);
        std::optional<StandInRaisedError> error;
        // Each subclass is resolved on its own, so the captured text belongs to this case alone.
        const std::string text = console([&] { error = resolveError(s); });
        EXPECT_EQ(text, c.report) << c.what;
        EXPECT_TRUE(s->isResolved() || error) << c.what;
        // An empty report stands for an accepted override, which must also raise nothing.
        if (c.report.empty()) {
            EXPECT_FALSE(error) << c.what;
            continue;
        }
        ASSERT_TRUE(error) << c.what;
        // The class itself is named, with its qualified name.
        EXPECT_EQ(error->message, verifyMessage(1053, "Illegal override of S" + std::to_string(i) + " in S"
                                                          + std::to_string(i) + "."))
            << c.what;
    }
}

TEST_F(AbcOverrideTest, AReceiverAcceptedOnlyThroughObjectMarksTheOverrideAndItsOverrides)
{
    TestBlock b;
    // This method is bound to no trait in the block. Its index is kept so that the test can fetch
    // it from the pool and attach it to Object by hand.
    const uint32_t objectMethod = b.method({});
    TestClass a{"A"};
    a.instanceTraits = {Trait::method(b.qname("", "f"), 0, b.method({}))};
    const uint32_t aIndex = addTestClass(b, a);
    TestClass sub{"Sub", "A"};
    sub.instanceTraits = {Trait::method(b.qname("", "f"), 0, b.method({})).withAttrs(Override)};
    const uint32_t subIndex = addTestClass(b, sub);
    PoolObject* pool = mustLoad(withScript(b));
    // A method of Object itself: its receiver is the core's Object Traits.
    MethodInfo* virt = pool->methodAt(objectMethod);
    // Binding it to the core's Object gives the method Object as its receiver type, which the
    // first check below compares with A.
    ASSERT_TRUE(virt->bindToTraits(builtin(kBuiltinObject)));
    Traits* at = instanceOf(pool, aIndex);
    Traits* st = instanceOf(pool, subIndex);
    // Both classes must be resolved before their methods are fetched and compared.
    ASSERT_FALSE(resolveError(st));
    // The name "f" has method id 0 in A, and the override in Sub keeps that id, so the same index
    // gives two different methods.
    MethodInfo* over = at->getBindings()->method(0);
    MethodInfo* overOver = st->getBindings()->method(0);
    ASSERT_TRUE(over && overOver && over != overOver);
    // Ordinary resolution sets no mark, so a mark found further down comes from the direct calls.
    EXPECT_FALSE(over->flags() & MethodInfo::kUnboxThis);

    std::string text = console([&] {
        // The receiver goes from Object in the base method to A in the override. That is accepted
        // without a report, but it leaves kUnboxThis on the override.
        EXPECT_TRUE(Traits::checkOverrideSignature(at->getBindings(), core, virt, over));
    });
    EXPECT_EQ(text, "");
    EXPECT_TRUE(over->flags() & MethodInfo::kUnboxThis);
    // An override of a marked method inherits the mark; its own receiver is
    // accepted as a plain subtype.
    EXPECT_TRUE(Traits::checkOverrideSignature(st->getBindings(), core, over, overOver));
    EXPECT_TRUE(overOver->flags() & MethodInfo::kUnboxThis);
    // A value type is never accepted through Object.
    text = console([&] {
        // The bindings passed first decide the receiver type of the overriding side. With int's
        // bindings the report says "over int", although the method itself belongs to Sub.
        EXPECT_FALSE(Traits::checkOverrideSignature(builtin(kBuiltinInt)->getBindings(), core, over, overOver));
    });
    // Searching backwards from position 0 can match nowhere but at the start, so this tests that
    // the text begins with the report. Parameter 0 is the receiver.
    EXPECT_EQ(text.rfind("\nparam 0 incompatible\n   virt A ", 0), 0u) << text;
    EXPECT_NE(text.find("\n   over int "), std::string::npos) << text;
}

// ---- Interfaces

class InterfaceCase {
public:
    // An interface I whose members are in a namespace of its own, so that
    // classes implement them through their public names.
    explicit InterfaceCase(TestBlock& b)
        : m_b(b), m_ns(b.ns(abctest::NsKind::Namespace, "test:I"))
    {
    }
    // Names made here lie in the interface's namespace. A class that declares a public "f" does
    // not have this name itself, and the link between the two is made by the interface check.
    uint32_t member(const char* name) { return m_b.qname(m_ns, m_b.string(name)); }

private:
    // Held by reference, since names are added to the caller's block; the block must outlive this
    // object.
    TestBlock& m_b;
    uint32_t m_ns;
};

TEST_F(AbcOverrideTest, ClassesMustImplementTheirInterfaces)
{
    struct Case {
        const char* what;
        // It takes the block as well as the list, because names and methods have to be created in
        // the block that the traits will index.
        std::function<void(TestBlock&, std::vector<Trait>&)> members;
        bool ok;
    };
    // The interface asks for a method "f" and a getter "x". In the failing cases one of the two is
    // wrong and the other right, so the failure has a single cause; the last case supplies
    // neither.
    const std::vector<Case> cases = {
        {"a public method", [](TestBlock& b, std::vector<Trait>& t) {
             t.push_back(Trait::method(b.qname("", "f"), 0, b.method({})));
             t.push_back(Trait::getter(b.qname("", "x"), 0, b.method({})));
         }, true},
        {"a variable of the method's name", [](TestBlock& b, std::vector<Trait>& t) {
             t.push_back(Trait::slot(b.qname("", "f"), 0, 0));
             t.push_back(Trait::getter(b.qname("", "x"), 0, b.method({})));
         }, false},
        {"a method of another return type", [](TestBlock& b, std::vector<Trait>& t) {
             // The interface's "f" has the default return type and this one returns String, so the
             // name and kind match and the signature does not.
             abctest::MethodSpec typed;
             typed.returnType = b.qname("", "String");
             // Another method first, so that f's id differs from the
             // interface's: equal binding words are taken as implemented.
             t.push_back(Trait::method(b.qname("", "g"), 0, b.method({})));
             t.push_back(Trait::method(b.qname("", "f"), 0, b.method(typed)));
             t.push_back(Trait::getter(b.qname("", "x"), 0, b.method({})));
         }, false},
        {"a setter where a getter is needed", [](TestBlock& b, std::vector<Trait>& t) {
             // Here "f" is correct, so the failure must come from "x", which exists as a setter
             // but has no getter.
             t.push_back(Trait::method(b.qname("", "f"), 0, b.method({})));
             t.push_back(Trait::setter(b.qname("", "x"), 0, b.method({})));
         }, false},
        {"a method where a getter is needed", [](TestBlock& b, std::vector<Trait>& t) {
             t.push_back(Trait::method(b.qname("", "f"), 0, b.method({})));
             t.push_back(Trait::method(b.qname("", "x"), 0, b.method({})));
         }, false},
        {"nothing", [](TestBlock&, std::vector<Trait>&) {}, false},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const std::string n = std::to_string(k);
        TestBlock b;
        InterfaceCase names(b);
        TestClass iface{"I" + n, "", ClassFlag::Interface | ClassFlag::Sealed};
        iface.instanceTraits = {Trait::method(names.member("f"), 0, b.method({})),
                                Trait::getter(names.member("x"), 0, b.method({}))};
        // The interface is the first class added to its block, which is why it is fetched as
        // instance 0 further down.
        addTestClass(b, iface);
        TestClass impl{"Impl" + n};
        // The class refers to the interface by name, not by class index.
        impl.interfaces = {b.qname("", "I" + n)};
        c.members(b, impl.instanceTraits);
        const uint32_t index = addTestClass(b, impl);
        // The load must succeed even for the failing cases, since interfaces are checked when the
        // class is resolved.
        PoolObject* pool = mustLoad(withScript(b));
        Traits* t = instanceOf(pool, index);
        std::optional<StandInRaisedError> error;
        // The console is captured to keep reports out of the test's output; the text itself is not
        // compared here.
        console([&] { error = resolveError(t); });
        if (c.ok) {
            ASSERT_FALSE(error) << c.what << ": " << error->message;
            // The interface's name is bound to the public method.
            Traits* i = instanceOf(pool, 0);
            // Takes the namespace from the first entry of the interface's binding table. Both
            // members were named through the same InterfaceCase, so it does not matter which of
            // them comes first.
            Namespace* ins = i->getBindings()->table()->namespaceAt(i->getBindings()->table()->nextIndex(0));
            // The lookup under the interface's namespace must give the same binding word as the
            // public name, so a call through either name reaches the same method.
            EXPECT_EQ(t->getBindings()->findBinding(core->internLatin1("f"), ins),
                      t->getBindings()->findBinding(core->internLatin1("f"), t->ns()))
                << c.what;
            continue;
        }
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->message, verifyMessage(1053, "Illegal override of Impl" + n + " in Impl" + n + ".")) << c.what;
    }
}

TEST_F(AbcOverrideTest, AnInterfaceTheBaseImplementsIsNotCheckedAgain)
{
    TestBlock b;
    InterfaceCase names(b);
    TestClass iface{"I", "", ClassFlag::Interface | ClassFlag::Sealed};
    iface.instanceTraits = {Trait::method(names.member("f"), 0, b.method({}))};
    addTestClass(b, iface);
    // Lax declares the interface but has no "f", so it does not implement it.
    TestClass base{"Lax"};
    base.interfaces = {b.qname("", "I")};
    const uint32_t baseIndex = addTestClass(b, base);
    TestClass sub{"Strict", "Lax"};
    sub.interfaces = {b.qname("", "I")};
    const uint32_t subIndex = addTestClass(b, sub);
    PoolObject* pool = mustLoad(withScript(b));
    // The base fails the check; without a toplevel its resolution completes.
    Traits* lax = instanceOf(pool, baseIndex);
    // Lax has to be resolved first, and with a null toplevel, so that its failed check raises
    // nothing and is over before Strict is examined.
    console([&] { lax->checkOverridesInHierarchy(nullptr); });
    EXPECT_TRUE(lax->isResolved());
    Traits* strict = instanceOf(pool, subIndex);
    EXPECT_FALSE(strict->hasFlag(Traits::kOwnInterfaces)) << "the base's interface is not collected again";
    // Strict has no "f" either, and this time a toplevel is there to raise the error. It still
    // resolves, because the interface came with its base and is not checked a second time.
    auto error = resolveError(strict);
    EXPECT_FALSE(error) << error->message;
    EXPECT_TRUE(strict->isResolved());
}

}  // namespace
}  // namespace tolvane
