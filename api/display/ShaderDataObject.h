// The native half of ShaderData: the shader's byte code and the program
// operations that jobs, blend shaders and shader filters call.
//
// This system makes no program of the byte code by itself: create-instance
// answers null unless the interpreter's owner installs an instance maker.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class ByteArrayObject;
class ShaderProgramInstance;

class ShaderDataObject final : public ScriptObject {
public:
    // Makes a program instance of a ShaderData's byte code for an output
    // kind (1 BitmapData, 0 otherwise), a flag and a precision; null when
    // no program can be had. The instance comes with one count.
    using InstanceMaker = ShaderProgramInstance* (*)(ShaderDataObject* data, int32_t outputKind, int32_t flag,
                                                     uint32_t precision);
    // Installs the maker for the process (null: none, the default).
    static void setInstanceMaker(InstanceMaker maker);

    ShaderDataObject(VTable* vtable, ScriptObject* delegate);
    ~ShaderDataObject() override;

    // ---- Natives
    // TypeError 2007 naming "byteCode" for null; the bytes are kept for the
    // program operations and not parsed here.
    void _setByteCode(ByteArrayObject* code);

    // ---- Program operations
    // 1 for a BitmapData output, 0 otherwise (remembered for the next
    // instance).
    void setOutputKind(int32_t kind) { m_outputKind = kind; }
    // A new program instance (one count for the caller) or null.
    ShaderProgramInstance* createInstance(int32_t flag, uint32_t precision);

    ByteArrayObject* byteCode() const { return m_byteCode.value(); }
    int32_t outputKind() const { return m_outputKind; }

    // Never set by any native; kept for the record's shape.
    uintptr_t reserved = 0;

private:
    Krgc::WriteBarrierRC<ByteArrayObject*> m_byteCode;
    int32_t m_outputKind = 0;
};

class ShaderDataClass final : public ClassClosure {
public:
    explicit ShaderDataClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
