// The compiled XML, XMLList and QName classes on a started core: the
// settings accessors and the settings objects, the prototype functions with
// their receiver checks, the class-object functions, namespace's argument
// count, the constants and QName printing.
#include "tests/library/core/StartedCore.h"

#include "builtin.ids.h"

#include "library/core/CoreBodies.h"
#include "vm/objects/Namespace.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/strings/String.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>

namespace tolvane {
namespace {

// This order fixes how the expected strings below read: the four flags as listed, then the indent.
// "true true false true 2" therefore means that only ignoreWhitespace is off.
constexpr const char* kFlags[] = {"ignoreComments", "ignoreProcessingInstructions", "ignoreWhitespace",
                                  "prettyPrinting"};

// Tests reach the classes through script-level property reads and calls, so the helpers here take
// and return atoms. A test picks the AS3 method with inAs3, or the function object on the
// prototype with prototypeFunction.
class XmlClasses : public StartedCore {
protected:
    void SetUp() override
    {
        // The base has to run first, because the class closures below are taken from the toplevel
        // it provides.
        StartedCore::SetUp();
        xml = toplevel->xmlClass();
        xmlList = toplevel->xmlListClass();
        qname = toplevel->qnameClass();
        ASSERT_NE(xml, nullptr);
    }
    Atom key(const char* text) { return str(text); }
    std::string textOf(Atom value) { return text(value); }
    Atom parse(const char* source) { return construct(xml->toAtom(), {key(source)}); }
    Atom newObject() { return construct(toplevel->objectClass->toAtom()); }
    Atom newQName(std::initializer_list<Atom> args) { return construct(qname->toAtom(), args); }
    // obj.name, or obj.AS3::name.
    Atom read(Atom object, const char* property, bool inAs3 = false)
    {
        return inAs3 ? get(object, as3(property)) : get(object, property);
    }
    // obj.name(args...), or obj.AS3::name(args...).
    Atom invoke(Atom object, const char* property, std::initializer_list<Atom> args = {}, bool inAs3 = false)
    {
        return inAs3 ? callMethod(object, as3(property), args) : callMethod(object, property, args);
    }
    // The message of the error body raises (English text), checked against
    // class and id.
    std::string expectError(const std::function<void()>& body, const char* className, int32_t id)
    {
        // The checks are EXPECTs, so a body that raises nothing fails here but the calling test
        // goes on. The debugger wrapper surrounds only the body, and the message is returned for
        // callers that look into its wording.
        RaisedError error;
        withDebugger([&] { error = raised(body); });
        EXPECT_TRUE(error.raised) << "expected " << className << " " << id;
        EXPECT_EQ(error.className, className);
        EXPECT_EQ(error.id, id);
        return error.message;
    }
    // The enumerable names of the object's own properties, in for-in order.
    std::vector<std::string> ownNames(Atom object)
    {
        std::vector<std::string> names;
        ScriptObject* o = atomToObject(object);
        // nextNameIndex takes the previous index and gives the next one. Zero both starts the walk
        // and ends it, so an object without enumerable names yields an empty vector.
        for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i))
            names.push_back(textOf(o->nextName(i)));
        return names;
    }
    // An unchecked cast: the value must already be a namespace atom.
    static Namespace* nsOf(Atom value) { return static_cast<Namespace*>(atomPointer(value)); }
    // The environment that a compiled body needs when a test calls it directly and not through its
    // function object.
    static MethodEnv* childrenEnv() { return aot::builtin::directCallEnv(aot::builtin::XML::prototypeMethod::children); }
    static MethodEnv* listLengthEnv()
    {
        return aot::builtin::directCallEnv(aot::builtin::XMLList::prototypeMethod::length);
    }
    // The four flags and the indent, as read through the static getters.
    std::string settingsText() { return objectText(xml->toAtom()); }
    // The same of a settings object.
    std::string objectText(Atom o)
    {
        // Each flag is followed by a space and the indent closes the line, so the defaults print
        // as "true true true true 2".
        std::string out;
        for (const char* flag : kFlags)
            out += textOf(read(o, flag)) + " ";
        return out + textOf(read(o, "prettyIndent"));
    }
    Atom setSettings(std::initializer_list<Atom> args) { return invoke(xml->toAtom(), "setSettings", args); }
    // Yields the bare function object, so that a test can call it with a receiver of its choice,
    // even one of the wrong class.
    Atom prototypeFunction(ClassClosure* cls, const char* property) { return read(cls->get_prototype(), property); }

    ClassClosure* xml = nullptr;
    ClassClosure* xmlList = nullptr;
    ClassClosure* qname = nullptr;
};

TEST_F(XmlClasses, NewXmlFromTextNoLongerRaisesAndKeepsItsClass)
{
    const Atom x = parse("<a><b/></a>");
    XMLObject* object = asXMLObject(x);
    ASSERT_NE(object, nullptr);
    // The delegate is the XML class's own prototype, which is how the test sees that the object
    // got the right class.
    EXPECT_EQ(object->getDelegate(), xml->prototypePtr());
    EXPECT_EQ(textOf(invoke(x, "toXMLString")), "<a>\n  <b/>\n</a>");
}

TEST_F(XmlClasses, TheSumOfTwoXmlValuesIsANewListOfBoth)
{
    // This local hides the fixture's member of the same name and holds an atom, not a closure.
    const Atom xml = toplevel->xmlClass()->toAtom();
    const Atom a = construct(xml, {str("<a>1</a>")});
    const Atom b = construct(xml, {str("<b>2</b>")});
    const Atom sum = core->add(a, b);
    XMLListObject* list = asXMLListObject(sum);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->length(), 2u);
    // Atoms are compared, not text: the list holds the very objects that were added, not copies.
    EXPECT_EQ(list->itemAt(0)->toAtom(), a);
    EXPECT_EQ(list->itemAt(1)->toAtom(), b);
    // A list and a value: the list's items, then the value, in a new list.
    const Atom longer = core->add(sum, construct(xml, {str("<c/>")}));
    ASSERT_NE(asXMLListObject(longer), nullptr);
    EXPECT_NE(longer, sum);
    EXPECT_EQ(asXMLListObject(longer)->length(), 3u);
    // The first sum still has two items, so adding to a list does not append in place.
    EXPECT_EQ(list->length(), 2u);
    // XML and a string concatenate.
    EXPECT_EQ(text(core->add(a, str("!"))), "1!");
}

TEST_F(XmlClasses, TheStaticAccessorsReadAndWriteTheirOwnSettingOnly)
{
    // The steps below build on one another, starting from the defaults. ignoreWhitespace is
    // switched back on before prettyPrinting goes off, so each string shows just the setting under
    // test.
    EXPECT_EQ(settingsText(), "true true true true 2");
    set(xml->toAtom(), "ignoreWhitespace", kFalseAtom);
    EXPECT_EQ(settingsText(), "true true false true 2");
    set(xml->toAtom(), "ignoreWhitespace", kTrueAtom);
    set(xml->toAtom(), "prettyPrinting", kFalseAtom);
    EXPECT_EQ(settingsText(), "true true true false 2");
    set(xml->toAtom(), "prettyIndent", core->intToAtom(-1));
    // A negative indent is stored as given and not clamped to zero.
    EXPECT_EQ(settingsText(), "true true true false -1");
    // The native getter must see the value that was written through the script property.
    EXPECT_EQ(static_cast<XMLClass*>(xml)->get_prettyIndent(), -1);
}

TEST_F(XmlClasses, SetSettingsWithoutAnObjectRestoresTheDefaults)
{
    // Both forms are tried: an empty argument list and an explicit null. Each round first changes
    // a flag and the indent, so finding the defaults afterwards proves a reset and not an
    // untouched state.
    for (bool withNull : {false, true}) {
        set(xml->toAtom(), "ignoreComments", kFalseAtom);
        set(xml->toAtom(), "prettyIndent", core->intToAtom(9));
        EXPECT_EQ(setSettings(withNull ? std::initializer_list<Atom>{kNullObjectAtom} : std::initializer_list<Atom>{}),
                  kUndefinedAtom);
        EXPECT_EQ(settingsText(), "true true true true 2") << (withNull ? "null" : "no argument");
    }
}

TEST_F(XmlClasses, SetSettingsTakesBooleansAndNumbersOnly)
{
    // One settings object and its outcome: the properties to set on it, and the text settingsText
    // must give once it was passed to setSettings.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, Atom>> fields;
        const char* expected;
    };
    const double big = 4294967298.0;  // ToInt32 wraps: 2
    // The cases' lists live outside the collected heap: their boxed numbers
    // and strings are kept by a root.
    const RootedAtoms kept(gc, {number(4.9), key("false"), key("8"),
                                number(std::numeric_limits<double>::quiet_NaN()), number(-3.7), number(big)});
    // Fractions lose their decimals toward zero, so 4.9 gives 4 and -3.7 gives -3, while NaN gives
    // 0. Values of the wrong type are ignored and not converted: the string "false" leaves
    // prettyPrinting on, the string "8" leaves the indent at 2, and the number 0 does not clear a
    // flag.
    const Case cases[] = {
        {"flag and fraction", {{"ignoreComments", kFalseAtom}, {"prettyIndent", kept[0]}}, "false true true true 4"},
        {"strings", {{"prettyPrinting", kept[1]}, {"prettyIndent", kept[2]}}, "true true true true 2"},
        {"number for a flag, null", {{"ignoreWhitespace", core->intToAtom(0)}, {"prettyIndent", kNullObjectAtom}},
         "true true true true 2"},
        {"NaN", {{"prettyIndent", kept[3]}}, "true true true true 0"},
        {"negative", {{"prettyIndent", kept[4]}}, "true true true true -3"},
        {"wraps", {{"prettyIndent", kept[5]}}, "true true true true 2"},
        {"only prettyPrinting", {{"prettyPrinting", kFalseAtom}}, "true true true false 2"},
    };
    for (const Case& c : cases) {
        // The empty list means a call without arguments, which restores the defaults, so no case
        // inherits settings from the one before.
        setSettings({});
        // A fresh object carries only the fields of this case. The settings it does not mention
        // must still show their defaults.
        const Atom o = newObject();
        for (const auto& [name, value] : c.fields)
            set(o, name, value);
        setSettings({o});
        EXPECT_EQ(settingsText(), c.expected) << c.what;
    }
}

TEST_F(XmlClasses, SettingsObjectsAreNewAndTheDefaultsNeverChange)
{
    set(xml->toAtom(), "ignoreProcessingInstructions", kFalseAtom);
    set(xml->toAtom(), "prettyIndent", core->intToAtom(5));
    // Two calls with nothing changed in between must still give distinct objects.
    const Atom first = invoke(xml->toAtom(), "settings");
    const Atom second = invoke(xml->toAtom(), "settings");
    EXPECT_NE(first, second);
    EXPECT_EQ(objectText(first), "true false true true 5");
    // The five properties in the order of the literal.
    EXPECT_EQ(ownNames(first).size(), 5u);
    // The current settings are false and 5 at this point, yet defaultSettings reports true and 2.
    EXPECT_EQ(objectText(invoke(xml->toAtom(), "defaultSettings")), "true true true true 2");
    // A settings object can be handed back to setSettings, which here undoes the two changes made
    // at the start.
    setSettings({invoke(xml->toAtom(), "defaultSettings")});
    EXPECT_EQ(objectText(invoke(xml->toAtom(), "settings")), "true true true true 2");
    // The AS3 statics answer the same.
    EXPECT_EQ(objectText(invoke(xml->toAtom(), "settings", {}, true)), "true true true true 2");
}

TEST_F(XmlClasses, ConstantsAndEnumerableNames)
{
    // Length on the class object is a constant, unrelated to any value's item count. QName has 2,
    // matching the namespace and name that its constructor takes in these tests.
    EXPECT_EQ(read(xml->toAtom(), "length"), core->intToAtom(1));
    EXPECT_EQ(read(xmlList->toAtom(), "length"), core->intToAtom(1));
    EXPECT_EQ(read(qname->toAtom(), "length"), core->intToAtom(2));
    std::vector<std::string> statics = ownNames(xml->toAtom());
    // Sorting keeps the check independent of for-in order. The flags, the indent and length can be
    // read on the class but must not turn up among the enumerable names.
    std::sort(statics.begin(), statics.end());
    EXPECT_EQ(statics, (std::vector<std::string>{"defaultSettings", "setSettings", "settings"}));
    // The prototype functions can be read by name, yet for-in over a prototype must find none of
    // them.
    for (ClassClosure* cls : {xml, xmlList, qname})
        EXPECT_TRUE(ownNames(cls->get_prototype()).empty()) << textOf(read(cls->toAtom(), "toString"));
    EXPECT_TRUE(ownNames(xmlList->toAtom()).empty());
}

TEST_F(XmlClasses, PrototypesAnswerForThemselves)
{
    for (ClassClosure* cls : {xml, xmlList, qname}) {
        const Atom prototype = cls->get_prototype();
        // Each prototype passes its own function's receiver check and prints as empty text.
        EXPECT_EQ(textOf(call(prototypeFunction(cls, "toString"), prototype)), "");
    }
    for (ClassClosure* cls : {xml, xmlList}) {
        const Atom prototype = cls->get_prototype();
        EXPECT_EQ(call(prototypeFunction(cls, "hasOwnProperty"), prototype, {key("toString")}), kTrueAtom);
        // The settings function is a static and lives on the class object, so the prototype does
        // not own it.
        EXPECT_EQ(call(prototypeFunction(cls, "hasOwnProperty"), prototype, {key("settings")}), kFalseAtom);
        EXPECT_EQ(call(prototypeFunction(cls, "propertyIsEnumerable"), prototype, {key("toString")}),
                  kFalseAtom);
    }
}

// Object.prototype's functions come from the entry script's own body.
TEST_F(XmlClasses, PrototypesShareObjectsValueOf)
{
    const Atom objectValueOf = read(toplevel->objectClass->get_prototype(), "valueOf");
    ASSERT_NE(objectValueOf, kUndefinedAtom) << "the entry script installs Object.prototype's functions";
    // Equal atoms mean one shared function object, not a function per class that behaves alike.
    EXPECT_EQ(prototypeFunction(xml, "valueOf"), objectValueOf);
    EXPECT_EQ(prototypeFunction(xmlList, "valueOf"), objectValueOf);
    const Atom x = parse("<a/>");
    EXPECT_EQ(call(prototypeFunction(xml, "valueOf"), x), x);
    // QName's prototype has toString of its own, and no valueOf.
    const Atom hasOwn = read(qname->get_prototype(), "hasOwnProperty");
    EXPECT_EQ(call(hasOwn, qname->get_prototype(), {key("valueOf")}), kFalseAtom);
    EXPECT_EQ(call(hasOwn, qname->get_prototype(), {key("toString")}), kTrueAtom);
}

TEST_F(XmlClasses, PrototypeFunctionsCheckTheirReceiver)
{
    const Atom x = parse("<a><b>1</b><b>2</b></a>");
    const Atom list = read(x, "b");
    ASSERT_NE(asXMLListObject(list), nullptr);
    const Atom children = prototypeFunction(xml, "children");
    // The body itself, entered with null or undefined as this (a call
    // through the function object puts its outermost scope there).
    for (Atom receiver : {kUndefinedAtom, kNullObjectAtom}) {
        // Error 1009 is the null check in the body, reached only by this direct entry.
        expectError([&] { aot::builtin::XML::prototype::children(receiver, childrenEnv()); }, "TypeError", 1009);
        expectError([&] { aot::builtin::XMLList::prototype::length(receiver, listLengthEnv()); }, "TypeError", 1009);
    }
    expectError([&] { call(children, newObject()); }, "TypeError", 1034);
    // Through the function object the outermost scope replaces undefined. That is an object but
    // not XML, hence the conversion error 1034 and not 1009.
    expectError([&] { call(children, kUndefinedAtom); }, "TypeError", 1034);
    // A single XML value is no XMLList, so the list's functions refuse it as well.
    expectError([&] { call(prototypeFunction(xmlList, "copy"), x); }, "TypeError", 1034);
    // QName's toString reports a foreign receiver with 1004, and its message names the function.
    // Null gets the same error, not a null error.
    const std::string message =
        expectError([&] { call(prototypeFunction(qname, "toString"), core->intToAtom(5)); }, "TypeError", 1004);
    EXPECT_NE(message.find("QName.prototype.toString"), std::string::npos) << message;
    expectError([&] { call(prototypeFunction(qname, "toString"), kNullObjectAtom); }, "TypeError", 1004);
    // The forwarding rows give the AS3 methods' results.
    EXPECT_EQ(asXMLListObject(call(children, x))->length(), 2u);
    EXPECT_EQ(textOf(call(prototypeFunction(xmlList, "toXMLString"), list)), "<b>1</b>\n<b>2</b>");
    EXPECT_EQ(textOf(call(prototypeFunction(xml, "toString"), x)), "<a>\n  <b>1</b>\n  <b>2</b>\n</a>");
}

TEST_F(XmlClasses, LengthIsOneForXmlAndTheCountForLists)
{
    const Atom x = parse("<a><b/><b/><b/></a>");
    // An XML value counts as one item however many children it has, here three.
    EXPECT_EQ(call(prototypeFunction(xml, "length"), x), core->intToAtom(1));
    EXPECT_EQ(invoke(x, "length", {}, true), core->intToAtom(1));
    const Atom three = read(x, "b");
    // A name without a match gives an empty list, not undefined, so methods can still be called on
    // it.
    const Atom none = read(x, "c");
    EXPECT_EQ(call(prototypeFunction(xmlList, "length"), three), core->intToAtom(3));
    EXPECT_EQ(invoke(three, "length", {}, true), core->intToAtom(3));
    EXPECT_EQ(invoke(none, "length", {}, true), core->intToAtom(0));
    // Unlike length, name needs a list of exactly one item, so the empty list raises.
    expectError([&] { invoke(none, "name", {}, true); }, "TypeError", 1086);
}

TEST_F(XmlClasses, XmlListNativesAnswerThroughTheClass)
{
    const Atom list = read(parse("<a><b>1</b><b>2</b><c><d/></c></a>"), "b");
    // Item indexes count as own properties: two items give "0" and "1", and "2" is past the end.
    EXPECT_EQ(invoke(list, "hasOwnProperty", {key("1")}, true), kTrueAtom);
    EXPECT_EQ(invoke(list, "hasOwnProperty", {key("2")}, true), kFalseAtom);
    // Text items join; two elements are complex content, printed.
    EXPECT_EQ(textOf(invoke(invoke(list, "text", {}, true), "toString", {}, true)), "12");
    EXPECT_EQ(textOf(invoke(list, "toString", {}, true)), "<b>1</b>\n<b>2</b>");
}

TEST_F(XmlClasses, NamespacePassesTheArgumentCount)
{
    // Without an argument the element's own namespace; with undefined the
    // prefix "undefined", which is not declared. The arguments object is
    // an Array.
    const Atom x = parse("<p:a xmlns:p='urn:p'/>");
    const Atom own = invoke(x, "namespace", {}, true);
    ASSERT_TRUE(isNamespaceAtom(own));
    EXPECT_EQ(textOf(nsOf(own)->getURI()->toAtom()), "urn:p");
    // The same atom comes back by both routes, the AS3 method and the prototype function.
    EXPECT_EQ(call(prototypeFunction(xml, "namespace"), x), own);
    // An explicit undefined must count as an argument. If the count were lost on the way, this
    // call would return the element's own namespace.
    EXPECT_EQ(invoke(x, "namespace", {kUndefinedAtom}, true), kUndefinedAtom);
    EXPECT_EQ(call(prototypeFunction(xml, "namespace"), x, {kUndefinedAtom}), kUndefinedAtom);
    EXPECT_EQ(textOf(nsOf(invoke(x, "namespace", {key("p")}, true))->getURI()->toAtom()), "urn:p");
    // A one-item list (a public "*" would match only unqualified children).
    const Atom one = invoke(parse("<r><p:a xmlns:p='urn:p'/></r>"), "children", {}, true);
    // Another document's element: an equal namespace, not the same object.
    const Atom listOwn = call(prototypeFunction(xmlList, "namespace"), one);
    ASSERT_TRUE(isNamespaceAtom(listOwn));
    EXPECT_EQ(textOf(nsOf(listOwn)->getURI()->toAtom()), "urn:p");
}

TEST_F(XmlClasses, ValueOfIsTheReceiver)
{
    const Atom x = parse("<a/>");
    const Atom list = read(parse("<r><a/></r>"), "a");
    const Atom q = newQName({key("urn:q"), key("n")});
    // Atoms are compared, so a copy with equal content would fail.
    EXPECT_EQ(invoke(x, "valueOf", {}, true), x);
    EXPECT_EQ(invoke(list, "valueOf", {}, true), list);
    EXPECT_EQ(invoke(q, "valueOf", {}, true), q);
}

TEST_F(XmlClasses, QNamePrinting)
{
    struct Case {
        Atom ns;
        const char* expected;
    };
    // A null namespace stands for any namespace and prints as "*::", while an empty one prints the
    // bare name without a separator.
    const Case plain[] = {
        {kNullObjectAtom, "*::a"},
        {key(""), "a"},
    };
    for (const Case& c : plain) {
        const Atom q = newQName({c.ns, key("a")});
        EXPECT_EQ(textOf(invoke(q, "toString", {}, true)), c.expected);
        EXPECT_EQ(textOf(call(prototypeFunction(qname, "toString"), q)), c.expected);
    }
    // A URI is shortened through String's own charCodeAt and substr.
    ClassClosure* stringClass = toplevel->stringClass.value();
    ASSERT_NE(stringClass, nullptr);
    // The URI cases below depend on this function being installed on String's prototype, so the
    // test stops here if it is absent.
    ASSERT_NE(read(stringClass->get_prototype(), "charCodeAt"), kUndefinedAtom);
    // The code units sit around the edges of Unicode's private use area, U+E000 to U+F8FF. A
    // trailing unit inside it is cut off, so "ns" plus 0xE001 prints as "ns". 0xF900 is the first
    // one past the area and stays. A URI made of 0xF8FF alone becomes empty and prints like no
    // namespace.
    const uint16_t marked[] = {'n', 's', 0xE001};
    const uint16_t kept[] = {'n', 's', 0xF900};
    const uint16_t onlyMark[] = {0xF8FF};
    // The arrays have no terminator, so each length is passed by hand. For the kept unit the
    // expected text holds a backslash and "uF900", not the character itself.
    const struct {
        Atom ns;
        std::string expected;
    } uris[] = {
        {key("ns"), "ns::a"},
        {core->newStringFromUtf16(marked, 3)->toAtom(), "ns::a"},
        {core->newStringFromUtf16(kept, 3)->toAtom(), "ns\\uF900::a"},
        {core->newStringFromUtf16(onlyMark, 1)->toAtom(), "a"},
    };
    for (const auto& c : uris) {
        const Atom q = newQName({c.ns, key("a")});
        EXPECT_EQ(textOf(invoke(q, "toString", {}, true)), c.expected);
    }
}

}  // namespace
}  // namespace tolvane
