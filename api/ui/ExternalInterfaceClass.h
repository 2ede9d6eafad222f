// The native side of ExternalInterface: the channel to the container that
// embeds the player. The container is the core player's platform host; this
// platform has none, so available is false, objectID null, and every
// outbound text answers null. The compiled class builds the requests and
// converts the values; these natives register callbacks, send texts past
// the outbound check, and list the names the script-text form writes.
#pragma once

#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>

namespace tolvane {

class ArrayObject;
class FunctionObject;
class String;

class ExternalInterfaceClass final : public ClassClosure {
public:
    static constexpr int32_t kParameterNull = 2007;
    static constexpr int32_t kNoSecurityContext = 2000;

    explicit ExternalInterfaceClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // ArgumentError 2012 naming the class.
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives
    bool get_available();
    String* get_objectID();
    bool get_activeX() { return false; }
    // Sends the conversion script once per player; a refused check raises
    // SecurityError 2060 and leaves it unsent.
    void _initJS();
    // The public variables and readable accessors of the object's classes,
    // then its dynamic properties that hold no function.
    ArrayObject* _getPropNames(Atom object);
    // TypeError 2007 for a null name, SecurityError 2000 without a running
    // context, SecurityError 2059 for a name that content this content may
    // not access registered.
    void _addCallback(String* name, FunctionObject* closure);
    // TypeError 2007 for null; null for an empty text or no answer.
    // _evalJS raises SecurityError 2060 on refusal, _callOut answers null.
    String* _evalJS(String* expression);
    String* _callOut(String* request);

    // marshallExceptions, the compiled side's one static variable.
    aot::api::ExternalInterfaceClassSlots slots;
};

}  // namespace tolvane
