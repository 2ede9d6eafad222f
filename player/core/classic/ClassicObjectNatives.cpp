/*
 * Answers the methods of the classic Object and Function objects and the broadcast to listeners,
 * chosen by the method index of the call. objectNative is the entry: it serves the Object function
 * first, since a plain call of it needs no receiver, and the other methods do nothing unless the
 * receiver is an object. The methods that run script functions push the arguments last first, make
 * the call and then pop one result, and this order has to be kept because they share the player's
 * stack.
 */
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicCoreNatives.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// The order counts: objectNative turns away any index above kBroadcastMessage and handles that one
// as its default, so a new method needs both a higher bound and its own case.
enum ObjectIndex : uintptr_t {
    kWatch = 0,
    kUnwatch = 1,
    kAddProperty = 2,
    kValueOf = 3,
    kToString = 4,
    kHasOwnProperty = 5,
    kIsPrototypeOf = 6,
    kIsPropertyEnumerable = 7,
    kRegisterClass = 8,
    kObjectFunction = 9,
    kCall = 10,
    kApply = 11,
    kBroadcastMessage = 12,
};

// The flags that hide a variable from each own-property test.
constexpr uint16_t kNotReportedOwn = ScriptVariable::kStoreCleared;
constexpr uint16_t kNotEnumerated = ScriptVariable::kHidden;
constexpr int kFirstCopyingBroadcastVersion = 7;
constexpr int kCallAccessMode = 1;

ScriptAtom nameOf(CorePlayer* player, ScriptAtom value)
{
    return value.kind() == ScriptAtom::kName ? value : player->atomToNameAtom(value);
}

// Whether the receiver's own variable of the name exists without the flag.
bool ownVariableLacks(CorePlayer* player, ScriptObject* receiver, const NativeCallInfo* call, uint16_t flag)
{
    // One lookup serves two questions with different flags: a hidden variable is still reported as
    // the object's own, but not as enumerable. A missing name or a failed conversion answers
    // false.
    if (call->argc < 1)
        return false;
    const Krgc::SystemText name(player->atomToNewCString(call->argv[0]));
    ScriptVariable* record = name ? receiver->findVariableByCString(name.get()) : nullptr;
    return record && !(record->getFlags() & flag);
}

bool isPrototypeOf(CorePlayer* player, ScriptObject* receiver, const NativeCallInfo* call)
{
    if (call->argc < 1)
        return false;
    ScriptObject* object = player->atomToObject(call->argv[0]);
    int steps = 0;
    // The walk starts at the object's prototype, so an object is not its own prototype unless its
    // chain leads back to it. The step limit ends the walk on a chain that forms a loop.
    for (ScriptObject* link = object ? object->getProto() : nullptr; link && steps < ScriptObject::kMaxPrototypeWalk;
         link = link->getProto(), ++steps) {
        if (link == receiver)
            return true;
    }
    return false;
}

bool registerClass(CorePlayer* player, const NativeCallInfo* call)
{
    if (call->argc < 2)
        return false;
    const ScriptAtom constructor = call->argv[1];
    ScriptObject* function = nullptr;
    // Undefined or null passes a null function on to the player, while any other value that is not
    // callable is refused before the player's table is touched.
    if (!constructor.isUndefined() && !constructor.isNull()) {
        function = constructor.toScriptObject();
        if (!function || !function->isCallable())
            return false;
    }
    const Krgc::SystemText name(player->atomToNewCString(call->argv[0]));
    return name && player->registerClass(name.get(), function);
}

void objectFunction(CorePlayer* player, NativeCallInfo* call)
{
    const ScriptAtom value = call->argc >= 1 ? call->argv[0] : ScriptAtom::undefined();
    const bool empty = value.isUndefined() || value.isNull();
    const bool object = value.typeCode() == ScriptAtom::kTypeObject || value.typeCode() == ScriptAtom::kTypeHandle;
    // As a constructor the outcome goes into thisAtom, as a plain function into the result. With
    // an empty value the constructor keeps the object already made, whereas the plain call has to
    // create one.
    if (call->isConstructor) {
        if (empty)
            return;
        if (object)
            call->thisAtom = value;
        else
            player->toObjectAtom(value, &call->thisAtom);
        return;
    }
    if (empty)
        call->result.setNewObject(player);
    else if (object)
        call->result = value;
    else
        player->toObjectAtom(value, &call->result);
}

// The receiver's function called on argv[0] (the global object without one)
// with the arguments call or apply gives.
void callOrApply(CorePlayer* player, ScriptObject* function, NativeCallInfo* call, bool apply)
{
    if (!function->isCallable())
        return;
    const ScriptAtom target = call->argc >= 1 ? call->argv[0] : ScriptAtom::undefined();
    ScriptObject* object = target.isUndefined() || target.isNull() ? nullptr : player->atomToObject(target);
    // An undefined or null target, and one that cannot become an object, all fall back to the
    // global object.
    if (!object)
        object = player->getGlobalObject(true);
    if (!object)
        return;
    // A target in the caller's own security context needs no test; any other has to pass the
    // same-domain test, or nothing is called.
    SecurityContext* current = player->currentSecurityContext();
    if (current != object->securityContext() && !player->passesSameDomainTest(object, kCallAccessMode))
        return;
    // The arguments, pushed last first; held counted while they are read.
    int64_t count = 0;
    ScriptObject* list = nullptr;
    if (apply) {
        list = call->argc >= 2 ? player->atomToObject(call->argv[1]) : nullptr;
        count = list ? list->getLength() : 0;
        if (count < 0)
            count = 0;
    } else {
        // The first argument is the target and is not passed on: call(target, 1, 2) has argc 3 and
        // count 2, and the loop pushes argv[2] and then argv[1].
        count = call->argc > 1 ? int64_t{call->argc} - 1 : 0;
    }
    // A length set by script may be huge: room for the whole list is asked
    // first, and a list the stack cannot hold calls nothing.
    if (!player->argumentStack().reserve(count))
        return;
    for (int64_t i = count - 1; i >= 0; --i) {
        if (apply) {
            ScriptAtom element = ScriptAtom::undefined();
            list->getElement(static_cast<int32_t>(i), &element);
            player->pushArgument(element);
        } else {
            player->pushArgument(call->argv[i + 1]);
        }
    }
    player->callFunctionAndRunActions(object, player->constantName(ClassicPlayer::kNameUndefined), function,
                                      static_cast<int>(count), false);
    // The result is popped even if the script ignores it, as it would otherwise stay on the stack.
    call->result = player->popResult();
}

// Calls the event's method of one listener; true when it was called.
bool callListener(CorePlayer* player, ScriptAtom listener, ScriptAtom eventName, const NativeCallInfo* call)
{
    // Held counted: a listener that empties the list must not free the one
    // being called (nor the object a primitive was wrapped in).
    RCScriptAtom held;
    held = listener;
    ScriptObject* object = player->atomToObject(held.atom());
    if (!object)
        return false;
    RCScriptAtom heldObject;
    heldObject = ScriptAtom::object(object);
    // The first argument is the event name, so it is left out: with argc 3 this pushes argv[2] and
    // argv[1], and the call is told of 2 arguments.
    for (uint32_t i = call->argc; i > 1; --i)
        player->pushArgument(call->argv[i - 1]);
    if (player->callFunction(object, eventName, nullptr, call->argc > 0 ? static_cast<int>(call->argc) - 1 : 0, false))
        player->doActions(1);
    // The pop happens whatever callFunction answered. A listener counts as reached once it is an
    // object.
    player->popResult();
    return true;
}

void broadcastMessage(CorePlayer* player, ScriptObject* receiver, NativeCallInfo* call)
{
    const ScriptAtom listenersName = player->constantName(ClassicPlayer::kNameListeners);
    ScriptAtom member = ScriptAtom::undefined();
    const bool found = player->rootMovieMatchesNamesExactly()
                           ? player->getMemberForNewerContent(receiver, listenersName, &member)
                           : player->getMember(receiver, listenersName, &member, false);
    // The list is held counted for the whole broadcast, because a listener may replace the member
    // that refers to it.
    RCScriptAtom heldList;
    heldList = member;
    ScriptObject* listeners = found ? player->atomToObject(heldList.atom()) : nullptr;
    if (!listeners || call->argc < 1)
        return;
    const ScriptAtom eventName = player->atomToNameAtom(call->argv[0]);
    if (eventName.kind() != ScriptAtom::kName)
        return;
    bool called = false;
    // The length is read again on each turn. If the listener at index 1 removes itself, the next
    // one moves to index 1 and is passed over as the loop goes on to 2; content before version 7
    // gets this behaviour.
    if (player->currentVersion() < kFirstCopyingBroadcastVersion) {
        // The list read live: changes take effect at once.
        for (int32_t i = 0; i < listeners->getLength(); ++i) {
            ScriptAtom element = ScriptAtom::undefined();
            listeners->getElement(i, &element);
            called = callListener(player, element, eventName, call) || called;
        }
    } else {
        // A copy first: listeners changing the list affect later broadcasts.
        const int64_t length = listeners->getLength();
        RCScriptAtom* copy = player->newAtomArray(length);
        if (!copy)
            return;
        for (int64_t i = 0; i < length; ++i) {
            ScriptAtom element = ScriptAtom::undefined();
            listeners->getElement(static_cast<int32_t>(i), &element);
            // The store goes through the write barrier because the array is collector memory, and
            // a plain store could hide the reference from a collection in progress.
            writeBarrierScriptAtom(Krgc::GC::GetGC(copy), copy, &copy[i], element);
        }
        // The copied entries keep their listeners counted until the array is freed, so one that is
        // removed during the broadcast is still called.
        for (int64_t i = 0; i < length; ++i)
            called = callListener(player, copy[i].atom(), eventName, call) || called;
        player->freeAtomArray(copy, length);
    }
    // Without a reached listener the result stays unset; it is not set to false.
    if (called)
        call->result.setBool(true);
}

}  // namespace

void objectNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    const uintptr_t index = call->methodIndex;
    if (index > kBroadcastMessage)
        return;
    if (index == kObjectFunction) {
        // A constructor call needs the object it is to fill or replace, a plain call does not.
        if (!call->isConstructor || player->atomToObject(call->thisAtom))
            objectFunction(player, call);
        return;
    }
    ScriptObject* receiver = player->atomToObject(call->thisAtom);
    if (!receiver)
        return;
    switch (index) {
    case kWatch:
        call->result.setBool(call->argc >= 2 &&
                             receiver->watch(nameOf(player, call->argv[0]), call->argv[1],
                                             call->argc >= 3 ? call->argv[2] : ScriptAtom::undefined(),
                                             player->rootMovieMatchesNamesExactly()));
        return;
    case kUnwatch:
        call->result.setBool(call->argc >= 1 && receiver->unwatch(nameOf(player, call->argv[0])));
        return;
    case kAddProperty: {
        // The name is converted just when all three arguments are there. Otherwise it stays
        // undefined, fails the kind test below and the answer is false.
        const ScriptAtom name = call->argc >= 3 ? nameOf(player, call->argv[0]) : ScriptAtom::undefined();
        call->result.setBool(name.kind() == ScriptAtom::kName &&
                             receiver->addProperty(name, call->argv[1], call->argv[2], 0));
        return;
    }
    case kValueOf:
        call->result = ScriptAtom::object(receiver);
        return;
    case kToString:
        call->result.setCString(player, receiver->isCallable() ? "[type Function]" : "[object Object]",
                                player->currentVersion());
        return;
    case kHasOwnProperty:
        call->result.setBool(ownVariableLacks(player, receiver, call, kNotReportedOwn));
        return;
    case kIsPrototypeOf:
        call->result.setBool(isPrototypeOf(player, receiver, call));
        return;
    case kIsPropertyEnumerable:
        call->result.setBool(ownVariableLacks(player, receiver, call, kNotEnumerated));
        return;
    case kRegisterClass:
        call->result.setBool(registerClass(player, call));
        return;
    case kCall:
    case kApply:
        callOrApply(player, receiver, call, index == kApply);
        return;
    default:
        broadcastMessage(player, receiver, call);
        return;
    }
}
