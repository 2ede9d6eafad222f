// Linking VTables to their method environments, their memory estimate and
// the Class class.
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/core/VerboseFlags.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClass.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"

namespace tolvane {
namespace {

using abctest::Trait;

// Builds a small content pool with Base and Derived, links VTables over their Traits and checks
// the method environments, console warnings and byte estimates that come out. SetUp makes the
// pool, contentEnv and both Traits; each case that needs them then makes VTables through vtableOf,
// which leaves them unlinked, or linked, which also resolves their signatures. The VTables of one
// test share contentEnv, so the order of linking matters: the first one linked for a Traits
// registers its environments there, and a second one finds the places taken. The last case needs
// none of this and constructs the builtin Class.
class VTableLinkingTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        ContentBlock block;
        abctest::AbcBuilder& b = block.builder;
        abctest::MethodSpec twoParams;
        // Type index 0 is the untyped parameter in ABC. Two of them give m the parameter count
        // that the memory estimate multiplies by 8.
        twoParams.paramTypes = {0, 0};
        // Base: m(a, b) and a getter p without a setter (an empty dispatch
        // id); Derived overrides nothing.
        const uint32_t base = block.addClass("Base", "Object", false,
                                             {Trait::method(b.qname("", "m"), 0, b.method(twoParams)),
                                              Trait::getter(b.qname("", "p"), 0, b.method({}))});
        const uint32_t derived = block.addClass("Derived", "Base", false, {});
        pool = loadContent(block.bytes());
        // The content pool gets an AbcEnv of its own, so getMethod on it shows just what linking
        // this pool registered; the code context is the one the toplevel already uses.
        contentEnv = AbcEnv::create(gc, pool, abcEnv->codeContext());
        baseTraits = pool->classAt(base)->itraits();
        derivedTraits = pool->classAt(derived)->itraits();
        baseTraits->checkOverridesInHierarchy(toplevel);
        derivedTraits->checkOverridesInHierarchy(toplevel);
    }

    // A VTable of traits over base with the scope chain of its own type.
    VTable* vtableOf(Traits* traits, VTable* base, ScopeChain** scopeOut = nullptr)
    {
        VTable* vtable = core->newVTable(traits, base, toplevel);
        ScopeTypeChain* types = ScopeTypeChain::create(gc, traits, nullptr, nullptr, 0, nullptr, nullptr);
        ScopeChain* scope = ScopeChain::create(gc, vtable, contentEnv, types, nullptr, nullptr);
        // The scope is handed back so that a caller can link later, or twice with the same scope.
        if (scopeOut)
            *scopeOut = scope;
        return vtable;
    }
    // Makes the VTable and links it at once. The cases here pass a base that has been linked
    // before, so a subclass has environments to inherit.
    VTable* linked(Traits* traits, VTable* base)
    {
        ScopeChain* scope = nullptr;
        VTable* vtable = vtableOf(traits, base, &scope);
        vtable->resolveSignatures(scope);
        return vtable;
    }
    // Turns a public name into its dispatch id. For the accessor p this is the getter's id, and
    // the setter's id is one higher.
    uint32_t indexOf(Traits* traits, const char* name)
    {
        const Multiname m = publicName(name);
        return bindingIndex(toplevel->getBinding(traits, &m));
    }

    PoolObject* pool = nullptr;
    // Reaches linking through the scope chain made in vtableOf, which is why registered
    // environments can be looked up here afterwards.
    AbcEnv* contentEnv = nullptr;
    Traits* baseTraits = nullptr;
    Traits* derivedTraits = nullptr;
};

TEST_F(VTableLinkingTest, LinkingTwiceChangesNothingAndASubclassSharesInheritedEnvironments)
{
    ScopeChain* scope = nullptr;
    VTable* base = vtableOf(baseTraits, toplevel->objectVTable(), &scope);
    base->resolveSignatures(scope);
    ASSERT_TRUE(base->linked);
    const uint32_t m = indexOf(baseTraits, "m");
    MethodEnv* envM = base->methodEnv(m);
    MethodEnv* init = base->initEnvironment;
    ASSERT_NE(envM, nullptr);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(envM->method(), baseTraits->getBindings()->method(m));
    EXPECT_EQ(contentEnv->getMethod(static_cast<uint32_t>(envM->method()->methodId())), envM) << "registered";

    // Both pointers must survive the second call. Environments made anew would compare unequal
    // here even if they stood for the same methods.
    base->resolveSignatures(scope);
    EXPECT_EQ(base->methodEnv(m), envM);
    EXPECT_EQ(base->initEnvironment, init);

    // Derived adds no methods, so the entry for m is the very pointer Base holds, while the
    // initialiser belongs to each class and gets an environment of its own.
    VTable* derived = linked(derivedTraits, base);
    EXPECT_EQ(derived->methodEnv(m), envM) << "not overridden: the base's environment";
    EXPECT_NE(derived->initEnvironment, init);
}

TEST_F(VTableLinkingTest, ASecondVTableRegistersNothingAndWarnsOncePerMethod)
{
    VTable* first = linked(baseTraits, toplevel->objectVTable());
    MethodEnv* registered = first->methodEnv(indexOf(baseTraits, "m"));

    CapturedStream console;
    core->console.setStream(&console);
    // The flag and the captured stream are set after the first VTable is linked, so the text holds
    // the warnings of the second link alone.
    pool->setVerboseFlags(pool->verboseFlags() | kVerboseTraits);
    VTable* second = linked(baseTraits, toplevel->objectVTable());
    // The console is detached before the local stream goes out of scope; otherwise it would keep a
    // pointer to a destroyed object.
    core->console.setStream(nullptr);

    // The second VTable still works with environments of its own, but contentEnv keeps the one
    // registered first.
    EXPECT_NE(second->methodEnv(indexOf(baseTraits, "m")), registered);
    EXPECT_EQ(contentEnv->getMethod(static_cast<uint32_t>(registered->method()->methodId())), registered);
    const std::string warning = "WARNING: tried to re-register global MethodEnv for ";
    size_t count = 0;
    // The search resumes one character after each hit, so it counts every occurrence. The empty
    // setter of p has no method to register and adds no such warning.
    for (size_t at = console.text.find(warning); at != std::string::npos; at = console.text.find(warning, at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << "the initialiser, m and the getter\n" << console.text;
    EXPECT_NE(console.text.find("m()\n"), std::string::npos) << console.text;
}

TEST_F(VTableLinkingTest, AnEmptyDispatchIdGetsAnEnvironmentThatRaisesVerifyError)
{
    CapturedStream console;
    core->console.setStream(&console);
    pool->setVerboseFlags(pool->verboseFlags() | kVerboseTraits);
    VTable* base = linked(baseTraits, toplevel->objectVTable());
    core->console.setStream(nullptr);

    // The setter half of the getter-only p.
    const uint32_t setter = indexOf(baseTraits, "p") + 1;
    ASSERT_EQ(baseTraits->getBindings()->method(setter), nullptr);
    EXPECT_NE(console.text.find("WARNING: empty disp_id " + std::to_string(setter) + " on Base\n"),
              std::string::npos)
        << console.text;
    // Although no method stands behind the id, the entry is a real environment, so a call through
    // it raises an error instead of following a null pointer.
    MethodEnv* refusing = base->methodEnv(setter);
    ASSERT_NE(refusing, nullptr);
    Atom argv[2] = {newInstance(newClass(pool->classAt(0)))->toAtom(), kUndefinedAtom};
    // The count 1 leaves out the receiver in argv[0]; argv[1] is the value to be set.
    auto error = catchError([&] { refusing->invoke(1, argv); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "VerifyError");
    EXPECT_EQ(error->id, 1107);
}

TEST_F(VTableLinkingTest, TheMemoryEstimateCountsEachNewMethodWithItsParameters)
{
    VTable* object = toplevel->objectVTable();
    VTable* base = linked(baseTraits, object);
    VTable* derived = linked(derivedTraits, base);
    // m with two parameters and the getter with none; the empty setter and
    // inherited methods count nothing.
    EXPECT_EQ(base->bytesUsed(), 36 + object->bytesUsed() + (56 + 8 * 2) + 56);
    // Base adds 36 + 72 + 56 = 164 bytes to the figure of Object. Derived has no new methods and
    // adds 36 more, 200 above Object in total.
    EXPECT_EQ(derived->bytesUsed(), 36 + base->bytesUsed());
}

TEST_F(VTableLinkingTest, ConstructingClassRaisesTypeError1115)
{
    const auto& names = builtinClassNames();
    const auto at = std::find(names.begin(), names.end(), "Class");
    ASSERT_NE(at, names.end());
    // The position of a name in the builtin list doubles as its class index in the builtin pool,
    // so the assertion above must hold before the subtraction.
    Traits* classTraits = builtinPool->classAt(static_cast<uint32_t>(at - names.begin()));
    ClassClass* cls = ClassClass::create(core->newVTable(classTraits, toplevel->classVTable(), toplevel));
    Atom argv[1] = {cls->toAtom()};
    auto error = catchError([&] { cls->construct(0, argv); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "TypeError");
    EXPECT_EQ(error->id, 1115);
    // A substring is compared, so text before or after the sentence does not matter.
    EXPECT_NE(error->message.find("Class$ is not a constructor."), std::string::npos) << error->message;
}

}  // namespace
}  // namespace tolvane
