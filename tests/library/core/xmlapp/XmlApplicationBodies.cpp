// The compiled bodies of the XML application block (XmlApplication.asd), as
// a compiler would write them: late-bound calls through the block's own
// multinames, the XML class found through its lazy global, strings joined
// with the core's concatenation. The entry script, in ActionScript:
//
//     printed = edit("<catalog>...</catalog>");
//     trace(printed);
//
//     function edit(source:String):String {
//         var x:XML = new XML(source);
//         var items:XMLList = x.descendants("item");
//         var ids:XMLList = items.attribute("id");
//         x.AS3::setNotification(watch);   // an AS3 method only
//         var grouped:XMLList = x.group.item;
//         grouped.@kind = "c";
//         grouped.appendChild("<note>new</note>");
//         items[0].@fresh = "yes";
//         return ids.toXMLString() + "\n" + x.toXMLString() + "\n" + seen;
//     }
//
//     function watch(currentTarget:Object, type:String, target:Object, value:Object, detail:Object):void {
//         seen += currentTarget.localName() + " " + type + " " + target.localName() + " " + value + " " + detail + "\n";
//     }
#include "xmlapp.ids.h"

#include "tests/library/core/ApplicationBodies.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/Namespace.h"

#include <initializer_list>

namespace tolvane::aot::xmlapp {

namespace {

using apptest::join;

const Multiname* blockName(uint32_t id)
{
    return kAbcInfo.multinameCells[id];
}

// The block's name with the attribute flag: the pool's @name.
Multiname attributeName(uint32_t id)
{
    Multiname name = *blockName(id);
    name.setFlag(Multiname::kAttribute, true);
    return name;
}

Atom stringAtom(MethodEnv* env, const char* text)
{
    return nameOf(env, text)->toAtom();
}

}  // namespace

void script0::watch(ScriptObject* self, Atom currentTarget, String* type, Atom target, Atom value, Atom detail,
                    MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Multiname* localName = blockName(multiname::watch_0);
    const Multiname* seen = blockName(multiname::watch_1);
    const Atom space = stringAtom(env, " ");
    String* line = join(env, {callProperty(env, localName, currentTarget), space, type->toAtom(), space,
                              callProperty(env, localName, target), space, value, space, detail,
                              stringAtom(env, "\n")});
    const Atom before = aotGetPropertyOfAtom(env->toplevel(), seen, self->toAtom());
    aotSetPropertyOfAtom(env->toplevel(), seen, self->toAtom(), join(env, {before, line->toAtom()}));
}

String* script0::edit(ScriptObject* self, String* source, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    Toplevel* toplevel = env->toplevel();
    const Atom xmlClass = getProperty(env, lazyGlobal(env, &kAbcInfo, lazy::edit_0)->toAtom(), nameOf(env, "XML"));
    const Atom x = construct(env, xmlClass, source);
    const Atom items = callProperty(env, blockName(multiname::edit_0), x, stringAtom(env, "item"));
    const Atom ids = callProperty(env, blockName(multiname::edit_1), items, stringAtom(env, "id"));

    const Atom watch = aotGetPropertyOfAtom(toplevel, blockName(multiname::edit_4), self->toAtom());
    // setNotification has no prototype function: the AS3 method of the
    // core block's version.
    AvmCore* core = coreOf(env);
    Namespace* as3 = core->internNamespace(
        core->newNamespace(core->internConstantCString(aot::builtin::kAS3NamespaceUri), Namespace::kPublic,
                           core->activeApiVersion));
    const Multiname setNotification(as3, blockName(multiname::edit_3)->getName());
    callProperty(env, &setNotification, x, watch);
    const Atom group = aotGetPropertyOfAtom(toplevel, blockName(multiname::edit_5), x);
    const Atom grouped = aotGetPropertyOfAtom(toplevel, blockName(multiname::edit_6), group);
    const Multiname kind = attributeName(multiname::edit_7);
    aotSetPropertyOfAtomToAtom(toplevel, &kind, grouped, stringAtom(env, "c"));
    callProperty(env, blockName(multiname::edit_8), grouped, stringAtom(env, "<note>new</note>"));
    const Atom first = aotGetIndexedPropertyUint(env, blockName(multiname::edit_6), 0, items);
    const Multiname fresh = attributeName(multiname::edit_9);
    aotSetPropertyOfAtomToAtom(toplevel, &fresh, first, stringAtom(env, "yes"));

    const Multiname* toXMLString = blockName(multiname::edit_2);
    const Atom newline = stringAtom(env, "\n");
    return join(env, {callProperty(env, toXMLString, ids), newline, callProperty(env, toXMLString, x), newline,
                      aotGetPropertyOfAtom(toplevel, blockName(multiname::edit_10), self->toAtom())});
}

Atom script0::init(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // A compiled initialiser gives the slots their declared values itself.
    setProperty(env, self->toAtom(), nameOf(env, "seen"), coreOf(env)->kEmptyString->toAtom());
    String* source = nameOf(env,
                            "<catalog><!-- stock --><item id='1' kind='a'>one</item>"
                            "<group><item id='2' kind='b'>two</item></group></catalog>");
    // edit is a method of this script: called directly, as compiled code
    // calls a function it knows.
    String* printed = edit(self, source, (*kAbcInfo.abcEnvCell)->methodForDirectCall(script0::method::edit));
    setProperty(env, self->toAtom(), nameOf(env, "printed"), printed->toAtom());
    coreOf(env)->console.writeNullableString(printed).writeCString("\n");
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::xmlapp
