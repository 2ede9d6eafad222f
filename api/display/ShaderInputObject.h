// The native half of ShaderInput: one input image of a shader (a
// BitmapData, a ByteArray or a Vector.<Number>) with its size, channel
// count and index in the program.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class ShaderInputObject final : public ScriptObject {
public:
    // "One of the parameters is invalid."
    static constexpr int32_t kInvalidParameterError = 2004;

    ShaderInputObject(VTable* vtable, ScriptObject* delegate);
    ~ShaderInputObject() override;

    // ---- Natives
    Atom get_input() const { return input.value() ? input.value()->toAtom() : kNullObjectAtom; }
    // A BitmapData, a ByteArray or a Vector.<Number>; anything else, null
    // included, raises ArgumentError 2004.
    void set_input(Atom value);
    int32_t get_width() const { return width; }
    void set_width(int32_t value) { width = value; }
    int32_t get_height() const { return height; }
    void set_height(int32_t value) { height = value; }
    int32_t get_channels() const { return channels; }
    int32_t get_index() const { return index; }

    Krgc::WriteBarrierRC<ScriptObject*> input;
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t index = 0;
};

class ShaderInputClass final : public ClassClosure {
public:
    // A plain prototype object.
    explicit ShaderInputClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
