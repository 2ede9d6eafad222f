// API versions: the configuration the player records, which URIs are
// versioned, the public namespace of each version, versioned copies of a
// namespace, and the visibility of names through them.
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/PlayerApiConfiguration.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/QualifiedNameTable.h"

#include <string>

namespace tolvane {
namespace {

class ApiVersionsTest : public AvmCoreTest {
protected:
    void SetUp() override
    {
        AvmCoreTest::SetUp();
        core->configurePlayerApiVersions();
    }

    // The interned URI of 8-bit text followed by the given code units.
    String* uri(std::string_view text, std::u16string_view suffix = u"")
    {
        std::u16string units(text.begin(), text.end());
        units += suffix;
        return core->internUtf16(reinterpret_cast<const uint16_t*>(units.data()), static_cast<int32_t>(units.size()));
    }

    Namespace* publicNamespace(std::string_view text, uint32_t apiBits)
    {
        return core->internNamespace(core->newNamespace(uri(text), Namespace::kPublic, apiBits));
    }
};

TEST_F(ApiVersionsTest, PlayerConfigurationMakesTheNewestVersionActive)
{
    EXPECT_EQ(core->apiVersionFirst, 660);
    EXPECT_EQ(core->apiVersionCount, 14);
    EXPECT_EQ(core->apiUriCount, 35);
    EXPECT_EQ(core->activeApiVersion, 0x2000u);

    NamespaceSet* set = core->publicNamespaces;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count(), 14u);
    EXPECT_TRUE(set->containsAnyPublicEmpty());
    for (uint32_t k = 0; k < set->count(); ++k) {
        Namespace* ns = set->nsAt(k);
        EXPECT_TRUE(ns->isPublicEmpty()) << k;
        EXPECT_EQ(ns->apiBits(), uint32_t{1} << k) << k;
        EXPECT_EQ(ns->getPrefix(), core->kEmptyString->toAtom()) << k;
        // Interned: asking again answers the member itself.
        EXPECT_EQ(core->internNamespace(core->newNamespace(core->kEmptyString, Namespace::kPublic, 1u << k)), ns);
    }
    EXPECT_EQ(core->publicNamespaceForActiveApi(), set->nsAt(13));
}

TEST_F(ApiVersionsTest, ActiveVersionExistsOnlyForCountsUpTo32)
{
    struct Case {
        int32_t count;
        uint32_t active;
    };
    const Case cases[] = {{1, 0x1}, {14, 0x2000}, {32, 0x80000000}, {33, 0}};
    for (const Case& c : cases) {
        core->setApiVersionInfo(660, c.count, player_api::kUriCount, player_api::kUris, player_api::kCompatibility);
        EXPECT_EQ(core->activeApiVersion, c.active) << c.count;
        EXPECT_EQ(core->publicNamespaces->count(), static_cast<uint32_t>(c.count));
    }
    // Members from bit 32 on carry no bits: they are the unversioned public
    // namespace.
    EXPECT_EQ(core->publicNamespaces->nsAt(32)->apiBits(), 0u);
}

TEST_F(ApiVersionsTest, EveryConfiguredUriIsVersionedWithOrWithoutItsMarker)
{
    // The first and last entries and the URIs that prefix longer ones
    // ("zinth.net", "zinth.html", "zinth.text") included.
    // The empty URI with a marker is a one-character URI one longer than the
    // empty entry.
    for (const char* entry : player_api::kUris) {
        EXPECT_TRUE(core->isVersionedURI(uri(entry))) << entry;
        EXPECT_TRUE(core->isVersionedURI(uri(entry, u"\uE294"))) << entry;
        EXPECT_TRUE(core->isVersionedURI(uri(entry, u"\uF900"))) << entry;
    }
}

TEST_F(ApiVersionsTest, OtherUrisAreNotVersioned)
{
    const std::u16string_view cases[] = {
        u"zinth.displa",           // a prefix of an entry
        u"zinth.display2",         // an entry with one more ordinary character
        u"zinth.display\uE000",    // the marker must lie above U+E000
        u"zinth.display\uE294x",   // a marker that is not last
        u"zinth.net\uE294\uE294",  // two markers
        u"aaa",                    // before the first entry
        u"zzz",                    // after the last
        u"Zinth.display",          // case matters
    };
    for (std::u16string_view text : cases) {
        String* string = core->internUtf16(reinterpret_cast<const uint16_t*>(text.data()),
                                           static_cast<int32_t>(text.size()));
        EXPECT_FALSE(core->isVersionedURI(string)) << std::string(text.begin(), text.end());
    }
}

TEST_F(ApiVersionsTest, WithoutConfigurationNoUriIsVersioned)
{
    core->setApiVersionInfo(660, 14, 0, nullptr, player_api::kCompatibility);
    EXPECT_FALSE(core->isVersionedURI(core->kEmptyString));
    EXPECT_FALSE(core->isVersionedURI(uri("zinth.display")));
}

TEST_F(ApiVersionsTest, PublicNamespaceOfABitSet)
{
    NamespaceSet* set = core->publicNamespaces;
    struct Case {
        uint32_t bits;
        uint32_t member;
    };
    const Case cases[] = {
        {0x0001, 0}, {0x0004, 2}, {0x2000, 13},
        // Several bits: the first member.
        {0x0006, 0},
        // No bit: the first member rather than a place outside the set.
        {0, 0},
        // A single bit beyond the configured versions: the first member.
        {0x4000, 0}, {0x80000000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core->publicNamespaceForApiBits(c.bits), set->nsAt(c.member)) << std::hex << c.bits;
}

TEST_F(ApiVersionsTest, NamespaceForApiVersionsOnlyPublicNamespacesOfVersionedUris)
{
    Namespace* display = publicNamespace("zinth.display", 0x1);
    Namespace* forVersion = core->namespaceForApi(display, 0x0800);
    EXPECT_NE(forVersion, display);
    EXPECT_EQ(forVersion->getURI(), display->getURI());
    EXPECT_EQ(forVersion->getKind(), Namespace::kPublic);
    EXPECT_EQ(forVersion->apiBits(), 0x0800u);
    EXPECT_EQ(forVersion->getPrefix(), kUndefinedAtom);
    EXPECT_EQ(core->namespaceForApi(display, 0x0800), forVersion);
    EXPECT_EQ(core->namespaceForApi(forVersion, 0x1), display);

    // Another kind, or a URI without versions: the namespace itself.
    Namespace* protectedNs = core->internNamespace(core->newNamespace(uri("zinth.display"), Namespace::kProtected, 0));
    EXPECT_EQ(protectedNs->apiBits(), 0u);
    EXPECT_EQ(core->namespaceForApi(protectedNs, 0x0800), protectedNs);
    Namespace* plain = publicNamespace("com.example", 0x1);
    EXPECT_EQ(plain->apiBits(), 0u);
    EXPECT_EQ(core->namespaceForApi(plain, 0x0800), plain);

    // A namespace of another kind with the same URI and the requested bits
    // is no answer for a public one.
    Namespace* protectedNone = core->internNamespace(core->newNamespace(uri("zinth.geom"), Namespace::kProtected, 0));
    Namespace* geom = publicNamespace("zinth.geom", 0x1);
    Namespace* geomNone = core->namespaceForApi(geom, 0);
    EXPECT_NE(geomNone, protectedNone);
    EXPECT_EQ(geomNone->getKind(), Namespace::kPublic);
    EXPECT_EQ(geomNone->apiBits(), 0u);
}

// The public namespace of a URI at some API bits answers what interning the
// plain public namespace and moving it to those bits answers, and a second
// ask makes no namespace at all.
TEST_F(ApiVersionsTest, PublicNamespaceOfAUriAnswersTheInternedOneWithoutMakingIt)
{
    struct Case {
        const char* uri;
        uint32_t bits;
    };
    const Case cases[] = {{"", 0x1}, {"", 0x0800}, {"", 0x2001}, {"zinth.display", 0x0800},
                          {"com.example", 0x0800}, {"com.example.fresh", 0x4}};
    for (const Case& c : cases) {
        String* u = uri(c.uri);
        Namespace* answer = core->publicNamespaceOfUri(u, c.bits);
        Namespace* expected = core->namespaceForApi(publicNamespace(c.uri, 0), c.bits);
        EXPECT_EQ(answer, expected) << c.uri << " " << std::hex << c.bits;
        const int32_t interned = core->namespaceCount;
        const size_t before = gc->bytesInUse();
        EXPECT_EQ(core->publicNamespaceOfUri(u, c.bits), expected);
        EXPECT_EQ(core->namespaceCount, interned);
        EXPECT_EQ(gc->bytesInUse(), before) << "no namespace made for " << c.uri;
    }
}

TEST_F(ApiVersionsTest, VersionedNamesAreVisibleOnlyToCodeOfTheirVersion)
{
    // A name the newest version added, in a URI at each end of the table and
    // in the middle, against a name in a URI without versions.
    const char* uris[] = {"__AS3__.vec", "zinth.display", "zinth.net", "zinth.xml"};
    for (const char* text : uris) {
        QualifiedNameTable* table = QualifiedNameTable::create(gc);
        String* name = core->internLatin1("addedLater");
        Namespace* base = publicNamespace(text, 0x1);
        table->add(name, core->namespaceForApi(base, 0x2000), 7);

        EXPECT_EQ(table->getValue(Multiname(core->namespaceForApi(base, 0x2000), name)), 7u) << text;
        EXPECT_EQ(table->getValue(Multiname(core->namespaceForApi(base, 0x0001), name)), 0u) << text;
        EXPECT_EQ(table->getValue(Multiname(core->namespaceForApi(base, 0x1000), name)), 0u) << text;
    }

    QualifiedNameTable* table = QualifiedNameTable::create(gc);
    String* name = core->internLatin1("everywhere");
    Namespace* plain = publicNamespace("com.example", 0x1);
    table->add(name, core->namespaceForApi(plain, 0x2000), 9);
    EXPECT_EQ(table->getValue(Multiname(core->namespaceForApi(plain, 0x0001), name)), 9u);
}

TEST_F(ApiVersionsTest, PublicNamespaceOfAVersionedUriTakesTheGivenBits)
{
    EXPECT_EQ(core->newNamespace(uri("zinth.display"), Namespace::kPublic, 0x10)->apiBits(), 0x10u);
    EXPECT_EQ(core->newNamespace(uri("zinth.display", u"\uE294"), Namespace::kPublic, 0x10)->apiBits(), 0x10u);
    EXPECT_EQ(core->newNamespace(uri("zinth.display"), Namespace::kPackageInternal, 0x10)->apiBits(), 0u);
    EXPECT_EQ(core->newNamespace(uri("com.example"), Namespace::kPublic, 0x10)->apiBits(), 0u);
    EXPECT_EQ(core->newNamespace(core->kEmptyString, Namespace::kPublic, 0x10)->getPrefix(),
              core->kEmptyString->toAtom());
}

TEST_F(ApiVersionsTest, ThePublicNamespaceOfAPoolAndOfTheRunningContent)
{
    static constexpr uint8_t kHeader[4] = {0x10, 0x00, 0x2E, 0x00};
    PoolObject* pools[2] = {PoolObject::create(core, nullptr, kHeader + 4, 0x0004),
                            PoolObject::create(core, nullptr, kHeader + 4, 0x0006)};
    Krgc::GCRoot root(gc, pools, sizeof pools);
    EXPECT_EQ(core->publicNamespaceForPool(pools[0]), core->publicNamespaces->nsAt(2));
    EXPECT_EQ(core->publicNamespaceForPool(pools[1]), core->publicNamespaces->nsAt(0)) << "several bits";
    EXPECT_EQ(core->apiVersionOf(pools[0]), 0x0004u);
    // Every pool made adds its mask to the core's set of loaded versions.
    EXPECT_EQ(core->loadedApiVersions, 0x0006u);

    // Without a running method, the embedder's answer.
    core->apiVersionBits = 0x0008;
    EXPECT_EQ(core->apiVersionOf(nullptr), 0x0008u);
    EXPECT_EQ(core->publicNamespaceForCurrentApi(), core->publicNamespaces->nsAt(3));
}

TEST_F(ApiVersionsTest, OnlyBuiltinCodeRunningGivesTheRecordWithEveryFlag)
{
    EXPECT_EQ(core->currentCodeContext(), nullptr);
    const uint32_t* flags = core->currentCompatibilityFlags();
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags, core->builtinApiVersions);
    EXPECT_EQ(*flags, AvmCore::kAllApiVersionFlags);
    EXPECT_EQ(core->currentCompatibilityFlags(), flags) << "one record";
    EXPECT_TRUE(core->hasCompatibilityFlag(kCompatStringToNumberStopsAtEnd));
    EXPECT_TRUE(core->hasCompatibilityFlag(kCompatLocaleCompareNullText));
    // The record lives through collections (the core holds it).
    collectIgnoringStack();
    EXPECT_EQ(*core->currentCompatibilityFlags(), AvmCore::kAllApiVersionFlags);
}

}  // namespace
}  // namespace tolvane
