// The run-time environments: domain environments with their toplevel and
// domain memory, pool environments, scope chains, method environments and
// the domain manager's script environments.
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include <algorithm>
#include <vector>

#include "vm/compiled/AotAbcInfo.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/gc/GCRoot.h"

namespace tolvane {
namespace {

// A provider of domain memory whose answers the test chooses.
class FakeProvider final : public GlobalMemoryProvider {
public:
    // A refused subscriber is not recorded. An accepted one is told the current bytes and size
    // before the call returns, so the environment already points at them when setDomainMemory
    // comes back.
    bool addGlobalMemorySubscriber(GlobalMemorySubscriber* subscriber) override
    {
        ++adds;
        if (refuse)
            return false;
        subscribers.push_back(subscriber);
        subscriber->notifyGlobalMemoryChanged(bytes, size);
        return true;
    }
    bool removeGlobalMemorySubscriber(GlobalMemorySubscriber* subscriber) override
    {
        // An unknown subscriber gives false and leaves the list alone.
        const auto at = std::find(subscribers.begin(), subscribers.end(), subscriber);
        if (at == subscribers.end())
            return false;
        subscribers.erase(at);
        return true;
    }

    bool refuse = false;
    int adds = 0;
    uint8_t bytes[2048] = {};
    uint32_t size = sizeof bytes;
    std::vector<GlobalMemorySubscriber*> subscribers;
};

// An object whose bytes can serve as domain memory. Its instance Traits
// (Function's) are sealed and without slots, so its own field follows the
// object's storage.
class MemoryObject final : public ScriptObject {
public:
    MemoryObject(VTable* vtable, FakeProvider* provider) : ScriptObject(vtable, nullptr), m_provider(provider) {}
    GlobalMemoryProvider* asGlobalMemoryProvider() override { return m_provider; }

private:
    // Not owned. The providers are locals of the tests and must outlive their use through this
    // object.
    FakeProvider* m_provider;
};

class EnvironmentsTest : public ToplevelTest {
protected:
    // The content block declares two classes; the indices that addClass returns later select their
    // Traits in the loaded pool. The pool has to be loaded before the class closure can be made
    // from it.
    void SetUp() override
    {
        ToplevelTest::SetUp();
        ContentBlock block;
        dynIndex = block.addClass("Dyn", "Object", true);
        memoryIndex = block.addClass("Memory");
        pool = loadContent(block.bytes());
        memoryClass = newClass(pool, memoryIndex);
    }

    MemoryObject* memoryObject(FakeProvider* provider)
    {
        // A sealed class without slots: the provider follows the header.
        VTable* ivtable = memoryClass->ivtable();
        return new (gc, Krgc::GC::kZero) MemoryObject(ivtable, provider);
    }
    // A scope chain of the script of the content pool.
    ScopeChain* scriptScope(VTable** vtableOut = nullptr)
    {
        // Each call builds a new VTable for the script's Traits. A test that needs more chains or
        // method environments on the same VTable takes it through vtableOut instead of calling
        // again.
        Traits* script = pool->scriptAt(0);
        script->checkOverridesInHierarchy(toplevel);
        VTable* vtable = core->newVTable(script, toplevel->objectVTable(), toplevel);
        if (vtableOut)
            *vtableOut = vtable;
        // No outer types and no entries, so the resulting chain has size 0.
        ScopeTypeChain* types = ScopeTypeChain::create(gc, script, nullptr, nullptr, 0, nullptr, nullptr);
        // The chain carries abcEnv, which is the environment of the builtin pool, although the
        // script's Traits come from the content pool. Method environments made from this scope
        // report abcEnv as well.
        return ScopeChain::create(gc, vtable, abcEnv, types, nullptr, core->publicNamespace);
    }

    uint32_t dynIndex = 0;
    uint32_t memoryIndex = 0;
    ClassClosure* memoryClass = nullptr;
    PoolObject* pool = nullptr;
};

// ---- Domain environments

TEST_F(EnvironmentsTest, ADomainEnvironmentFindsTheToplevelOfItsChain)
{
    // The child environment has no toplevel of its own, so findToplevel has to go on to its base,
    // domainEnv.
    Domain* child = core->newDomain(runtime->domain);
    DomainEnv* env = core->newDomainEnv(child, domainEnv);
    EXPECT_EQ(env->chainLength(), 2u);
    EXPECT_EQ(env->chainAt(0), env);
    EXPECT_EQ(env->base(), domainEnv);
    EXPECT_EQ(env->toplevel(), nullptr);
    EXPECT_EQ(env->findToplevel(), toplevel) << "the base's";
    // The child domain still has a base domain here, but the environment was created without a
    // base environment. The search follows environments, not domains, and so finds nothing.
    EXPECT_EQ(DomainEnv::create(core, child, nullptr)->findToplevel(), nullptr);
}

TEST_F(EnvironmentsTest, DomainMemoryIsTheScratchAreaUntilAProviderServes)
{
    DomainEnv* env = DomainEnv::create(core, runtime->domain, nullptr);
    uint8_t* scratch = env->globalMemoryBase();
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(env->globalMemorySize(), DomainEnv::kScratchBytes);
    // A fatal assertion, so that one wrong byte ends the test instead of reporting the rest of the
    // area too.
    for (uint32_t i = 0; i < DomainEnv::kScratchBytes; ++i)
        ASSERT_EQ(scratch[i], 0) << "zeroed";

    // A refusal must leave the environment as it was: same base, and no memory object remembered.
    FakeProvider refusing;
    refusing.refuse = true;
    EXPECT_FALSE(env->setDomainMemory(memoryObject(&refusing)));
    EXPECT_EQ(env->globalMemoryBase(), scratch);
    EXPECT_EQ(env->domainMemoryObject(), nullptr);

    FakeProvider first;
    MemoryObject* firstObject = memoryObject(&first);
    EXPECT_TRUE(env->setDomainMemory(firstObject));
    EXPECT_EQ(env->globalMemoryBase(), first.bytes);
    EXPECT_EQ(env->globalMemorySize(), sizeof first.bytes);
    EXPECT_EQ(env->domainMemoryObject(), firstObject);
    // Plays a provider whose memory moved and shrank. The new range stays inside the fake's
    // buffer: 8 + 1500 = 1508 of 2048 bytes.
    first.subscribers.front()->notifyGlobalMemoryChanged(first.bytes + 8, 1500);
    EXPECT_EQ(env->globalMemoryBase(), first.bytes + 8);
    EXPECT_EQ(env->globalMemorySize(), 1500u);

    // Selecting the same object again keeps the subscription.
    EXPECT_TRUE(env->setDomainMemory(firstObject));
    EXPECT_EQ(first.subscribers.size(), 1u);
    // The fake announces its full buffer on every subscription, so a repeated subscription would
    // have moved the base back to first.bytes. The offset of 8 shows that none took place.
    EXPECT_EQ(env->globalMemoryBase(), first.bytes + 8);

    FakeProvider second;
    EXPECT_TRUE(env->setDomainMemory(memoryObject(&second)));
    EXPECT_TRUE(first.subscribers.empty()) << "the previous provider lost its subscriber";
    EXPECT_EQ(env->globalMemoryBase(), second.bytes);

    // Null is a valid choice and counts as success: it unsubscribes from the current provider and
    // returns to the same scratch area as before. It also leaves no provider of this test
    // subscribed when the locals go away.
    EXPECT_TRUE(env->setDomainMemory(nullptr));
    EXPECT_TRUE(second.subscribers.empty());
    EXPECT_EQ(env->globalMemoryBase(), scratch);
    EXPECT_EQ(env->globalMemorySize(), DomainEnv::kScratchBytes);
    EXPECT_EQ(env->domainMemoryObject(), nullptr);
    EXPECT_TRUE(env->setDomainMemory(newObject())) << "an object without provider selects the scratch area";
    EXPECT_EQ(env->globalMemoryBase(), scratch);
}

// ---- Pool environments

TEST_F(EnvironmentsTest, APoolEnvironmentHasASlotPerMethodAndCountsOnlyUnderADebugger)
{
    EXPECT_EQ(abcEnv->pool(), builtinPool);
    EXPECT_EQ(abcEnv->domainEnv(), domainEnv);
    EXPECT_EQ(abcEnv->core(), core);
    EXPECT_EQ(abcEnv->methodCount(), builtinPool->methodCount());
    // No debugger is attached at this point, so the environment was created without counts.
    EXPECT_EQ(abcEnv->invocationCounts(), nullptr);
    // Linking the toplevel's Object VTable registered Object's initialiser
    // (method 0) and nothing of the content block.
    EXPECT_EQ(abcEnv->getMethod(0), toplevel->objectVTable()->initEnvironment);
    // Slots belong to an environment, not to its pool: a fresh environment starts empty, whatever
    // others have registered.
    EXPECT_EQ(AbcEnv::create(gc, pool, abcEnv->codeContext())->getMethod(0), nullptr);
    EXPECT_EQ(abcEnv->getMethod(abcEnv->methodCount()), nullptr) << "beyond the last method";

    // The environment is created inside the callback because the decision to keep counts is taken
    // at creation. A fatal assertion in there leaves only the callback, not the test.
    std::optional<CaughtError> none = catchError([&] {
        // With a debugger attached (catchError attaches one), counts exist.
        AbcEnv* counted = AbcEnv::create(gc, pool, abcEnv->codeContext());
        ASSERT_NE(counted->invocationCounts(), nullptr);
        for (uint32_t i = 0; i < pool->methodCount(); ++i)
            EXPECT_EQ(counted->invocationCounts()[i], 0u);
        VTable* vtable = nullptr;
        ScopeChain* scope = scriptScope(&vtable);
        MethodInfo* init = pool->scriptAt(0)->init();
        MethodEnv* env = MethodEnv::create(gc, init, scope);
        // The method's id is its slot number, so the same id reads the environment back.
        counted->setMethod(static_cast<uint32_t>(init->methodId()), env);
        EXPECT_EQ(counted->getMethod(static_cast<uint32_t>(init->methodId())), env);
    });
    // An empty result means that the callback threw nothing.
    EXPECT_FALSE(none);
}

TEST_F(EnvironmentsTest, TheFirstEnvironmentOfACompiledBlockFillsItsCellAndMultinameRecords)
{
    ContentBlock block;
    const uint32_t nameIndex = block.qname("cellName");
    block.addClass("Cells", "Object");
    PoolObject* compiled = loadContent(block.bytes());
    // Descriptor cells live in static data; an environment that outlives the
    // test finds the cell no longer holding it.
    static AbcEnv* cell;
    // The static outlives a run of the test, so it is cleared first; a value left over would make
    // the first environment look like a second one.
    cell = nullptr;
    Multiname record;
    // The two arrays run in parallel: the record at position 0 receives the multiname whose index
    // is at position 0 of the indices. The null pointer closes the list of cells, and the indices
    // have no counterpart for it.
    Multiname* const cells[] = {&record, nullptr};
    const uint32_t indices[] = {nameIndex};
    AotAbcInfo info{};
    info.abcEnvCell = &cell;
    info.multinameCells = cells;
    info.multinameIndices = indices;
    // Must come before the first environment is created, since creation is what fills the cell and
    // the records.
    compiled->setAotInfo(&info);

    AbcEnv* first = AbcEnv::create(gc, compiled, abcEnv->codeContext());
    EXPECT_EQ(cell, first);
    ASSERT_NE(record.getName(), nullptr);
    EXPECT_EQ(text(record.getName()), "cellName");
    // Emptied on purpose: if the second environment filled the records again, the name would
    // reappear.
    record = Multiname();
    AbcEnv* second = AbcEnv::create(gc, compiled, abcEnv->codeContext());
    EXPECT_NE(second, first);
    EXPECT_EQ(cell, first) << "a second environment leaves the cell";
    EXPECT_EQ(record.getName(), nullptr) << "and the records";
    // The description is a local of this test while the pool lives on in the collected heap, so
    // the pool must let go of it before the test returns.
    compiled->setAotInfo(nullptr);
    cell = nullptr;
}

TEST_F(EnvironmentsTest, ADirectCallThroughAnEmptySlotStopsInDebugBuilds)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the check is an assertion";
#else
    // This style runs the test program anew for the dying process instead of continuing from a
    // bare fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AbcEnv* env = AbcEnv::create(gc, pool, abcEnv->codeContext());
    // The environment was just created, so slot 0 is still empty and the direct call has nothing
    // to run.
    EXPECT_DEATH(env->methodForDirectCall(0), "slot is filled before a direct call");
#endif
}

// ---- Scope chains

TEST_F(EnvironmentsTest, ScopeChainsCopyTheOuterValuesAndCloneOnlyWhenTheyMust)
{
    VTable* vtable = nullptr;
    ScopeChain* outer = scriptScope(&vtable);
    ScriptObject* global = newObject();
    outer->setScope(0, global->toAtom());
    EXPECT_EQ(outer->getSize(), 0u) << "a script's chain of no scopes";

    Traits* script = pool->scriptAt(0);
    ScopeTypeChain::NewEntry entry{script, false};
    // One entry and no outer types give a size of 1.
    const ScopeTypeChain* one = ScopeTypeChain::create(gc, script, nullptr, &entry, 1, nullptr, nullptr);
    ScopeChain* first = ScopeChain::create(gc, vtable, abcEnv, one, nullptr, core->publicNamespace);
    first->setScope(0, global->toAtom());
    // The outer types count towards the size: 1 from the outer chain plus 1 new entry makes 2.
    const ScopeTypeChain* two = ScopeTypeChain::create(gc, script, one, &entry, 1, nullptr, nullptr);
    // The types allow two values and the outer chain supplies one, so position 0 is copied from it
    // and position 1 stays 0. The null namespace is kept as given; the outer chain's is not
    // inherited.
    ScopeChain* second = ScopeChain::create(gc, vtable, abcEnv, two, first, nullptr);
    ASSERT_EQ(second->getSize(), 2u);
    EXPECT_EQ(second->getScope(0), global->toAtom()) << "the outer chain's value is copied";
    EXPECT_EQ(second->getScope(1), 0u) << "the rest waits for the code that runs in the chain";
    EXPECT_EQ(first->getDefaultNamespace(), core->publicNamespace);
    EXPECT_EQ(second->getDefaultNamespace(), nullptr);

    EXPECT_EQ(first->cloneWithNewVTable(vtable, abcEnv), first) << "same VTable and environment";
    // The VTable of another class, so the clone can no longer be the chain itself.
    VTable* other = core->newVTable(pool->classAt(dynIndex), toplevel->classVTable(), toplevel);
    ScopeChain* clone = first->cloneWithNewVTable(other, abcEnv);
    ASSERT_NE(clone, first);
    EXPECT_EQ(clone->vtable(), other);
    EXPECT_EQ(clone->scopeTraits()->owner(), other->traits) << "the types copied for the new owner";
    // The comparison covers the entries and not the owner, which differs between the two.
    EXPECT_TRUE(clone->scopeTraits()->equals(one));
    EXPECT_EQ(clone->getScope(0), global->toAtom());
    EXPECT_EQ(clone->getDefaultNamespace(), core->publicNamespace);
    // Types passed by the caller are taken as they are, without a copy for the new owner.
    ScopeChain* withTypes = first->cloneWithNewVTable(other, abcEnv, one);
    EXPECT_EQ(withTypes->scopeTraits(), one);
}

// An outer chain longer than the new chain's room: only what fits is
// copied. The values beyond would land past the chain's end, over the next
// item of its block (a free item's link, a neighbour's fields), which the
// allocations and the collection that follow would trip over.
TEST_F(EnvironmentsTest, AnOuterChainLongerThanTheNewChainsRoomCopiesOnlyWhatFits)
{
    VTable* vtable = nullptr;
    // Called only for the VTable; the empty chain it returns is not needed.
    scriptScope(&vtable);
    Traits* script = pool->scriptAt(0);
    constexpr uint32_t kOuterSize = 40;
    const std::vector<ScopeTypeChain::NewEntry> entries(kOuterSize, ScopeTypeChain::NewEntry{script, false});
    const ScopeTypeChain* many = ScopeTypeChain::create(gc, script, nullptr, entries.data(), kOuterSize, nullptr, nullptr);
    // Forty values against room for one in the chains below: copying them all would write 39 atoms
    // too many.
    ScopeChain* outer = ScopeChain::create(gc, vtable, abcEnv, many, nullptr, nullptr);
    ScriptObject* value = newObject();
    // The property marks the object, so that a later read can tell whether it came through the
    // collection intact.
    value->setAtomProperty(key("mark"), key("kept"));
    for (uint32_t i = 0; i < kOuterSize; ++i)
        outer->setScope(i, value->toAtom());

    const ScopeTypeChain::NewEntry entry{script, false};
    const ScopeTypeChain* one = ScopeTypeChain::create(gc, script, nullptr, &entry, 1, nullptr, nullptr);
    // Rooted: the list lives outside the collected heap.
    std::vector<ScopeChain*> chains(64, nullptr);
    // The root covers the vector's current buffer, so the vector keeps its size of 64 from here
    // on; growing it would move the pointers out of the root's range.
    const Krgc::GCRoot root(gc, chains.data(), chains.size() * sizeof(ScopeChain*));
    for (size_t i = 0; i < chains.size(); i += 2) {
        // Of every four chains only the one at i % 4 == 2 gets the long outer chain. At 0 and at
        // the odd positions there is none, so copied and untouched chains lie mixed.
        chains[i] = ScopeChain::create(gc, vtable, abcEnv, one, i % 4 ? outer : nullptr, nullptr);
        // A neighbour of the same size between them.
        chains[i + 1] = ScopeChain::create(gc, vtable, abcEnv, one, nullptr, nullptr);
    }
    // The collection walks the chains and their blocks, which brings out damage that the single
    // reads below might miss.
    collect();
    for (size_t i = 0; i < chains.size(); ++i) {
        ASSERT_EQ(chains[i]->getSize(), 1u) << i;
        EXPECT_EQ(chains[i]->scopeTraits(), one) << i;
        EXPECT_EQ(chains[i]->vtable(), vtable) << i;
        // Chain 2 took its value from the outer chain; chains 0, 1 and 3 had no outer chain and
        // must still hold 0. A value in one of those would have come from a neighbour.
        const bool copied = i % 4 == 2;
        EXPECT_EQ(chains[i]->getScope(0), copied ? value->toAtom() : Atom{0}) << i;
    }
    EXPECT_EQ(value->getAtomProperty(key("mark")), key("kept"));
}

// A clone given types of its own that are fewer than the chain's values
// (an activation's types come from the code): as above, only what fits.
TEST_F(EnvironmentsTest, AChainClonedWithFewerTypesCopiesOnlyWhatFits)
{
    VTable* vtable = nullptr;
    scriptScope(&vtable);
    Traits* script = pool->scriptAt(0);
    constexpr uint32_t kLongSize = 40;
    const std::vector<ScopeTypeChain::NewEntry> entries(kLongSize, ScopeTypeChain::NewEntry{script, false});
    const ScopeTypeChain* many = ScopeTypeChain::create(gc, script, nullptr, entries.data(), kLongSize, nullptr, nullptr);
    // Forty values, while the clones below get types for just one.
    ScopeChain* longChain = ScopeChain::create(gc, vtable, abcEnv, many, nullptr, nullptr);
    ScriptObject* value = newObject();
    value->setAtomProperty(key("mark"), key("kept"));
    for (uint32_t i = 0; i < kLongSize; ++i)
        longChain->setScope(i, value->toAtom());

    const ScopeTypeChain::NewEntry entry{script, false};
    const ScopeTypeChain* one = ScopeTypeChain::create(gc, script, nullptr, &entry, 1, nullptr, nullptr);
    // A VTable different from the long chain's: with the same VTable and environment, cloning may
    // hand back the chain itself and copy nothing.
    VTable* other = core->newVTable(pool->classAt(dynIndex), toplevel->classVTable(), toplevel);
    // Rooted: the list lives outside the collected heap.
    std::vector<ScopeChain*> chains(64, nullptr);
    const Krgc::GCRoot root(gc, chains.data(), chains.size() * sizeof(ScopeChain*));
    for (size_t i = 0; i < chains.size(); i += 2) {
        // The types are given explicitly; left out, they would be copied from the chain and there
        // would be room for all 40 values.
        chains[i] = longChain->cloneWithNewVTable(other, abcEnv, one);
        // A neighbour of the same size between them.
        chains[i + 1] = ScopeChain::create(gc, vtable, abcEnv, one, nullptr, nullptr);
    }
    collect();
    for (size_t i = 0; i < chains.size(); ++i) {
        ASSERT_EQ(chains[i]->getSize(), 1u) << i;
        EXPECT_EQ(chains[i]->scopeTraits(), one) << i;
        // Even positions are clones, with the new VTable and the first of the forty values. Odd
        // ones are plain neighbours, with the script's VTable and an empty scope.
        EXPECT_EQ(chains[i]->vtable(), i % 2 ? vtable : other) << i;
        EXPECT_EQ(chains[i]->getScope(0), i % 2 ? Atom{0} : value->toAtom()) << i;
    }
    EXPECT_EQ(value->getAtomProperty(key("mark")), key("kept"));
}

// ---- Method environments

TEST_F(EnvironmentsTest, AMethodEnvironmentBelongsToItsDeclaringTraits)
{
    VTable* vtable = nullptr;
    ScopeChain* scope = scriptScope(&vtable);
    MethodInfo* init = pool->scriptAt(0)->init();
    // The script's initialiser is declared by the script's Traits, the same Traits the scope was
    // made for, so creation succeeds. VTable, toplevel and pool environment are all reached
    // through the scope.
    MethodEnv* env = MethodEnv::create(gc, init, scope);
    EXPECT_EQ(env->method(), init);
    EXPECT_EQ(env->scope(), scope);
    EXPECT_EQ(env->vtable(), vtable);
    EXPECT_EQ(env->toplevel(), toplevel);
    EXPECT_EQ(env->abcEnv(), abcEnv);

    // The initialiser of a class declared in a scope of another type.
    CapturedStream console;
    // The failure also writes a line to the console, which is captured here. The stream is a
    // local, so it is detached before the first fatal assertion could end the test and leave the
    // console pointing at it.
    core->console.setStream(&console);
    MethodInfo* classInit = pool->classAt(dynIndex)->init();
    // The scope is typed for the script, but this initialiser belongs to the class Dyn. The
    // mismatch is found when the environment is created, before anything is called.
    auto error = catchError([&] { MethodEnv::create(gc, classInit, scope); });
    core->console.setStream(nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "VerifyError");
    EXPECT_EQ(error->id, 1107);
    // A search from the end limited to position 0 can only match at the start, so this checks the
    // prefix.
    EXPECT_EQ(console.text.rfind("ERROR ", 0), 0u) << console.text;
    // The message names the class side of Dyn, marked by the dollar sign, because it is the class
    // initialiser that was refused.
    EXPECT_NE(console.text.find(" Dyn$ "), std::string::npos) << console.text;
    EXPECT_EQ(console.text.back(), '\n');
}

// ---- Script environments

TEST_F(EnvironmentsTest, ScriptEnvironmentsAreRegisteredAndFoundThroughBaseEnvironments)
{
    ScopeChain* scope = scriptScope();
    MethodInfo* init = pool->scriptAt(0)->init();
    ScriptEnv* script = ScriptEnv::create(gc, init, scope);
    DomainMgr* mgr = core->domainMgr;
    const Multiname dyn = publicName("Dyn");
    Namespace* foundIn = nullptr;
    // The name leads to the initialiser of the script that defines it. That method is in turn the
    // key under which script environments are kept, so a lookup goes from name to method to
    // environment.
    ASSERT_EQ(mgr->lookupScriptInDomain(runtime->domain, dyn, foundIn), reinterpret_cast<uintptr_t>(init));

    // The name is known to the domain, but its method has no environment in the map yet, and the
    // answer is 0 rather than an error.
    EXPECT_EQ(mgr->lookupScriptEnv(domainEnv, dyn), 0u) << "nothing registered yet";
    AbcEnv* contentEnv = AbcEnv::create(gc, pool, abcEnv->codeContext());
    ScriptEnv* envs[] = {script};
    mgr->registerScriptEnvs(contentEnv, envs, 1);
    EXPECT_EQ(mgr->lookupScriptEnv(domainEnv, dyn), reinterpret_cast<uintptr_t>(script));
    EXPECT_EQ(mgr->lookupScriptEnvInAbcEnv(contentEnv, dyn), reinterpret_cast<uintptr_t>(script));
    EXPECT_EQ(mgr->lookupScriptEnv(domainEnv, publicName("Unknown")), 0u);

    // From a child environment the base's environment is found and
    // remembered in the child's map.
    Domain* childDomain = Domain::create(core, runtime->domain);
    DomainEnv* child = DomainEnv::create(core, childDomain, domainEnv);
    // The map is keyed by the script's method and answers undefined for a missing key. Checked
    // before the lookup, so that the entry found afterwards must have been put there by it.
    EXPECT_EQ(child->scriptEnvMap()->getWord(init), kUndefinedAtom);
    EXPECT_EQ(mgr->lookupScriptEnv(child, dyn), reinterpret_cast<uintptr_t>(script));
    // The map holds words rather than plain pointers; envOf turns one back into the environment.
    EXPECT_EQ(ScriptEnvMap::envOf(child->scriptEnvMap()->getWord(init)), script);

    // An environment whose method defines no name of the pool or of the
    // domain is left out.
    VTable* dynVTable = core->newVTable(pool->classAt(dynIndex), toplevel->classVTable(), toplevel);
    // The scope has to be typed for the Dyn class itself. With the script's scope, creating the
    // environment would end in a VerifyError, as for the class initialiser in the test of method
    // environments.
    ScopeTypeChain* types =
        ScopeTypeChain::create(gc, pool->classAt(dynIndex), nullptr, nullptr, 0, nullptr, nullptr);
    MethodInfo* classInit = pool->classAt(dynIndex)->init();
    ScriptEnv* notAScript = ScriptEnv::create(
        gc, classInit, ScopeChain::create(gc, dynVTable, abcEnv, types, nullptr, nullptr));
    ScriptEnv* more[] = {notAScript};
    mgr->registerScriptEnvs(contentEnv, more, 1);
    // A class initialiser is not what any name leads to, so registration skips it without an error
    // and the map has no entry under that key.
    EXPECT_EQ(domainEnv->scriptEnvMap()->getWord(classInit), kUndefinedAtom);
}

}  // namespace
}  // namespace tolvane
