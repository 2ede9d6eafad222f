// The late-bound property operations on values of any kind, dispatched on
// the binding of the name in the value's Traits.
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"

#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/values/strings/String.h"

namespace tolvane {

namespace {

constexpr uint32_t kXmlLikeTypes = builtinTypeBit(kBuiltinXML) | builtinTypeBit(kBuiltinXMLList);

// XML objects answer names with a public namespace from their own
// properties, which hide the declared methods of XML and XMLList.
bool dynamicXmlName(Atom obj, const Multiname* name)
{
    if (!atomIsBuiltinKindIn(obj, kXmlLikeTypes))
        return false;
    // One public namespace in the set is enough; a null set or a null namespace gives false.
    if (name->isNsset())
        return name->getNsset() && name->getNsset()->containsAnyPublicEmpty();
    return name->getNamespace() && name->getNamespace()->isPublic();
}

}  // namespace

void Toplevel::throwReferenceErrorOn(int32_t id, const Multiname* name, const Traits* traits)
{
    // Does not return. The switches below rely on this where the call stands directly before the
    // next case label.
    throwReferenceErrorForNameOn(id, name, traits);
}

void Toplevel::throwNotAFunction()
{
    // The error names the core's kvalue string, not the property that was called.
    const Multiname value(m_core->publicNamespaceForActiveApi(), m_core->kvalue);
    throwTypeErrorArgs2(kCallOfNonFunctionError, m_core->multinameToString(&value), nullptr);
}

MethodEnv* Toplevel::linkedMethodEnv(VTable* vtable, uint32_t index)
{
    // Linking gives every method binding an environment (an empty dispatch
    // id one that raises VerifyError 1107); a VTable used before it was
    // linked answers the same error instead of calling nothing.
    MethodEnv* env = vtable->methodEnv(index);
    if (!env) [[unlikely]]
        throwVerifyError(kCorruptABCError);
    return env;
}

Atom Toplevel::invokeGetter(Atom obj, VTable* vtable, uint32_t binding)
{
    // The receiver travels in argv[0] and the count covers only the arguments after it, so a
    // getter is invoked with 0.
    MethodEnv* getter = linkedMethodEnv(vtable, bindingIndex(binding));
    Atom argv[1] = {obj};
    return getter->invoke(0, argv);
}

void Toplevel::invokeSetter(Atom obj, Atom value, VTable* vtable, uint32_t binding)
{
    // An accessor pair takes two neighbouring method indexes with the getter first: for index 6
    // the getter is 6 and the setter 7. The offset also holds for a property with a setter alone.
    MethodEnv* setter = linkedMethodEnv(vtable, bindingIndex(binding) + 1);
    Atom argv[2] = {obj, value};
    setter->invoke(1, argv);
}

ScriptObject* Toplevel::slotObject(Atom obj, uint32_t slotIndex, VTable* vtable)
{
    // Reads the slot straight from the object's memory. The value must therefore be a non-null
    // object whose layout is the one this VTable's traits describe.
    const uint32_t storage = vtable->traits->slotStorageWord(slotIndex);
    const void* p = reinterpret_cast<const char*>(atomToObject(obj)) + SlotDescriptor::offsetOf(storage);
    switch (SlotDescriptor::kindOf(storage)) {
    case kSlotAtom: {
        // An untyped slot may hold a number or a string; these give null, and the caller turns
        // that into its own error.
        const Atom value = *static_cast<const Atom*>(p);
        return isNonNullObject(value) ? atomToObject(value) : nullptr;
    }
    case kSlotObject:
        // The slot holds a plain object pointer, which can itself be null.
        return *static_cast<ScriptObject* const*>(p);
    default:
        return nullptr;
    }
}

Atom Toplevel::boundMethod(Atom obj, VTable* vtable, uint32_t binding)
{
    // The builtin script makes the MethodClosure class before any of its
    // code reads a method as a value; a toplevel without it started from a
    // corrupt block.
    if (!methodClosureClass)
        throwVerifyError(kCorruptABCError);
    // The closure keeps the receiver together with the method, so the value can later be called
    // without naming the object again.
    auto* cls = static_cast<MethodClosureClass*>(methodClosureClass.value());
    return cls->createBound(vtable->methodEnv(bindingIndex(binding)), obj)->toAtom();
}

Atom Toplevel::getProperty(Atom obj, const Multiname* name, VTable* vtable)
{
    const uint32_t binding = getBinding(vtable->traits, name);
    switch (bindingKind(binding)) {
    case kBindNone:
        // No declared member matched. An object searches its own properties; a primitive has none,
        // so its class's prototype chain is asked instead.
        if (isNonNullObject(obj))
            return atomToObject(obj)->getMultinameProperty(name);
        if (name->isValidDynamicName()) {
            ScriptObject* prototype = prototypeOfPrimitive(obj);
            return prototype->getAtomPropertyFromProtoChain(name->getName()->toAtom(), prototype, traitsOfAtom(obj));
        }
        // Primitives cannot take a name that is unfit for a dynamic property, so this ends in an
        // error and does not run into the next case.
        throwReferenceErrorOn(kReadSealedError, name, traitsOfAtom(obj));
    case kBindMethod:
        if (dynamicXmlName(obj, name))
            return atomToObject(obj)->getMultinameProperty(name);
        // A method read from a value is the method bound to that value.
        return boundMethod(obj, vtable, binding);
    case kBindVar:
    case kBindConst:
        return atomToObject(obj)->getSlotAtom(bindingIndex(binding));
    case kBindGetter:
    case kBindGetSet:
        return invokeGetter(obj, vtable, binding);
    case kBindSetter:
        throwReferenceErrorOn(kWriteOnlyError, name, vtable->traits);
    default:
        // Remaining kinds read as undefined, just as a write to them in setPropertyWithBinding is
        // dropped without an error.
        return kUndefinedAtom;
    }
}

void Toplevel::setProperty(Atom obj, const Multiname* name, Atom value, VTable* vtable)
{
    // Looks the binding up and passes it on; a caller that already has the binding can use the
    // second method directly and save the search.
    setPropertyWithBinding(obj, name, value, vtable, getBinding(vtable->traits, name));
}

void Toplevel::setPropertyWithBinding(Atom obj, const Multiname* name, Atom value, VTable* vtable, uint32_t binding)
{
    switch (bindingKind(binding)) {
    case kBindNone:
        // Primitives have no storage for new properties, so the write raises an error instead of
        // being lost.
        if (!isNonNullObject(obj))
            throwReferenceErrorOn(kWriteSealedError, name, vtable->traits);
        atomToObject(obj)->setMultinameProperty(name, value);
        return;
    case kBindMethod:
        // A declared method cannot be replaced, except that on XML objects a public name means
        // their own content and the write goes there.
        if (!dynamicXmlName(obj, name))
            throwReferenceErrorOn(kCannotAssignToMethodError, name, vtable->traits);
        atomToObject(obj)->setMultinameProperty(name, value);
        return;
    case kBindVar:
        atomToObject(obj)->storeSlotFromAtom(bindingIndex(binding), value);
        return;
    case kBindConst:
    // Constants and getter-only properties give the same error. No write to a constant succeeds
    // here, not even a first one.
    case kBindGetter:
        throwReferenceErrorOn(kConstWriteError, name, vtable->traits);
    case kBindSetter:
    case kBindGetSet:
        invokeSetter(obj, value, vtable, binding);
        return;
    default:
        return;
    }
}

// Finds the object to call or construct for names that are not methods. Null means the value was
// no object, and each caller raises its own error for that.
ScriptObject* Toplevel::calleeOf(Atom obj, const Multiname* name, VTable* vtable, uint32_t binding)
{
    Atom value;
    switch (bindingKind(binding)) {
    case kBindVar:
    case kBindConst:
        return slotObject(obj, bindingIndex(binding), vtable);
    case kBindGetter:
    case kBindGetSet:
        value = invokeGetter(obj, vtable, binding);
        break;
    case kBindSetter:
        throwReferenceErrorOn(kWriteOnlyError, name, vtable->traits);
    default:
        // Only primitives should arrive here, as both callers send objects without a binding to
        // the object's own operation. Null and undefined raise their error in
        // prototypeOfPrimitive.
        value = prototypeOfPrimitive(obj)->getMultinameProperty(name);
        break;
    }
    return isNonNullObject(value) ? atomToObject(value) : nullptr;
}

Atom Toplevel::callPropertyWithBinding(Atom obj, const Multiname* name, int32_t argc, Atom* argv, VTable* vtable,
                                       uint32_t binding)
{
    const uint32_t kind = bindingKind(binding);
    if (kind == kBindMethod) {
        // A method needs the object it was found on as its receiver, so argv[0] is overwritten.
        // argv must have room for it in front of the argc arguments.
        argv[0] = obj;
        MethodEnv* method = linkedMethodEnv(vtable, bindingIndex(binding));
        return method->invoke(argc, argv);
    }
    // The object resolves and calls the name itself, which lets dynamic properties and special
    // classes answer in their own way.
    if ((kind == kBindNone || kind == kBindUnused) && isNonNullObject(obj))
        return atomToObject(obj)->callProperty(name, argc, argv);
    ScriptObject* function = calleeOf(obj, name, vtable, binding);
    if (!function)
        throwNotAFunction();
    // argv[0] is left as the caller filled it, since only the method path above sets the receiver.
    return function->call(argc, argv);
}

Atom Toplevel::constructProperty(const Multiname* name, int32_t argc, Atom* argv, VTable* vtable)
{
    // The object is taken from the receiver place of argv, so the caller must have filled it
    // before this call.
    const Atom obj = argv[0];
    const uint32_t binding = m_core->findBinding(vtable->traits, name, this);
    const uint32_t kind = bindingKind(binding);
    // Methods are refused before anything is read, and the error carries the method's name when
    // its MethodInfo exists.
    if (kind == kBindMethod) {
        MethodInfo* method = vtable->traits->getBindings()->method(bindingIndex(binding));
        throwTypeErrorArgs2(kNotConstructorError, method ? method->methodName() : nullptr, nullptr);
    }
    if ((kind == kBindNone || kind == kBindUnused) && isNonNullObject(obj))
        return atomToObject(obj)->constructProperty(name, argc, argv);
    ScriptObject* ctor = calleeOf(obj, name, vtable, binding);
    // Only values read from slots are checked for being a class or a function; results of getters
    // and prototype lookups go to construct() unchecked by type.
    if (kind == kBindVar || kind == kBindConst) {
        // The table starts with type number 1 at index 0, hence the subtraction.
        Traits* classTraits = static_cast<Traits*>(m_core->builtinTraits[kBuiltinClass - 1]);
        Traits* functionTraits = static_cast<Traits*>(m_core->builtinTraits[kBuiltinFunction - 1]);
        const bool constructible =
            ctor && (ctor->traits()->subtypeOf(classTraits) || ctor->traits()->subtypeOf(functionTraits));
        // Older content constructs any object found in the slot.
        if (!constructible && !m_core->hasCompatibilityFlag(kCompatConstructAnySlotObject))
            throwTypeErrorArgs2(kNotAConstructorError, m_core->multinameToString(name), nullptr);
    }
    // With the compatibility flag set a null slot passes the check above, so the null test is
    // still needed here.
    if (!ctor)
        throwTypeError(kConstructOfNonFunctionError);
    return ctor->construct(argc, argv);
}

Atom Toplevel::applyType(Atom factory, int32_t argc, Atom* argv)
{
    // Null, undefined and primitives are refused first, since only an object can be asked to apply
    // type arguments.
    if (!isNonNullObject(factory))
        throwTypeError(kTypeAppOfNonParamTypeError);
    return atomToObject(factory)->applyTypeArgs(argc, argv);
}

bool Toplevel::hasProperty(Atom obj, const Multiname* name, VTable* vtable)
{
    const uint32_t binding = getBinding(vtable->traits, name);
    switch (bindingKind(binding)) {
    case kBindNone:
        break;
    case kBindUnused:
        return false;
    default:
        // A declared member counts as present whatever its value is, even if it can only be
        // written.
        return true;
    }
    if (!name->isValidDynamicName())
        return false;
    // Starts at the object, or at the class's prototype for a primitive, and follows the delegates
    // until one has the name or the chain ends.
    for (ScriptObject* object = lookupStart(obj); object; object = object->getDelegate()) {
        if (object->hasMultinameProperty(name))
            return true;
    }
    return false;
}

}  // namespace tolvane
