// The native side of TextEvent: the event record with the native data block
// the event system attaches to some text events it raises (six 32-bit words,
// owned by the event), and the class object holding the 2 type constants.
// Each ends with its generated slot structure, so the header lives with the
// compiled class library, which sees the generated headers.
#pragma once

#include "api/events/EventObject.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tolvane {

class TextEventObject : public EventObject {
public:
    static constexpr size_t kNativeDataWords = 6;
    using NativeData = std::array<uint32_t, kNativeDataWords>;

    TextEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}
    ~TextEventObject() override { m_nativeData.reset(); }

    // ---- Natives
    // A copy of source's native data; a source without any leaves this
    // event's own.
    void copyNativeData(TextEventObject* source)
    {
        if (source && source->m_nativeData)
            setNativeData(*source->m_nativeData);
    }

    // Replaces this event's block by a copy of words whose last word is 0.
    void setNativeData(const NativeData& words)
    {
        auto copy = std::make_unique<NativeData>(words);
        (*copy)[kNativeDataWords - 1] = 0;
        m_nativeData = std::move(copy);
    }
    const NativeData* nativeData() const { return m_nativeData.get(); }

private:
    std::unique_ptr<NativeData> m_nativeData;

public:
    // The class's ActionScript slots, last (the generated layout).
    aot::api::TextEventObjectSlots slots;
};

class TextEventClass final : public ClassClosure {
public:
    explicit TextEventClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<TextEventObject>(ivtable, prototype);
    }

    aot::api::TextEventClassSlots slots;
};

}  // namespace tolvane
