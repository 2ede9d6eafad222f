// The compiled bodies of the socket application block
// (SocketApplication.asd), as a compiler would write them. In ActionScript:
//
//     function intAt(i:int):int { return int(uint(i) * 2654435761); }
//     function textAt(i:int):String {
//         var s:String = "value " + i + " ";
//         for (var k:int = 0; k < i % 23; ++k) s += "\u00e9\u20acx";
//         return s;
//     }
//     function objectAt(i:int):Object { return {n: i, s: textAt(i), d: i / 8}; }
//
//     function start(host:String, port:int, bytes:uint):void {
//         bytesWanted = bytes;
//         socket = new Socket();
//         socket.addEventListener("connect", onConnect);
//         socket.addEventListener("socketData", onData);
//         socket.addEventListener("ioError", onError);
//         socket.addEventListener("securityError", onError);
//         status = "connecting";
//         socket.connect(host, port);
//     }
//     function onConnect(event:Object):void {
//         var mirror:ByteArray = new ByteArray();
//         var i:int = 0;
//         for (; mirror.length < bytesWanted; ++i) {
//             switch (i % 3) {
//             case 0: socket.writeInt(intAt(i)); mirror.writeInt(intAt(i)); break;
//             case 1: socket.writeUTF(textAt(i)); mirror.writeUTF(textAt(i)); break;
//             case 2: socket.writeObject(objectAt(i)); mirror.writeObject(objectAt(i)); break;
//             }
//         }
//         socket.flush();
//         values = i;
//         bytesWritten = mirror.length;
//         status = "written";
//     }
//     function onData(event:Object):void {
//         if (status != "written" || socket.bytesAvailable < bytesWritten) return;
//         for (var i:int = 0; i < values; ++i) {
//             switch (i % 3) {
//             case 0: if (socket.readInt() != intAt(i)) ++wrong; break;
//             case 1: if (socket.readUTF() != textAt(i)) ++wrong; break;
//             case 2:
//                 var o:Object = socket.readObject();
//                 if (o.n !== i || o.s !== textAt(i) || o.d !== i / 8) ++wrong;
//                 break;
//             }
//         }
//         status = "echoed";
//     }
//     function onError(event:Object):void { status = event.type + " " + event.errorID; }
#include "socketapp.ids.h"

#include "vm/compiled/BlockBodies.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/core/Toplevel.h"
#include "vm/values/strings/String.h"

#include <string>

namespace tolvane::aot::socketapp {

namespace {

// The ids are valid only for this block's table.
const Multiname* blockName(uint32_t id)
{
    return block_bodies::nameCell(kAbcInfo, id);
}

Atom readName(MethodEnv* env, Atom receiver, uint32_t nameId)
{
    return aotGetPropertyOfAtom(env->toplevel(), blockName(nameId), receiver);
}

// The script's variables are properties of the script object, so they are read by name on self.
// This is how start() and the event handlers share state between separate calls.
Atom global(MethodEnv* env, ScriptObject* self, const char* name)
{
    return getProperty(env, self->toAtom(), nameOf(env, name));
}

// The counterpart of global(). Later handlers see the value as soon as this returns.
void setGlobal(MethodEnv* env, ScriptObject* self, const char* name, Atom value)
{
    setProperty(env, self->toAtom(), nameOf(env, name), value);
}

// The product is taken in unsigned arithmetic, where it wraps modulo 2^32; a signed overflow would
// be undefined. For i = 1 the product 2654435761 becomes -1640531535, and for i = 0 the result is
// 0.
int32_t intAt(int32_t i)
{
    return static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u);
}

// The tail repeats i % 23 times, so lengths vary but stay small: i = 1 gives one repeat, i = 22
// gives 22, and i = 23 gives none. Each repeat is three characters but six bytes in UTF-8, so
// character counts and byte counts differ.
String* textAt(MethodEnv* env, int32_t i)
{
    std::string text = "value " + std::to_string(i) + " ";
    for (int32_t k = 0; k < i % 23; ++k)
        text += "\xC3\xA9\xE2\x82\xACx";
    // The length passed is the number of bytes, not characters.
    return coreOf(env)->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text.data()),
                                          static_cast<int32_t>(text.size()), true);
}

// Builds a fresh object on each call, so the writer and the checker can each derive the expected
// value from i alone.
Atom objectAt(MethodEnv* env, int32_t i)
{
    const Atom object = construct(env, env->toplevel()->objectClass->toAtom());
    setProperty(env, object, nameOf(env, "n"), atomOf(env, i));
    setProperty(env, object, nameOf(env, "s"), textAt(env, i)->toAtom());
    // The divisor is a double because ActionScript division yields a Number; integer division
    // would turn 2 / 8 into 0 instead of 0.25. Eighths are exact in binary, so the value can later
    // be compared with ==.
    setProperty(env, object, nameOf(env, "d"), atomOf(env, i / 8.0));
    return object;
}

// Checks the type before comparing, as === does. A number, undefined or a null string fails here
// instead of being converted to text that might happen to match.
bool sameText(MethodEnv* env, Atom value, int32_t i)
{
    return isStringAtom(value) && !atomIsNull(value) && String::equals(coreOf(env)->atomToString(value), textAt(env, i));
}

}  // namespace

// Begins the exchange and returns; the rest happens in the event handlers. The status moves from
// "connecting" to "written" to "echoed", or to an error text.
void script0::start(ScriptObject* self, String* host, int32_t port, uint32_t bytes, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // Stored before connecting, because onConnect reads it to decide when to stop. The unsigned
    // conversion keeps counts above the int range, such as 3000000000, positive.
    setGlobal(env, self, "bytesWanted", atomOfUint(env, bytes));
    const Atom socket = construct(env, block_bodies::classOf(env, kAbcInfo, lazy::start_0, multiname::start_0));
    setGlobal(env, self, "socket", socket);
    const Multiname* add = blockName(multiname::start_1);
    const Atom onConnect = readName(env, self->toAtom(), multiname::start_3);
    const Atom onData = readName(env, self->toAtom(), multiname::start_4);
    const Atom onError = readName(env, self->toAtom(), multiname::start_5);
    // All listeners are in place before connect is called, so no event of this connection can
    // arrive unheard. Both kinds of error share one handler.
    callProperty(env, add, socket, nameOf(env, "connect")->toAtom(), onConnect);
    callProperty(env, add, socket, nameOf(env, "socketData")->toAtom(), onData);
    callProperty(env, add, socket, nameOf(env, "ioError")->toAtom(), onError);
    callProperty(env, add, socket, nameOf(env, "securityError")->toAtom(), onError);
    // Set before the call to connect, so that an error reported during that call is not
    // overwritten by "connecting".
    setGlobal(env, self, "status", nameOf(env, "connecting")->toAtom());
    callProperty(env, blockName(multiname::start_2), socket, host ? host->toAtom() : kNullStringAtom, port);
}

// Writes a sequence that depends only on the index i, so onData can check the echo by generating
// the values again instead of keeping a copy.
void script0::onConnect(ScriptObject* self, Atom /*event*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom socket = global(env, self, "socket");
    const uint32_t wanted = static_cast<uint32_t>(numberOf(env, global(env, self, "bytesWanted")));
    // The mirror receives the same writes as the socket, and its length serves as the count of
    // bytes sent.
    const Atom mirror = construct(env, block_bodies::classOf(env, kAbcInfo, lazy::onConnect_0, multiname::onConnect_0));
    const Multiname* length = blockName(multiname::onConnect_5);
    int32_t i = 0;
    // The length is tested only between whole values, so the total can pass the wanted count. With
    // 10 wanted, i = 0 writes 4 bytes and i = 1 writes 16 (a 2-byte length and 14 bytes of text),
    // so the loop ends with i = 2 and 20 bytes. With 0 wanted nothing is written.
    for (; numberOf(env, readName(env, mirror, multiname::onConnect_5)) < wanted; ++i) {
        for (const Atom target : {socket, mirror}) {
            // The kind of value follows from the index alone: integer, text, object, and round
            // again. onData must use the same cycle, because plain integers and strings carry no
            // type mark in the stream.
            switch (i % 3) {
            case 0: callProperty(env, blockName(multiname::onConnect_1), target, intAt(i)); break;
            case 1: callProperty(env, blockName(multiname::onConnect_2), target, textAt(env, i)); break;
            default: callProperty(env, blockName(multiname::onConnect_3), target, objectAt(env, i)); break;
            }
        }
    }
    callProperty(env, blockName(multiname::onConnect_4), socket);
    setGlobal(env, self, "values", atomOf(env, i));
    // Records the real length rather than the wanted one, since the last value may have gone past
    // it.
    setGlobal(env, self, "bytesWritten", aotGetPropertyOfAtom(env->toplevel(), length, mirror));
    // Set last, because onData takes "written" as the sign that values and bytesWritten are ready
    // to use.
    setGlobal(env, self, "status", nameOf(env, "written")->toAtom());
}

// May run many times while the echo arrives in pieces. It does its work in the one call that finds
// everything present.
void script0::onData(ScriptObject* self, Atom /*event*/, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // Turns away data that arrives before writing is finished, and also anything after the check,
    // when the status is "echoed".
    if (!String::equals(stringOf(env, global(env, self, "status")), nameOf(env, "written")))
        return;
    const Atom socket = global(env, self, "socket");
    // Nothing is read until the whole echo is buffered, so none of the reads below can run out of
    // data halfway. Returning here consumes nothing, and the next data event tests again.
    if (numberOf(env, readName(env, socket, multiname::onData_0)) < numberOf(env, global(env, self, "bytesWritten")))
        return;
    const int32_t values = intOf(env, global(env, self, "values"));
    // Counts on from the script's current value in a local, which is stored back once after the
    // loop.
    int32_t wrong = intOf(env, global(env, self, "wrong"));
    for (int32_t i = 0; i < values; ++i) {
        switch (i % 3) {
        case 0:
            // The read happens even when the value turns out wrong, so the stream position stays
            // in step with i.
            if (intOf(env, callProperty(env, blockName(multiname::onData_1), socket)) != intAt(i))
                ++wrong;
            break;
        case 1:
            if (!sameText(env, callProperty(env, blockName(multiname::onData_2), socket), i))
                ++wrong;
            break;
        default: {
            const Atom object = callProperty(env, blockName(multiname::onData_3), socket);
            // Anything that is not an object has no properties to compare, so it counts as one
            // wrong value. The break leaves only the switch, and the loop goes on to the next
            // value.
            if (!isNonNullObject(object)) {
                ++wrong;
                break;
            }
            const Atom n = getProperty(env, object, nameOf(env, "n"));
            const Atom d = getProperty(env, object, nameOf(env, "d"));
            // A number may come back as an integer or a double atom, so both are accepted: for i =
            // 8, d is 1 and either form matches. The type tests keep a string such as "8" from
            // passing through conversion. However many fields differ, the object counts once.
            const bool same = (isIntegerAtom(n) || isDoubleAtom(n)) && numberOf(env, n) == i &&
                              sameText(env, getProperty(env, object, nameOf(env, "s")), i) &&
                              (isIntegerAtom(d) || isDoubleAtom(d)) && numberOf(env, d) == i / 8.0;
            if (!same)
                ++wrong;
            break;
        }
        }
    }
    // Stored before the status changes, so code that sees "echoed" also sees the final count.
    setGlobal(env, self, "wrong", atomOf(env, wrong));
    setGlobal(env, self, "status", nameOf(env, "echoed")->toAtom());
}

// Leaves the event type and error number in the status, for example "ioError 2031". Since that is
// not "written", later data events are ignored.
void script0::onError(ScriptObject* self, Atom event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    AvmCore* core = coreOf(env);
    String* line = core->concatStringsOrNull(stringOf(env, readName(env, event, multiname::onError_0)),
                                             nameOf(env, " "));
    line = core->concatStringsOrNull(line, stringOf(env, readName(env, event, multiname::onError_1)));
    setGlobal(env, self, "status", line->toAtom());
}

Atom script0::init(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // Marks the script as ready but idle; no socket exists until start() is called.
    setGlobal(env, self, "status", nameOf(env, "loaded")->toAtom());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::socketapp
