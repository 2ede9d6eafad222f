// The E4X name conversions of the toplevel that need no QName class of
// their own: runtime names, attribute names of QName values, and the
// default XML namespace.
#include "tests/support/vmcore/TestTypes.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/Toplevel.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"

namespace tolvane {
namespace {

class ToplevelNamesTest : public ToplevelTest {
protected:
    // A QName value holding name.
    TestScriptObject* qnameValue(const Multiname& name)
    {
        TestScriptObject* value = TestScriptObject::create(gc, &m_qnameType);
        value->name = name;
        return value;
    }
    Namespace* otherNamespace() { return core->internNamespace(Namespace::create(gc, kUndefinedAtom, intern("other"), Namespace::kPublic)); }

private:
    // Held by the fixture because the objects made by qnameValue are created with a pointer to it.
    TestTraits m_qnameType{kBuiltinQName};
};

TEST_F(ToplevelNamesTest, RuntimeNamesOfStrings)
{
    Namespace* current = core->publicNamespaceForCurrentApi();
    // A leading "@" sets the attribute flag and is dropped, so "@attr" gives "attr". A lone "@"
    // leaves the empty name, which is a real name and differs from the any name that "*" gives.
    const struct {
        const char* input;
        bool attribute;
        const char* name;  // null: the any name
    } cases[] = {
        {"plain", false, "plain"}, {"@attr", true, "attr"}, {"*", false, nullptr}, {"@*", true, nullptr}, {"@", true, ""},
    };
    for (const auto& c : cases) {
        Multiname out;
        // The output starts with flags that the conversion has to clear; the check on the three of
        // them below would fail if it merely added to them.
        out.setFlags(Multiname::kNamespaceSet | Multiname::kRuntimeName | Multiname::kRuntimeNamespace);
        toplevel->runtimeNameToMultiname(key(c.input), out);
        EXPECT_EQ(out.isAttr(), c.attribute) << c.input;
        EXPECT_FALSE(out.isNsset() || out.isRtname() || out.isRtns()) << c.input;
        EXPECT_EQ(out.getNamespace(), current);
        if (c.name) {
            ASSERT_TRUE(out.getName());
            EXPECT_EQ(out.getName(), intern(c.name)) << "interned";
        } else {
            EXPECT_TRUE(out.isAnyName()) << c.input;
        }
    }
    Multiname out;
    toplevel->runtimeNameToMultiname(otherNamespace()->toAtom(), out);
    EXPECT_EQ(text(out.getName()), "other") << "a namespace gives its URI";
    toplevel->runtimeNameToMultiname(integerToAtom(12), out);
    EXPECT_EQ(out.getName(), intern("12"));
    // Undefined and both kinds of null have no name to give and raise error 1010, whereas the
    // integer above is converted to its text.
    for (Atom nothing : {kUndefinedAtom, kNullObjectAtom, kNullStringAtom}) {
        auto error = catchError([&] { toplevel->runtimeNameToMultiname(nothing, out); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->id, 1010);
    }
}

TEST_F(ToplevelNamesTest, RuntimeNamesOfQNames)
{
    Multiname attribute(otherNamespace(), intern("a"));
    // Here the attribute property comes from a flag on the QName's name and not from an "@" in its
    // text.
    attribute.setFlag(Multiname::kAttribute, true);
    Multiname out;
    out.setFlags(Multiname::kRuntimeName);
    toplevel->runtimeNameToMultiname(qnameValue(attribute)->toAtom(), out);
    EXPECT_TRUE(out.isAttr());
    EXPECT_FALSE(out.isRtname());
    EXPECT_EQ(out.getName(), intern("a"));
    ASSERT_TRUE(out.getNamespace());
    EXPECT_EQ(text(out.getNamespace()->getURI()), "other");
    EXPECT_TRUE(out.getNamespace()->isPublic());

    // A QName without namespace names any namespace; "*" is the any name.
    const Multiname anywhere(static_cast<Namespace*>(nullptr), intern("*"));
    // The output still carries the attribute flag and the namespace of the first conversion, so
    // the checks below also prove that both are replaced.
    toplevel->runtimeNameToMultiname(qnameValue(anywhere)->toAtom(), out);
    EXPECT_EQ(out.getNamespace(), nullptr);
    EXPECT_TRUE(out.isAnyName());
    EXPECT_FALSE(out.isAttr());
}

TEST_F(ToplevelNamesTest, AttributeNames)
{
    Multiname attribute(otherNamespace(), intern("a"));
    attribute.setFlag(Multiname::kAttribute, true);
    TestScriptObject* value = qnameValue(attribute);
    // Comparing the atoms demands the very same object, not an equal copy.
    EXPECT_EQ(toplevel->toAttributeName(value->toAtom()), value->toAtom())
        << "a QName that is an attribute name is the answer itself";
    // Booleans and numbers are refused here along with undefined and null, although a runtime name
    // accepts the integer 12.
    for (Atom bad : {kUndefinedAtom, kNullObjectAtom, kTrueAtom, integerToAtom(1), core->doubleToAtom(0.5)}) {
        auto error = catchError([&] { toplevel->toAttributeName(bad); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className, "TypeError");
        EXPECT_EQ(error->id, 1010);
    }
}

TEST_F(ToplevelNamesTest, DefaultNamespaceWithoutFramesIsTheCores)
{
    EXPECT_EQ(toplevel->currentDefaultNamespace(), core->publicNamespace);
}

TEST_F(ToplevelNamesTest, ApplyDefaultXmlNamespace)
{
    Namespace* dxns = toplevel->currentDefaultNamespace();
    Namespace* other = otherNamespace();

    // A qualified name keeps its namespace.
    Multiname out;
    // The output is a qualified name too, so the default namespace is not added to it.
    toplevel->applyDefaultXmlNamespace(Multiname(other, intern("q")), out);
    EXPECT_TRUE(out.isQName());
    EXPECT_EQ(out.getNamespace(), other);
    EXPECT_EQ(out.getName(), intern("q"));

    // An unqualified name gets the default namespace after its own.
    Multiname open(other, intern("n"));
    // Clearing the flags makes the name unqualified while its namespace stays in place; the same
    // step is repeated for the names below.
    open.setFlags(0);
    toplevel->applyDefaultXmlNamespace(open, out);
    ASSERT_TRUE(out.isNsset());
    ASSERT_EQ(out.getNsset()->count(), 2u);
    // The order is part of the result: the name's own namespace comes first and the default one
    // second.
    EXPECT_EQ(out.getNsset()->nsAt(0), other);
    EXPECT_EQ(out.getNsset()->nsAt(1), dxns);
    // The other namespace has the URI "other", so it must be the default one that counts as public
    // and empty here.
    EXPECT_TRUE(out.getNsset()->containsAnyPublicEmpty());

    // One that already holds it keeps its namespace.
    Multiname already(dxns, intern("n"));
    already.setFlags(0);
    toplevel->applyDefaultXmlNamespace(already, out);
    // The output held a namespace set from the step before, so this also shows that the set flag
    // is taken back; a set would only have listed the same namespace twice.
    EXPECT_FALSE(out.isNsset());
    EXPECT_EQ(out.getNamespace(), dxns);

    // "@x" becomes an attribute name, "*" the any name, "@*" the any
    // attribute name.
    for (auto [local, attribute, name] : {std::tuple{"@x", true, "x"}, std::tuple{"*", false, ""},
                                          std::tuple{"@*", true, ""}}) {
        Multiname in(dxns, intern(local));
        in.setFlags(0);
        toplevel->applyDefaultXmlNamespace(in, out);
        EXPECT_EQ(out.isAttr(), attribute) << local;
        // An empty expected name stands for the any name in this table.
        if (*name)
            EXPECT_EQ(out.getName(), intern(name)) << local;
        else
            EXPECT_TRUE(out.isAnyName()) << local;
    }

    // A name without a namespace part gets none.
    Multiname bare;
    // Only the name is set, so there is no namespace that the default one could be added to.
    bare.setName(intern("b"));
    toplevel->applyDefaultXmlNamespace(bare, out);
    EXPECT_FALSE(out.isNsset());
    EXPECT_EQ(out.getNamespace(), nullptr);
}

}  // namespace
}  // namespace tolvane
