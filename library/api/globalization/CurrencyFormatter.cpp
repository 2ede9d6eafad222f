// CurrencyFormatter, compiled side: the constructor runs Object's and then
// the native ctor; format hands its value and symbol choice to the native
// formatImplementation (the ISO code unless withCurrencySymbol).
#include "library/api/events/EventPattern.h"

#include "api/globalization/NumberFormatterClasses.h"

namespace tolvane::aot::api {

Atom CurrencyFormatter::iinit(::tolvane::CurrencyFormatterObject* self, ::tolvane::String* requestedLocaleIDName,
                              MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(requestedLocaleIDName);
    return kUndefinedAtom;
}

::tolvane::String* CurrencyFormatter::format(::tolvane::CurrencyFormatterObject* self, double value,
                                             bool withCurrencySymbol, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return self->formatImplementation(value, withCurrencySymbol);
}

}  // namespace tolvane::aot::api
