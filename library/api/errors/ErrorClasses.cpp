// The compiled methods of StackOverflowError and InvalidSWFError, and the
// shared constructor and prototype naming of the API block's error classes.
#include "library/api/errors/ErrorClasses.h"

#include "api.ids.h"
#include "library/core/CoreBodies.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/errors/ErrorObject.h"

namespace tolvane {

void runApiErrorConstructor(ErrorObject* self, String* message, int32_t id, MethodEnv* env)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
    namespace builtin = ::tolvane::aot::builtin;
    builtin::Error::iinit(self, atomOf(env, message), atomOf(env, id), builtin::directCallEnv(builtin::Error::kIinit));
    // Error's constructor names the instance after Error's prototype; an
    // instance of these classes takes the name its own class's prototype
    // carries.
    if (ScriptObject* prototype = self->getDelegate())
        self->setName(PlayerToplevel::of(env->toplevel())->getPublicProperty(prototype, "name"));
}

void nameErrorPrototype(ClassClosure* self, const char* name, MethodEnv* env)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
    if (ScriptObject* prototype = self->prototypePtr()) {
        PlayerToplevel::of(env->toplevel())
            ->setPublicProperty(prototype, "name", self->core()->newStringFromUtf8CString(name)->toAtom());
    }
}

}  // namespace tolvane

namespace tolvane::aot::api {

ZINTH_API_ERROR_CLASS(StackOverflowError)
ZINTH_API_ERROR_CLASS(InvalidSWFError)

}  // namespace tolvane::aot::api
