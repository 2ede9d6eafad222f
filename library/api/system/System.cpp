// The compiled side of System: the constructor (never reached: the class
// object refuses new), the IME object made on first read, and totalMemory
// as a uint.
#include "library/api/events/EventPattern.h"
#include "library/api/system/SystemClasses.h"

namespace tolvane::aot::api {

Atom System::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

::tolvane::IMEObject* System::get_ime(::tolvane::SystemClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (::tolvane::IMEObject* ime = self->slots.theIME)
        return ime;
    ClassClosure* imeClass = PlayerToplevel::of(env->toplevel())->resolveClassById(IME::kClassIndex);
    // constructOK opens the class's flag for the one construction and the
    // second call closes it again.
    callOwnMember(imeClass, IME::staticDisp::set_constructOK, true);
    const Atom made = construct(env, imeClass->toAtom());
    storeSlot(self, System::staticSlot::theIME, made);
    callOwnMember(imeClass, IME::staticDisp::set_constructOK, false);
    return self->slots.theIME;
}

uint32_t System::get_totalMemory(::tolvane::SystemClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const double bytes = self->get_totalMemoryNumber();
    // A whole number of the uint range is the value; anything else fails the
    // type test and becomes 0.
    if (bytes >= 0 && bytes <= 4294967295.0 && bytes == static_cast<double>(static_cast<uint64_t>(bytes)))
        return static_cast<uint32_t>(bytes);
    return 0;
}

Atom IME::iinit(::tolvane::IMEObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

// ---- IME members: no input method is offered here

void IME::set_constructOK(::tolvane::IMEClass* self, bool construct, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->setConstructAllowed(construct);
}

bool IME::get_enabled(::tolvane::IMEClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void IME::set_enabled(::tolvane::IMEClass* self, bool, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

::tolvane::String* IME::get_conversionMode(::tolvane::IMEClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nullptr;
}

void IME::set_conversionMode(::tolvane::IMEClass* self, ::tolvane::String*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

void IME::setCompositionString(::tolvane::IMEClass* self, ::tolvane::String*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

void IME::doConversion(::tolvane::IMEClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

void IME::compositionSelectionChanged(::tolvane::IMEClass* self, int32_t, int32_t, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

void IME::compositionAbandoned(::tolvane::IMEClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

bool IME::get_isSupported(::tolvane::IMEClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

}  // namespace tolvane::aot::api
