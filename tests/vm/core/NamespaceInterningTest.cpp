// The namespace intern table: one namespace per URI, kind and API bits,
// namespaces private to a block left out, growth at four fifths, and dead
// namespaces dropped before a sweep.
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/PlayerApiConfiguration.h"

#include "vm/gc/GCRoot.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"

#include <array>
#include <string>

namespace tolvane {
namespace {

class NamespaceInterningTest : public AvmCoreTest {
protected:
    void SetUp() override
    {
        AvmCoreTest::SetUp();
        core->configurePlayerApiVersions();
        m_root = new Krgc::GCRoot(gc, m_kept.data(), sizeof m_kept);
    }
    void TearDown() override
    {
        delete m_root;
        AvmCoreTest::TearDown();
    }

    Namespace* make(std::string_view uri, Namespace::Kind kind, uint32_t apiBits = 0, Atom prefix = kUndefinedAtom)
    {
        return Namespace::create(gc, prefix, intern(uri), kind, apiBits);
    }
    // Keeps a namespace through collections that ignore the stack.
    Namespace* keep(Namespace* ns) { return m_kept.at(m_keptCount++) = ns; }

    // Interns namespaces of distinct URIs until namespaceCount is count.
    void internUntil(int32_t count)
    {
        while (core->namespaceCount < count)
            core->internNamespace(make("urn:n" + std::to_string(m_serial++), Namespace::kPublic));
    }

private:
    std::array<Namespace*, 16> m_kept{};
    size_t m_keptCount = 0;
    int m_serial = 0;
    Krgc::GCRoot* m_root = nullptr;
};

TEST_F(NamespaceInterningTest, EqualUriKindAndBitsInternToTheFirstNamespace)
{
    Namespace* first = make("zinth.display", Namespace::kPublic, 0x4);
    ASSERT_EQ(core->internNamespace(first), first);
    const int32_t count = core->namespaceCount;

    // The prefix takes no part.
    Namespace* samePrefixed = make("zinth.display", Namespace::kPublic, 0x4, intern("d")->toAtom());
    EXPECT_EQ(core->internNamespace(samePrefixed), first);
    EXPECT_EQ(core->namespaceCount, count);

    struct Case {
        const char* uri;
        Namespace::Kind kind;
        uint32_t apiBits;
    };
    const Case different[] = {
        {"zinth.display", Namespace::kPublic, 0x8},
        {"zinth.display", Namespace::kPublic, 0x0},
        {"zinth.display", Namespace::kProtected, 0x4},
        {"zinth.geom", Namespace::kPublic, 0x4},
    };
    for (const Case& c : different) {
        Namespace* ns = make(c.uri, c.kind, c.apiBits);
        EXPECT_EQ(core->internNamespace(ns), ns) << c.uri << " " << c.kind << " " << c.apiBits;
        EXPECT_EQ(core->internNamespace(make(c.uri, c.kind, c.apiBits)), ns);
    }
    EXPECT_EQ(core->namespaceCount, count + static_cast<int32_t>(std::size(different)));
}

TEST_F(NamespaceInterningTest, NamespacesWithANullPrefixAreNeverEntered)
{
    const int32_t count = core->namespaceCount;
    for (Atom nullPrefix : {Atom{0}, Atom{1}, Atom{2}, Atom{3}}) {
        Namespace* ns = make("urn:private", Namespace::kPrivate, 0, nullPrefix);
        EXPECT_EQ(core->internNamespace(ns), ns);
        EXPECT_EQ(ns->refCount(), 0u);
        // A second private namespace of the same URI stays its own object.
        Namespace* other = make("urn:private", Namespace::kPrivate, 0, nullPrefix);
        EXPECT_EQ(core->internNamespace(other), other);
    }
    EXPECT_EQ(core->namespaceCount, count);
}

TEST_F(NamespaceInterningTest, TheTableDoublesOnceFourFifthsAreTaken)
{
    constexpr int32_t kCapacity = AvmCore::kInitialInternCapacity;
    ASSERT_EQ(core->namespaceCapacity, kCapacity);
    // 5 x 819 < 4 x 1024: the 820th entry still fits.
    internUntil(kCapacity * 4 / 5);
    Namespace* entered = keep(make("urn:last", Namespace::kPublic));
    core->internNamespace(entered);
    EXPECT_EQ(core->namespaceCapacity, kCapacity);
    EXPECT_EQ(core->namespaceCount, kCapacity * 4 / 5 + 1);

    // 5 x 820 >= 4 x 1024: the next one doubles the table first.
    Namespace* next = make("urn:next", Namespace::kPublic);
    EXPECT_EQ(core->internNamespace(next), next);
    EXPECT_EQ(core->namespaceCapacity, 2 * kCapacity);
    EXPECT_EQ(core->namespaceCount, kCapacity * 4 / 5 + 2);
    // Everything entered before is found after the move.
    EXPECT_EQ(core->internNamespace(make("urn:last", Namespace::kPublic)), entered);
    EXPECT_EQ(core->internNamespace(make("urn:n0", Namespace::kPublic)),
              core->internNamespace(make("urn:n0", Namespace::kPublic)));
    EXPECT_EQ(entered->refCount(), 1u);
}

TEST_F(NamespaceInterningTest, DeadNamespacesLeaveTheTableBeforeASweep)
{
    Namespace* kept = keep(core->internNamespace(make("urn:kept", Namespace::kPublic)));
    const int32_t before = core->namespaceCount;
    internUntil(before + 200);

    collectIgnoringStack();
    EXPECT_EQ(core->namespaceCount, before);
    // Probe sequences that passed the cleared slots still find what lives.
    EXPECT_EQ(core->internNamespace(make("urn:kept", Namespace::kPublic)), kept);
    EXPECT_EQ(core->internNamespace(core->newNamespace(core->kEmptyString, Namespace::kPublic, 0)),
              core->publicNamespace);
    for (uint32_t k = 0; k < core->publicNamespaces->count(); ++k)
        EXPECT_EQ(core->publicNamespaceForApiBits(1u << k)->apiBits(), 1u << k);
}

}  // namespace
}  // namespace tolvane
