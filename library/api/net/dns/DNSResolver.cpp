// The compiled members of DNSResolver. No name service is queried on this
// device: the class says so, and every lookup ends before it returns in one
// new ErrorEvent "error" carrying the text and id of error 2014, whatever the
// host and record class asked for.
#include "library/api/net/FixedAnswers.h"

#include "vm/core/Toplevel.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane::aot::api {

namespace {
constexpr int32_t kLookupUnavailableError = 2014;
}

Atom DNSResolver::iinit(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return runDispatcherConstructor(self, env);
}

bool DNSResolver::get_isSupported(::tolvane::ClassClosure* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

void DNSResolver::lookup(::tolvane::EventDispatcherObject* self, ::tolvane::String*, ::tolvane::ClassClosure*,
                         MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Error.getErrorMessage(2014): the text as the error table gives it.
    auto* errors = static_cast<ErrorClass*>(env->toplevel()->errorClass());
    ::tolvane::String* text = errors->getErrorMessage(kLookupUnavailableError);
    const EventBasics basics{nameOf(env, "error")->toAtom(), kFalseAtom, kFalseAtom};
    EventObject* event = constructEventOfClass(env, kErrorEventClassId, basics, {referenceAtom(text)});
    storeSlot(event, ErrorEvent::slot::m_errorID, atomOf(env, kLookupUnavailableError));
    // Through the receiver's own dispatchEvent, so that an override is honoured.
    callOwnMember(self, EventDispatcher::disp::dispatchEvent, static_cast<ScriptObject*>(event));
}

}  // namespace tolvane::aot::api
