// The operators ===, == and < over every kind of value, with the E4X rules.
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/SpecialDoubles.h"
#include "tests/support/vmcore/TestTypes.h"

#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"

#include <limits>

namespace tolvane {
namespace {

using special_doubles::kNaNValue;

// Feeds tables of value pairs to strictEquals, looseEquals and lessThan and compares the Atom that
// comes back, which for lessThan may also be undefined. The fixture's helpers build the operands,
// wrapping test objects whose traits carry the builtin code that selects the XML, XMLList or QName
// rules. Those objects also count how often they are converted or compared, so some tests check
// the route to an answer as well as the answer. String concatenation with null operands is covered
// at the end.
class EqualityTest : public AvmCoreTest {
protected:
    Atom str(std::string_view text) { return latin1(text)->toAtom(); }
    Atom num(double value) { return core->doubleToAtom(value); }
    // Stores the double in collector memory and tags the pointer directly, so even a whole number
    // stays a heap double. box(1.0) and integerToAtom(1) are thus two forms of one number, which
    // the operators must treat as equal.
    Atom box(double value)
    {
        auto* memory = static_cast<double*>(gc->alloc(sizeof(double), 0));
        *memory = value;
        return pointerToAtom(memory, kDoubleType);
    }
    // The object keeps the caller's node pointer, so the node must outlive it, and two calls with
    // one node give two objects over the same node. The text is passed separately and may disagree
    // with the node, which LooseEqualsXml uses to tell the two sources apart.
    Atom xml(const TestXmlNode* node, std::string_view text)
    {
        auto* object = TestScriptObject::create(gc, &xmlType, kUndefinedAtom, latin1(text));
        object->node = node;
        return object->toAtom();
    }
    // A null namespace or name goes into the Multiname unchanged; LooseEqualsQNames depends on
    // both.
    Atom qname(Namespace* ns, String* name)
    {
        auto* object = TestScriptObject::create(gc, &qnameType);
        object->name = Multiname(ns, name);
        return object->toAtom();
    }

    // Objects are created with pointers to these traits, so the traits are kept for the whole
    // test.
    TestTraits xmlType{kBuiltinXML};
    TestTraits listType{kBuiltinXMLList};
    TestTraits qnameType{kBuiltinQName};
    TestTraits objectType{kBuiltinObject};
};

struct Pair {
    Atom a;
    Atom b;
    bool expected;
};

TEST_F(EqualityTest, StrictEquals)
{
    // URI and kind are the same but the objects are two. Strict equality is expected to tell them
    // apart, so ns1 equals only itself in the table.
    Namespace* ns1 = core->newNamespace(intern("u"), Namespace::kPublic, 0);
    Namespace* ns2 = core->newNamespace(intern("u"), Namespace::kPublic, 0);
    // One Atom serves as both operands, so a shortcut that takes identical Atoms as equal would
    // wrongly answer true for NaN.
    const Atom nan = box(kNaNValue);
    const Pair pairs[] = {
        {kNullStringAtom, kNullObjectAtom, true},
        {kNullObjectAtom, kUndefinedAtom, false},
        {kUndefinedAtom, kUndefinedAtom, true},
        {integerToAtom(1), box(1.0), true},
        {box(1.0), integerToAtom(1), true},
        {nan, nan, false},
        {box(0.0), box(-0.0), true},
        {str("ab"), utf16(u"ab")->toAtom(), true},
        {str("ab"), str("abc"), false},
        {ns1->toAtom(), ns2->toAtom(), false},
        {ns1->toAtom(), ns1->toAtom(), true},
        {kTrueAtom, integerToAtom(1), false},
        {str("1"), integerToAtom(1), false},
        {integerToAtom(2), kNullObjectAtom, false},
    };
    for (size_t i = 0; i < std::size(pairs); ++i)
        EXPECT_EQ(core->strictEquals(pairs[i].a, pairs[i].b), pairs[i].expected ? kTrueAtom : kFalseAtom)
            << "pair " << i;

    // Two XML values over one node are the same value.
    TestXmlNode text(E4XNodeBase::kText, u"5");
    EXPECT_EQ(core->strictEquals(xml(&text, "5"), xml(&text, "5")), kTrueAtom);
    // The same kind and text in a second node is not enough for strict equality.
    TestXmlNode other(E4XNodeBase::kText, u"5");
    EXPECT_EQ(core->strictEquals(xml(&text, "5"), xml(&other, "5")), kFalseAtom);
}

TEST_F(EqualityTest, LooseEqualsPrimitives)
{
    // The namespaces vary one property at a time against prefixed1. Another prefix still compares
    // equal, but a different last argument (1 against 2) or a null prefix does not.
    Namespace* prefixed1 = Namespace::create(gc, str("p"), intern("u"), Namespace::kPublic, 1);
    Namespace* prefixed2 = Namespace::create(gc, str("q"), intern("u"), Namespace::kPublic, 1);
    Namespace* otherApi = Namespace::create(gc, str("q"), intern("u"), Namespace::kPublic, 2);
    Namespace* unprefixed = Namespace::create(gc, kNullStringAtom, intern("u"), Namespace::kPublic, 1);
    // Null and undefined equal each other but not 0 or "". Otherwise mixed operands meet as
    // numbers: true and "1" both become 1, "" becomes 0, " 2 " loses its spaces and "0x10" is read
    // as 16.
    const Pair pairs[] = {
        {kNullObjectAtom, kUndefinedAtom, true},
        {kUndefinedAtom, kNullStringAtom, true},
        {kNullObjectAtom, integerToAtom(0), false},
        {kUndefinedAtom, str(""), false},
        {str("1"), kTrueAtom, true},
        {kTrueAtom, str("1"), true},
        {integerToAtom(0), str(""), true},
        {str(" 2 "), box(2.0), true},
        {str("0x10"), integerToAtom(16), true},
        {box(kNaNValue), box(kNaNValue), false},
        {integerToAtom(3), box(3.0), true},
        {kFalseAtom, integerToAtom(0), true},
        {kFalseAtom, kTrueAtom, false},
        {prefixed1->toAtom(), prefixed2->toAtom(), true},
        {prefixed1->toAtom(), otherApi->toAtom(), false},
        {prefixed1->toAtom(), unprefixed->toAtom(), false},
        {prefixed1->toAtom(), str("u"), false},
        {str("a"), utf16(u"a")->toAtom(), true},
    };
    for (size_t i = 0; i < std::size(pairs); ++i)
        EXPECT_EQ(core->looseEquals(pairs[i].a, pairs[i].b), pairs[i].expected ? kTrueAtom : kFalseAtom)
            << "pair " << i;
}

TEST_F(EqualityTest, LooseEqualsObjectsConvertAgainstPrimitivesOnly)
{
    auto* seven = TestScriptObject::create(gc, &objectType, integerToAtom(7));
    EXPECT_EQ(core->looseEquals(seven->toAtom(), str("7")), kTrueAtom);
    EXPECT_EQ(core->looseEquals(integerToAtom(7), seven->toAtom()), kTrueAtom);
    // Both sides reach 1: true is converted to a number, and the object gives its primitive.
    EXPECT_EQ(core->looseEquals(kTrueAtom, TestScriptObject::create(gc, &objectType, integerToAtom(1))->toAtom()),
              kTrueAtom);
    EXPECT_EQ(core->looseEquals(seven->toAtom(), kNullObjectAtom), kFalseAtom);
    EXPECT_EQ(core->looseEquals(seven->toAtom(), kUndefinedAtom), kFalseAtom);
    // Four comparisons have involved seven so far, and only those with "7" and 7 asked it for a
    // number. Null and undefined must be answered without converting the object.
    EXPECT_EQ(seven->numberHints, 2);
    // This object has the same primitive, 7, yet the pair is unequal: two plain objects compare by
    // identity and are not converted.
    auto* other = TestScriptObject::create(gc, &objectType, integerToAtom(7));
    EXPECT_EQ(core->looseEquals(seven->toAtom(), other->toAtom()), kFalseAtom);
    EXPECT_EQ(core->looseEquals(seven->toAtom(), seven->toAtom()), kTrueAtom);
}

TEST_F(EqualityTest, LooseEqualsXml)
{
    TestXmlNode five(E4XNodeBase::kText, u"5");
    EXPECT_EQ(core->looseEquals(xml(&five, "5"), integerToAtom(5)), kTrueAtom);
    EXPECT_EQ(core->looseEquals(str("5"), xml(&five, "5")), kTrueAtom);

    // An element with an element child has no simple content.
    TestXmlNode child(E4XNodeBase::kElement, u"c");
    TestXmlNode element(E4XNodeBase::kElement, u"e", {&child});
    // The object's text is "c", the same as the string, so the false result is due to the child
    // element and not to differing texts.
    EXPECT_EQ(core->looseEquals(xml(&element, "c"), str("c")), kFalseAtom);

    // A text node against an element of simple content compares texts;
    // two elements ask node equality.
    TestXmlNode leaf(E4XNodeBase::kElement, u"x");
    EXPECT_EQ(core->looseEquals(xml(&five, "5"), xml(&leaf, "5")), kTrueAtom);
    TestXmlNode twin(E4XNodeBase::kElement, u"e", {&child});
    // The texts "a" and "b" differ on purpose, so true can only come from comparing the nodes. The
    // count below shows that the left node was asked exactly once.
    EXPECT_EQ(core->looseEquals(xml(&element, "a"), xml(&twin, "b")), kTrueAtom);
    EXPECT_EQ(element.equalsCalls, 1);

    // An XMLList answers for itself, on either side.
    auto* list = TestScriptObject::create(gc, &listType);
    Atom seen = 0;
    // The list's answer is returned as it stands, and the callback records which operand it was
    // given.
    list->listEquals = [&](Atom other) {
        seen = other;
        return kTrueAtom;
    };
    EXPECT_EQ(core->looseEquals(integerToAtom(1), list->toAtom()), kTrueAtom);
    EXPECT_EQ(seen, integerToAtom(1));
    EXPECT_EQ(core->looseEquals(list->toAtom(), kNullStringAtom), kTrueAtom);
    // For a null string the list receives a bare 0.
    EXPECT_EQ(seen, Atom{0});
}

TEST_F(EqualityTest, LooseEqualsQNames)
{
    Namespace* ns = core->newNamespace(intern("u"), Namespace::kPublic, 0);
    String* name = intern("n");
    EXPECT_EQ(core->looseEquals(qname(ns, name), qname(ns, name)), kTrueAtom);
    EXPECT_EQ(core->looseEquals(qname(ns, name), qname(ns, intern("m"))), kFalseAtom);
    // A null namespace is not the same as the public one, whose URI is empty.
    EXPECT_EQ(core->looseEquals(qname(nullptr, name), qname(core->publicNamespace, name)), kFalseAtom);
    // A null name is "*".
    EXPECT_EQ(core->looseEquals(qname(ns, nullptr), qname(ns, core->kAsterisk)), kTrueAtom);
    // A set of several namespaces has the empty URI.
    NamespaceSet* set = NamespaceSet::create(gc, 2);
    // Both entries have the URI "u", yet the QName is expected to equal one in the public
    // namespace. The number of entries decides, not what they hold.
    set->setNsAt(0, ns);
    set->setNsAt(1, ns);
    auto* fromSet = TestScriptObject::create(gc, &qnameType);
    fromSet->name = Multiname(set, name);
    EXPECT_EQ(core->looseEquals(fromSet->toAtom(), qname(core->publicNamespace, name)), kTrueAtom);
}

TEST_F(EqualityTest, LessThan)
{
    struct Case {
        Atom a;
        Atom b;
        Atom expected;
    };
    // Two strings compare by character, so "10" comes before "9"; with a number on one side both
    // become numbers, and 10 < 9 is false. Null counts as 0, while undefined becomes NaN, and any
    // comparison with NaN gives undefined instead of false.
    const Case cases[] = {
        {box(kNaNValue), integerToAtom(1), kUndefinedAtom},
        {str("a"), str("b"), kTrueAtom},
        {str("b"), str("a"), kFalseAtom},
        {str("10"), str("9"), kTrueAtom},
        {str("10"), integerToAtom(9), kFalseAtom},
        {kNullObjectAtom, integerToAtom(1), kTrueAtom},
        {kUndefinedAtom, integerToAtom(1), kUndefinedAtom},
        {integerToAtom(-5), integerToAtom(3), kTrueAtom},
        {integerToAtom(3), integerToAtom(-5), kFalseAtom},
        {integerToAtom(kMinIntegerAtom), integerToAtom(kMaxIntegerAtom), kTrueAtom},
        {str(""), str("a"), kTrueAtom},
        {str("ab"), str("a"), kFalseAtom},
        {str("a"), str("ab"), kTrueAtom},
        {str("a"), str("a"), kFalseAtom},
        {box(-0.0), box(0.0), kFalseAtom},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(core->lessThan(cases[i].a, cases[i].b), cases[i].expected) << "case " << i;

    // Objects give their primitive once: strings then compare as strings.
    auto* ten = TestScriptObject::create(gc, &objectType, str("10"));
    // As numbers, 10 < 9 would be false, so true shows that the primitive "10" was compared as a
    // string.
    EXPECT_EQ(core->lessThan(ten->toAtom(), str("9")), kTrueAtom);
    EXPECT_EQ(ten->numberHints, 1);
}

TEST_F(EqualityTest, ConcatStringsOrNull)
{
    String* x = latin1("x");
    EXPECT_EQ(textOf(core->concatStringsOrNull(nullptr, x)), u"nullx");
    EXPECT_EQ(textOf(core->concatStringsOrNull(x, nullptr)), u"xnull");
    // Joining with the empty string returns the other operand itself, checked by pointer, and not
    // a copy.
    EXPECT_EQ(core->concatStringsOrNull(core->kEmptyString, x), x);
    EXPECT_EQ(textOf(core->concatStringsOrNull(latin1("a"), x)), u"ax");
}

}  // namespace
}  // namespace tolvane
