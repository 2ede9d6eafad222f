// The shared steps of the compiled event classes (EventPattern.h).
#include "library/api/events/EventPattern.h"

#include "library/api/events/LocalPointEventObject.h"

#include "vm/objects/ClassClosure.h"

#include <array>
#include <cmath>
#include <limits>

namespace tolvane::aot::api {

// Supplies the steps that event classes share: clone reads the three base values with
// readEventBasics and hands them to constructEventOfClass, and toString passes its property names
// to formatEventProperties. Two helpers deal with NaN coordinates, and isRedispatch tells
// dispatchEvent whether to send a clone.
EventBasics readEventBasics(MethodEnv* env, ScriptObject* event)
{
    const Atom receiver = event->toAtom();
    return {getProperty(env, receiver, nameOf(env, "type")), getProperty(env, receiver, nameOf(env, "bubbles")),
            getProperty(env, receiver, nameOf(env, "cancelable"))};
}

String* formatEventProperties(EventObject* self, MethodEnv* env, const char* className,
                              std::initializer_list<const char*> names)
{
    // The longest list of an event class has seventeen names.
    std::array<Atom, 24> atoms{};
    uint32_t count = 0;
    for (const char* name : names) {
        // Names beyond the 24 places are left out of the text rather than written past the array.
        if (count == atoms.size())
            break;
        atoms[count++] = nameOf(env, name)->toAtom();
    }
    // The null array makes formatToString use the atoms and count given here.
    return Event::formatToString(self, nameOf(env, className), atoms.data(), count, nullptr, env);
}

bool pointIsNaN(MethodEnv* env, ScriptObject* self, const char* xName, const char* yName)
{
    // One NaN coordinate is enough; when x is NaN, y is not read at all.
    return std::isnan(numberOf(env, propertyOf(env, self, xName))) ||
           std::isnan(numberOf(env, propertyOf(env, self, yName)));
}

double localPointStageCoordinate(MethodEnv* env, LocalPointEventObject* self, bool vertical)
{
    // Without a full local point there is no stage position, so NaN is returned before the stage
    // getters are called.
    if (pointIsNaN(env, self, "localX", "localY"))
        return std::numeric_limits<double>::quiet_NaN();
    return vertical ? self->getStageY() : self->getStageX();
}

bool isRedispatch(MethodEnv* env, ScriptObject* event)
{
    // A target that converts to true marks the event as already dispatched; null gives false.
    return booleanOf(env, getProperty(env, event->toAtom(), nameOf(env, "target")));
}

EventObject* constructEventOfClass(MethodEnv* env, int32_t classId, const EventBasics& basics,
                                   std::initializer_list<Atom> further)
{
    ClassClosure* cls = PlayerToplevel::of(env->toplevel())->getApiClass(classId);
    if (!cls)
        throwNullReceiverError(env->toplevel());
    // argv[0] is the receiver slot of a construction.
    std::array<Atom, 20> argv{};
    argv[0] = cls->toAtom();
    argv[1] = basics.type;
    argv[2] = basics.bubbles;
    argv[3] = basics.cancelable;
    int32_t argc = 3;
    for (const Atom value : further) {
        // The basics take places 1 to 3 of 20, so sixteen further values fit, at 4 to 19; more are
        // dropped.
        if (static_cast<size_t>(argc) + 1 >= argv.size())
            break;
        // argc leaves out the receiver: one further value goes to argv[4] and makes argc 4.
        argv[static_cast<size_t>(++argc)] = value;
    }
    const Atom made = cls->construct(argc, argv.data());
    // Callers get null when the result is no object or not an EventObject.
    return isObjectAtom(made) && !atomIsNull(made)
               ? dynamic_cast<EventObject*>(static_cast<ScriptObject*>(atomPointer(made)))
               : nullptr;
}

}  // namespace tolvane::aot::api
