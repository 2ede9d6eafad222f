// The compiled bodies of the net application block (NetApplication.asd),
// as a compiler would write them. In ActionScript:
//
//     function written(query:String):String {
//         var v:URLVariables = new URLVariables(query);
//         return String(v.a) + "|" + v.toString();
//     }
//     function keep(name:String, key:String, value:Object):String {
//         var so:SharedObject = SharedObject.getLocal(name);
//         so.setProperty(key, value);
//         return so.flush();
//     }
//     function kept(name:String, key:String):* {
//         return SharedObject.getLocal(name).data[key];
//     }
//     function groupspec(name:String, address:String):String {
//         var g:GroupSpecifier = new GroupSpecifier(name);
//         g.multicastEnabled = true;
//         g.postingEnabled = true;
//         g.addIPMulticastAddress(address);
//         return g.toString();
//     }
#include "netapp.ids.h"

#include "vm/compiled/BlockBodies.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/strings/String.h"

namespace tolvane::aot::netapp {

namespace {

// Looks up one of the block's multiname ids in this block's own kAbcInfo. The ids mean nothing in
// another block's table, so they must come from the multiname constants of this one.
const Multiname* blockName(uint32_t id)
{
    return block_bodies::nameCell(kAbcInfo, id);
}

Atom readName(MethodEnv* env, Atom receiver, uint32_t nameId)
{
    return aotGetPropertyOfAtom(env->toplevel(), blockName(nameId), receiver);
}

// A null String* has no object to ask for its atom, so it becomes the string-typed null atom here.
// The callee then receives a null argument, as it would from ActionScript.
Atom textAtom(String* text)
{
    return text ? text->toAtom() : kNullStringAtom;
}

}  // namespace

// A query of "a=1" gives "1|a=1": the variable's value, the separator, then the whole set written
// back out by toString().
String* script0::written(ScriptObject* self, String* query, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom cls = block_bodies::classOf(env, kAbcInfo, lazy::written_0, multiname::written_0);
    const Atom variables = construct(env, cls, textAtom(query));
    // The variable is read and converted before toString() is called, which keeps the
    // left-to-right order of the ActionScript expression. The numbers in the multiname ids do not
    // follow that order.
    String* values = stringOf(env, readName(env, variables, multiname::written_2));
    String* text = stringOf(env, callProperty(env, blockName(multiname::written_1), variables));
    return String::concat(String::concat(values, nameOf(env, "|")), text);
}

// The value travels as an untyped Atom, so a number, string or object reaches the shared object
// without conversion here.
String* script0::keep(ScriptObject* self, String* name, String* key, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom cls = block_bodies::classOf(env, kAbcInfo, lazy::keep_0, multiname::keep_0);
    const Atom so = callProperty(env, blockName(multiname::keep_1), cls, textAtom(name));
    // This calls the shared object's own method named by keep_2, not the setProperty helper, which
    // would set a property on the object itself.
    callProperty(env, blockName(multiname::keep_2), so, textAtom(key), value);
    // The flush comes after the value is set, so the returned status covers a write that includes
    // it.
    return stringOf(env, callProperty(env, blockName(multiname::keep_3), so));
}

// Fetches the shared object by name again, so it relies on nothing that keep() left in the script.
// The result is returned as an Atom and keeps its stored type.
Atom script0::kept(ScriptObject* self, String* name, String* key, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom cls = block_bodies::classOf(env, kAbcInfo, lazy::kept_0, multiname::kept_0);
    const Atom so = callProperty(env, blockName(multiname::kept_1), cls, textAtom(name));
    // The key is a runtime string, so it goes through getProperty rather than a block multiname. A
    // null key is replaced by the core's "null" string, since data[null] names the property "null"
    // in ActionScript.
    return getProperty(env, readName(env, so, multiname::kept_2), key ? key : coreOf(env)->knull);
}

// Both flags and the address are applied before toString(), because the returned text is built
// from the specifier's state at that moment.
String* script0::groupspec(ScriptObject* self, String* name, String* address, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom cls = block_bodies::classOf(env, kAbcInfo, lazy::groupspec_0, multiname::groupspec_0);
    const Atom g = construct(env, cls, textAtom(name));
    aotSetPropertyOfAtomToAtom(env->toplevel(), blockName(multiname::groupspec_1), g, kTrueAtom);
    aotSetPropertyOfAtomToAtom(env->toplevel(), blockName(multiname::groupspec_2), g, kTrueAtom);
    callProperty(env, blockName(multiname::groupspec_3), g, textAtom(address));
    return stringOf(env, callProperty(env, blockName(multiname::groupspec_4), g));
}

// The entry script has no statements of its own, so beyond the receiver check it only returns
// undefined. The functions above run when they are called.
Atom script0::init(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::netapp
