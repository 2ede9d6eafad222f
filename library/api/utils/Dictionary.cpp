// The compiled side of Dictionary: the constructor runs Object's and then the
// native init with the weakKeys flag; the class initialiser has nothing to
// store.
#include "library/api/events/EventPattern.h"

#include "api/utils/DictionaryObject.h"

namespace tolvane::aot::api {

Atom Dictionary::iinit(::tolvane::DictionaryObject* self, bool weakKeys, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->init(weakKeys);
    return kUndefinedAtom;
}

Atom Dictionary::cinit(::tolvane::DictionaryClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
