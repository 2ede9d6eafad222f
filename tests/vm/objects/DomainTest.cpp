// Definitions and lookups across pools and domains: base first, cached
// along the chain, first definition wins, ambiguity without caching.
#include "tests/support/vmcore/AvmCoreTest.h"

#include "vm/gc/GCRoot.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QualifiedNameTable.h"

namespace tolvane {
namespace {

// Fixture with a two-domain chain, child over base, and one public name, pkg's Thing, that the
// tests define and look up at different levels. Objects passed through keep() stay reachable
// through one root over m_kept. The tests write definitions either straight into a table or
// through the domain manager, then read the tables back with value() to see where a definition or
// a cached hit ended up.
class DomainTest : public AvmCoreTest {
protected:
    void SetUp() override
    {
        AvmCoreTest::SetUp();
        mgr = core->domainMgr;
        // The root covers the whole array and exists before the first keep(), so an object is
        // reachable as soon as its pointer is stored.
        m_root = std::make_unique<Krgc::GCRoot>(gc, m_kept, sizeof m_kept);
        base = keep(Domain::create(core, nullptr));
        child = keep(Domain::create(core, base));
        ns = core->internNamespace(core->newNamespace(intern("pkg"), Namespace::kPublic, 0));
        name = intern("Thing");
    }
    void TearDown() override
    {
        // The root was registered with the collector, so it goes before the base class takes the
        // core down.
        m_root.reset();
        AvmCoreTest::TearDown();
    }
    // Stores the object in the next rooted element and hands it back. There is room for 16 in one
    // test, and SetUp takes the first two.
    template <class T>
    T* keep(T* object)
    {
        m_kept[m_keptCount++] = object;
        return object;
    }
    // Makes a new rooted pool on each call, so a test can put several pools into the same domain.
    PoolObject* pool(Domain* domain)
    {
        PoolObject* p = keep(PoolObject::create(core, nullptr, kHeader + 4, 1));
        p->setDomain(domain);
        return p;
    }
    // Reads one table directly, without walking the chain or filling a cache; 0 means the name is
    // absent. The name comes first here, while Multiname takes the namespace first.
    static uintptr_t value(const QualifiedNameTable* table, String* n, Namespace* s)
    {
        return table->getValue(Multiname(s, n));
    }

    static constexpr uint8_t kHeader[4] = {0x10, 0x00, 0x2E, 0x00};
    DomainMgr* mgr = nullptr;
    Domain* base = nullptr;
    Domain* child = nullptr;
    Namespace* ns = nullptr;
    String* name = nullptr;
    // Stand-ins for Traits and script methods: distinct non-null words.
    int traitsA = 0;
    int traitsB = 0;
    Traits* a() { return reinterpret_cast<Traits*>(&traitsA); }
    Traits* b() { return reinterpret_cast<Traits*>(&traitsB); }
    // The same address as a(). Traits and scripts go to separate tables, so the two uses do not
    // meet, and the tests compare the pointers without following them.
    MethodInfo* scriptA() { return reinterpret_cast<MethodInfo*>(&traitsA); }
    MethodInfo* scriptB() { return reinterpret_cast<MethodInfo*>(&traitsB); }

private:
    void* m_kept[16] = {};
    int m_keptCount = 0;
    std::unique_ptr<Krgc::GCRoot> m_root;
};

TEST_F(DomainTest, ChainsListTheDomainThenItsBases)
{
    // Index 0 is the domain itself and the last index its outermost base: here grandchild, child,
    // base, which makes a length of 3.
    Domain* grandchild = Domain::create(core, child);
    ASSERT_EQ(grandchild->chainLength(), 3u);
    EXPECT_EQ(grandchild->chainAt(0), grandchild);
    EXPECT_EQ(grandchild->chainAt(1), child);
    EXPECT_EQ(grandchild->chainAt(2), base);
    EXPECT_EQ(base->chainLength(), 1u);
    EXPECT_EQ(base->base(), nullptr);
    EXPECT_NE(base->specializedVectorClasses(), nullptr);
    EXPECT_EQ(base->namedTraits()->capacity(), QualifiedNameTable::kDefaultCapacity);
}

TEST_F(DomainTest, TheBaseDefinitionWinsAndIsCachedAlongTheChain)
{
    // Writing to the tables directly lets both levels hold the same name. Going through the
    // manager would not do for scripts: a base's definition there keeps the child's out.
    Domain::addToTable(base->namedTraits(), name, ns, reinterpret_cast<uintptr_t>(a()));
    Domain::addToTable(child->namedTraits(), name, ns, reinterpret_cast<uintptr_t>(b()));
    EXPECT_EQ(child->findNamedDefinition(name, ns, false), a()) << "base-most definitions first";
    EXPECT_EQ(value(child->cachedTraits(), name, ns), 0u) << "no caching unless asked";
    EXPECT_EQ(child->findNamedDefinition(name, ns, true), a());
    // The search started at the child, yet the base's cache is filled too, so a later search from
    // either level can hit.
    EXPECT_EQ(value(base->cachedTraits(), name, ns), reinterpret_cast<uintptr_t>(a()));
    EXPECT_EQ(value(child->cachedTraits(), name, ns), reinterpret_cast<uintptr_t>(a()));
    // A domain outside the chain does not see it.
    Domain* other = Domain::create(core, nullptr);
    EXPECT_EQ(other->findNamedDefinition(name, ns, true), nullptr);
}

TEST_F(DomainTest, PoolLookupsCacheTheirHits)
{
    // The definition sits two steps away, in the base of the pool's domain; the hit is still
    // stored in the pool's own cache.
    PoolObject* p = pool(child);
    Domain::addToTable(base->namedTraits(), name, ns, reinterpret_cast<uintptr_t>(a()));
    EXPECT_EQ(mgr->lookupTraits(p, name, ns), a());
    EXPECT_EQ(value(p->cachedTraits(), name, ns), reinterpret_cast<uintptr_t>(a()));

    String* own = intern("Own");
    Domain::addToTable(p->namedTraits(), own, ns, reinterpret_cast<uintptr_t>(b()));
    EXPECT_EQ(mgr->lookupTraits(p, own, ns), b()) << "the pool's own names after the domain";
    EXPECT_EQ(mgr->lookupTraits(p, intern("Missing"), ns), nullptr);
}

TEST_F(DomainTest, TheFirstDefinitionStays)
{
    PoolObject* p = pool(child);
    mgr->defineTraits(p, name, ns, a());
    mgr->defineTraits(p, name, ns, b());
    EXPECT_EQ(mgr->lookupTraits(p, name, ns), a());

    mgr->defineScript(p, name, ns, scriptA());
    mgr->defineScript(p, name, ns, scriptB());
    // Asked of the domain rather than the pool, with caching off, so the answer comes from the
    // domain's definitions.
    EXPECT_EQ(child->findNamedScript(name, ns, false), scriptA()) << "public names go to the domain";
    EXPECT_EQ(mgr->lookupScript(p, Multiname(ns, name)), reinterpret_cast<uintptr_t>(scriptA()));

    // A base's definition hides a later one in the child.
    PoolObject* basePool = pool(base);
    String* shared = intern("Shared");
    // The order matters: the base must hold the name before the child's pool tries to define it.
    mgr->defineScript(basePool, shared, ns, scriptB());
    mgr->defineScript(p, shared, ns, scriptA());
    // The child's table stays empty for this name, so the second definition was dropped, not
    // merely passed over by the lookup.
    EXPECT_EQ(value(child->namedScripts(), shared, ns), 0u);
    EXPECT_EQ(mgr->lookupScript(p, Multiname(ns, shared)), reinterpret_cast<uintptr_t>(scriptB()));
}

TEST_F(DomainTest, PrivateScriptNamesStayInTheirPool)
{
    Namespace* priv = Namespace::create(gc, kNullStringAtom, intern("p"), Namespace::kPrivate);
    keep(priv);
    PoolObject* first = pool(child);
    // Both pools share the child domain. If a private name leaked into the domain, the lookup
    // through the second pool would find it.
    PoolObject* second = pool(child);
    mgr->defineScript(first, name, priv, scriptA());
    EXPECT_EQ(value(first->namedScripts(), name, priv), reinterpret_cast<uintptr_t>(scriptA()));
    EXPECT_EQ(value(child->namedScripts(), name, priv), 0u);
    EXPECT_EQ(mgr->lookupScript(first, Multiname(priv, name)), reinterpret_cast<uintptr_t>(scriptA()));
    EXPECT_EQ(mgr->lookupScript(second, Multiname(priv, name)), 0u);
}

TEST_F(DomainTest, AmbiguousSetsAnswerMinusOneAndCacheNothing)
{
    Namespace* other = core->internNamespace(core->newNamespace(intern("other"), Namespace::kPublic, 0));
    NamespaceSet* set = NamespaceSet::create(gc, 2);
    keep(set);
    set->setNsAt(0, ns);
    set->setNsAt(1, other);
    PoolObject* p = pool(child);
    // The name is now defined under both namespaces of the set with different values, so neither
    // can be preferred.
    mgr->defineTraits(p, name, ns, a());
    mgr->defineTraits(p, name, other, b());
    EXPECT_EQ(mgr->lookupTraitsByMultiname(p, Multiname(set, name)), DomainMgr::kAmbiguous);

    mgr->defineScript(p, name, ns, scriptA());
    mgr->defineScript(p, name, other, scriptB());
    Namespace* found = nullptr;
    EXPECT_EQ(mgr->lookupScriptInDomain(child, Multiname(set, name), found), DomainMgr::kAmbiguous);
    EXPECT_EQ(mgr->lookupScript(p, Multiname(set, name)), DomainMgr::kAmbiguous);
    // The whole cache is counted, so this also rules out an entry for just one of the two matches.
    EXPECT_EQ(child->cachedScripts()->count(), 0u);
    EXPECT_EQ(p->cachedScripts()->count(), 0u);

    // One namespace of the set defining it is no ambiguity.
    String* single = intern("Single");
    // Only the second namespace of the set defines this name; the miss in the first must not end
    // the search.
    mgr->defineTraits(p, single, other, b());
    EXPECT_EQ(mgr->lookupTraitsByMultiname(p, Multiname(set, single)), reinterpret_cast<uintptr_t>(b()));
    // The same namespace and name were defined above as a(), so only the attribute flag can
    // account for the result 0.
    Multiname attribute(ns, name);
    attribute.setFlag(Multiname::kAttribute, true);
    EXPECT_EQ(mgr->lookupTraitsByMultiname(p, attribute), 0u);
}

}  // namespace
}  // namespace tolvane
