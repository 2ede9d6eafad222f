// The fixture of the regular-expression and String-class tests: a toplevel
// whose RegExp class (builtin class 32) and String class are the real class
// objects, with helpers that make patterns and read match arrays as text.
#pragma once

#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/PoolObject.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/regexp/PcreAdapter.h"
#include "vm/values/regexp/RegExpClass.h"
#include "vm/values/regexp/RegExpObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringClass.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class RegExpFixture : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        regExpClass = static_cast<RegExpClass*>(runtime->newClass(
            builtinPool->classAt(Toplevel::kRegExpClassIndex), nullptr,
            [](VTable* v) -> ClassClosure* { return RegExpClass::create(v); }));
        toplevel->setBuiltinClass(Toplevel::kRegExpClassIndex, regExpClass);
        for (uint32_t index = 0; index < builtinClassNames().size(); ++index) {
            if (builtinClassNames()[index] == "String")
                stringClass = static_cast<StringClass*>(runtime->newClass(
                    builtinPool->classAt(index), nullptr,
                    [](VTable* v) -> ClassClosure* { return StringClass::create(v); }));
        }
    }
    void TearDown() override
    {
        PcrePattern::setJitDisabled(false);
        ToplevelTest::TearDown();
    }

    // new RegExp(pattern, flags); flags null: not given.
    RegExpObject* regExp(std::string_view pattern, const char* flags = nullptr)
    {
        return regExpOf(utf8(pattern), flags ? utf8(flags) : nullptr);
    }
    RegExpObject* regExpOf(String* pattern, String* flags)
    {
        Atom argv[] = {kNullObjectAtom, pattern->toAtom(), flags ? flags->toAtom() : kUndefinedAtom};
        return asRegExp(regExpClass->construct(flags ? 2 : 1, argv));
    }
    static RegExpObject* asRegExp(Atom value)
    {
        EXPECT_TRUE(isNonNullObject(value));
        auto* object = dynamic_cast<RegExpObject*>(atomToObject(value));
        EXPECT_NE(object, nullptr);
        return object;
    }
    // A string of UTF-8 text (16-bit when it needs it).
    String* utf8(std::string_view text) { return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), false); }
    // The elements of an array as text, "<undefined>" for undefined.
    std::vector<std::string> elements(Atom array)
    {
        std::vector<std::string> out;
        EXPECT_TRUE(isNonNullObject(array));
        if (!isNonNullObject(array))
            return out;
        auto* a = dynamic_cast<ArrayObject*>(atomToObject(array));
        EXPECT_NE(a, nullptr);
        for (uint32_t i = 0; a && i < a->getLength(); ++i) {
            const Atom value = a->getUintProperty(i);
            out.push_back(value == kUndefinedAtom ? "<undefined>" : textOf(value));
        }
        return out;
    }
    std::vector<std::string> elements(ArrayObject* array) { return elements(array->toAtom()); }
    Atom property(Atom object, std::string_view name) { return atomToObject(object)->getAtomProperty(key(name)); }

    RegExpClass* regExpClass = nullptr;
    StringClass* stringClass = nullptr;
};

using Texts = std::vector<std::string>;

}  // namespace tolvane
