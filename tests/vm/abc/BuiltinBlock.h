// A builtin block made with the test builder: Object first (the first class
// without base), then the classes the machine binds by name, each with its
// own initialisers, and one script. Tests add their own classes after them.
#pragma once

#include "tests/support/abc/AbcBuilder.h"

#include "vm/compiled/NativeClassEntry.h"
#include "vm/objects/ObjectLayout.h"

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

struct TestClass {
    TestClass(std::string name, std::string base = "Object", uint8_t flags = abctest::ClassFlag::Sealed)
        : name(std::move(name)), base(std::move(base)), flags(flags)
    {
    }

    std::string name;
    std::string base;  // "" for none
    uint8_t flags;
    std::vector<abctest::Trait> instanceTraits;
    std::vector<abctest::Trait> classTraits;
    std::vector<uint32_t> interfaces;
    uint32_t protectedNs = 0;
};

// A block whose one script defines every class added through
// addTestClass, so that other blocks of the domain find them.
struct TestBlock : abctest::AbcBuilder {
    std::vector<abctest::Trait> scriptTraits;

    std::vector<uint8_t> bytesWithScript()
    {
        abctest::ScriptSpec script;
        script.init = method(abctest::MethodSpec{});
        script.traits = scriptTraits;
        this->script(script);
        return bytes();
    }
};

// A method body with the sizes of a one-instruction method.
inline abctest::BodySpec makeBody(uint32_t method, std::vector<uint8_t> code)
{
    abctest::BodySpec body;
    body.method = method;
    body.maxStack = 1;
    body.code = std::move(code);
    return body;
}

// Adds a class with fresh initialisers; answers its class index.
inline uint32_t addTestClass(TestBlock& b, const TestClass& spec)
{
    abctest::ClassSpec c;
    c.name = b.qname("", spec.name);
    c.superName = spec.base.empty() ? 0 : b.qname("", spec.base);
    c.flags = spec.flags;
    c.protectedNs = spec.protectedNs;
    c.interfaces = spec.interfaces;
    c.iinit = b.method(abctest::MethodSpec{});
    c.cinit = b.method(abctest::MethodSpec{});
    c.instanceTraits = spec.instanceTraits;
    c.classTraits = spec.classTraits;
    const uint32_t index = b.addClass(c);
    b.scriptTraits.push_back(abctest::Trait::classTrait(c.name, 0, index));
    return index;
}

// The classes of the test builtin block after Object (class index 0), in
// class-index order.
inline constexpr const char* kBuiltinClassNames[] = {
    "Class",  "Function",      "Array",      "Boolean",       "Date",         "Error",   "Math", "MethodClosure",
    "Namespace", "Number",     "QName",      "RegExp",        "String",       "Vector",  "Vector$double",
    "Vector$int", "Vector$object", "Vector$uint", "XMLList",  "XML",          "int",     "uint"};
inline constexpr uint32_t kBuiltinClassCount = 1 + std::size(kBuiltinClassNames);

// The native-class records of the test builtin block, as the generator
// writes them for the real one: every class object is a plain class object
// (its slots after the class object's fields), and the instances of Class
// are class objects. Array's class object constructs its own instances.
inline std::vector<NativeClassEntry> builtinClassEntries()
{
    std::vector<NativeClassEntry> entries;
    for (uint32_t index = 0; index < kBuiltinClassCount; ++index) {
        NativeClassEntry entry{};
        entry.classIndex = static_cast<int32_t>(index);
        entry.classSize = ObjectLayout::kClassClosureSize;
        entry.classSlotsOffset = ObjectLayout::kClassClosureSize;
        const std::string_view name = index == 0 ? "Object" : kBuiltinClassNames[index - 1];
        if (name == "Class") {
            entry.instanceSize = ObjectLayout::kClassClosureSize;
            entry.instanceSlotsOffset = ObjectLayout::kClassClosureSize;
        }
        if (name == "Array")
            entry.ownConstruct = NativeClassEntry::kOwnConstruct;
        entries.push_back(entry);
    }
    return entries;
}

inline void addBuiltinClasses(TestBlock& b)
{
    using abctest::ClassFlag::Final;
    using abctest::ClassFlag::Sealed;
    addTestClass(b, {"Object", "", 0});
    for (const char* name : kBuiltinClassNames) {
        TestClass spec(name);
        const std::string text = name;
        spec.flags = (text == "XML" || text == "XMLList" || text == "Array") ? 0 : Sealed;
        if (text == "int" || text == "uint" || text == "Number" || text == "Boolean" || text == "String"
            || text == "Class")
            spec.flags |= Final;
        addTestClass(b, spec);
    }
}

inline std::vector<uint8_t> builtinBlockBytes()
{
    TestBlock b;
    addBuiltinClasses(b);
    return b.bytesWithScript();
}

}  // namespace tolvane
