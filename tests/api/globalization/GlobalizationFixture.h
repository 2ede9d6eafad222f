// The globalization classes on a headless player's script core with the API
// block: instances made by their class objects, their private constructor
// native run as the compiled constructor will run it, and every public
// member called late-bound by name as content calls it.
#pragma once

#include "tests/library/api/EventClassesFixture.h"

#include "api/globalization/GlobalizationClasses.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <string>
#include <vector>

namespace tolvane {

class GlobalizationFixture : public EventClassesFixture {
protected:
    static constexpr int32_t kCollatorClassId = 228;
    static constexpr int32_t kCurrencyParseResultClassId = 240;
    static constexpr int32_t kLocaleIDClassId = 243;
    static constexpr int32_t kNumberParseResultClassId = 249;
    static constexpr int32_t kStringToolsClassId = 251;

    // A script string, or null for a null text.
    String* s(const char* text) { return text ? core->newStringFromUtf8CString(text) : nullptr; }
    String* s(const std::u16string& text)
    {
        return core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(text.data()),
                                        static_cast<int32_t>(text.size()));
    }
    Atom a(const char* text) { return text ? s(text)->toAtom() : kNullObjectAtom; }
    std::u16string units(Atom value)
    {
        String* string = core->atomToString(value);
        std::u16string out;
        for (int32_t i = 0; i < string->length(); ++i)
            out.push_back(static_cast<char16_t>(string->charCodeAt(i)));
        return out;
    }

    template <class T>
    T* made(int32_t classId, const std::function<void(T*)>& ctor)
    {
        auto* object = dynamic_cast<T*>(instanceWithoutConstructor(classId));
        EXPECT_NE(object, nullptr) << "class id " << classId;
        if (!object)
            return nullptr;
        lastError = raised([&] { ctor(object); });
        return lastError.raised ? nullptr : object;
    }
    LocaleIDObject* newLocaleID(const char* name)
    {
        return made<LocaleIDObject>(kLocaleIDClassId, [&](LocaleIDObject* o) { o->ctor(s(name)); });
    }
    CollatorObject* newCollator(const char* name, const char* mode = "sorting")
    {
        String* interned = mode ? core->internConstantCString(mode) : nullptr;
        return made<CollatorObject>(kCollatorClassId, [&](CollatorObject* o) { o->ctor(s(name), interned); });
    }
    StringToolsObject* newStringTools(const char* name)
    {
        return made<StringToolsObject>(kStringToolsClassId, [&](StringToolsObject* o) { o->ctor(s(name)); });
    }

    // A Vector.<String> of the texts (a null text is a null element).
    Atom stringVector(const std::vector<const char*>& texts)
    {
        ObjectVectorObject* vector =
            VectorClass::of(toplevel)->newVector(toplevel->stringClass, static_cast<uint32_t>(texts.size()));
        for (uint32_t i = 0; i < texts.size(); ++i)
            vector->setElement(i, texts[i] ? s(texts[i])->toAtom() : kNullObjectAtom);
        return keep(vector)->toAtom();
    }
    // The elements of a Vector.<String> as text ("null" for null).
    std::vector<std::string> texts(Atom vector)
    {
        std::vector<std::string> out;
        if (!isNonNullObject(vector))
            return out;
        auto* v = dynamic_cast<VectorBaseObject*>(atomToObject(vector));
        EXPECT_NE(v, nullptr);
        for (uint32_t i = 0; v && i < v->get_length(); ++i) {
            const Atom element = v->getUintProperty(i);
            out.push_back(element == kNullObjectAtom || element == kNullStringAtom ? std::string("null")
                                                                                   : printed(element));
        }
        return out;
    }
    std::string status(ScriptObject* object) { return printed(read(object, "lastOperationStatus")); }
};

}  // namespace tolvane
