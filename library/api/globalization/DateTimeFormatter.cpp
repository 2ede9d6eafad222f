// DateTimeFormatter, compiled side: the constructor runs Object's and then
// the native ctor with its arguments unchanged (the styles default to
// "long"); format and formatUTC hand the date to formatImplementation.
#include "library/api/events/EventPattern.h"

#include "api/globalization/DateTimeFormatterClasses.h"

namespace tolvane::aot::api {

Atom DateTimeFormatter::iinit(::tolvane::DateTimeFormatterObject* self, ::tolvane::String* requestedLocaleIDName,
                              ::tolvane::String* dateStyle, ::tolvane::String* timeStyle, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(requestedLocaleIDName, dateStyle, timeStyle);
    return kUndefinedAtom;
}

::tolvane::String* DateTimeFormatter::format(::tolvane::DateTimeFormatterObject* self, ::tolvane::DateObject* dateTime,
                                             MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return self->formatImplementation(dateTime, false);
}

::tolvane::String* DateTimeFormatter::formatUTC(::tolvane::DateTimeFormatterObject* self,
                                                ::tolvane::DateObject* dateTime, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return self->formatImplementation(dateTime, true);
}

}  // namespace tolvane::aot::api
