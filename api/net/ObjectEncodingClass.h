// The class object of ObjectEncoding: the encoding numbers as class
// constants and the registered dynamic property writer, which the encoders
// consult whenever they write the dynamic members of an object. The class
// itself cannot be instantiated (ArgumentError 2012).
#pragma once

#include "api.slots.h"
#include "api/toplevel/amf/ObjectCoding.h"
#include "vm/core/Atom.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

namespace tolvane {

class ObjectEncodingClass final : public ClassClosure {
public:
    explicit ObjectEncodingClass(VTable* cvtable) : ClassClosure(cvtable)
    {
        installPlainPrototype();
        // The encoders read the writer straight from this class.
        amf::setPropertyWriterReader(
                [](ClassClosure* encodings) { return static_cast<ObjectEncodingClass*>(encodings)->get_dynamicPropertyWriter(); });
    }
    ~ObjectEncodingClass() override { m_dynamicPropertyWriter = nullptr; }

    // ---- Natives: the writer is stored as given, without a check.
    ScriptObject* get_dynamicPropertyWriter() { return m_dynamicPropertyWriter.value(); }
    void set_dynamicPropertyWriter(ScriptObject* object) { m_dynamicPropertyWriter = object; }

    // Construction is refused with ArgumentError 2012 naming the class.
    Atom construct(int32_t argc, Atom* argv) override;
    // The refusal itself (also the constructor body's).
    [[noreturn]] void throwCannotInstantiate();

    Krgc::WriteBarrierRC<ScriptObject*> m_dynamicPropertyWriter;
    aot::api::ObjectEncodingClassSlots slots;
};

}  // namespace tolvane
