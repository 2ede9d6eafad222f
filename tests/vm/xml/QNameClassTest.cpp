/*
 * Checks how QName objects are made from script values and what they report as URI and local name.
 * Two helpers go through the class closure, one as a construction and one as a plain call, so
 * arguments take the same path as from script. The tests then cover enumeration, conversion to
 * attribute names and names built from a namespace set. The last one runs the constructor under a
 * method environment that has no default XML namespace. A null URI means any namespace, which is
 * different from an empty one.
 */
#include "XmlTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/Traits.h"
#include "vm/values/strings/String.h"
#include "vm/xml/QNameObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

class QNameClassTest : public XmlTest {
protected:
    QNameObject* construct(std::vector<Atom> args)
    {
        // Slot 0 is the receiver and is not counted: two arguments become three atoms with a count
        // of 2. The vector is taken by value, so the insertion does not touch the caller's list.
        args.insert(args.begin(), kUndefinedAtom);
        return asQNameObject(qnameClass->construct(static_cast<int32_t>(args.size() - 1), args.data()));
    }
    // Uses the same argument layout as construct(), but returns the raw atom so that tests can
    // compare identity.
    Atom call(std::vector<Atom> args)
    {
        args.insert(args.begin(), kUndefinedAtom);
        return qnameClass->call(static_cast<int32_t>(args.size() - 1), args.data());
    }
};

TEST_F(QNameClassTest, ConstructAndCall)
{
    // The any-name is not placed in the default namespace. It stands for every namespace, hence
    // the null URI.
    QNameObject* any = construct({key("*")});
    EXPECT_EQ(text(any->get_localName()), "*");
    EXPECT_EQ(any->get_uri(), kNullStringAtom);

    // Without arguments the local name is empty and the URI is that of the current default
    // namespace.
    QNameObject* plain = construct({});
    EXPECT_EQ(text(plain->get_localName()), "");
    EXPECT_EQ(textOf(plain->get_uri()), textOf(toplevel->currentDefaultNamespace()->getURI()->toAtom()));

    QNameObject* q = construct({ns("p", "urn:p")->toAtom(), key("a")});
    EXPECT_EQ(textOf(q->get_uri()), "urn:p");
    // A lone QName argument comes back as the same object, from construction as well as from a
    // call. With a second argument a new object is made.
    EXPECT_EQ(construct({q->toAtom()}), q);
    EXPECT_EQ(call({q->toAtom()}), q->toAtom());
    EXPECT_NE(call({q->toAtom(), key("b")}), q->toAtom());

    // The first argument decides the URI: null gives any namespace, a string is used as the URI
    // itself, and a QName passes on its own URI. Undefined counts as not given.
    EXPECT_EQ(construct({kNullObjectAtom, key("a")})->get_uri(), kNullStringAtom);
    EXPECT_EQ(textOf(construct({key("urn:s"), key("a")})->get_uri()), "urn:s");
    EXPECT_EQ(textOf(construct({q->toAtom(), key("c")})->get_uri()), "urn:p");
    EXPECT_EQ(text(construct({kUndefinedAtom, key("d")})->get_localName()), "d");
}

TEST_F(QNameClassTest, ForInGivesUriThenLocalName)
{
    QNameObject* q = construct({ns("p", "urn:p")->toAtom(), key("a")});
    std::vector<std::string> names;
    std::vector<std::string> values;
    // Index 0 both starts the enumeration and ends it, so the two properties have indices 1 and 2.
    for (int32_t k = q->nextNameIndex(0); k != 0; k = q->nextNameIndex(k)) {
        names.push_back(textOf(q->nextName(k)));
        values.push_back(textOf(q->nextValue(k)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"uri", "localName"}));
    EXPECT_EQ(values, (std::vector<std::string>{"urn:p", "a"}));
    // An index after the last property gives the null string instead of raising an error.
    EXPECT_EQ(q->nextName(3), kNullStringAtom);
}

TEST_F(QNameClassTest, AttributeNamesAreNewQNames)
{
    const Atom defaultUri = toplevel->currentDefaultNamespace()->getURI()->toAtom();
    struct Case {
        const char* what;
        Atom value;
        const char* localName;
        Atom uri;
    };
    QNameObject* element = construct({ns("p", "urn:p")->toAtom(), key("e")});
    // A namespace argument supplies its URI as the local name, so urn:n becomes a name in the
    // default namespace. An element QName keeps both its URI and its local name.
    const Case cases[] = {
        {"string", key("a"), "a", defaultUri},
        {"any name", key("*"), "*", kNullStringAtom},
        {"namespace", ns("", "urn:n")->toAtom(), "urn:n", defaultUri},
        {"element QName", element->toAtom(), "e", key("urn:p")},
    };
    for (const Case& c : cases) {
        QNameObject* q = asQNameObject(toplevel->toAttributeName(c.value));
        ASSERT_NE(q, nullptr) << c.what;
        // The result must be a new object even for a QName, because setting the attribute flag on
        // the one passed in would change the caller's name.
        EXPECT_NE(q->toAtom(), c.value) << c.what;
        EXPECT_TRUE(q->getMultiname().isAttr()) << c.what;
        EXPECT_EQ(text(q->get_localName()), c.localName) << c.what;
        EXPECT_EQ(textOf(q->get_uri()), textOf(c.uri)) << c.what;
    }
    EXPECT_FALSE(element->getMultiname().isAttr()) << "the QName given is not changed";
    // An attribute name is its own answer.
    const Atom attribute = toplevel->toAttributeName(key("b"));
    EXPECT_EQ(toplevel->toAttributeName(attribute), attribute);
}

TEST_F(QNameClassTest, ASetOfSeveralNamespacesHasTheEmptyUri)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> members;
        const char* uri;
    };
    // With two members there is no single URI to report, so it is empty; with one member that
    // member's URI is used.
    const Case cases[] = {
        {{{"p", "urn:p"}, {"q", "urn:q"}}, ""},
        {{{"p", "urn:p"}}, "urn:p"},
    };
    for (const Case& c : cases) {
        NamespaceSet* set = NamespaceSet::create(core->gc, static_cast<uint32_t>(c.members.size()));
        for (uint32_t i = 0; i < c.members.size(); ++i)
            set->setNsAt(i, ns(c.members[i].first, c.members[i].second));
        const Multiname m(set, name("a"));
        QNameObject* q = QNameObject::create(toplevel, m);
        EXPECT_EQ(textOf(q->get_uri()), c.uri);
        EXPECT_EQ(text(q->get_localName()), "a");
    }
}

TEST_F(QNameClassTest, AOneArgumentNameNeedsTheDefaultNamespace)
{
    // Code running without a default XML namespace in its scope.
    ClassClosure* cls = newClass(builtinInstance(Toplevel::kQNameClassIndex)->pool(), Toplevel::kQNameClassIndex);
    Traits* traits = cls->traits()->itraits();
    // The scope types are created with null in the pointer arguments after the traits, so no
    // default XML namespace is recorded in them.
    ScopeTypeChain* types = ScopeTypeChain::create(core->gc, traits, nullptr, nullptr, 0, nullptr, nullptr);
    ScopeChain* scope = ScopeChain::create(core->gc, cls->ivtable(), abcEnv, types, nullptr, nullptr);
    MethodEnv* env = MethodEnv::create(core->gc, traits->init(), scope);
    // The frame has to be in place before the constructor runs, since it looks for the default
    // namespace through the environment of the running code.
    MethodFrameGuard frame(core, env);
    // No argument, a name alone and an undefined namespace all fall back on the default namespace,
    // so each must raise the error. The first entry is written out as a vector because the braced
    // list takes its element type from it.
    for (std::vector<Atom> args : {std::vector<Atom>{}, {key("a")}, {kUndefinedAtom, key("a")}})
        expectError([&] { construct(args); }, "TypeError", 1082);
    // A name with its namespace, and the any-name, need none.
    EXPECT_EQ(textOf(construct({ns("p", "urn:p")->toAtom(), key("a")})->get_uri()), "urn:p");
    EXPECT_EQ(construct({key("*")})->get_uri(), kNullStringAtom);
}

}  // namespace
}  // namespace tolvane
