// The compiled methods of EventDispatcher: the constructor, toString,
// dispatchEvent (which dispatches a clone of an event already dispatched),
// the class initialiser, the response-status event the network natives raise
// through dispatchHttpStatusEvent and its header-value trimming.
#include "library/api/events/EventPattern.h"

#include "api/events/EventDispatcherObject.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/values/arrays/ArrayObject.h"

#include <vector>

namespace tolvane::aot::api {

namespace {

Multiname publicName(MethodEnv* env, const char* name)
{
    return Multiname(coreOf(env)->publicNamespaceForCurrentApi(), nameOf(env, name));
}

bool isBlank(uint16_t unit)
{
    return unit == ' ' || unit == '\t';
}

// One header line "name:value": a URLRequestHeader of the name as written
// and the trimmed value appended to headers; a line without a colon adds
// nothing.
void appendHeaderOfLine(MethodEnv* env, ClassClosure* headerClass, ::tolvane::ArrayObject* headers, String* line)
{
    const int32_t colon = line->indexOfCharCode(':', 0, line->length());
    if (colon < 0)
        return;
    String* name = line->substringByIndex(0, colon);
    String* value = EventDispatcher::trimHeaderValue(nullptr, line->substringByIndex(colon + 1, line->length()),
                                                     apiDirectEnv(EventDispatcher::staticMethod::trimHeaderValue));
    Atom argv[] = {headerClass->toAtom(), referenceAtom(name), referenceAtom(value)};
    const Atom header = headerClass->construct(2, argv);
    if (!headers)
        throwNullReceiverError(env->toplevel());
    headers->push(&header, 1);
}

}  // namespace

Atom EventDispatcher::iinit(::tolvane::EventDispatcherObject* self, ::tolvane::ScriptObject* target, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->ctor(target);
    return kUndefinedAtom;
}

::tolvane::String* EventDispatcher::toString(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Object.prototype.toString with this dispatcher as receiver.
    ScriptObject* prototype = env->toplevel()->objectClass->prototypePtr();
    const Multiname name = publicName(env, "toString");
    const Atom function = aotGetPropertyOfAtom(env->toplevel(), &name, prototype ? prototype->toAtom() : kNullObjectAtom);
    const Atom text = callValue(env, function, self->toAtom());
    if (atomIsNull(text) || isUndefinedAtom(text))
        return nullptr;
    return stringOf(env, text);
}

bool EventDispatcher::dispatchEvent(::tolvane::EventDispatcherObject* self, ::tolvane::EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    requireReceiver(event, env);
    if (isRedispatch(env, event)) {
        // Already dispatched: a copy of it goes instead (each class's own
        // clone).
        const Multiname clone = publicName(env, "clone");
        const Atom copy = callProperty(env, &clone, event->toAtom());
        auto* cloned = isObjectAtom(copy) && !atomIsNull(copy)
                           ? dynamic_cast<::tolvane::EventObject*>(static_cast<ScriptObject*>(atomPointer(copy)))
                           : nullptr;
        return self->dispatchEventFunction(cloned);
    }
    return self->dispatchEventFunction(event);
}

void EventDispatcher::dispatchHttpStatusEvent(::tolvane::EventDispatcherObject* self, uint32_t status,
                                              ::tolvane::String* responseURL, ::tolvane::String* responseHeaders,
                                              MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    auto* toplevel = PlayerToplevel::of(env->toplevel());
    ClassClosure* eventClass = toplevel->getApiClass(kHTTPStatusEventClassId);
    requireReceiver(eventClass, env);
    // The event, typed with HTTP_RESPONSE_STATUS from the class's own slot.
    const Atom type = eventClass->getSlotAtom(HTTPStatusEvent::staticSlot::HTTP_RESPONSE_STATUS - 1);
    const Atom status32 = coreOf(env)->intToAtom(static_cast<int32_t>(status));
    EventObject* event = constructEventOfClass(env, kHTTPStatusEventClassId, {type, kFalseAtom, kFalseAtom}, {status32});
    requireReceiver(event, env);
    HTTPStatusEvent::set_responseURL(event, responseURL, apiDirectEnv(HTTPStatusEvent::method::set_responseURL));
    // The header text split at every CR LF (a null text raises 1009 here, out
    // of the method).
    requireReceiver(responseHeaders, env);
    std::vector<String*> lines;
    const int32_t length = responseHeaders->length();
    int32_t start = 0;
    for (int32_t at = 0; at + 1 < length; ++at) {
        if (responseHeaders->charCodeAt(at) == '\r' && responseHeaders->charCodeAt(at + 1) == '\n') {
            lines.push_back(responseHeaders->substringByIndex(start, at));
            start = at + 2;
            ++at;
        }
    }
    lines.push_back(responseHeaders->substringByIndex(start, length));
    // Every error of the parsing and of the dispatch ends the work silently.
    ClassClosure* headerClass = toplevel->getApiClass(kURLRequestHeaderClassId);
    ExceptionFrame guard;
    guard.run(
        coreOf(env),
        [&] {
            guard.catchAction = ExceptionFrame::kCatchAndDrop;
            requireReceiver(headerClass, env);
            for (String* line : lines) {
                ::tolvane::ArrayObject* headers = HTTPStatusEvent::get_responseHeaders(
                    event, apiDirectEnv(HTTPStatusEvent::method::get_responseHeaders));
                appendHeaderOfLine(env, headerClass, headers, line);
            }
            const Multiname dispatch = publicName(env, "dispatchEvent");
            callProperty(env, &dispatch, self->toAtom(), static_cast<ScriptObject*>(event));
        },
        [](Exception*) {});
}

Atom EventDispatcher::cinit(::tolvane::EventDispatcherClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

::tolvane::String* EventDispatcher::trimHeaderValue(::tolvane::EventDispatcherClass*, ::tolvane::String* value,
                                                    MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(value, env);
    int32_t start = 0;
    int32_t end = value->length();
    while (start < end && isBlank(value->charCodeAt(start)))
        ++start;
    while (end > start && isBlank(value->charCodeAt(end - 1)))
        --end;
    return value->substringByIndex(start, end);
}

}  // namespace tolvane::aot::api
