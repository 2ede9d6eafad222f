// Namespaces and namespace sets: the URI word with its kind, the public
// empty test, the atom, accounting, the counted URI, and the header word of
// a set.
#include "tests/support/vmcore/AvmCoreTest.h"

#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/StringOutputStream.h"

#include <vector>

namespace tolvane {
namespace {

using Krgc::GC;

// Checks how a namespace packs its URI and kind into one word, which references it counts, and how
// a namespace set records and keeps its members. The make() helper calls Namespace::create
// directly with an undefined prefix, so most cases vary just the URI and the kind. The later tests
// put such namespaces into sets, then read back the count word and run a collection to see what
// survives.
class NamespaceTest : public AvmCoreTest {
protected:
    Namespace* make(String* uri, Namespace::Kind kind, uint32_t apiBits = 0)
    {
        return Namespace::create(gc, kUndefinedAtom, uri, kind, apiBits);
    }
};

TEST_F(NamespaceTest, KindLivesBesideTheUriPointer)
{
    String* uri = intern("zinth.display");
    for (Namespace::Kind kind : {Namespace::kPublic, Namespace::kProtected, Namespace::kPackageInternal,
                                 Namespace::kPrivate, Namespace::kExplicit, Namespace::kStaticProtected}) {
        Namespace* ns = make(uri, kind);
        EXPECT_EQ(ns->getKind(), kind);
        EXPECT_EQ(ns->getURI(), uri);
        EXPECT_EQ(ns->get_uri(), uri) << "the uri getter clears the kind bits";
        EXPECT_EQ(ns->get_prefix(), ns->getPrefix());
        // The kind occupies low bits of the URI pointer that are zero in the pointer itself, so
        // OR-ing the two gives the stored word. A kind too large for those bits would corrupt the
        // URI that getURI() returns.
        EXPECT_EQ(ns->uriAndKind(), reinterpret_cast<uintptr_t>(uri) | kind);
        EXPECT_EQ(ns->isPublic(), kind == Namespace::kPublic);
    }
}

TEST_F(NamespaceTest, PublicEmptyNeedsKindZeroAndAnEmptyUri)
{
    struct Case {
        String* uri;
        Namespace::Kind kind;
        bool publicEmpty;
    };
    // An empty URI is not enough: the package-internal and protected cases share it with the first
    // case and still give false, and the public namespace "a" fails on its URI.
    for (Case c : {Case{core->kEmptyString, Namespace::kPublic, true},
                   {core->kEmptyString, Namespace::kPackageInternal, false},
                   {core->kEmptyString, Namespace::kProtected, false},
                   {intern("a"), Namespace::kPublic, false}}) {
        EXPECT_EQ(make(c.uri, c.kind)->isPublicEmpty(), c.publicEmpty) << textOf(c.uri).size() << ' ' << c.kind;
    }
}

TEST_F(NamespaceTest, AtomTagsTheObjectAsANamespace)
{
    Namespace* ns = make(intern("u"), Namespace::kExplicit);
    const Atom atom = ns->toAtom();
    EXPECT_EQ(atomKind(atom), kNamespaceType);
    EXPECT_EQ(atomPointer(atom), ns);
}

TEST_F(NamespaceTest, AccountingReportsTheFixedSizeAndConstructionKeepsPrefixAndBits)
{
    Namespace* ns = Namespace::create(gc, intern("p")->toAtom(), intern("u"), Namespace::kPublic, 0x30);
    EXPECT_EQ(ns->bytesUsed(), Namespace::kAccountedBytes);
    EXPECT_EQ(ns->getPrefix(), intern("p")->toAtom());
    EXPECT_EQ(ns->apiBits(), 0x30u);
}

TEST_F(NamespaceTest, UriAndPrefixAreCountedWhileTheNamespaceLives)
{
    String* uri = intern("counted.uri");
    String* prefix = intern("counted.prefix");
    // Both counts are read after interning and before the namespace exists, so the checks measure
    // just what the namespace adds, whatever references were already there.
    const uint32_t uriCount = uri->refCount();
    const uint32_t prefixCount = prefix->refCount();
    Namespace* ns = Namespace::create(gc, prefix->toAtom(), uri, Namespace::kPublic);
    EXPECT_EQ(uri->refCount(), uriCount + 1);
    EXPECT_EQ(prefix->refCount(), prefixCount + 1);
    // The explicit delete gives both references back at once; the counts are compared without a
    // collection in between.
    delete ns;
    EXPECT_EQ(uri->refCount(), uriCount);
    EXPECT_EQ(prefix->refCount(), prefixCount);
}

TEST_F(NamespaceTest, SetHeaderCountsMembersAndFlagsThePublicEmptyOne)
{
    Namespace* publicEmpty = make(core->kEmptyString, Namespace::kPublic);
    Namespace* internal = make(core->kEmptyString, Namespace::kPackageInternal);
    Namespace* named = make(intern("n"), Namespace::kPublic);
    struct Case {
        std::vector<Namespace*> members;
        uint32_t countWord;
    };
    // The count word is twice the number of members, plus 1 when one of them is the public empty
    // namespace. Three members including it give 3 * 2 + 1 = 7, wherever it stands in the list;
    // the package-internal one with the same empty URI leaves the low bit clear and gives 2.
    const Case cases[] = {
        {{}, 0},
        {{named}, 2},
        {{publicEmpty}, 3},
        {{internal}, 2},
        {{named, internal, publicEmpty}, 7},
        {{publicEmpty, named}, 5},
    };
    for (const Case& c : cases) {
        // A set gets its size at creation and its members afterwards through setNsAt, so the low
        // bit can be set only as the members are stored.
        NamespaceSet* set = NamespaceSet::create(gc, static_cast<uint32_t>(c.members.size()));
        for (uint32_t i = 0; i < c.members.size(); ++i)
            set->setNsAt(i, c.members[i]);
        EXPECT_EQ(set->countWord(), c.countWord);
        EXPECT_EQ(set->count(), c.members.size());
        EXPECT_EQ(set->containsAnyPublicEmpty(), (c.countWord & 1) != 0);
        for (uint32_t i = 0; i < c.members.size(); ++i)
            EXPECT_EQ(set->nsAt(i), c.members[i]);
    }
}

TEST_F(NamespaceTest, SetMembersLiveAsLongAsTheSet)
{
    // Neither member is kept in a local variable, so after the collection the set is what holds
    // them.
    NamespaceSet* set = NamespaceSet::create(gc, 2);
    set->setNsAt(0, make(intern("first"), Namespace::kPublic));
    set->setNsAt(1, make(intern("second"), Namespace::kPrivate));
    Namespace* outsider = make(intern("outside"), Namespace::kPublic);
    // The set and the weak references are rooted; the stack is not scanned.
    void* rooted[] = {set, gc->weakRefFor(set->nsAt(0)), gc->weakRefFor(set->nsAt(1)), gc->weakRefFor(outsider)};
    Krgc::GCRoot root(gc, rooted, sizeof rooted);
    // With this pointer cleared, the outsider is known here only through its weak reference, which
    // does not keep it alive.
    outsider = nullptr;
    collectIgnoringStack();
    EXPECT_EQ(static_cast<Krgc::GCWeakRef*>(rooted[1])->peek(), set->nsAt(0));
    EXPECT_EQ(static_cast<Krgc::GCWeakRef*>(rooted[2])->peek(), set->nsAt(1));
    EXPECT_EQ(static_cast<Krgc::GCWeakRef*>(rooted[3])->peek(), nullptr) << "a namespace outside the set is collected";
    // Reading the URI shows that the surviving member is still intact, not merely that its weak
    // reference is still set.
    EXPECT_EQ(textOf(set->nsAt(1)->getURI()), u"second");
}

TEST_F(NamespaceTest, DiagnosticsShowTheUri)
{
    StringOutputStream stream(gc);
    PrintWriter out(&stream, core);
    out.writeAtom(make(intern("zinth.display"), Namespace::kPublic)->toAtom());
    out.writeChar('|');
    // The empty URI of the private namespace adds nothing after the bar: neither the kind nor the
    // prefix is written.
    out.writeAtom(make(intern(""), Namespace::kPrivate)->toAtom());
    EXPECT_STREQ(stream.c_str(), "zinth.display|");
}

}  // namespace
}  // namespace tolvane
