// describeType and its internal helpers: the XML form of the description
// that describeTypeJSON makes. Every element is a fresh copy of one of the
// script's template constants, its attributes written in a fixed order and
// its children appended through the list of its children, so the output's
// order is the description's order. The templates themselves never change.
#include "library/core/CoreBodies.h"

#include "vm/objects/DescribeTypeClass.h"
#include "vm/objects/TypeDescriber.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <initializer_list>

namespace tolvane::aot::builtin {

namespace {

namespace slots = script8::slot;

// The script's global, the receiver of every function here: the
// null-receiver error for null.
ScriptObject* checkedGlobal(MethodEnv* env, ScriptObject* self)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
    return self;
}

// An XML argument of the internal functions: the null-receiver error for
// null.
XMLObject* checkedXml(MethodEnv* env, XMLObject* x)
{
    if (!x)
        throwNullReceiverError(env->toplevel());
    return x;
}

// A copy of the template constant in slot of the global.
XMLObject* copyOfTemplate(MethodEnv* env, ScriptObject* global, uint32_t slot)
{
    auto* templ = coerceToBuiltin<XMLObject>(env, kBuiltinXML, global->getSlotAtom(slot - 1));
    return checkedXml(env, templ)->copy();
}

// object.key, late-bound with the public name: TypeError 1009 for a null
// object, 1010 for undefined.
Atom read(MethodEnv* env, Atom object, const char* key)
{
    const Multiname property(coreOf(env)->publicNamespaceForCurrentApi(), nameOf(env, key));
    return aotGetPropertyOfAtom(env->toplevel(), &property, object);
}

// object[key] for a key the for-in protocol gave.
Atom readByKey(MethodEnv* env, Atom object, Atom key)
{
    Multiname templ(coreOf(env)->publicNamespaceForCurrentApi(), nullptr);
    templ.setFlag(Multiname::kRuntimeName, true);
    return aotGetPropertyByAtomKey(env, &templ, key, object);
}

// e.@name = value: the XML attribute write converts the value to text.
void setAttribute(MethodEnv* env, XMLObject* e, const char* name, Atom value)
{
    Multiname attribute(coreOf(env)->publicNamespaceForCurrentApi(), nameOf(env, name));
    attribute.setFlag(Multiname::kAttribute, true);
    aotSetPropertyOfAtomToAtom(env->toplevel(), &attribute, e->toAtom(), value);
}

// The attributes of e from the properties of the same names of from, in
// the order given.
void copyAttributes(MethodEnv* env, XMLObject* e, Atom from, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        setAttribute(env, e, name, read(env, from, name));
}

// value === null.
bool isStrictlyNull(MethodEnv* env, Atom value)
{
    return coreOf(env)->strictEquals(value, kNullObjectAtom) == kTrueAtom;
}

// A value converted to Object: undefined becomes null.
Atom objectValue(Atom value)
{
    return isUndefinedAtom(value) ? kNullObjectAtom : value;
}

// The children of x as an XMLList (x.*): writing past its end appends to x.
XMLListObject* childList(MethodEnv* env, XMLObject* x)
{
    return coerceToBuiltin<XMLListObject>(env, kBuiltinXMLList, checkedXml(env, x)->children()->toAtom());
}

// list[list.length()] = e: e becomes the last child of the list's target.
void appendThrough(XMLListObject* list, XMLObject* e)
{
    list->setUintProperty(list->length(), e->toAtom());
}

// The for-in protocol over object: visit gets each value (for each ... in)
// or each name (for ... in). Nothing for null or undefined.
enum class Enumerate { kValues, kNames };

template <class Visit>
void enumerate(MethodEnv* env, Atom object, Enumerate what, Visit visit)
{
    Atom current = object;
    int32_t index = 0;
    while (aotHasNext2(env, current, index, &index, &current))
        visit(what == Enumerate::kValues ? env->nextValue(current, index) : env->nextName(current, index));
}

template <class Visit>
void forEachValue(MethodEnv* env, Atom object, Visit visit)
{
    enumerate(env, object, Enumerate::kValues, visit);
}

// The script's own functions, called directly with the global as their
// receiver, each through its method environment.
void callDescribeTraits(ScriptObject* global, XMLObject* x, Atom traits)
{
    script8::describeTraits(global, x, traits, directCallEnv(script8::method::describeTraits));
}

void callDescribeParams(ScriptObject* global, XMLObject* x, Atom parameters)
{
    script8::describeParams(global, x, parameters, directCallEnv(script8::method::describeParams));
}

void callDescribeMetadata(MethodEnv* env, ScriptObject* global, XMLObject* x, Atom metadata)
{
    auto* list = coerceToBuiltin<ArrayObject>(env, kBuiltinArray, metadata);
    script8::describeMetadata(global, x, list, directCallEnv(script8::method::describeMetadata));
}

void callFinish(ScriptObject* global, XMLObject* e, Atom member)
{
    script8::finish(global, e, member, directCallEnv(script8::method::finish));
}

}  // namespace

::tolvane::XMLObject* script8::describeType(ScriptObject* self, Atom value, uint32_t flags, MethodEnv* env)
{
    CompiledFrame frame(env);
    ScriptObject* global = checkedGlobal(env, self);
    const Atom o = DescribeTypeClass::describeTypeJSON(global, value, flags);
    XMLObject* x = copyOfTemplate(env, global, slots::typeXml);
    setAttribute(env, x, "name", read(env, o, "name"));
    const Atom bases = read(env, read(env, o, "traits"), "bases");
    if (booleanOf(env, read(env, bases, "length")))
        setAttribute(env, x, "base", readByKey(env, bases, integerToAtom(0)));
    copyAttributes(env, x, o, {"isDynamic", "isFinal", "isStatic"});
    callDescribeTraits(global, x, objectValue(read(env, o, "traits")));

    const Atom instances = DescribeTypeClass::describeTypeJSON(global, value, flags | TypeDescriber::USE_ITRAITS);
    if (!isStrictlyNull(env, instances)) {
        XMLObject* e = copyOfTemplate(env, global, slots::factoryXml);
        setAttribute(env, e, "type", read(env, instances, "name"));
        callDescribeTraits(global, e, objectValue(read(env, instances, "traits")));
        x->appendChild(e->toAtom());
    }
    return x;
}

void script8::describeTraits(ScriptObject* self, XMLObject* x, Atom o, MethodEnv* env)
{
    CompiledFrame frame(env);
    ScriptObject* global = checkedGlobal(env, self);
    XMLListObject* list = childList(env, x);
    // One element with a type attribute per name of a list.
    const auto describeNames = [&](const char* key, uint32_t slot) {
        forEachValue(env, read(env, o, key), [&](Atom name) {
            XMLObject* e = copyOfTemplate(env, global, slot);
            setAttribute(env, e, "type", stringOf(env, name)->toAtom());
            appendThrough(list, e);
        });
    };
    describeNames("bases", slots::extendsXml);
    describeNames("interfaces", slots::implementsXml);

    const Atom constructor = read(env, o, "constructor");
    if (!isStrictlyNull(env, constructor)) {
        XMLObject* e = copyOfTemplate(env, global, slots::constructorXml);
        callDescribeParams(global, e, objectValue(constructor));
        appendThrough(list, e);
    }
    forEachValue(env, read(env, o, "variables"), [&](Atom value) {
        const Atom v = objectValue(value);
        const bool constant = coreOf(env)->looseEquals(read(env, v, "access"), nameOf(env, "readonly")->toAtom())
                              == kTrueAtom;
        XMLObject* e = copyOfTemplate(env, global, constant ? slots::constantXml : slots::variableXml);
        copyAttributes(env, e, v, {"name", "type"});
        callFinish(global, e, v);
        appendThrough(list, e);
    });
    forEachValue(env, read(env, o, "accessors"), [&](Atom value) {
        const Atom a = objectValue(value);
        XMLObject* e = copyOfTemplate(env, global, slots::accessorXml);
        copyAttributes(env, e, a, {"name", "access", "type", "declaredBy"});
        callFinish(global, e, a);
        appendThrough(list, e);
    });
    forEachValue(env, read(env, o, "methods"), [&](Atom value) {
        const Atom m = objectValue(value);
        XMLObject* e = copyOfTemplate(env, global, slots::methodXml);
        copyAttributes(env, e, m, {"name", "declaredBy", "returnType"});
        callDescribeParams(global, e, objectValue(read(env, m, "parameters")));
        callFinish(global, e, m);
        appendThrough(list, e);
    });
    callDescribeMetadata(env, global, x, read(env, o, "metadata"));
}

void script8::describeParams(ScriptObject* self, XMLObject* x, Atom parameters, MethodEnv* env)
{
    CompiledFrame frame(env);
    ScriptObject* global = checkedGlobal(env, self);
    XMLListObject* list = childList(env, x);
    AvmCore* core = coreOf(env);
    // The for-in keys of an Array are numbers: the parameters are numbered
    // from 1.
    enumerate(env, parameters, Enumerate::kNames, [&](Atom k) {
        const Atom p = readByKey(env, parameters, k);
        XMLObject* e = copyOfTemplate(env, global, slots::parameterXml);
        setAttribute(env, e, "index", core->add(k, integerToAtom(1)));
        copyAttributes(env, e, p, {"type", "optional"});
        appendThrough(list, e);
    });
}

void script8::describeMetadata(ScriptObject* self, XMLObject* x, ArrayObject* metadata, MethodEnv* env)
{
    CompiledFrame frame(env);
    ScriptObject* global = checkedGlobal(env, self);
    XMLListObject* list = childList(env, x);
    forEachValue(env, metadata ? metadata->toAtom() : kNullObjectAtom, [&](Atom md) {
        XMLObject* m = copyOfTemplate(env, global, slots::metadataXml);
        setAttribute(env, m, "name", read(env, md, "name"));
        forEachValue(env, read(env, md, "value"), [&](Atom a) {
            XMLObject* arg = copyOfTemplate(env, global, slots::argXml);
            copyAttributes(env, arg, a, {"key", "value"});
            m->appendChild(arg->toAtom());
        });
        appendThrough(list, m);
    });
}

void script8::finish(ScriptObject* self, XMLObject* e, Atom i, MethodEnv* env)
{
    CompiledFrame frame(env);
    ScriptObject* global = checkedGlobal(env, self);
    checkedXml(env, e);
    const Atom uri = read(env, i, "uri");
    if (!isStrictlyNull(env, uri))
        setAttribute(env, e, "uri", uri);
    const Atom metadata = read(env, i, "metadata");
    if (!isStrictlyNull(env, metadata))
        callDescribeMetadata(env, global, e, metadata);
}

}  // namespace tolvane::aot::builtin
