// What every compiled event class shares: Event's constructor run as the base
// constructor, the base fields read through their getters, the printed form
// through formatToString, the test dispatchEvent makes before it clones, the
// construction of a class by its id, and the typed reads and writes of the
// class's own slots.
#pragma once

#include "api.ids.h"
#include "library/core/CoreBodies.h"

#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/compiled/CompiledExceptions.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"

#include <initializer_list>
#include <type_traits>

namespace tolvane {
class LocalPointEventObject;
}

namespace tolvane::aot::api {

// The class ids of the event classes, by which the toplevel finds their class
// objects.
enum EventClassId : int32_t {
    kEventClassId = 29,
    kMouseEventClassId = 266,
    kHTTPStatusEventClassId = 273,
    kNetStatusEventClassId = 278,
    kNetFilterEventClassId = 279,
    kProgressEventClassId = 280,
    kStatusEventClassId = 282,
    kSyncEventClassId = 283,
    kTimerEventClassId = 285,
    kURLRequestHeaderClassId = 134,
    kStorageVolumeChangeEventClassId = 262,
    kActivityEventClassId = 263,
    kAccelerometerEventClassId = 264,
    kGeolocationEventClassId = 265,
    kTextEventClassId = 267,
    kUncaughtErrorEventsClassId = 351,
    kDataEventClassId = 399,
    kErrorEventClassId = 400,
    kIOErrorEventClassId = 419,
    kUncaughtErrorEventClassId = 420,
    kSecurityErrorEventClassId = 421,
    kAsyncErrorEventClassId = 422,
    kSQLErrorEventClassId = 423,
    kFocusEventClassId = 271,
    kSoftKeyboardEventClassId = 275,
    kKeyboardEventClassId = 276,
    kContextMenuEventClassId = 277,
    kTouchEventClassId = 286,
    kGestureEventClassId = 287,
    kFullScreenEventClassId = 396,
    kNativeDragEventClassId = 397,
    kScreenMouseEventClassId = 398,
    kIMEEventClassId = 401,
    kPressAndTapGestureEventClassId = 402,
    kTransformGestureEventClassId = 403,
};

// The environment through which a body calls another method of the API block
// directly.
inline MethodEnv* apiDirectEnv(uint32_t methodIndex)
{
    return (*kAbcInfo.abcEnvCell)->methodForDirectCall(methodIndex);
}

// The compiled receiver test every member makes before its body runs.
template <class Self>
inline void requireReceiver(Self* self, MethodEnv* env)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
}

// Event's constructor run on self, as the base constructor of an event class.
inline void runEventConstructor(EventObject* self, String* type, bool bubbles, bool cancelable)
{
    Event::iinit(self, type, bubbles, cancelable, apiDirectEnv(Event::kIinit));
}

// type, bubbles and cancelable of an event, read through its getters (an
// override of a subclass is honoured).
struct EventBasics {
    Atom type;
    Atom bubbles;
    Atom cancelable;
};
EventBasics readEventBasics(MethodEnv* env, ScriptObject* event);

// formatToString of self with the class name and the property names, in order.
String* formatEventProperties(EventObject* self, MethodEnv* env, const char* className,
                              std::initializer_list<const char*> names);

// Whether dispatching event again must dispatch a copy: its target, read
// through the getter, is true as a Boolean (it was dispatched before).
bool isRedispatch(MethodEnv* env, ScriptObject* event);

// A new instance of the API class of the id, constructed with the arguments
// (the basics first); an instance that is not an event gives null.
EventObject* constructEventOfClass(MethodEnv* env, int32_t classId, const EventBasics& basics,
                                   std::initializer_list<Atom> further = {});

// A new DataEvent of the type and text, neither bubbling nor cancelable. The
// block's own constructor chain (DataEvent, TextEvent, Event, Object) only
// sets those fields, so while the class table holds the block's DataEvent
// and the type is a String they are set here without running it; otherwise
// (a class of a host's in the table) the class is constructed as usual.
EventObject* newDataEvent(MethodEnv* env, Atom type, String* text);

// The value of one of the receiver's own slots (ids from 1, as the ids header
// numbers them) and its store, which coerces it and applies the barriers.
inline Atom slotValue(ScriptObject* self, uint32_t slotId)
{
    return self->getSlotAtom(slotId - 1);
}
inline void storeSlot(ScriptObject* self, uint32_t slotId, Atom value)
{
    self->storeSlotFromAtom(slotId - 1, value);
}
inline double numberSlot(MethodEnv* env, ScriptObject* self, uint32_t slotId)
{
    return numberOf(env, slotValue(self, slotId));
}
inline int32_t intSlot(MethodEnv* env, ScriptObject* self, uint32_t slotId)
{
    return intOf(env, slotValue(self, slotId));
}
inline bool booleanSlot(MethodEnv* env, ScriptObject* self, uint32_t slotId)
{
    return booleanOf(env, slotValue(self, slotId));
}
// A String slot: null stays null.
inline String* stringSlot(ScriptObject* self, uint32_t slotId)
{
    const Atom value = slotValue(self, slotId);
    return atomIsNull(value) || !isStringAtom(value) ? nullptr : static_cast<String*>(atomPointer(value));
}
// An object slot seen as its native class: null stays null.
template <class Native>
Native* objectSlot(ScriptObject* self, uint32_t slotId)
{
    const Atom value = slotValue(self, slotId);
    return isObjectAtom(value) && !atomIsNull(value)
               ? static_cast<Native*>(static_cast<ScriptObject*>(atomPointer(value)))
               : nullptr;
}
// The atom of an object or string pointer that may be null.
inline Atom referenceAtom(ScriptObject* object)
{
    return object ? object->toAtom() : kNullObjectAtom;
}
inline Atom referenceAtom(String* string)
{
    return string ? string->toAtom() : kNullStringAtom;
}

// A public property of self read late-bound, by the API block's own name of
// it (a getter of a subclass is honoured; a member of a later API version is
// found whatever version the running content has).
inline Atom propertyOf(MethodEnv* env, ScriptObject* self, String* name)
{
    const Multiname property(coreOf(env)->publicNamespaceForPool(env->method()->pool()), name);
    return aotGetPropertyOfAtom(env->toplevel(), &property, self->toAtom());
}
inline Atom propertyOf(MethodEnv* env, ScriptObject* self, const char* name)
{
    return propertyOf(env, self, nameOf(env, name));
}
// A public property of self set the same way, as a property initialisation
// of a constructor (the setter runs).
inline void initProperty(MethodEnv* env, ScriptObject* self, const char* name, Atom value)
{
    const Multiname property(coreOf(env)->publicNamespaceForPool(env->method()->pool()), nameOf(env, name));
    aotSetPropertyOfAtomToAtom(env->toplevel(), &property, self->toAtom(), value);
}

// Whether the point of the two Number properties, read through their getters
// (x first), has a NaN coordinate: the computed stage positions are NaN then.
bool pointIsNaN(MethodEnv* env, ScriptObject* self, const char* xName, const char* yName);

// stageX (or stageY when vertical) of a mouse, touch or gesture event: NaN
// while localX or localY, read through their getters, is NaN, else the stage
// position of the native local point.
double localPointStageCoordinate(MethodEnv* env, LocalPointEventObject* self, bool vertical);

// The method at dispatch id disp (counted from 1) of the receiver's own
// table, entered with the receiver and every declared argument: a subclass's
// override of a public member is honoured, a private member is its class's
// own.
template <class... Args>
void callOwnMember(ScriptObject* self, uint32_t disp, Args... args)
{
    MethodEnv* callee = self->vtable->methodEnv(disp - 1);
    uint64_t slots[1 + sizeof...(Args)] = {pointerSlot(self), slotOf(args)...};
    reinterpret_cast<AotEntry>(callee->implEntry)(callee, static_cast<int32_t>(sizeof...(Args)), slots);
}

// The body of a constructor that only runs Object's.
inline Atom runOnlyObjectConstructor(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

// ---- Plain accessors over one slot (no check, no event)

// A slot read in the native form of T.
template <class T>
T readSlotAs(MethodEnv* env, ScriptObject* self, uint32_t slotId)
{
    if constexpr (std::is_same_v<T, double>)
        return numberSlot(env, self, slotId);
    else if constexpr (std::is_same_v<T, int32_t>)
        return intSlot(env, self, slotId);
    else if constexpr (std::is_same_v<T, uint32_t>)
        return static_cast<uint32_t>(intSlot(env, self, slotId));  // ToUint32: the same 32 bits
    else if constexpr (std::is_same_v<T, bool>)
        return booleanSlot(env, self, slotId);
    else if constexpr (std::is_same_v<T, String*>)
        return stringSlot(self, slotId);
    else
        return objectSlot<std::remove_pointer_t<T>>(self, slotId);
}

// The atom a native value is stored as.
template <class T>
Atom slotAtomOf(MethodEnv* env, T value)
{
    if constexpr (std::is_same_v<T, uint32_t>)
        return atomOfUint(env, value);
    else if constexpr (std::is_pointer_v<T>)
        return referenceAtom(value);
    else
        return atomOf(env, value);
}

}  // namespace tolvane::aot::api

// The getter and setter of a compiled property over one private slot of the
// class (slot::slotName), defined in the class's namespace of the ids header:
// the getter returns the slot, the setter stores its argument unchanged.
#define ZINTH_EVENT_SLOT_GETTER(Class, Self, Type, name, slotName)                     \
    Type Class::get_##name(Self* self, MethodEnv* env)                                 \
    {                                                                                  \
        CompiledFrame frame(env);                                                      \
        requireReceiver(self, env);                                                    \
        return readSlotAs<Type>(env, self, Class::slot::slotName);                     \
    }
#define ZINTH_EVENT_SLOT_SETTER(Class, Self, Type, name, slotName)                     \
    void Class::set_##name(Self* self, Type value, MethodEnv* env)                     \
    {                                                                                  \
        CompiledFrame frame(env);                                                      \
        requireReceiver(self, env);                                                    \
        storeSlot(self, Class::slot::slotName, slotAtomOf(env, value));                \
    }
#define ZINTH_EVENT_SLOT_PROPERTY(Class, Self, Type, name, slotName) \
    ZINTH_EVENT_SLOT_GETTER(Class, Self, Type, name, slotName)       \
    ZINTH_EVENT_SLOT_SETTER(Class, Self, Type, name, slotName)

// stageX and stageY of an event with a local point: the point through its
// target's concatenated matrix (localPointStageCoordinate).
#define ZINTH_EVENT_STAGE_COORDINATES(Class, Self)              \
    double Class::get_stageX(Self* self, MethodEnv* env)        \
    {                                                           \
        CompiledFrame frame(env);                               \
        requireReceiver(self, env);                             \
        return localPointStageCoordinate(env, self, false);     \
    }                                                           \
    double Class::get_stageY(Self* self, MethodEnv* env)        \
    {                                                           \
        CompiledFrame frame(env);                               \
        requireReceiver(self, env);                             \
        return localPointStageCoordinate(env, self, true);      \
    }
