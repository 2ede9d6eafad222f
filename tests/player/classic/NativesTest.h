// The fixture of the tests of the Array, String and ExternalInterface
// natives: the classic test player with the classes "Array" and "String"
// and the object "ExternalInterface" defined on the classic globals as a
// prelude script would (ASconstructor and ASnative through the globals),
// helpers that call a table's handler directly with a call record, make
// arrays and show them as text.
#pragma once

#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/natives/ClassicNativeHandler.h"
#include "player/foundation/text/StringRep16.h"
#include "tests/player/classic/ClassicTest.h"
#include "tests/support/classic/ClassicNativeCall.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

class NativesTest : public ClassicTest {
protected:
    static constexpr int32_t kArrayTable = 252;
    static constexpr int32_t kStringTable = 251;
    static constexpr int32_t kExternalInterfaceTable = 14;

    void SetUp() override {
        ClassicTest::SetUp();
        setVersion(10);
        definePrelude();
    }

    void setVersion(int version) {
        player->rootVersion = version;
        player->mainMovie8 = version >= 8;
    }

    // ---- Direct calls of a table's handler

    using Call = ClassicNativeCall;
    ScriptAtom callTable(int32_t table, uintptr_t index, const Call& c) {
        ScriptAtom result = ScriptAtom::undefined();
        EXPECT_TRUE(callClassicNative(player.get(), table, index, c, &result)) << "table " << table;
        if (result.isObject()) {
            player->keep(result.objectValue());
        }
        return result;
    }
    ScriptAtom arrayCall(uintptr_t index, ScriptObject* array, std::vector<ScriptAtom> arguments = {}) {
        Call c;
        c.thisValue = atomOf(array);
        c.arguments = std::move(arguments);
        return callTable(kArrayTable, index, c);
    }
    ScriptAtom stringCall(uintptr_t index, ScriptAtom thisValue, std::vector<ScriptAtom> arguments = {},
                          ScriptThread* timeline = nullptr) {
        Call c;
        c.thisValue = thisValue;
        c.arguments = std::move(arguments);
        c.timeline = timeline;
        return callTable(kStringTable, index, c);
    }

    // ---- Arrays

    ScriptObject* array(std::initializer_list<ScriptAtom> elements) {
        ScriptObject* a = player->keep(player->newArrayObject(0));
        for (const ScriptAtom e : elements) {
            a->appendElement(e, 0);
        }
        return a;
    }
    bool hasElement(ScriptObject* a, int32_t i) { return a->findVariable(player->internIndexName(i)) != nullptr; }
    // The element's value, undefined when it is missing.
    ScriptAtom element(ScriptObject* a, int32_t i) {
        ScriptVariable* record = a->findVariable(player->internIndexName(i));
        return record ? record->m_value.atom() : ScriptAtom::undefined();
    }
    // "[e0,e1,...]" with nested arrays shown the same way, strings quoted,
    // missing elements as "_".
    std::string show(ScriptAtom value) {
        if (value.isObject() && value.objectValue()->kind() == ScriptObject::kKindArray) {
            ScriptObject* a = value.objectValue();
            std::string out = "[";
            for (int32_t i = 0; i < a->getLength(); ++i) {
                out += (i ? "," : "") + (hasElement(a, i) ? show(element(a, i)) : std::string("_"));
            }
            return out + "]";
        }
        if (value.isStringType()) {
            return "'" + text(value) + "'";
        }
        if (value.isUndefined()) {
            return "undefined";
        }
        return text(value);
    }
    std::string show(ScriptObject* a) { return show(atomOf(a)); }

    // ---- The classes as a prelude defines them

    ScriptAtom callFunctionObject(ScriptAtom function, std::vector<ScriptAtom> arguments,
                                  ScriptObject* thisObject = nullptr) {
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
            player->pushArgument(*it);
        }
        player->callFunction(thisObject, player->emptyName(), function.objectValue(),
                             static_cast<int>(arguments.size()), false);
        const ScriptAtom result = player->popResult();
        if (result.isObject()) {
            player->keep(result.objectValue());
        }
        return result;
    }
    // ASnative (table, index) and ASconstructor (table, index) through the
    // globals.
    ScriptAtom asNative(int32_t table, int32_t index, bool constructor = false) {
        return callFunctionObject(get(global, constructor ? "ASconstructor" : "ASnative"),
                                  {ScriptAtom::integer(table), ScriptAtom::integer(index)});
    }
    ScriptObject* prototypeOf(ScriptAtom classAtom) {
        return player->atomToObject(get(classAtom.objectValue(), "prototype"));
    }
    void definePrelude() {
        player->current = context.opaque();
        player->createGlobalObjects();
        global = player->getGlobalObject(false);
        ASSERT_NE(global, nullptr);
        const ScriptAtom arrayClass = asNative(kArrayTable, 0, true);
        ASSERT_TRUE(arrayClass.isObject());
        set(global, "Array", arrayClass);
        arrayPrototype = prototypeOf(arrayClass);
        ASSERT_NE(arrayPrototype, nullptr);
        int index = 1;
        for (const char* method : {"push", "pop", "concat", "shift", "unshift", "slice", "join", "splice",
                                   "toString", "sort", "reverse", "sortOn"}) {
            set(arrayPrototype, method, asNative(kArrayTable, index++));
        }
        const ScriptAtom stringClass = asNative(kStringTable, 0, true);
        set(global, "String", stringClass);
        stringPrototype = prototypeOf(stringClass);
        index = 1;
        for (const char* method : {"toString", "valueOf", "toUpperCase", "toLowerCase", "charAt", "charCodeAt",
                                   "concat", "indexOf", "lastIndexOf", "slice", "substring", "split", "substr"}) {
            set(stringPrototype, method, asNative(kStringTable, index++));
        }
        set(stringClass.objectValue(), "fromCharCode", asNative(kStringTable, 14));
        externalInterface = newObject();
        set(global, "ExternalInterface", atomOf(externalInterface));
        const std::pair<const char*, int> kMethods[] = {
            {"_initJS", 0}, {"_objectID", 1}, {"_addCallback", 2}, {"_evalJS", 3}, {"_callOut", 4},
            {"_escapeXML", 5}, {"_unescapeXML", 6}, {"_jsQuoteString", 7}, {"available", 100}};
        for (const auto& [name, i] : kMethods) {
            set(externalInterface, name, asNative(kExternalInterfaceTable, i));
        }
    }
    // A method call as script makes it: arguments on the stack, the method
    // found on the object and its prototypes.
    ScriptAtom invoke(ScriptObject* object, const char* method, std::vector<ScriptAtom> arguments,
                      ScriptThread* timeline = nullptr) {
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
            player->pushArgument(*it);
        }
        player->callFunctionFromTimeline(timeline, object, name(method), nullptr,
                                         static_cast<int>(arguments.size()), false);
        const ScriptAtom result = player->popResult();
        if (result.isObject()) {
            player->keep(result.objectValue());
        }
        return result;
    }

    FakeSecurityContext context;
    ScriptObject* global = nullptr;
    ScriptObject* arrayPrototype = nullptr;
    ScriptObject* stringPrototype = nullptr;
    ScriptObject* externalInterface = nullptr;
};
