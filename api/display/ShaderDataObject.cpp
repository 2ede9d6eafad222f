// ShaderData: the byte-code check and the program operations.
#include "api/display/ShaderDataObject.h"

#include "api/display/ShaderProgramInstance.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <atomic>

namespace tolvane {

namespace {

// Atomic, so that the maker can be set on one thread while another creates instances.
std::atomic<ShaderDataObject::InstanceMaker> g_shaderInstanceMaker{nullptr};

}  // namespace

void ShaderDataObject::setInstanceMaker(InstanceMaker maker)
{
    g_shaderInstanceMaker.store(maker);
}

ShaderDataObject::ShaderDataObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

ShaderDataObject::~ShaderDataObject()
{
    m_byteCode = nullptr;
}

ScriptObject* ShaderDataClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    auto* data = ClassClosure::createSized<ShaderDataObject>(ivtable, prototype);
    data->reserved = 0;
    return data;
}

void ShaderDataObject::_setByteCode(ByteArrayObject* code)
{
    // A null pointer is turned into the null atom for the check. The check comes before the
    // assignment, so a refused null leaves the earlier byte code in place.
    PlayerToplevel::of(toplevel())->checkNullArgument(code ? code->toAtom() : kNullObjectAtom, "byteCode");
    m_byteCode = code;
}

ShaderProgramInstance* ShaderDataObject::createInstance(int32_t flag, uint32_t precision)
{
    // Loaded once, so the test and the call see the same maker even if setInstanceMaker runs in
    // between.
    const InstanceMaker maker = g_shaderInstanceMaker.load();
    return maker ? maker(this, m_outputKind, flag, precision) : nullptr;
}

}  // namespace tolvane
