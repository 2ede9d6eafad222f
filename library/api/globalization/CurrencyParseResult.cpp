// CurrencyParseResult, compiled side: the constructor runs Object's and then
// the native ctor; its defaults (NaN, "") belong to the signature.
#include "library/api/events/EventPattern.h"

#include "api/globalization/GlobalizationClasses.h"

namespace tolvane::aot::api {

Atom CurrencyParseResult::iinit(::tolvane::CurrencyParseResultObject* self, double value, ::tolvane::String* symbol,
                                MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(value, symbol);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
