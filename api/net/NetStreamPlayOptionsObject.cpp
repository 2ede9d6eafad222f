/*
 * Turns a script options object, or any other object, into a new classic object for the stream
 * core. The class side only creates instances with empty name and transition slots and table
 * conversion switched on. The conversion function does not depend on that class: it walks the
 * bindings and dynamic properties of whatever object it is given. Each value goes through one
 * table that already knows the object itself, so the table must be filled before the first value
 * is converted.
 */
#include "api/net/NetStreamPlayOptionsObject.h"

#include "api/net/ClassicValueBridge.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/QualifiedNameTable.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/StringUtf8Buffer.h"

namespace tolvane {

NetStreamPlayOptionsObject::NetStreamPlayOptionsObject(VTable* vtable, ScriptObject* delegate)
    : AvmBridgeObject(vtable, delegate)
{
    slots.streamName = nullptr;
    slots.oldStreamName = nullptr;
    slots.transition = nullptr;
    setConvertWithTable(true);
}

ScriptObject* NetStreamPlayOptionsClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<NetStreamPlayOptionsObject>(ivtable, prototype);
}

::ScriptAtom playOptionsToScriptAtom(Toplevel* toplevel, Atom options)
{
    // Null and undefined both end as classic null, while a plain value such as the number 5 passes
    // this test, fails the object test below and ends as classic undefined.
    if (atomIsNull(options) || options == kUndefinedAtom)
        return ::ScriptAtom::null();
    if (!isNonNullObject(options))
        return ::ScriptAtom::undefined();
    ScriptObject* object = atomToObject(options);
    CorePlayer* player = PlayerAvmCore::of(toplevel->core())->corePlayer();
    if (!player)
        return ::ScriptAtom::undefined();

    // The options object is recorded before anything is copied, so that a
    // reference back to it resolves to the new classic object.
    ClassicConversionTable table;
    RCScriptAtom made;
    made.setNewObject(player);
    ::ScriptObject* classic = made.atom().toScriptObject();
    if (!classic)
        return ::ScriptAtom::undefined();
    table.record(object, classic);
    // Every property takes this path. A name declared at two levels is stored twice, the base's
    // value last, because the walk below goes from the class to its bases.
    auto store = [&](String* name, Atom value) {
        ::ScriptAtom converted = ::ScriptAtom::undefined();
        atomToScriptAtom(&converted, toplevel, value, &table);
        StringUtf8Buffer utf8(name);
        classic->setVariableByCString(utf8.c_str(), converted, 0);
    };

    // The declared variables and constants of the public namespace, the
    // class's and then each base's.
    for (TraitsBindings* level = object->traits()->getBindings(); level; level = level->base()) {
        QualifiedNameTable* names = level->table();
        if (!names)
            continue;
        for (uint32_t cursor = names->nextIndex(0); cursor; cursor = names->nextIndex(cursor)) {
            Namespace* ns = names->namespaceAt(cursor);
            const uint32_t binding = static_cast<uint32_t>(names->valueAt(cursor));
            const uint32_t kind = bindingKind(binding);
            // Methods and accessors are passed over, so no getter runs during the copy; names
            // outside the public namespace are left out as well.
            if (!ns || !ns->isPublicEmpty() || (kind != kBindVar && kind != kBindConst))
                continue;
            store(names->nameAt(cursor), object->getSlotAtom(bindingIndex(binding)));
        }
    }
    // Then the dynamic properties, in enumeration order.
    AvmCore* core = toplevel->core();
    // Zero starts the enumeration and a result of zero or less ends it.
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
        store(core->atomToString(object->nextName(index)), object->nextValue(index));
    return made.atom();
}

}  // namespace tolvane
