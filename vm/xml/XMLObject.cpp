/*
 * Wraps tree nodes as script objects, recognises such objects among atoms, and reports tree
 * changes to notification functions. Each wrap makes a new object, so several wrappers can share
 * one node, and nodes rather than wrappers must be compared for identity. A change enters through
 * notifyChange or notifyChildChange on the wrapper of the changed node; both leave early when no
 * notification is active, and otherwise dispatchNotification walks from that node to the top of
 * its tree.
 */
#include "vm/xml/XMLObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Traits.h"
#include "vm/xml/NativeInstance.h"
#include "vm/xml/XMLClass.h"

namespace tolvane {

XMLObject::XMLObject(VTable* ivtable, ScriptObject* prototype, E4XNode* node, Namespace* publicNS)
    : ScriptObject(ivtable, prototype)
{
    useClassReads();
    // The sampler sees the construction as a pseudo-call named "XML" once
    // that name exists; nothing is interned for it.
    AvmCore* c = core();
    CallStackEntry pseudoCall(c, c->sampler ? c->findInternedUtf8("XML", 3) : nullptr);
    m_node = node;
    m_publicNS = publicNS;
}

XMLObject::~XMLObject()
{
    m_node = nullptr;
    m_publicNS = nullptr;
}

XMLObject* XMLObject::create(Toplevel* toplevel, E4XNode* node)
{
    ClassClosure* cls = toplevel->xmlClass();
    AvmCore* core = cls->core();
    return newNativeInstance<XMLObject>(cls->ivtable(), cls->prototypePtr(), node, core->publicNamespaceForCurrentApi());
}

XMLObject* asXMLObject(Atom value)
{
    if (!isNonNullObject(value))
        return nullptr;
    ScriptObject* object = atomToObject(value);
    const TraitsBase* t = object->traits();
    // The cast rests on the built-in type recorded in the traits; an XMLList has another type and
    // gives null.
    return t && t->builtinType() == kBuiltinXML ? static_cast<XMLObject*>(object) : nullptr;
}

// ---- Notifications

void XMLObject::notifyChange(String* type, Atom value, Atom detail)
{
    E4XNode* node = m_node;
    if (!node->notificationsActive())
        return;
    dispatchNotification(core(), toplevel(), node, wrap(node)->toAtom(), type, value, detail);
}

void XMLObject::notifyChildChange(String* type, Atom value, E4XNode* prior)
{
    E4XNode* node = m_node;
    if (!node->notificationsActive())
        return;
    const Atom target = wrap(node)->toAtom();
    const Atom detail = prior ? wrap(prior)->toAtom() : kUndefinedAtom;
    const bool xmlValue = isNonNullObject(value)
                          && (atomToObject(value)->traits()->builtinType() == kBuiltinXML
                              || atomToObject(value)->traits()->builtinType() == kBuiltinXMLList);
    // A child change is reported only for an XML or XMLList value; with another value no function
    // is called.
    if (!xmlValue)
        return;
    dispatchNotification(core(), toplevel(), node, target, type, value, detail);
}

void XMLObject::dispatchNotification(AvmCore*, Toplevel* toplevel, E4XNode* start, Atom target, String* type,
                                     Atom value, Atom detail)
{
    // The receiver is the global object of the toplevel's main script.
    ScriptEnv* env = toplevel->builtinScriptEnv();
    const Atom receiver = env && env->global() ? env->global()->toAtom() : kUndefinedAtom;
    // The parent is read after the function returns, so a function that moves the node also
    // changes which ancestors are called next.
    for (E4XNode* node = start; node; node = node->getParent()) {
        ScriptObject* function = node->notification();
        if (!function)
            continue;
        // An error from the function unwinds through here unchanged: the
        // exception frames above restore the core's state.
        Atom argv[6] = {receiver, create(toplevel, node)->toAtom(), type->toAtom(), target, value, detail};
        // The count of 5 leaves out the receiver in argv[0].
        function->call(5, argv);
    }
}

}  // namespace tolvane
