// Type description: the objects describeTypeJSON makes for primitive values,
// class objects and instances of classes loaded from a test block, the
// members each flag selects, and the qualified class and superclass names.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/DescribeTypeClass.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/TypeDescriber.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tolvane {
namespace {

namespace ClassFlag = abctest::ClassFlag;
using abctest::ConstKind;
using abctest::MethodSpec;
using abctest::NsKind;
using abctest::OptionalValue;
using abctest::Trait;
using D = TypeDescriber;

// INCLUDE_TRAITS has to be among these: the member lists sit inside the traits object, which is
// null without that flag.
constexpr uint32_t kMembers = D::INCLUDE_TRAITS | D::INCLUDE_VARIABLES | D::INCLUDE_ACCESSORS | D::INCLUDE_METHODS;
// USE_ITRAITS and the HIDE flags are left out, since they change which type or members are
// described rather than add a list. Tests that need them add them.
constexpr uint32_t kEverything = kMembers | D::INCLUDE_BASES | D::INCLUDE_INTERFACES | D::INCLUDE_METADATA
                                 | D::INCLUDE_CONSTRUCTOR;

// The test block:
//   interface IThing { function act():void }
//   [Info(kind="base", "plain")] [native(cls="BaseClass")]
//   class Base {
//       var count:int; const LIMIT:Number; urn:extra var tagged:String; private var secret:*;
//       function get size():uint; function set sink(v:String); get/set label:String;
//       [Info(kind="reset")] function reset():void; function scale(by:Number, times:int = 2):Base;
//   }
//   dynamic class Widget extends Base implements IThing {
//       function Widget(x:int, name:String = "w"); function act():void;
//   }
//   class Root (no base) { function rootOnly():void }  class Leaf extends Root { function leafOnly():void }
class DescribeTypeTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        abctest::AbcBuilder& b = block.builder;
        const uint32_t voidName = b.qname("", "void");
        // Makes a method whose parameters are all required. Signatures with default values, such
        // as scale and Widget's constructor, fill in a MethodSpec of their own.
        const auto method = [&](std::vector<uint32_t> params, uint32_t result) {
            MethodSpec spec;
            spec.paramTypes = std::move(params);
            spec.returnType = result;
            return b.method(spec);
        };
        const uint32_t info = b.string("Info");
        // The second item has 0 in place of a key string, which makes it a value without a key. It
        // is later read back with an empty key, as "=plain".
        const uint32_t infoBase = b.metadata(info, {{b.string("kind"), b.string("base")}, {0, b.string("plain")}});
        const uint32_t nativeTag = b.metadata(b.string("native"), {{b.string("cls"), b.string("BaseClass")}});
        const uint32_t infoReset = b.metadata(info, {{b.string("kind"), b.string("reset")}});

        const uint32_t thingNs = b.ns(NsKind::Namespace, "IThing");
        abctest::ClassSpec thing;
        thing.name = b.qname("", "IThing");
        thing.flags = ClassFlag::Interface | ClassFlag::Sealed;
        thing.iinit = b.method({});
        thing.cinit = b.method({});
        // act is declared in the interface's own namespace here, while Widget declares its act as
        // a public name. The two names differ, which lets a test tell whether the interface's copy
        // leaks into Widget's method list.
        thing.instanceTraits = {Trait::method(b.qname(thingNs, b.string("act")), 0, method({}, voidName))};
        thingIndex = b.addClass(thing);
        // The builder's addClass only adds the class, so the script trait that declares it is
        // pushed by hand. The block's own addClass, used for Base, Root and Leaf, does both.
        block.scriptTraits.push_back(Trait::classTrait(thing.name, 0, thingIndex));

        const uint32_t extra = b.ns(NsKind::Namespace, "urn:extra");
        MethodSpec scale;
        scale.paramTypes = {b.qname("", "Number"), b.qname("", "int")};
        scale.returnType = b.qname("", "Base");
        // Options belong to the last parameters: with two parameters and one option, by stays
        // required and times defaults to 2. The description then reads "Number", "int?".
        scale.options = {OptionalValue{b.intConst(2), static_cast<uint8_t>(ConstKind::Int)}};
        baseIndex = block.addClass(
            "Base", "Object", false,
            {Trait::slot(b.qname("", "count"), 0, b.qname("", "int")),
             Trait::constant(b.qname("", "LIMIT"), 0, b.qname("", "Number")),
             Trait::slot(b.qname(extra, b.string("tagged")), 0, b.qname("", "String")),
             Trait::slot(b.qname(b.privateNs("Base"), b.string("secret")), 0, 0),
             Trait::getter(b.qname("", "size"), 0, method({}, b.qname("", "uint"))),
             Trait::setter(b.qname("", "sink"), 0, method({b.qname("", "String")}, voidName)),
             Trait::getter(b.qname("", "label"), 0, method({}, b.qname("", "String"))),
             Trait::setter(b.qname("", "label"), 0, method({b.qname("", "String")}, voidName)),
             Trait::method(b.qname("", "reset"), 0, method({}, voidName)).withMetadata({infoReset}),
             Trait::method(b.qname("", "scale"), 0, b.method(scale))});
        // back() is the class trait that addClass has just pushed for Base, so this line must stay
        // directly behind that call. The class's metadata hangs on this script trait, not on the
        // class itself.
        block.scriptTraits.back().withMetadata({infoBase, nativeTag});

        abctest::ClassSpec widget;
        widget.name = b.qname("", "Widget");
        widget.superName = b.qname("", "Base");
        // Neither Sealed nor Interface is set, and that makes Widget dynamic. The isDynamic checks
        // depend on it.
        widget.flags = 0;
        widget.interfaces = {b.qname("", "IThing")};
        MethodSpec constructor;
        constructor.paramTypes = {b.qname("", "int"), b.qname("", "String")};
        constructor.options = {OptionalValue{b.string("w"), static_cast<uint8_t>(ConstKind::Utf8)}};
        widget.iinit = b.method(constructor);
        widget.cinit = b.method({});
        widget.instanceTraits = {Trait::method(b.qname("", "act"), 0, method({}, voidName))};
        widgetIndex = b.addClass(widget);
        block.scriptTraits.push_back(Trait::classTrait(widget.name, 0, widgetIndex));

        // The empty superclass name gives Root no base at all, not even Object, so the Root and
        // Leaf hierarchy ends in a class with a member of its own. The HIDE_OBJECT test needs such
        // a root.
        rootIndex = block.addClass("Root", "", false, {Trait::method(b.qname("", "rootOnly"), 0, method({}, voidName))});
        leafIndex = block.addClass("Leaf", "Root", false, {Trait::method(b.qname("", "leafOnly"), 0, method({}, voidName))});

        // The bytes are taken only once all classes and script traits are in the block. Anything
        // added to the builder after this would not be in the pool.
        pool = loadContent(block.bytes());
        baseClass = newClass(pool, baseIndex);
        // Widget takes Base's class object as its base, so baseClass has to be made first.
        widgetClass = newClass(pool, widgetIndex, baseClass);
    }

    // The describing functions want a script object to work from, and Object's class object serves
    // as one here.
    ScriptObject* global() { return objectClass; }
    Atom describe(Atom value, uint32_t flags)
    {
        return DescribeTypeClass::describeTypeJSON(global(), value, flags);
    }
    Atom field(Atom object, const char* keyText)
    {
        // EXPECT rather than ASSERT, because this function returns a value and ASSERT would need a
        // void one. On failure the read below still goes ahead, so the message naming the key is
        // the one to look at first.
        EXPECT_TRUE(isObjectAtom(object) && !atomIsNull(object)) << "reading " << keyText;
        return atomToObject(object)->getAtomProperty(key(keyText));
    }
    std::string fieldText(Atom object, const char* keyText) { return textOf(field(object, keyText)); }
    std::vector<Atom> elements(Atom list)
    {
        auto* array = static_cast<ArrayObject*>(atomToObject(list));
        std::vector<Atom> out;
        for (uint32_t i = 0; i < array->getLength(); ++i)
            out.push_back(array->getUintProperty(i));
        return out;
    }
    std::vector<std::string> texts(Atom list)
    {
        std::vector<std::string> out;
        for (Atom element : elements(list))
            out.push_back(textOf(element));
        return out;
    }
    // The members of a list by name.
    std::map<std::string, Atom> byName(Atom list)
    {
        std::map<std::string, Atom> out;
        // A null list and an empty one both give an empty map. Tests that care about the
        // difference compare the field with kNullObjectAtom themselves.
        if (list == kNullObjectAtom)
            return out;
        for (Atom member : elements(list)) {
            const std::string memberName = fieldText(member, "name");
            // The map would silently merge two members of the same name, so a duplicate is
            // reported here before the second overwrites the first.
            EXPECT_EQ(out.count(memberName), 0u) << memberName << " listed twice";
            out[memberName] = member;
        }
        return out;
    }
    // The own keys of an object, sorted (the dynamic table's enumeration
    // order is its hashing's).
    std::vector<std::string> keysOf(Atom object)
    {
        std::vector<std::string> out;
        ScriptObject* o = atomToObject(object);
        // The enumeration starts from index 0 and is finished when nextNameIndex gives 0 again, so
        // 0 never stands for a key.
        for (int32_t i = o->nextNameIndex(0); i; i = o->nextNameIndex(i))
            out.push_back(textOf(o->nextName(i)));
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::string> sorted(std::vector<std::string> keys)
    {
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // "name" of every metadata entry, with its "key=value" items.
    std::vector<std::string> metadataTexts(Atom list)
    {
        std::vector<std::string> out;
        for (Atom entry : elements(list)) {
            std::string line = fieldText(entry, "name");
            // Each item adds a space, its key, "=" and its value. For Base's first tag the line
            // grows from "Info" to "Info kind=base" and then to "Info kind=base =plain", the last
            // item having no key.
            for (Atom item : elements(field(entry, "value")))
                line += " " + fieldText(item, "key") + "=" + fieldText(item, "value");
            out.push_back(line);
        }
        return out;
    }
    // (type, optional) of each parameter.
    std::vector<std::string> parameterTexts(Atom list)
    {
        std::vector<std::string> out;
        for (Atom parameter : elements(list))
            out.push_back(fieldText(parameter, "type") + (field(parameter, "optional") == kTrueAtom ? "?" : ""));
        return out;
    }

    ContentBlock block;
    PoolObject* pool = nullptr;
    uint32_t thingIndex = 0;
    uint32_t baseIndex = 0;
    uint32_t widgetIndex = 0;
    uint32_t rootIndex = 0;
    uint32_t leafIndex = 0;
    ClassClosure* baseClass = nullptr;
    ClassClosure* widgetClass = nullptr;
};

TEST_F(DescribeTypeTest, PrimitiveValuesAreDescribedByTheirTypes)
{
    struct Case {
        Atom value;
        const char* name;
        bool isDynamic;
        bool isFinal;
    };
    // Null turns up twice because it has an object atom and a string atom of its own, and both
    // must be described as "null".
    const Case cases[] = {
        {kUndefinedAtom, "void", false, true},
        {kNullObjectAtom, "null", false, true},
        {kNullStringAtom, "null", false, true},
        // The test block's builtin classes are sealed, not final.
        {integerToAtom(5), "int", false, false},
        {core->doubleToAtom(2.5), "Number", false, false},
        {key("text"), "String", false, false},
    };
    for (const Case& c : cases) {
        const std::string expected = c.name;
        const Atom type = describe(c.value, D::INCLUDE_TRAITS);
        EXPECT_EQ(fieldText(type, "name"), expected);
        EXPECT_EQ(field(type, "isStatic"), kFalseAtom) << expected;
        EXPECT_EQ(field(type, "isDynamic"), c.isDynamic ? kTrueAtom : kFalseAtom) << expected;
        EXPECT_EQ(field(type, "isFinal"), c.isFinal ? kTrueAtom : kFalseAtom) << expected;
        EXPECT_NE(field(type, "traits"), kNullObjectAtom) << expected;
        EXPECT_EQ(text(DescribeTypeClass::getQualifiedClassName(global(), c.value)), expected);
        // Any flags: every list of a singleton type is empty or absent.
        const Atom all = describe(c.value, kEverything | D::HIDE_OBJECT | D::HIDE_NSURI_METHODS);
        EXPECT_EQ(fieldText(all, "name"), expected);
        EXPECT_EQ(field(field(all, "traits"), "constructor"), kNullObjectAtom) << expected;
    }
    // Without INCLUDE_TRAITS there is no traits object.
    EXPECT_EQ(field(describe(integerToAtom(5), 0), "traits"), kNullObjectAtom);
    // The traits key is there even though its value is null: flags decide what a key holds, not
    // whether it exists.
    EXPECT_EQ(keysOf(describe(kUndefinedAtom, 0)), sorted({"name", "isDynamic", "isFinal", "isStatic", "traits"}));
}

TEST_F(DescribeTypeTest, AClassObjectDescribesItselfOrItsInstances)
{
    const Atom cls = widgetClass->toAtom();
    // Without USE_ITRAITS a class object is described as the object it is, by its class Traits,
    // and that is what isStatic reports. With the flag the same atom is described by the Traits of
    // its instances.
    const Atom statics = describe(cls, D::INCLUDE_TRAITS);
    EXPECT_EQ(fieldText(statics, "name"), "Widget") << "the class Traits' name without its suffix";
    EXPECT_EQ(field(statics, "isStatic"), kTrueAtom);

    const Atom instances = describe(cls, D::INCLUDE_TRAITS | D::USE_ITRAITS);
    EXPECT_EQ(fieldText(instances, "name"), "Widget");
    EXPECT_EQ(field(instances, "isStatic"), kFalseAtom);
    EXPECT_EQ(field(instances, "isDynamic"), kTrueAtom);
    // Base is sealed and Widget is not, so the two answers show that the flag is read from the
    // described type and not inherited from the base.
    EXPECT_EQ(field(describe(baseClass->toAtom(), D::USE_ITRAITS), "isDynamic"), kFalseAtom);

    // An instance has no instance Traits: USE_ITRAITS finds nothing.
    const Atom widget = newInstance(widgetClass)->toAtom();
    EXPECT_EQ(fieldText(describe(widget, 0), "name"), "Widget");
    EXPECT_EQ(describe(widget, D::USE_ITRAITS), kNullObjectAtom);

    struct Case {
        Atom value;
        const char* superclass;  // null for none
    };
    // A class object and an instance of it must give the same superclass: cls and widget both
    // answer "Base". For Object and for undefined the result is a null String pointer, not an
    // empty string, so the loop has to test that case before it reads any text.
    const Case cases[] = {
        {cls, "Base"},
        {widget, "Base"},
        {baseClass->toAtom(), "Object"},
        {objectClass->toAtom(), nullptr},
        {integerToAtom(5), "Object"},
        {kUndefinedAtom, nullptr},
    };
    for (const Case& c : cases) {
        String* superclass = DescribeTypeClass::getQualifiedSuperclassName(global(), c.value);
        if (!c.superclass) {
            EXPECT_EQ(superclass, nullptr) << textOf(c.value);
        } else {
            EXPECT_EQ(text(superclass), c.superclass) << textOf(c.value);
        }
    }
    EXPECT_EQ(text(DescribeTypeClass::getQualifiedClassName(global(), cls)), "Widget");
}

TEST_F(DescribeTypeTest, MembersAreListedWithTheirAccessTypesAndNamespaces)
{
    const Atom traits = field(describe(baseClass->toAtom(), kMembers | D::USE_ITRAITS), "traits");
    // All seven keys are expected although kMembers asks for three lists. The four that weren't
    // asked for hold null, as the loop below checks.
    EXPECT_EQ(keysOf(traits), sorted({"bases", "interfaces", "metadata", "accessors", "methods",
                                                        "variables", "constructor"}));
    for (const char* absent : {"bases", "interfaces", "metadata", "constructor"})
        EXPECT_EQ(field(traits, absent), kNullObjectAtom) << absent;

    const auto variables = byName(field(traits, "variables"));
    // Base has four slots and constants: count, LIMIT, tagged and secret. Only secret is in a
    // private namespace, which leaves three. ASSERT stops the test here, before the lookups below.
    ASSERT_EQ(variables.size(), 3u) << "the private slot is not listed";
    struct Expected {
        const char* name;
        const char* access;
        const char* type;
        const char* uri;  // null for the empty URI
    };
    for (const Expected& e : {Expected{"count", "readwrite", "int", nullptr},
                              Expected{"LIMIT", "readonly", "Number", nullptr},
                              Expected{"tagged", "readwrite", "String", "urn:extra"}}) {
        ASSERT_EQ(variables.count(e.name), 1u) << e.name;
        const Atom v = variables.at(e.name);
        EXPECT_EQ(keysOf(v), sorted({"access", "type", "name", "uri", "metadata"}));
        EXPECT_EQ(fieldText(v, "access"), e.access) << e.name;
        EXPECT_EQ(fieldText(v, "type"), e.type) << e.name;
        // A public name has the empty URI, which is reported as a null string and not as "". Hence
        // the two ways of checking.
        if (e.uri) {
            EXPECT_EQ(fieldText(v, "uri"), e.uri);
        } else {
            EXPECT_EQ(field(v, "uri"), kNullStringAtom) << e.name;
        }
        EXPECT_EQ(field(v, "metadata"), kNullObjectAtom) << "metadata was not asked for";
    }

    const auto accessors = byName(field(traits, "accessors"));
    // Base has four accessor traits but three entries: the getter and the setter of label are
    // joined into one that is "readwrite", while size and sink each have only one half.
    ASSERT_EQ(accessors.size(), 3u);
    for (const Expected& e : {Expected{"size", "readonly", "uint", nullptr},
                              Expected{"sink", "writeonly", "String", nullptr},
                              Expected{"label", "readwrite", "String", nullptr}}) {
        const Atom a = accessors.at(e.name);
        // Compared with a variable, an accessor also has declaredBy, and so does a method. A
        // description of a slot doesn't say which class it came from.
        EXPECT_EQ(keysOf(a), sorted({"declaredBy", "access", "type", "name", "uri", "metadata"}));
        EXPECT_EQ(fieldText(a, "access"), e.access) << e.name;
        EXPECT_EQ(fieldText(a, "type"), e.type) << e.name << ": the getter's result or the setter's parameter";
        EXPECT_EQ(fieldText(a, "declaredBy"), "Base");
    }

    const auto methods = byName(field(traits, "methods"));
    ASSERT_EQ(methods.size(), 2u);
    const Atom reset = methods.at("reset");
    EXPECT_EQ(keysOf(reset), sorted({"declaredBy", "returnType", "parameters", "name", "uri",
                                                       "metadata"}));
    EXPECT_EQ(fieldText(reset, "returnType"), "void");
    EXPECT_TRUE(elements(field(reset, "parameters")).empty()) << "no parameters is an empty list";
    // The question mark comes from parameterTexts and marks an optional parameter. Only times has
    // a default, so only the second entry carries it.
    EXPECT_EQ(parameterTexts(field(methods.at("scale"), "parameters")), (std::vector<std::string>{"Number", "int?"}));
    EXPECT_EQ(fieldText(methods.at("scale"), "returnType"), "Base");

    // Each flag lists its own kind only.
    const Atom onlyMethods = field(describe(baseClass->toAtom(), D::INCLUDE_TRAITS | D::INCLUDE_METHODS | D::USE_ITRAITS),
                                   "traits");
    // A list that wasn't asked for is null, not an empty array, so a caller can tell "not
    // requested" from "none found".
    EXPECT_EQ(field(onlyMethods, "variables"), kNullObjectAtom);
    EXPECT_EQ(field(onlyMethods, "accessors"), kNullObjectAtom);
    EXPECT_EQ(byName(field(onlyMethods, "methods")).size(), 2u);
}

TEST_F(DescribeTypeTest, BasesInterfacesAndConstructors)
{
    const Atom widget = field(describe(widgetClass->toAtom(), kEverything | D::USE_ITRAITS), "traits");
    // The bases run from the nearest upwards, and Widget itself is not among them.
    EXPECT_EQ(texts(field(widget, "bases")), (std::vector<std::string>{"Base", "Object"}));
    EXPECT_EQ(texts(field(widget, "interfaces")), (std::vector<std::string>{"IThing"}));
    // The interface's copy of act under its own namespace is not listed.
    const auto methods = byName(field(widget, "methods"));
    ASSERT_EQ(methods.count("act"), 1u);
    // The null URI shows that this is Widget's public act. The interface's version would carry the
    // namespace URI "IThing", and had both been listed, byName would already have reported the
    // name twice.
    EXPECT_EQ(field(methods.at("act"), "uri"), kNullStringAtom);
    EXPECT_EQ(fieldText(methods.at("act"), "declaredBy"), "Widget");
    EXPECT_EQ(fieldText(methods.at("reset"), "declaredBy"), "Base") << "inherited";
    EXPECT_EQ(parameterTexts(field(widget, "constructor")), (std::vector<std::string>{"int", "String?"}));
    // A constructor without parameters gives no list at all.
    const Atom base = field(describe(baseClass->toAtom(), kEverything | D::USE_ITRAITS), "traits");
    // Two kinds of nothing: a constructor without parameters is null even when asked for, while a
    // class without interfaces gets an empty array. Code that walks the constructor list has to
    // check for null first.
    EXPECT_EQ(field(base, "constructor"), kNullObjectAtom);
    EXPECT_TRUE(elements(field(base, "interfaces")).empty());
}

TEST_F(DescribeTypeTest, HidingTheRootClassAndBaseNamespaces)
{
    ClassClosure* leafClass = newClass(pool, leafIndex);
    // Goes through byName, so the names come back sorted by the map and each is checked for
    // duplicates. The expected lists are in that sorted order, not in the order of declaration.
    const auto methodNames = [&](ClassClosure* cls, uint32_t flags) {
        std::vector<std::string> names;
        for (const auto& entry : byName(field(field(describe(cls->toAtom(), flags | D::USE_ITRAITS), "traits"), "methods")))
            names.push_back(entry.first);
        return names;
    };
    const uint32_t flags = D::INCLUDE_TRAITS | D::INCLUDE_METHODS;
    EXPECT_EQ(methodNames(leafClass, flags), (std::vector<std::string>{"leafOnly", "rootOnly"}));
    // The root of Leaf's hierarchy is Root and not Object, yet its rootOnly disappears. So
    // HIDE_OBJECT goes by position, dropping the class that has no base, and not by the name
    // Object.
    EXPECT_EQ(methodNames(leafClass, flags | D::HIDE_OBJECT), (std::vector<std::string>{"leafOnly"}));

    // An interface has no base level, yet its members stay.
    ClassClosure* thingClass = newClass(pool, thingIndex);
    const Atom thing = field(describe(thingClass->toAtom(), flags | D::HIDE_OBJECT | D::USE_ITRAITS), "traits");
    // An interface has no base either, so the rule that hides Root's members would empty this list
    // too if interfaces weren't exempt.
    EXPECT_EQ(byName(field(thing, "methods")).count("act"), 1u);

    // A namespace with a URI that a base level uses hides its members.
    const auto variableNames = [&](uint32_t extra) {
        std::vector<std::string> names;
        const Atom traits = field(describe(widgetClass->toAtom(), D::INCLUDE_TRAITS | D::INCLUDE_VARIABLES
                                                                      | D::USE_ITRAITS | extra),
                                  "traits");
        for (const auto& entry : byName(field(traits, "variables")))
            names.push_back(entry.first);
        return names;
    };
    // Uppercase letters sort before lowercase ones in std::string order, which is why LIMIT comes
    // before count.
    EXPECT_EQ(variableNames(0), (std::vector<std::string>{"LIMIT", "count", "tagged"}));
    // tagged is the only one of the three whose namespace has a URI, "urn:extra", and Base, a base
    // level of Widget, uses it. Despite the METHODS in the flag's name, variables are filtered as
    // well.
    EXPECT_EQ(variableNames(D::HIDE_NSURI_METHODS), (std::vector<std::string>{"LIMIT", "count"}));
}

TEST_F(DescribeTypeTest, PublicMembersOfAnotherApiVersionAreLeftOut)
{
    // The block was loaded for the newest version: its public names carry
    // that version's bit. Code of another version (no method runs: the
    // core's own bits) does not see them; an unversioned URI stays.
    const auto visible = [&] {
        std::vector<std::string> names;
        const Atom traits = field(describe(baseClass->toAtom(), D::INCLUDE_TRAITS | D::INCLUDE_VARIABLES
                                                                    | D::INCLUDE_METHODS | D::USE_ITRAITS),
                                  "traits");
        for (const auto& entry : byName(field(traits, "variables")))
            names.push_back(entry.first);
        // The methods are added as a count, so one comparison covers both lists. Base's two public
        // methods give "2 methods".
        names.push_back(std::to_string(byName(field(traits, "methods")).size()) + " methods");
        return names;
    };
    EXPECT_EQ(visible(), (std::vector<std::string>{"LIMIT", "count", "tagged", "2 methods"}));
    core->apiVersionBits = 1;
    // LIMIT, count and both methods are public names and vanish together. Only tagged, in its
    // unversioned URI, is left, so the filter must treat a missing version as visible.
    EXPECT_EQ(visible(), (std::vector<std::string>{"tagged", "0 methods"}));
    core->apiVersionBits = kApiMask | 1;
    // One shared bit is enough. The mask still includes bit 1, which on its own matched nothing
    // public above, but it now also covers the version the block was loaded for.
    EXPECT_EQ(visible(), (std::vector<std::string>{"LIMIT", "count", "tagged", "2 methods"}));
}

TEST_F(DescribeTypeTest, MetadataIsDescribedAndNativeTagsHiddenOnlyInBuiltinPools)
{
    const uint32_t flags = D::INCLUDE_TRAITS | D::INCLUDE_METADATA | D::INCLUDE_METHODS | D::INCLUDE_VARIABLES
                           | D::USE_ITRAITS;
    // A lambda, so that the same description can be made again after the pool's builtin flag has
    // changed. The flag is consulted while describing, and an earlier result would not show the
    // change.
    const auto describeBase = [&] { return field(describe(baseClass->toAtom(), flags), "traits"); };
    Atom traits = describeBase();
    EXPECT_EQ(metadataTexts(field(traits, "metadata")),
              (std::vector<std::string>{"Info kind=base =plain", "native cls=BaseClass"}))
        << "an absent key is the empty string";
    auto methods = byName(field(traits, "methods"));
    EXPECT_EQ(metadataTexts(field(methods.at("reset"), "metadata")), (std::vector<std::string>{"Info kind=reset"}));
    // A member without metadata has null here even though metadata was asked for. This differs
    // from the type's own list, which is an empty array in that case, as the last check shows.
    EXPECT_EQ(field(methods.at("scale"), "metadata"), kNullObjectAtom) << "no list, no array";
    EXPECT_EQ(field(byName(field(traits, "variables")).at("count"), "metadata"), kNullObjectAtom);

    // The same bytes as a builtin pool: "native" ties a native and is no
    // part of the description.
    pool->setBuiltin(true);
    traits = describeBase();
    // The flag is put back as soon as the description exists. The checks below only read the
    // finished objects.
    pool->setBuiltin(false);
    EXPECT_EQ(metadataTexts(field(traits, "metadata")), (std::vector<std::string>{"Info kind=base =plain"}));
    methods = byName(field(traits, "methods"));
    // Only the entry named "native" is dropped. The Info tags on the class and on reset stay in a
    // builtin pool.
    EXPECT_EQ(metadataTexts(field(methods.at("reset"), "metadata")), (std::vector<std::string>{"Info kind=reset"}));

    // A type without metadata still gets an (empty) list when asked.
    EXPECT_TRUE(elements(field(field(describe(integerToAtom(1), flags & ~D::USE_ITRAITS), "traits"), "metadata")).empty());
}

}  // namespace
}  // namespace tolvane
