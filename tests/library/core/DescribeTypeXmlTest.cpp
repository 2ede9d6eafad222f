// describeType of the core block: the XML it builds from describeTypeJSON's
// description for classes of an application block and of the core, the
// flags, the order of elements and attributes, the templates it copies, and
// the errors of its internal functions.
#include "tests/library/core/DescribedBlock.h"

#include "vm/core/AvmCore.h"
#include "vm/objects/ScriptObject.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include <string>
#include <vector>

namespace tolvane {
namespace {

// What describeType(Gadget, ZINTH10_FLAGS) writes for the instances: the
// factory's children, and those of the type element of an instance.
constexpr const char* kGadgetInstanceChildren = R"(<extendsClass type="Part"/>
<extendsClass type="Object"/>
<implementsInterface type="IUse"/>
<constructor>
  <parameter index="1" type="int" optional="false"/>
  <parameter index="2" type="String" optional="true"/>
</constructor>
<variable name="weight" type="Number">
  <metadata name="Unit">
    <arg key="" value="kg"/>
  </metadata>
</variable>
<accessor name="label" access="readonly" type="String" declaredBy="Gadget"/>
<method name="fit" declaredBy="Gadget" returnType="Boolean" uri="urn:tools">
  <parameter index="1" type="int" optional="false"/>
  <parameter index="2" type="String" optional="true"/>
  <metadata name="Check">
    <arg key="level" value="2"/>
  </metadata>
</method>
<metadata name="Info">
  <arg key="kind" value="gadget"/>
  <arg key="" value="plain"/>
</metadata>
<metadata name="native">
  <arg key="cls" value="GadgetClass"/>
</metadata>)";

// Compares what describeType builds in two ways: as whole XML text, and as short summaries of the
// child elements that can be set against the lists of describeTypeJSON. The helpers for walking
// the tree keep its nodes rooted meanwhile.
class DescribeTypeXml : public DescribedBlock {
protected:
    static XMLObject* xml(Atom value)
    {
        // A value that is no XML is recorded as a failure here, which points at the cause.
        auto* x = asXMLObject(value);
        EXPECT_NE(x, nullptr);
        return x;
    }
    // The children of an XML value. The list makes their objects when asked
    // and no reference count holds them: a collection would free them from a
    // plain list, so they wait in a root segment while the test reads them.
    class Children {
    public:
        // The root segment is made first, full of zeros, and filled afterwards. itemAt may create
        // an object, and creating one may start a collection, so the children already fetched have
        // to be in the rooted storage by then.
        Children(Krgc::GC* gc, XMLListObject* list)
            : m_atoms(std::make_unique<RootedAtoms>(gc, std::vector<Atom>(list->length(), 0)))
        {
            for (uint32_t i = 0; i < list->length(); ++i)
                m_atoms->data()[i] = list->itemAt(i)->toAtom();
        }
        size_t size() const { return m_atoms->size(); }
        XMLObject* operator[](size_t i) const { return asXMLObject((*m_atoms)[i]); }
        // Needs at least one child: for an empty list size() - 1 would wrap around.
        XMLObject* back() const { return (*this)[size() - 1]; }

        // Just enough of an iterator for a range-based for. It refers to its Children by pointer,
        // which must outlive it, and comparison looks at the index alone, so both sides must come
        // from the same object.
        struct Iterator {
            const Children* children;
            size_t index;
            XMLObject* operator*() const { return (*children)[index]; }
            Iterator& operator++()
            {
                ++index;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return index != other.index; }
        };
        Iterator begin() const { return {this, 0}; }
        Iterator end() const { return {this, size()}; }

    private:
        // The children are protected for as long as this object lives. An XMLObject pointer taken
        // from it should not be used after that.
        std::unique_ptr<RootedAtoms> m_atoms;
    };
    Children children(Atom value) { return Children(gc, xml(value)->children()); }
    std::string attribute(XMLObject* x, const char* attributeName)
    {
        // The lookup gives a list, empty when there is no such attribute. "(none)" keeps that case
        // apart from an attribute whose value is the empty string, such as the key of a bare
        // metadata item.
        XMLListObject* found = x->attribute(str(attributeName));
        return found->length() ? text(found->toAtom()) : "(none)";
    }
    // "element:name" for each child; the type of an extends or implements
    // element stands for its name.
    std::vector<std::string> childSummary(Atom value)
    {
        std::vector<std::string> out;
        for (XMLObject* child : children(value)) {
            const std::string element = text(child->localName());
            // These three elements carry a type and no name. The results look like
            // "extendsClass:Part", "factory:Gadget" and "method:fit"; a constructor has neither
            // attribute and stands as the bare word.
            const bool typed = element == "extendsClass" || element == "implementsInterface" || element == "factory";
            out.push_back(element + (element == "constructor" ? "" : ":" + attribute(child, typed ? "type" : "name")));
        }
        return out;
    }
    static std::string indented(const std::string& lines, size_t spaces)
    {
        // The first line gets its indent here and the others after each line break. The text must
        // therefore not end in a line break, or spaces would be left dangling at the end.
        std::string out(spaces, ' ');
        for (char c : lines) {
            out += c;
            if (c == '\n')
                out.append(spaces, ' ');
        }
        return out;
    }
    std::string xmlText(Atom value) { return text(callMethod(value, as3("toXMLString"))); }

    // The summary the traits of a description call for, in its order.
    std::vector<std::string> expectedSummary(Atom traits)
    {
        // The sequence of these loops is itself the expectation: bases, interfaces, constructor,
        // variables, accessors, methods, metadata. Within a kind the order is that of the
        // description's list.
        std::vector<std::string> out;
        for (Atom b : elements(get(traits, "bases")))
            out.push_back("extendsClass:" + text(b));
        for (Atom i : elements(get(traits, "interfaces")))
            out.push_back("implementsInterface:" + text(i));
        if (!atomIsNull(get(traits, "constructor")))
            out.push_back("constructor");
        // The description keeps constants and variables in one list and tells them apart by
        // access. In the XML a readonly one becomes a constant element and the others variable
        // elements, still in the order of the one list.
        for (Atom v : elements(get(traits, "variables")))
            out.push_back((text(get(v, "access")) == "readonly" ? "constant:" : "variable:") + text(get(v, "name")));
        for (Atom a : elements(get(traits, "accessors")))
            out.push_back("accessor:" + text(get(a, "name")));
        for (Atom m : elements(get(traits, "methods")))
            out.push_back("method:" + text(get(m, "name")));
        for (Atom md : elements(get(traits, "metadata")))
            out.push_back("metadata:" + text(get(md, "name")));
        return out;
    }
};

TEST_F(DescribeTypeXml, AnApplicationClassWithItsInstancesInAFactory)
{
    // The texts below hold for exactly this set of flags, so a change in the set stops the test
    // here instead of showing up as a puzzling difference in the XML.
    ASSERT_EQ(all, 0x5FFu);
    // The outer element describes the class object, hence base Class and isStatic true, and the
    // factory describes its instances. The uri attribute appears on fit alone; label and the
    // others, whose uri is null, have no such attribute.
    EXPECT_EQ(xmlText(describeType(gadgetClass(), all)),
              "<type name=\"Gadget\" base=\"Class\" isDynamic=\"true\" isFinal=\"true\" isStatic=\"true\">\n"
              "  <extendsClass type=\"Class\"/>\n"
              "  <extendsClass type=\"Object\"/>\n"
              "  <constant name=\"LIMIT\" type=\"int\"/>\n"
              "  <accessor name=\"prototype\" access=\"readonly\" type=\"*\" declaredBy=\"Class\"/>\n"
              "  <factory type=\"Gadget\">\n"
                  + indented(kGadgetInstanceChildren, 4) +
              "\n  </factory>\n"
              "</type>");
    // An instance is described like the factory, with no factory of its own.
    EXPECT_EQ(xmlText(describeType(newGadget(), all)),
              "<type name=\"Gadget\" base=\"Part\" isDynamic=\"false\" isFinal=\"false\" isStatic=\"false\">\n"
                  + indented(kGadgetInstanceChildren, 2) +
              "\n</type>");
}

TEST_F(DescribeTypeXml, CoreClassesAndPlainValues)
{
    // TypeError's two variables come in the order of the description's
    // list, which follows the merged name table's hashing.
    const Atom variables = get(get(describeJSON(global("TypeError"), all | flag("USE_ITRAITS")), "traits"), "variables");
    std::string variableLines;
    for (Atom v : elements(variables))
        variableLines += "    <variable name=\"" + text(get(v, "name")) + "\" type=\"*\"/>\n";
    // The expected lines are built from the description itself, so an empty list there would make
    // the XML comparison pass without variables. The count rules that out.
    ASSERT_EQ(elements(variables).size(), 2u);
    EXPECT_EQ(xmlText(describeType(global("TypeError"), all)),
              "<type name=\"TypeError\" base=\"Class\" isDynamic=\"true\" isFinal=\"true\" isStatic=\"true\">\n"
              "  <extendsClass type=\"Class\"/>\n"
              "  <extendsClass type=\"Object\"/>\n"
              "  <constant name=\"length\" type=\"int\"/>\n"
              "  <accessor name=\"prototype\" access=\"readonly\" type=\"*\" declaredBy=\"Class\"/>\n"
              "  <factory type=\"TypeError\">\n"
              "    <extendsClass type=\"Error\"/>\n"
              "    <extendsClass type=\"Object\"/>\n"
              "    <constructor>\n"
              "      <parameter index=\"1\" type=\"*\" optional=\"true\"/>\n"
              "      <parameter index=\"2\" type=\"*\" optional=\"true\"/>\n"
              "    </constructor>\n"
                  + variableLines +
              "    <accessor name=\"errorID\" access=\"readonly\" type=\"int\" declaredBy=\"Error\"/>\n"
              "    <method name=\"getStackTrace\" declaredBy=\"Error\" returnType=\"String\"/>\n"
              "  </factory>\n"
              "</type>")
        << "the core block's native metadata is not described";

    // A plain value has no instance description, so no factory.
    struct Case {
        Atom value;
        const char* text;  // null: only the factory is checked
    };
    // void and null have neither a base attribute nor children, so their element closes itself.
    // The string's case leaves the text out and checks just that no factory is there.
    const Case cases[] = {
        {integerToAtom(3), "<type name=\"int\" base=\"Object\" isDynamic=\"false\" isFinal=\"true\" isStatic=\"false\">\n"
                           "  <extendsClass type=\"Object\"/>\n"
                           "  <constructor>\n"
                           "    <parameter index=\"1\" type=\"*\" optional=\"true\"/>\n"
                           "  </constructor>\n"
                           "</type>"},
        {str("s"), nullptr},
        {kUndefinedAtom, "<type name=\"void\" isDynamic=\"false\" isFinal=\"true\" isStatic=\"false\"/>"},
        {kNullObjectAtom, "<type name=\"null\" isDynamic=\"false\" isFinal=\"true\" isStatic=\"false\"/>"},
    };
    for (const Case& c : cases) {
        const Atom described = describeType(c.value, all);
        // A summary entry starts with its element name, so a match at position 0 would mean a
        // factory child.
        for (const std::string& child : childSummary(described))
            EXPECT_NE(child.rfind("factory", 0), 0u) << text(c.value);
        if (c.text) {
            EXPECT_EQ(xmlText(described), c.text);
        }
    }
    // Object has no base: no base attribute and no extendsClass.
    const Atom object = describeType(construct(global("Object")), all);
    EXPECT_EQ(attribute(xml(object), "name"), "Object");
    EXPECT_EQ(attribute(xml(object), "base"), "(none)");
    for (const std::string& child : childSummary(object))
        EXPECT_NE(child.rfind("extendsClass", 0), 0u) << child;
}

TEST_F(DescribeTypeXml, ElementsFollowTheDescriptionsOrder)
{
    // Classes with several bases, several constants, variables and
    // accessors: the children of each side come in the order of the
    // description's lists, kind by kind.
    for (const Atom value : {global("Number"), global("TypeError"), global("Date"), global("Array"), gadgetClass()}) {
        // Without the instances flag these are the lists for the children of the type element, and
        // with it, on the next line, those for the children of the factory.
        std::vector<std::string> expected = expectedSummary(get(describeJSON(value, all), "traits"));
        std::vector<std::string> factory = expectedSummary(get(describeJSON(value, all | useInstances), "traits"));
        // Both sides of the comparison come from the same description, so two empty lists would
        // agree. A minimum number of entries keeps the case meaningful.
        EXPECT_GE(expected.size() + factory.size(), 6u) << "a case with several children " << text(value);
        const Atom described = describeType(value, all);
        std::vector<std::string> actual = childSummary(described);
        ASSERT_FALSE(actual.empty());
        // The factory comes after the lists of the class side and its type repeats the name of the
        // outer element. It has no counterpart in the description, so it is removed before the
        // rest is compared.
        EXPECT_EQ(actual.back(), "factory:" + attribute(xml(described), "name"));
        actual.pop_back();
        EXPECT_EQ(actual, expected) << attribute(xml(described), "name");
        // The temporary Children lives until the end of the full expression, so the factory stays
        // rooted while childSummary walks it.
        EXPECT_EQ(childSummary(children(described).back()->toAtom()), factory) << attribute(xml(described), "name");
    }
}

TEST_F(DescribeTypeXml, FlagsSelectTheElements)
{
    // The kinds of the factory's children (and of their children in
    // brackets) under ZINTH10_FLAGS without some flags.
    const auto kinds = [&](Atom xmlValue) {
        // Goes two levels deep and no further: a constructor with two parameters gives
        // "constructor[parameter parameter]", while the arg elements of a method's metadata do not
        // show.
        std::string out;
        for (XMLObject* child : children(xmlValue)) {
            out += (out.empty() ? "" : " ") + text(child->localName());
            std::string inner;
            for (XMLObject* grandchild : children(child->toAtom()))
                inner += (inner.empty() ? "" : " ") + text(grandchild->localName());
            if (!inner.empty())
                out += "[" + inner + "]";
        }
        return out;
    };
    struct Case {
        std::vector<const char*> without;
        const char* factory;
    };
    const Case cases[] = {
        {{}, "extendsClass extendsClass implementsInterface constructor[parameter parameter] variable[metadata] "
             "accessor method[parameter parameter metadata] metadata[arg arg] metadata[arg]"},
        {{"INCLUDE_METADATA"}, "extendsClass extendsClass implementsInterface constructor[parameter parameter] "
                               "variable accessor method[parameter parameter]"},
        {{"INCLUDE_INTERFACES", "INCLUDE_CONSTRUCTOR"},
         "extendsClass extendsClass variable[metadata] accessor method[parameter parameter metadata] metadata[arg arg] "
         "metadata[arg]"},
        {{"INCLUDE_VARIABLES", "INCLUDE_ACCESSORS"},
         "extendsClass extendsClass implementsInterface constructor[parameter parameter] "
         "method[parameter parameter metadata] metadata[arg arg] metadata[arg]"},
        {{"INCLUDE_METHODS", "INCLUDE_METADATA"},
         "extendsClass extendsClass implementsInterface constructor[parameter parameter] variable accessor"},
        // Object's three AS3 methods, each with its parameter.
        {{"HIDE_OBJECT", "HIDE_NSURI_METHODS", "INCLUDE_METADATA", "INCLUDE_VARIABLES", "INCLUDE_ACCESSORS",
          "INCLUDE_CONSTRUCTOR"},
         "extendsClass extendsClass implementsInterface method[parameter] method[parameter] method[parameter] "
         "method[parameter parameter]"},
    };
    for (const Case& c : cases) {
        // Starts from the full set and clears the named flags. The label collects them as "
        // -INCLUDE_METADATA" and the like for the failure message.
        uint32_t flags = all;
        std::string label;
        for (const char* name : c.without) {
            flags &= ~flag(name);
            label += std::string(" -") + name;
        }
        const Atom described = describeType(gadgetClass(), flags);
        const std::string summary = kinds(children(described).back()->toAtom());
        // Of the cases above only the last, with six flags left out, exceeds five. There the
        // two-parameter fit may stand anywhere among Object's methods. Every arrangement has the
        // same length, so the length and the fixed beginning are compared instead of the text. A
        // further case with more than five flags would get this weaker check as well.
        if (c.without.size() > 5) {
            // The order of the methods follows the merged table's hashing.
            EXPECT_EQ(summary.size(), std::string(c.factory).size()) << label << ": " << summary;
            EXPECT_EQ(summary.rfind("extendsClass extendsClass implementsInterface method", 0), 0u) << summary;
        } else {
            EXPECT_EQ(summary, c.factory) << label;
        }
    }

    // With USE_ITRAITS given, both descriptions are of the instances.
    const Atom instances = describeType(gadgetClass(), all | useInstances);
    // For a class object the flag turns the outer element from the class side to the instance
    // side: isStatic becomes false and the base Part instead of Class.
    EXPECT_EQ(attribute(xml(instances), "isStatic"), "false");
    EXPECT_EQ(attribute(xml(instances), "base"), "Part");
    // The factory is still added, so its instance children appear twice, once directly and once
    // inside it. In the brackets they stand without their own children, because kinds goes only
    // two levels deep.
    EXPECT_EQ(kinds(instances), kinds(describeType(newGadget(), all)) + " factory[" +
                                    "extendsClass extendsClass implementsInterface constructor variable accessor "
                                    "method metadata metadata]");

    // describeType reads the bases of the traits: without INCLUDE_TRAITS or
    // INCLUDE_BASES that is a read from null.
    for (const char* missing : {"INCLUDE_TRAITS", "INCLUDE_BASES"}) {
        const RaisedError error = raised([&] { describeType(gadgetClass(), all & ~flag(missing)); });
        EXPECT_EQ(error.className + " " + std::to_string(error.id), "TypeError 1009") << missing;
    }
}

TEST_F(DescribeTypeXml, TheTemplatesStayUnchanged)
{
    const Atom first = describeType(gadgetClass(), all);
    const Atom second = describeType(gadgetClass(), all);
    // Comparing atoms compares identity, so this says that two objects were built. The loose
    // comparison that follows compares XML by content and finds them equal.
    EXPECT_NE(first, second) << "a new tree each call";
    EXPECT_EQ(core->looseEquals(first, second), kTrueAtom);
    // Changes the first tree only. If the two shared nodes with each other or with a template, the
    // second tree or the next description would change too; the two checks that follow look for
    // exactly that.
    callMethod(first, as3("appendChild"), {describeType(integerToAtom(1), all)});
    EXPECT_EQ(core->looseEquals(first, second), kFalseAtom) << "the trees share no element";
    EXPECT_EQ(xmlText(describeType(gadgetClass(), all)), xmlText(second));

    struct Template {
        const char* constant;
        const char* text;
    };
    const Template templates[] = {
        {"extendsXml", "<extendsClass/>"}, {"implementsXml", "<implementsInterface/>"},
        {"constructorXml", "<constructor/>"}, {"constantXml", "<constant/>"},
        {"variableXml", "<variable/>"},     {"accessorXml", "<accessor/>"},
        {"methodXml", "<method/>"},         {"parameterXml", "<parameter/>"},
        {"metadataXml", "<metadata/>"},     {"argXml", "<arg/>"},
        {"typeXml", "<type/>"},             {"factoryXml", "<factory/>"},
    };
    // By now several descriptions have been built in this test, and the templates must still be
    // bare elements without attributes or children.
    for (const Template& t : templates)
        EXPECT_EQ(xmlText(internalGlobal(t.constant)), t.text);
}

TEST_F(DescribeTypeXml, TheInternalFunctionsOnHandMadeDescriptions)
{
    // Reaches functions that are internal to the package, called with an undefined receiver. With
    // hand-made arguments they can be given input that the description itself does not produce
    // here, such as a missing uri.
    const auto callInternal = [&](const char* function, std::initializer_list<Atom> args) {
        return call(internalGlobal(function), kUndefinedAtom, args);
    };
    const auto newObject = [&](std::initializer_list<std::pair<const char*, Atom>> properties) {
        const Atom o = construct(global("Object"));
        for (const auto& [key, value] : properties)
            set(o, key, value);
        return o;
    };
    // Filled through push, one item at a time, so the result is a real Array of the core as
    // describeTypeJSON's lists are.
    const auto newArray = [&](std::initializer_list<Atom> items) {
        const Atom a = construct(global("Array"));
        for (Atom item : items)
            callMethod(a, as3("push"), {item});
        return a;
    };
    // The functions under test write into the element they are given. Passing the template itself
    // would leave the additions in it for every later description, so a copy is used.
    const auto fresh = [&](const char* name) { return callMethod(internalGlobal(name), as3("copy")); };

    // Parameters are numbered from 1 in list order.
    Atom e = fresh("methodXml");
    const Atom parameters = newArray({newObject({{"type", str("int")}, {"optional", kFalseAtom}}),
                                      newObject({{"type", str("*")}, {"optional", kTrueAtom}}),
                                      newObject({{"type", str("Date")}, {"optional", kTrueAtom}})});
    callInternal("describeParams", {e, parameters});
    // A null list adds nothing: the result below still holds just the three parameters of the
    // first call.
    callInternal("describeParams", {e, kNullObjectAtom});
    EXPECT_EQ(xmlText(e), "<method>\n"
                          "  <parameter index=\"1\" type=\"int\" optional=\"false\"/>\n"
                          "  <parameter index=\"2\" type=\"*\" optional=\"true\"/>\n"
                          "  <parameter index=\"3\" type=\"Date\" optional=\"true\"/>\n"
                          "</method>");

    // finish: a uri that is undefined rather than null is written; metadata
    // entries become metadata children with their args.
    e = fresh("variableXml");
    const Atom entry = newObject({{"name", str("Tag")},
                                  {"value", newArray({newObject({{"key", str("k")}, {"value", str("v")}}),
                                                      newObject({{"key", str("")}, {"value", str("w")}})})}});
    // The object has no uri property, so reading it gives undefined. Since only null counts as "no
    // uri", the text "undefined" ends up in the attribute.
    callInternal("finish", {e, newObject({{"metadata", newArray({entry})}})});
    EXPECT_EQ(xmlText(e), "<variable uri=\"undefined\">\n"
                          "  <metadata name=\"Tag\">\n"
                          "    <arg key=\"k\" value=\"v\"/>\n"
                          "    <arg key=\"\" value=\"w\"/>\n"
                          "  </metadata>\n"
                          "</variable>");
    e = fresh("accessorXml");
    // With both properties null the element stays as it was copied.
    callInternal("finish", {e, newObject({{"uri", kNullObjectAtom}, {"metadata", kNullObjectAtom}})});
    EXPECT_EQ(xmlText(e), "<accessor/>");

    // Errors: null XML arguments and null descriptions are null receivers,
    // metadata that is no Array fails its coercion.
    struct Failing {
        const char* what;
        std::function<void()> run;
        const char* error;
    };
    // Each row spoils one argument and keeps the other usable, so the error can be put down to
    // that one. A string in place of the metadata Array fails the type coercion with 1034, while
    // null or undefined fails on the first read with 1009.
    const Failing failing[] = {
        {"null element", [&] { callInternal("finish", {kNullObjectAtom, newObject({})}); }, "TypeError 1009"},
        {"null traits", [&] { callInternal("describeTraits", {fresh("typeXml"), kNullObjectAtom}); }, "TypeError 1009"},
        {"undefined traits", [&] { callInternal("describeTraits", {fresh("typeXml"), kUndefinedAtom}); },
         "TypeError 1009"},
        {"null parent of parameters", [&] { callInternal("describeParams", {kNullObjectAtom, parameters}); },
         "TypeError 1009"},
        {"metadata text", [&] { callInternal("finish", {fresh("methodXml"), newObject({{"metadata", str("x")}})}); },
         "TypeError 1034"},
        {"null description", [&] { callInternal("describeMetadata", {fresh("typeXml"), newArray({kNullObjectAtom})}); },
         "TypeError 1009"},
    };
    for (const Failing& f : failing) {
        // The calls run here, inside the scope of the locals that the lambdas hold by reference,
        // and each builds its own fresh element, so the rows do not influence one another.
        const RaisedError error = raised(f.run);
        EXPECT_EQ(error.className + " " + std::to_string(error.id), f.error) << f.what;
    }
}

}  // namespace
}  // namespace tolvane
