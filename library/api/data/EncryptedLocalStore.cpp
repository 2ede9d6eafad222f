// The compiled members of EncryptedLocalStore. No encrypted store exists on
// this device: the class says so, refuses every item it is asked to keep with
// an IOError made from its message alone (id 0, so its message carries no
// "Error #" prefix) before it looks at the arguments, finds nothing and
// removes nothing. Nothing touches storage.
#include "library/api/net/FixedAnswers.h"

#include "vm/compiled/CompiledExceptions.h"
#include "vm/core/Toplevel.h"

namespace tolvane::aot::api {

Atom EncryptedLocalStore::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

bool EncryptedLocalStore::get_isSupported(::tolvane::ClassClosure* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

void EncryptedLocalStore::setItem(::tolvane::ClassClosure* self, ::tolvane::String*, ::tolvane::ByteArrayObject*,
                                  bool, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom refusal = construct(env, env->toplevel()->ioErrorClass()->toAtom(),
                                   nameOf(env, "EncryptedLocalStore is not supported on the current platform")->toAtom(),
                                   atomOf(env, int32_t{0}));
    aotThrow(coreOf(env), refusal);
}

::tolvane::ByteArrayObject* EncryptedLocalStore::getItem(::tolvane::ClassClosure* self, ::tolvane::String*,
                                                         MethodEnv* env)
{
    return answerFixed<::tolvane::ClassClosure, ::tolvane::ByteArrayObject*>(self, env, nullptr);
}

void EncryptedLocalStore::removeItem(::tolvane::ClassClosure* self, ::tolvane::String*, MethodEnv* env)
{
    doNothing(self, env);
}

void EncryptedLocalStore::reset(::tolvane::ClassClosure* self, MethodEnv* env)
{
    doNothing(self, env);
}

}  // namespace tolvane::aot::api
