// The compiled constructor and promise getter of the file-promise wrapper:
// the wrapper keeps the promise it wraps. Its listeners on the promise's
// data source stay unbuilt: this device has no file promises to feed them.
#include "library/api/events/EventPattern.h"

#include "api/desktop/FilePromiseWrapperObject.h"

namespace tolvane::aot::api {

Atom FilePromiseWrapper::iinit(::tolvane::FilePromiseWrapperObject* self, ::tolvane::ScriptObject* promise,
                               MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, FilePromiseWrapper::slot::_filePromise, promise ? promise->toAtom() : kNullObjectAtom);
    return kUndefinedAtom;
}

::tolvane::ScriptObject* FilePromiseWrapper::get_filePromise(::tolvane::FilePromiseWrapperObject* self,
                                                             MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return readSlotAs<::tolvane::ScriptObject*>(env, self, FilePromiseWrapper::slot::_filePromise);
}

}  // namespace tolvane::aot::api
