// The native half of ShaderParameter: one parameter of a shader program,
// its type name, its value and its index.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class String;

class ShaderParameterObject final : public ScriptObject {
public:
    ShaderParameterObject(VTable* vtable, ScriptObject* delegate);
    ~ShaderParameterObject() override;

    // ---- Natives
    String* get_type() const { return type.value(); }
    ArrayObject* get_value() const { return value.value(); }
    void set_value(ArrayObject* v) { value = v; }
    int32_t get_index() const { return index; }

    Krgc::WriteBarrierRC<String*> type;
    Krgc::WriteBarrierRC<ArrayObject*> value;
    int32_t index = 0;
};

class ShaderParameterClass final : public ClassClosure {
public:
    // A plain prototype object.
    explicit ShaderParameterClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
