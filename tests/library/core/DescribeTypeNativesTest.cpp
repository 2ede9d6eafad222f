// The reflection natives of the core block's package, reached by name and
// called as content calls them: the qualified names over the started core's
// own classes, and describeTypeJSON over a core class and the classes of an
// application block (its lists are the core's Arrays).
#include "tests/library/core/DescribedBlock.h"

#include "builtin.ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using DescribeTypeNatives = StartedCore;

// The two functions are fetched from their package as values and called with an undefined
// receiver, so they must work from their argument alone.
TEST_F(DescribeTypeNatives, QualifiedNamesOfValuesAndTheirSuperclasses)
{
    const Atom className = global("getQualifiedClassName", "tolvane");
    const Atom superclassName = global("getQualifiedSuperclassName", "tolvane");
    ASSERT_TRUE(isObjectAtom(className) && !atomIsNull(className));
    ASSERT_TRUE(isObjectAtom(superclassName) && !atomIsNull(superclassName));
    struct Case {
        Atom value;
        const char* name;
        const char* superclass;  // "null" for none
    };
    // A class object is named after itself and its superclass is that of its instances, so the
    // class TypeError and an instance of RangeError both answer Error. The class Object has no
    // superclass. A class in a package gets its name after "::", and for numbers the name depends
    // on the value: 5 is int, 0.5 is Number.
    const Case cases[] = {
        {integerToAtom(5), "int", "Object"},
        {number(0.5), "Number", "Object"},
        {str("s"), "String", "Object"},
        {kUndefinedAtom, "void", "null"},
        {kNullObjectAtom, "null", "null"},
        {global("Object"), "Object", "null"},
        {global("TypeError"), "TypeError", "Error"},
        {global("Vector", "__AS3__.vec"), "__AS3__.vec::Vector", "Object"},
        {construct(global("RangeError")), "RangeError", "Error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(call(className, kUndefinedAtom, {c.value})), c.name);
        // A superclass that is null is compared through its text, so it reads as "null" in the
        // table.
        EXPECT_EQ(text(call(superclassName, kUndefinedAtom, {c.value})), c.superclass) << c.name;
    }
}

// The helpers flatten the description's lists into C++ strings, so one comparison covers several
// properties and a failure prints them readably.
class DescribeTypeJSON : public DescribedBlock {
protected:
    std::vector<std::string> texts(Atom list)
    {
        std::vector<std::string> out;
        for (Atom element : elements(list))
            out.push_back(text(element));
        return out;
    }
    // The member of a list with this name; undefined when it is missing.
    Atom member(Atom list, const std::string& memberName)
    {
        // Returns the first entry with the name. A missing one is recorded as a failure and the
        // test goes on with undefined, so what it reads from the result afterwards says nothing
        // more.
        for (Atom m : elements(list)) {
            if (text(get(m, "name")) == memberName)
                return m;
        }
        ADD_FAILURE() << memberName << " is not listed";
        return kUndefinedAtom;
    }
    // "type" with "?" when optional, for each parameter.
    std::vector<std::string> parameters(Atom list)
    {
        // Keeps the declared order. A type String that may be left out becomes "String?", and an
        // untyped optional one "*?".
        std::vector<std::string> out;
        for (Atom p : elements(list))
            out.push_back(text(get(p, "type")) + (get(p, "optional") == kTrueAtom ? "?" : ""));
        return out;
    }
    // "name key=value ..." for each metadata entry.
    std::vector<std::string> metadata(Atom list)
    {
        // A metadata item without a key has an empty key text, so it shows as " =value": an entry
        // Info with kind="gadget" and a bare "plain" becomes "Info kind=gadget =plain".
        std::vector<std::string> out;
        for (Atom entry : elements(list)) {
            std::string line = text(get(entry, "name"));
            for (Atom item : elements(get(entry, "value")))
                line += " " + text(get(item, "key")) + "=" + text(get(item, "value"));
            out.push_back(line);
        }
        return out;
    }
    // (name, access, type, declaredBy) of an accessor or (name, returnType,
    // declaredBy) of a method, with its uri.
    std::string accessorText(Atom a)
    {
        return text(get(a, "name")) + " " + text(get(a, "access")) + " " + text(get(a, "type")) + " by "
               + text(get(a, "declaredBy")) + " uri " + text(get(a, "uri"));
    }
    // The parameters appear as a count only, as in "fit(2):Boolean by Gadget uri urn:tools". A
    // null uri reads as "null".
    std::string methodText(Atom m)
    {
        return text(get(m, "name")) + "(" + std::to_string(parameters(get(m, "parameters")).size()) + "):"
               + text(get(m, "returnType")) + " by " + text(get(m, "declaredBy")) + " uri " + text(get(m, "uri"));
    }
};

TEST_F(DescribeTypeJSON, ACoreClassAndItsInstances)
{
    const Atom typeError = global("TypeError");
    // Without the instances flag a class is described as the object it is, so its bases are Class
    // and Object. With the flag, below, the bases are those of its instances: Error and Object. In
    // neither case is the type itself in the list.
    const Atom statics = describeJSON(typeError, all);
    EXPECT_EQ(text(get(statics, "name")), "TypeError");
    EXPECT_EQ(get(statics, "isStatic"), kTrueAtom);
    EXPECT_EQ(texts(get(get(statics, "traits"), "bases")), (std::vector<std::string>{"Class", "Object"}));

    const Atom instances = describeJSON(typeError, all | useInstances);
    EXPECT_EQ(text(get(instances, "name")), "TypeError");
    EXPECT_EQ(get(instances, "isStatic"), kFalseAtom);
    EXPECT_EQ(get(instances, "isDynamic"), kTrueAtom);
    const Atom traits = get(instances, "traits");
    EXPECT_EQ(texts(get(traits, "bases")), (std::vector<std::string>{"Error", "Object"}));
    EXPECT_TRUE(elements(get(traits, "interfaces")).empty());
    EXPECT_TRUE(elements(get(traits, "metadata")).empty()) << "native metadata of the core block is hidden";
    EXPECT_EQ(parameters(get(traits, "constructor")), (std::vector<std::string>{"*?", "*?"}));

    std::vector<std::string> variables;
    for (Atom v : elements(get(traits, "variables")))
        variables.push_back(text(get(v, "name")) + " " + text(get(v, "access")) + " " + text(get(v, "type")));
    // Sorted because the order of the variables follows the hashing of a name table and is no part
    // of what is tested here.
    std::sort(variables.begin(), variables.end());
    EXPECT_EQ(variables, (std::vector<std::string>{"message readwrite *", "name readwrite *"}))
        << "Error's private slot is not listed";
    // ASSERT and not EXPECT, because the next line takes element 0. The size also proves that
    // nothing else is listed.
    ASSERT_EQ(elements(get(traits, "accessors")).size(), 1u);
    EXPECT_EQ(accessorText(elements(get(traits, "accessors"))[0]), "errorID readonly int by Error uri null");
    ASSERT_EQ(elements(get(traits, "methods")).size(), 1u);
    const Atom getStackTrace = elements(get(traits, "methods"))[0];
    EXPECT_EQ(methodText(getStackTrace), "getStackTrace(0):String by Error uri null");
    EXPECT_TRUE(isObjectAtom(get(getStackTrace, "parameters")) && !atomIsNull(get(getStackTrace, "parameters")))
        << "no parameters is an empty list, not null";
    // A member without metadata has null here, whereas the class-level list checked above is
    // present and empty.
    EXPECT_EQ(get(getStackTrace, "metadata"), kNullObjectAtom);

    // The description of an error instance is that of the class's instances.
    EXPECT_EQ(text(get(describeJSON(construct(typeError), all), "name")), "TypeError");
    // The instances flag applies to class objects. For a value that is already an instance the
    // answer is null, not the description of its class.
    EXPECT_EQ(describeJSON(construct(typeError), all | useInstances), kNullObjectAtom);
}

TEST_F(DescribeTypeJSON, AnApplicationClassWithMetadataInterfacesAccessorsAndMethods)
{
    const Atom traits = get(describeJSON(gadgetClass(), all | useInstances), "traits");
    EXPECT_EQ(texts(get(traits, "bases")), (std::vector<std::string>{"Part", "Object"}));
    EXPECT_EQ(texts(get(traits, "interfaces")), (std::vector<std::string>{"IUse"}));
    EXPECT_EQ(metadata(get(traits, "metadata")),
              (std::vector<std::string>{"Info kind=gadget =plain", "native cls=GadgetClass"}))
        << "native metadata of application code is described";
    EXPECT_EQ(parameters(get(traits, "constructor")), (std::vector<std::string>{"int", "String?"}));

    // weight is declared in Part and yet listed for Gadget, so the list covers inherited variables
    // along with their metadata.
    const Atom weight = member(get(traits, "variables"), "weight");
    EXPECT_EQ(text(get(weight, "access")) + " " + text(get(weight, "type")), "readwrite Number");
    EXPECT_EQ(metadata(get(weight, "metadata")), (std::vector<std::string>{"Unit =kg"})) << "inherited from Part";
    EXPECT_EQ(accessorText(member(get(traits, "accessors"), "label")), "label readonly String by Gadget uri null");
    // fit is declared in a namespace, whose uri the description carries. For label above, which
    // has none, the uri is null.
    const Atom fit = member(get(traits, "methods"), "fit");
    EXPECT_EQ(methodText(fit), "fit(2):Boolean by Gadget uri urn:tools");
    EXPECT_EQ(parameters(get(fit, "parameters")), (std::vector<std::string>{"int", "String?"}));
    EXPECT_EQ(metadata(get(fit, "metadata")), (std::vector<std::string>{"Check level=2"}));

    // Without the root-class and base-namespace filters, Object's AS3
    // methods are listed under their namespace.
    const uint32_t unfiltered = all & ~(flag("HIDE_OBJECT") | flag("HIDE_NSURI_METHODS"));
    const Atom methods = get(get(describeJSON(gadgetClass(), unfiltered | useInstances), "traits"), "methods");
    // This local hides the fixture's helper as3 for the rest of the test.
    const std::string as3 = std::string(aot::builtin::kAS3NamespaceUri);
    for (const char* name : {"hasOwnProperty", "isPrototypeOf", "propertyIsEnumerable"})
        EXPECT_EQ(methodText(member(methods, name)), std::string(name) + "(1):Boolean by Object uri " + as3);
    // Gadget's own fit and the three methods of Object.
    EXPECT_EQ(elements(methods).size(), 4u);
}

TEST_F(DescribeTypeJSON, FlagsChooseTheLists)
{
    const Atom cls = gadgetClass();
    // Without INCLUDE_TRAITS there is no traits object at all.
    EXPECT_EQ(get(describeJSON(cls, all & ~flag("INCLUDE_TRAITS")), "traits"), kNullObjectAtom);
    struct Case {
        const char* flag;  // left out of ZINTH10_FLAGS
        const char* list;  // then null
    };
    const Case cases[] = {
        {"INCLUDE_BASES", "bases"},         {"INCLUDE_INTERFACES", "interfaces"},
        {"INCLUDE_VARIABLES", "variables"}, {"INCLUDE_ACCESSORS", "accessors"},
        {"INCLUDE_METHODS", "methods"},     {"INCLUDE_METADATA", "metadata"},
        {"INCLUDE_CONSTRUCTOR", "constructor"},
    };
    for (const Case& c : cases) {
        // The same list is read with and without its flag. The first must not be null, or the null
        // of the second would prove nothing about the flag.
        const Atom with = get(describeJSON(cls, all | useInstances), "traits");
        const Atom without = get(describeJSON(cls, (all & ~flag(c.flag)) | useInstances), "traits");
        EXPECT_FALSE(atomIsNull(get(with, c.list))) << c.list;
        // A list that is left out is null and not empty, so a reader can tell "not asked for" from
        // "nothing there".
        EXPECT_EQ(get(without, c.list), kNullObjectAtom) << c.flag;
    }
    // Without INCLUDE_METADATA members carry no metadata either.
    const Atom bare = get(describeJSON(cls, (all & ~flag("INCLUDE_METADATA")) | useInstances), "traits");
    // fit has metadata when the flag is set, so the null here comes from the flag.
    EXPECT_EQ(get(member(get(bare, "methods"), "fit"), "metadata"), kNullObjectAtom);

    // Values without a class: void, null, int and Number.
    struct Named {
        Atom value;
        const char* name;
    };
    // Each value is described as an instance of its type, so isStatic is false, and asking for the
    // instances of something that is no class gives null.
    for (const Named& n : {Named{kUndefinedAtom, "void"}, Named{kNullObjectAtom, "null"},
                           Named{integerToAtom(5), "int"}, Named{number(0.5), "Number"}}) {
        const Atom type = describeJSON(n.value, all);
        EXPECT_EQ(text(get(type, "name")), n.name);
        EXPECT_EQ(get(type, "isStatic"), kFalseAtom) << n.name;
        EXPECT_EQ(describeJSON(n.value, all | useInstances), kNullObjectAtom) << n.name;
    }
}

}  // namespace
}  // namespace tolvane
