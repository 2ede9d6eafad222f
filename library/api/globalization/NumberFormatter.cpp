// NumberFormatter, compiled side: the constructor runs Object's and then the
// native ctor with the locale name unchanged.
#include "library/api/events/EventPattern.h"

#include "api/globalization/NumberFormatterClasses.h"

namespace tolvane::aot::api {

Atom NumberFormatter::iinit(::tolvane::NumberFormatterObject* self, ::tolvane::String* requestedLocaleIDName,
                            MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(requestedLocaleIDName);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
