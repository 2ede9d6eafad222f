// The compiled methods of XMLList: the class initialiser with the prototype
// functions, namespace, valueOf and the constructor. Every other method is a
// native of XMLListObject.
#include "library/core/E4XBodies.h"

namespace tolvane::aot::builtin {

namespace {

constexpr uint32_t kFirstListPrototypeMethod = XMLList::prototypeMethod::hasOwnProperty;
constexpr uint32_t kListPrototypeMethodCount = XMLList::prototypeMethod::toXMLString - kFirstListPrototypeMethod + 1;
Traits* listClosureCells[kListPrototypeMethodCount];

Traits** cellOfXMLList(uint32_t method)
{
    return &listClosureCells[method - kFirstListPrototypeMethod];
}

// An XML value is not accepted where an XMLList is required (1034).
XMLListObject* receiverOfXMLList(MethodEnv* env, Atom self)
{
    return e4xReceiver<XMLListObject>(env, kBuiltinXMLList, self);
}

}  // namespace

Atom XMLList::cinit(XMLListClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    self->storeSlotFromAtom(0, integerToAtom(1));  // length
    const PrototypeFunction functions[] = {TOLVANE_E4X_PROTOTYPE_TABLE(XMLList)};
    static_assert(sizeof(functions) / sizeof(functions[0]) == 38, "38 closures follow valueOf");
    installE4XPrototype(env, self, functions);
    return kUndefinedAtom;
}

Atom XMLList::iinit(XMLListObject* self, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // The class's native construction has read the argument already.
    runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

Atom XMLList::namespace_(XMLListObject* self, Atom prefix, const Atom*, uint32_t, ArrayObject* restArray,
                         MethodEnv* env)
{
    CompiledFrame frame(env);
    return e4xNamespace(self, prefix, restArray, env);
}

XMLListObject* XMLList::valueOf(XMLListObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return self;
}

// ---- XMLList.prototype: length is the item count here.

TOLVANE_E4X_PROTOTYPE_AWARE_ROWS(XMLList)
TOLVANE_E4X_FORWARDING_ROWS(XMLList)
TOLVANE_E4X_ROW0(XMLList, length)

}  // namespace tolvane::aot::builtin
