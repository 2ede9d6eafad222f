// Namespaces made from ActionScript values: the one-argument and the
// two-argument Namespace constructors' rules for prefix, URI and API bits.
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/TestTypes.h"

#include "vm/objects/Namespace.h"

#include <optional>
#include <string>

namespace tolvane {
namespace {

class NamespaceFromValueTest : public AvmCoreTest {
protected:
    void SetUp() override
    {
        AvmCoreTest::SetUp();
        core->configurePlayerApiVersions();
    }

    Atom str(std::string_view text) { return latin1(text)->toAtom(); }
    // A QName value naming name in ns (null: no namespace).
    Atom qname(Namespace* ns, std::string_view name, std::string_view text = "")
    {
        TestScriptObject* object = TestScriptObject::create(gc, &m_qnameType, kUndefinedAtom, latin1(text));
        object->name = Multiname(ns, intern(name));
        return object->toAtom();
    }
    std::u16string prefixText(const Namespace* ns) const
    {
        return isStringAtom(ns->getPrefix()) && !atomIsNull(ns->getPrefix()) ? textOf(static_cast<const String*>(atomPointer(ns->getPrefix())))
                                             : u"<not a string>";
    }

private:
    TestTraits m_qnameType{kBuiltinQName};
};

TEST_F(NamespaceFromValueTest, FromOneValue)
{
    Namespace* source = Namespace::create(gc, intern("p")->toAtom(), intern("urn:a"), Namespace::kPublic);

    // A namespace gives its prefix and URI to a new namespace of the kind
    // asked for, which is not interned.
    Namespace* copy = core->newNamespaceFromAtom(source->toAtom(), Namespace::kProtected);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->getURI(), source->getURI());
    EXPECT_EQ(copy->getPrefix(), source->getPrefix());
    EXPECT_EQ(copy->getKind(), Namespace::kProtected);

    // A QName gives its namespace's URI; the prefix is undefined.
    Namespace* fromName = core->newNamespaceFromAtom(qname(source, "n"), Namespace::kPublic);
    EXPECT_EQ(fromName->getURI(), source->getURI());
    EXPECT_EQ(fromName->getPrefix(), kUndefinedAtom);

    // A QName without namespace converts to its string like any value.
    Namespace* unnamed = core->newNamespaceFromAtom(qname(nullptr, "n", "urn:text"), Namespace::kPublic);
    EXPECT_EQ(unnamed->getURI(), intern("urn:text"));

    // Other values: the interned string; the empty URI has the empty prefix.
    Namespace* fromString = core->newNamespaceFromAtom(str("urn:b"), Namespace::kPublic);
    EXPECT_EQ(fromString->getURI(), intern("urn:b"));
    EXPECT_EQ(fromString->getPrefix(), kUndefinedAtom);
    Namespace* empty = core->newNamespaceFromAtom(str(""), Namespace::kPublic);
    EXPECT_EQ(empty->getURI(), core->kEmptyString);
    EXPECT_EQ(empty->getPrefix(), core->kEmptyString->toAtom());
    EXPECT_EQ(core->newNamespaceFromAtom(core->intToAtom(5), Namespace::kPublic)->getURI(), intern("5"));
    EXPECT_EQ(core->newNamespaceFromAtom(kNullObjectAtom, Namespace::kPublic)->getURI(), core->knull);
}

TEST_F(NamespaceFromValueTest, VersionedPublicUrisTakeTheRunningContentsBits)
{
    core->apiVersionBits = 0x4;
    EXPECT_EQ(core->newNamespaceFromAtom(str("zinth.display"), Namespace::kPublic)->apiBits(), 0x4u);
    EXPECT_EQ(core->newNamespaceFromAtom(str("zinth.display"), Namespace::kProtected)->apiBits(), 0u);
    EXPECT_EQ(core->newNamespaceFromAtom(str("urn:unversioned"), Namespace::kPublic)->apiBits(), 0u);
    EXPECT_EQ(core->newNamespaceFromPrefixAndUri(kUndefinedAtom, str("zinth.geom"), Namespace::kPublic)->apiBits(),
              0x4u);
}

TEST_F(NamespaceFromValueTest, FromPrefixAndUri)
{
    const Atom undefinedPrefix = kUndefinedAtom;
    const Atom emptyPrefix = core->kEmptyString->toAtom();
    struct Case {
        const char* what;
        Atom prefix;
        Atom uri;
        bool made;
        // The prefix's text, or nothing for undefined.
        std::optional<std::u16string> prefixText;
    };
    const Case cases[] = {
        {"prefix with URI", str("p"), str("urn:a"), true, u"p"},
        {"empty prefix with URI", emptyPrefix, str("urn:a"), true, u""},
        {"undefined prefix with URI", undefinedPrefix, str("urn:a"), true, std::nullopt},
        {"not an XML name", str("1p"), str("urn:a"), true, std::nullopt},
        {"null prefix with URI", kNullObjectAtom, str("urn:a"), true, std::nullopt},
        {"prefix for no namespace", str("p"), str(""), false, std::nullopt},
        {"undefined prefix for no namespace", undefinedPrefix, str(""), true, u""},
        {"empty prefix for no namespace", emptyPrefix, str(""), true, u""},
        // The text of null is "null", which is not empty.
        {"null prefix for no namespace", kNullObjectAtom, str(""), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Namespace* ns = core->newNamespaceFromPrefixAndUri(c.prefix, c.uri, Namespace::kPublic);
        ASSERT_EQ(ns != nullptr, c.made);
        if (!ns)
            continue;
        if (c.prefixText) {
            EXPECT_EQ(prefixText(ns), *c.prefixText);
            EXPECT_TRUE(static_cast<const String*>(atomPointer(ns->getPrefix()))->isInterned());
        } else {
            EXPECT_EQ(ns->getPrefix(), kUndefinedAtom);
        }
    }

    // The URI of a QName is its namespace's.
    Namespace* source = core->newNamespace(intern("urn:q"), Namespace::kPublic, 0);
    Namespace* fromName = core->newNamespaceFromPrefixAndUri(str("q"), qname(source, "n"), Namespace::kPublic);
    ASSERT_TRUE(fromName);
    EXPECT_EQ(fromName->getURI(), source->getURI());
    EXPECT_EQ(prefixText(fromName), u"q");
}

}  // namespace
}  // namespace tolvane
