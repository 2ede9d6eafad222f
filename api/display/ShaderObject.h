// The native half of Shader: the shader's ShaderData and its precision hint
// ("full" or "fast"). The byte code itself lives in the ShaderData.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class ShaderDataObject;
class String;

class ShaderObject final : public ScriptObject {
public:
    static constexpr uint32_t kPrecisionFull = 0;
    static constexpr uint32_t kPrecisionFast = 1;
    // "One of the parameters is invalid."
    static constexpr int32_t kInvalidParameterError = 2004;

    ShaderObject(VTable* vtable, ScriptObject* delegate);
    ~ShaderObject() override;

    // ---- Natives
    ShaderDataObject* get_data() const { return data.value(); }
    void set_data(ShaderDataObject* value) { data = value; }
    // The interned "fast" for precision 1, else the interned "full".
    String* get_precisionHint();
    // Only the texts "full" and "fast" (case-sensitive): anything else
    // raises ArgumentError 2004.
    void set_precisionHint(String* value);

    Krgc::WriteBarrierRC<ShaderDataObject*> data;
    uint32_t precision = kPrecisionFull;
};

class ShaderClass final : public ClassClosure {
public:
    explicit ShaderClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
