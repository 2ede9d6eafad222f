// The compiled methods of KeyboardEvent: the constructor sets all eight values
// through their properties (native fields and slots alike), clone reads them
// back through their getters, toString, and the slot accessors.
#include "library/api/events/EventPattern.h"
#include "library/api/events/KeyboardEventClass.h"

#include <iterator>

namespace tolvane::aot::api {

namespace {

// The values after type, bubbles and cancelable, in constructor order.
constexpr const char* kKeyboardEventValueNames[] = {"charCode", "keyCode",  "keyLocation", "ctrlKey",
                                                    "altKey",   "shiftKey", "controlKey",  "commandKey"};

}  // namespace

// Each value is set by property name rather than by slot, because the eight are split between two
// stores: charCode, ctrlKey, altKey, shiftKey and commandKey are fields of the native record,
// while keyCode, keyLocation and controlKey are slots. One loop over the name table then serves
// both kinds.
Atom KeyboardEvent::iinit(::tolvane::KeyboardEventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable,
                          uint32_t charCode, uint32_t keyCode, uint32_t keyLocation, bool ctrlKey, bool altKey,
                          bool shiftKey, bool controlKey, bool commandKey, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    const Atom values[] = {atomOfUint(env, charCode), atomOfUint(env, keyCode), atomOfUint(env, keyLocation),
                           atomOf(env, ctrlKey),      atomOf(env, altKey),      atomOf(env, shiftKey),
                           atomOf(env, controlKey),   atomOf(env, commandKey)};
    // Values and names are paired by index alone: index 3 is ctrlKey and index 6 is controlKey.
    // The assertion catches a differing count but not a differing order, so both lists must be
    // edited side by side.
    static_assert(std::size(values) == std::size(kKeyboardEventValueNames));
    for (size_t i = 0; i < std::size(values); ++i)
        initProperty(env, self, kKeyboardEventValueNames[i], values[i]);
    return kUndefinedAtom;
}

::tolvane::EventObject* KeyboardEvent::clone(::tolvane::KeyboardEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const EventBasics basics = readEventBasics(env, self);
    Atom v[std::size(kKeyboardEventValueNames)];
    // Reading through the same table gives the values in constructor order, so v[0] is charCode
    // and v[7] is commandKey. A ninth name would also need a v[8] in the call below, which lists
    // its elements by hand.
    for (size_t i = 0; i < std::size(v); ++i)
        v[i] = propertyOf(env, self, kKeyboardEventValueNames[i]);
    return constructEventOfClass(env, kKeyboardEventClassId, basics, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
}

::tolvane::String* KeyboardEvent::toString(::tolvane::KeyboardEventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "KeyboardEvent",
                                 {"type", "bubbles", "cancelable", "eventPhase", "charCode", "keyCode", "keyLocation",
                                  "ctrlKey", "altKey", "shiftKey", "controlKey", "commandKey"});
}

// Only the three slot-backed values get accessors here; the other five have theirs in
// KeyboardEventObject.
ZINTH_EVENT_SLOT_PROPERTY(KeyboardEvent, ::tolvane::KeyboardEventObject, uint32_t, keyCode, m_keyCode)
ZINTH_EVENT_SLOT_PROPERTY(KeyboardEvent, ::tolvane::KeyboardEventObject, uint32_t, keyLocation, m_keyLocation)
ZINTH_EVENT_SLOT_PROPERTY(KeyboardEvent, ::tolvane::KeyboardEventObject, bool, controlKey, m_controlKey)

}  // namespace tolvane::aot::api
