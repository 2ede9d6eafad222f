// The compiled bodies of the sensor application block (SensorApplication.asd),
// as a compiler would write them. The entry script, in ActionScript:
//
//     run();
//
//     function onAcceleration(event:Object):void {
//         trace("acceleration " + event.timestamp + " " + event.accelerationX + " " +
//               event.accelerationY + " " + event.accelerationZ);
//     }
//     function onLocation(event:Object):void {
//         trace("location " + event.timestamp + " " + event.latitude + " " + event.longitude);
//     }
//     function onStatus(event:Object):void {
//         trace("status " + event.code + " " + geolocation.muted);
//     }
//     function run():void {
//         trace("supported " + Accelerometer.isSupported + " " + Geolocation.isSupported);
//         trace("multitouch " + Multitouch.inputMode + " " + Multitouch.supportsTouchEvents + " " +
//               Multitouch.supportsGestureEvents + " " + Multitouch.maxTouchPoints + " " +
//               Multitouch.supportedGestures.length);
//         accelerometer = new Accelerometer();
//         accelerometer.setRequestedUpdateInterval(50);
//         accelerometer.addEventListener("update", onAcceleration);
//         geolocation = new Geolocation();
//         geolocation.setRequestedUpdateInterval(1000);
//         geolocation.addEventListener("update", onLocation);
//         geolocation.addEventListener("status", onStatus);
//         trace("muted " + accelerometer.muted + " " + geolocation.muted);
//     }
#include "sensorapp.ids.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"

#include <initializer_list>

namespace tolvane::aot::sensorapp {

namespace {

// Indexes the block's table directly, so the id must be one of this block's multiname constants.
const Multiname* blockName(uint32_t id)
{
    return kAbcInfo.multinameCells[id];
}

Atom readName(MethodEnv* env, Atom receiver, uint32_t nameId)
{
    return aotGetPropertyOfAtom(env->toplevel(), blockName(nameId), receiver);
}

// trace() of the parts joined, each as String() converts it.
void traceJoined(MethodEnv* env, std::initializer_list<Atom> parts)
{
    // By the time this runs, the parts are already evaluated. The loop only converts and joins
    // them, and the line goes to the console in one piece with its newline.
    AvmCore* core = coreOf(env);
    String* out = core->kEmptyString;
    for (Atom part : parts)
        out = core->concatStringsOrNull(out, core->atomToString(part));
    coreOf(env)->console.writeNullableString(out).writeCString("\n");
}

// Wraps a C literal as a string atom, so that fixed text and property values can share one list of
// parts.
Atom text(MethodEnv* env, const char* value)
{
    return nameOf(env, value)->toAtom();
}

}  // namespace

// An event with timestamp 20 and accelerations 0, 0.5 and 1 prints "acceleration 20 0 0.5 1".
void script0::onAcceleration(ScriptObject* self, Atom event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom sp = text(env, " ");
    // A braced list is evaluated from left to right, so the properties are read in the order they
    // are printed. All the reads finish before traceJoined starts, so if one throws, no part of
    // the line is printed.
    traceJoined(env, {text(env, "acceleration "), readName(env, event, multiname::onAcceleration_0), sp,
                      readName(env, event, multiname::onAcceleration_1), sp,
                      readName(env, event, multiname::onAcceleration_2), sp,
                      readName(env, event, multiname::onAcceleration_3)});
}

// The event is untyped, so its fields are looked up by name at run time. Timestamp 1000, latitude
// 48.5 and longitude 2.25 print "location 1000 48.5 2.25".
void script0::onLocation(ScriptObject* self, Atom event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom sp = text(env, " ");
    traceJoined(env, {text(env, "location "), readName(env, event, multiname::onLocation_0), sp,
                      readName(env, event, multiname::onLocation_1), sp,
                      readName(env, event, multiname::onLocation_2)});
}

void script0::onStatus(ScriptObject* self, Atom event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // The geolocation object is not taken from the event but from the script's property, which
    // runBody fills in before it adds the status listener.
    const Atom location = readName(env, self->toAtom(), multiname::onStatus_1);
    traceJoined(env, {text(env, "status "), readName(env, event, multiname::onStatus_0), text(env, " "),
                      readName(env, location, multiname::onStatus_2)});
}

namespace {

// The body of run(), for the function and for the entry script (which runs
// before the script's method table is bound, so it cannot call run()).
void runBody(ScriptObject* self, MethodEnv* env)
{
    namespace m = script0::multiname;
    namespace lazy = script0::lazy;
    // One separator atom serves all the lines traced below.
    const Atom sp = text(env, " ");
    // Finding a class takes two steps: lazyGlobal gives the object that holds the definition, and
    // the name read on that object gives the class. All three classes are resolved before the
    // first line is traced.
    const Atom accelerometerClass =
        readName(env, lazyGlobal(env, &kAbcInfo, lazy::run_0)->toAtom(), m::run_0);
    const Atom geolocationClass = readName(env, lazyGlobal(env, &kAbcInfo, lazy::run_1)->toAtom(), m::run_1);
    const Atom multitouch = readName(env, lazyGlobal(env, &kAbcInfo, lazy::run_2)->toAtom(), m::run_2);
    traceJoined(env, {text(env, "supported "), readName(env, accelerometerClass, m::run_3), sp,
                      readName(env, geolocationClass, m::run_3)});
    // Kept in a local because it is used twice below, once for the null test and once for its
    // length.
    const Atom gestures = readName(env, multitouch, m::run_13);
    // When the gesture list is null, the null itself is passed on and printed in place of a count.
    // Reading length from it would throw and lose the whole line.
    traceJoined(env, {text(env, "multitouch "), readName(env, multitouch, m::run_9), sp,
                      readName(env, multitouch, m::run_10), sp, readName(env, multitouch, m::run_11), sp,
                      readName(env, multitouch, m::run_12), sp,
                      atomIsNull(gestures) ? gestures : readName(env, gestures, m::run_14)});

    const Atom accelerometer = construct(env, accelerometerClass);
    // Storing the object on the script keeps it reachable after this function returns, so it can
    // go on sending updates.
    setProperty(env, self->toAtom(), nameOf(env, "accelerometer"), accelerometer);
    // The interval is in milliseconds, so this asks for about 20 updates a second.
    callProperty(env, blockName(m::run_4), accelerometer, atomOf(env, 50));
    // The handler is read as a property of the script, which yields a function object that the
    // dispatcher can call later.
    callProperty(env, blockName(m::run_5), accelerometer, text(env, "update"), readName(env, self->toAtom(), m::run_6));

    const Atom geolocation = construct(env, geolocationClass);
    // This has to come before the status listener is added, since onStatus reads the muted state
    // through this property.
    setProperty(env, self->toAtom(), nameOf(env, "geolocation"), geolocation);
    // Location is asked for once a second, far less often than acceleration.
    callProperty(env, blockName(m::run_4), geolocation, atomOf(env, 1000));
    callProperty(env, blockName(m::run_5), geolocation, text(env, "update"), readName(env, self->toAtom(), m::run_7));
    callProperty(env, blockName(m::run_5), geolocation, text(env, "status"), readName(env, self->toAtom(), m::run_8));
    // Traced last, once both sensors exist and have their listeners. The same name id serves both
    // reads because the property is called muted on each class.
    traceJoined(env, {text(env, "muted "), readName(env, accelerometer, m::run_15), sp,
                      readName(env, geolocation, m::run_15)});
}

}  // namespace

// Each call builds a new pair of sensors and replaces the two stored on the script.
void script0::run(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    runBody(self, env);
}

// Does the same work as run() with its own MethodEnv, so loading the block is enough to start the
// sensors.
Atom script0::init(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    runBody(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::sensorapp
