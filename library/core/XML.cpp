// The compiled methods of XML: the class initialiser with the class-object
// and prototype functions, the settings as plain objects, length, namespace,
// valueOf and the constructor. Every other method is a native of XMLObject
// or XMLClass.
#include "library/core/E4XBodies.h"

#include "vm/core/AtomConversions.h"
#include "vm/xml/XMLClass.h"

namespace tolvane::aot::builtin {

namespace {

// The cells of the closures' definitions, by prototype method.
constexpr uint32_t kFirstPrototypeMethod = XML::prototypeMethod::hasOwnProperty;
constexpr uint32_t kPrototypeMethodCount = XML::prototypeMethod::toXMLString - kFirstPrototypeMethod + 1;
Traits* closureCells[kPrototypeMethodCount];

Traits** cellOfXML(uint32_t method)
{
    return &closureCells[method - kFirstPrototypeMethod];
}

XMLObject* receiverOfXML(MethodEnv* env, Atom self)
{
    return e4xReceiver<XMLObject>(env, kBuiltinXML, self);
}

XMLClass* xmlClassOfEnv(MethodEnv* env)
{
    auto* cls = static_cast<XMLClass*>(builtinClassOf(env, XML::kClassIndex));
    if (!cls)
        throwNullReceiverError(env->toplevel());
    return cls;
}

// A new plain object of the five settings, made as an object literal (the
// pairs entered from the last to the first).
Atom settingsObject(MethodEnv* env, bool ignoreComments, bool ignoreProcessingInstructions, bool ignoreWhitespace,
                    bool prettyPrinting, int32_t prettyIndent)
{
    AvmCore* core = coreOf(env);
    Atom pairs[] = {
        nameOf(env, "ignoreComments")->toAtom(), ignoreComments ? kTrueAtom : kFalseAtom,
        nameOf(env, "ignoreProcessingInstructions")->toAtom(), ignoreProcessingInstructions ? kTrueAtom : kFalseAtom,
        nameOf(env, "ignoreWhitespace")->toAtom(), ignoreWhitespace ? kTrueAtom : kFalseAtom,
        nameOf(env, "prettyPrinting")->toAtom(), prettyPrinting ? kTrueAtom : kFalseAtom,
        nameOf(env, "prettyIndent")->toAtom(), core->intToAtom(prettyIndent),
    };
    constexpr int32_t kPairs = sizeof(pairs) / sizeof(pairs[0]) / 2;
    return env->newObject(&pairs[2 * kPairs - 1], kPairs)->toAtom();
}

// The value of o's property name when o has it (the in operator) and the
// value passes accepts; the property is read anew for the setting.
template <class Accepts>
bool readSetting(MethodEnv* env, Atom o, const char* name, Accepts accepts, Atom& value)
{
    ::tolvane::String* key = nameOf(env, name);
    if (env->toplevel()->inOperator(key->toAtom(), o) != kTrueAtom)
        return false;
    if (!accepts(getProperty(env, o, key)))
        return false;
    value = getProperty(env, o, key);
    return true;
}

}  // namespace

Atom XML::cinit(XMLClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    self->storeSlotFromAtom(0, integerToAtom(1));  // length
    // The class object's own settings, setSettings and defaultSettings
    // (enumerable) call the AS3 statics on XML: they are the statics bound
    // to the class.
    for (const char* name : {"settings", "setSettings", "defaultSettings"}) {
        const Multiname method(as3Namespace(env), nameOf(env, name));
        const Atom bound = aotGetPropertyOfAtom(env->toplevel(), &method, self->toAtom());
        writePrototypeProperty(env, self->toAtom(), name, bound);
    }
    const PrototypeFunction functions[] = {TOLVANE_E4X_PROTOTYPE_TABLE(XML)};
    static_assert(sizeof(functions) / sizeof(functions[0]) == 38, "38 closures follow valueOf");
    installE4XPrototype(env, self, functions);
    return kUndefinedAtom;
}

Atom XML::iinit(XMLObject* self, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // The class's native construction has parsed the argument already.
    runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

int32_t XML::length(XMLObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return 1;
}

Atom XML::namespace_(XMLObject* self, Atom prefix, const Atom*, uint32_t, ArrayObject* restArray, MethodEnv* env)
{
    CompiledFrame frame(env);
    return e4xNamespace(self, prefix, restArray, env);
}

XMLObject* XML::valueOf(XMLObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return self;
}

// ---- The settings

Atom XML::settings(XMLClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    XMLClass* cls = xmlClassOfEnv(env);
    return settingsObject(env, cls->get_ignoreComments(), cls->get_ignoreProcessingInstructions(),
                          cls->get_ignoreWhitespace(), cls->get_prettyPrinting(), cls->get_prettyIndent());
}

Atom XML::defaultSettings(XMLClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return settingsObject(env, true, true, true, true, XMLClass::kDefaultPrettyIndent);
}

void XML::setSettings(XMLClass* self, Atom o, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    XMLClass* cls = xmlClassOfEnv(env);
    if (atomIsNull(o) || isUndefinedAtom(o)) {
        cls->set_ignoreComments(true);
        cls->set_ignoreProcessingInstructions(true);
        cls->set_ignoreWhitespace(true);
        cls->set_prettyPrinting(true);
        cls->set_prettyIndent(XMLClass::kDefaultPrettyIndent);
        return;
    }
    // A flag changes only for a Boolean value, prettyIndent only for a
    // Number (by ToInt32); other values leave the setting as it is.
    struct Flag {
        const char* name;
        void (XMLClass::*set)(bool);
    };
    static constexpr Flag flags[] = {
        {"ignoreComments", &XMLClass::set_ignoreComments},
        {"ignoreProcessingInstructions", &XMLClass::set_ignoreProcessingInstructions},
        {"ignoreWhitespace", &XMLClass::set_ignoreWhitespace},
        {"prettyPrinting", &XMLClass::set_prettyPrinting},
    };
    Atom value = kUndefinedAtom;
    for (const Flag& flag : flags) {
        if (readSetting(env, o, flag.name, [](Atom v) { return isBooleanAtom(v); }, value))
            (cls->*flag.set)(booleanOf(env, value));
    }
    if (readSetting(env, o, "prettyIndent", [](Atom v) { return isIntegerAtom(v) || isDoubleAtom(v); }, value))
        cls->set_prettyIndent(coreOf(env)->atomToInt32(value));
}

// ---- XML.prototype

TOLVANE_E4X_PROTOTYPE_AWARE_ROWS(XML)
TOLVANE_E4X_FORWARDING_ROWS(XML)

int32_t XML::prototype::length(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    receiverOfXML(env, self);
    return 1;
}

}  // namespace tolvane::aot::builtin
