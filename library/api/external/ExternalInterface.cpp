// The compiled side of ExternalInterface: call and addCallback (both refuse
// with Error 2067 while no container is available), the callback wrapper
// and _callIn that run content's function for the container, and the
// converters of the two value formats (ExternalValueFormats.h), which keep
// their own stacks instead of recursing on the depth of a value.
#include "library/api/events/EventPattern.h"
#include "library/api/external/ExternalValueFormats.h"

#include "api/ui/ExternalInterfaceClass.h"
#include "vm/compiled/CompiledCreation.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <string>
#include <vector>

namespace tolvane::aot::api {

namespace {

constexpr int32_t kNotAvailable = 2067;
// The one slot of addCallback's activation.
constexpr uint32_t kCallbackClosureSlot = 0;

// One cell serves all calls of addCallback; newClosure gets its address along with the wrapper's
// method id.
Traits* callbackWrapperCell;

// The flag is read from the class slot at the start of each operation, so a change made by content
// counts from the next call or conversion on. It decides whether errors cross the border as values
// or are dropped or rethrown.
bool marshalling(::tolvane::ExternalInterfaceClass* self)
{
    return self->slots.marshallExceptions != 0;
}

// Never returns, so the callers go on without an else branch after testing get_available.
[[noreturn]] void refuseUnavailable(MethodEnv* env)
{
    ErrorClass::throwError(env->toplevel()->errorClass(), kNotAvailable);
}

::tolvane::ExternalInterfaceClass* classOf(MethodEnv* env)
{
    // Looks the class object up by its index, for propertyNames, which is handed an env and a
    // value but no class object.
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    return static_cast<::tolvane::ExternalInterfaceClass*>(
        top->resolveClassById(static_cast<int32_t>(ExternalInterface::kClassIndex)));
}

// Has the signature the script writer expects for its name source, so it can be passed as a plain
// function to toJS.
ArrayObject* propertyNames(MethodEnv* env, Atom object)
{
    return classOf(env)->_getPropNames(object);
}

// The one element of an XML value or of a list of one element, else null.
E4XNode* elementOf(Atom value)
{
    // A list with no item or with two gives null, as does a value that is not XML. _toAS answers
    // undefined for that null, while _arrayToAS and _objectToAS throw.
    if (XMLObject* xml = asXMLObject(value))
        return xml->getNode();
    if (auto* list = dynamic_cast<XMLListObject*>(isNonNullObject(value) ? atomToObject(value) : nullptr))
        return list->length() == 1 ? list->nodeAt(0) : nullptr;
    return nullptr;
}

// XML(text) with ignoreWhitespace set as given for the parse and restored.
XMLObject* parseXML(MethodEnv* env, String* text, bool ignoreWhitespace)
{
    // ignoreWhitespace is a setting of the XML class that content sees and uses too, so the parse
    // borrows it and must put it back on both ways out.
    XMLClass* settings = xmlClassOf(env->toplevel());
    const bool saved = settings->get_ignoreWhitespace();
    settings->set_ignoreWhitespace(ignoreWhitespace);
    XMLObject* parsed = nullptr;
    const bool parsedWell = CompiledTry::run(
        env, nullptr, [&] { parsed = XMLObject::createFromText(env->toplevel(), text, nullptr); },
        [&](Atom caught) {
            // Restored before the rethrow, because aotThrow leaves parseXML and the restore after
            // the run is not reached.
            settings->set_ignoreWhitespace(saved);
            aotThrow(coreOf(env), caught);
        });
    if (parsedWell)
        settings->set_ignoreWhitespace(saved);
    return parsed;
}

// Whether content of this player version keeps whitespace in answers: the
// second field of Capabilities.version split at spaces and commas above 9.
bool keepsAnswerWhitespace(MethodEnv* env)
{
    // For a version such as "WIN 10,0,0,0" the separators are the space and the commas, the second
    // field is "10", and 10 > 9 gives true. "WIN 9,0,0,0" gives 9 > 9, which is false.
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ClassClosure* capabilities = top->resolveClassById(static_cast<int32_t>(Capabilities::kClassIndex));
    const std::string version = ZinthString(stringOf(env, getProperty(env, capabilities->toAtom(),
                                                                     nameOf(env, "version"))))
                                    .buffer()
                                    ?: "";
    // A version without a separator has no second field and counts as an older player.
    size_t start = version.find_first_of(" ,");
    if (start == std::string::npos)
        return false;
    ++start;
    const size_t end = version.find_first_of(" ,", start);
    // When no separator follows, the field runs to the end of the text.
    const std::string field = version.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The field is converted by the runtime's own number rules; text that is no number becomes
    // NaN, and NaN > 9 is false.
    return coreOf(env)->atomToNumber(coreOf(env)->newStringFromUtf8CString(field.c_str())->toAtom()) > 9;
}

// An attribute's value by local name, or null.
String* attributeOf(E4XNode* node, const char* name)
{
    // The first attribute with this local name wins, whatever its namespace. Attributes without a
    // local name are skipped.
    for (uint32_t i = 0; i < node->numAttributes(); ++i) {
        E4XNode* attribute = node->attributeAt(i);
        String* local = attribute->localName();
        if (local && local->equalsLatin1(name))
            return attribute->getValue();
    }
    return nullptr;
}

Atom applyClosure(MethodEnv* env, ::tolvane::FunctionObject* closure, ArrayObject* args)
{
    // _callIn calls this inside its CompiledTry, so a callback registered with a null function
    // fails as TypeError 1009 when it is run, and that error is handled like one thrown by the
    // function.
    if (!closure)
        ErrorClass::throwError(env->toplevel()->typeErrorClass(), 1009);
    // The first atom is the receiver, null here, and is not part of the count: two arguments give
    // three atoms and a count of 2.
    std::vector<Atom> argv{kNullObjectAtom};
    const uint32_t count = args ? args->getLength() : 0;
    for (uint32_t i = 0; i < count; ++i)
        argv.push_back(args->getUintProperty(i));
    return closure->call(static_cast<int32_t>(count), argv.data());
}

}  // namespace

Atom ExternalInterface::iinit(ScriptObject* self, MethodEnv* env)
{
    // Instances carry nothing of their own; the operations below work on the class object passed
    // as self.
    return runOnlyObjectConstructor(self, env);
}

// Registers a wrapper instead of the function itself. The wrapper keeps the function in an
// activation on its scope chain, so that a call from the container can pass through _callIn, where
// arguments, result and errors are converted.
void ExternalInterface::addCallback(::tolvane::ExternalInterfaceClass* self, String* functionName,
                                    ::tolvane::FunctionObject* closure, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!self->get_available())
        refuseUnavailable(env);
    self->_initJS();
    // Each registration gets a fresh activation, so two callbacks never share the slot. A null
    // closure is stored as null and refused later, when the callback is run.
    ScriptObject* activation = aotNewActivation(env);
    activation->storeSlotFromAtom(kCallbackClosureSlot, closure ? closure->toAtom() : kNullObjectAtom);
    // The order is a contract with callbackWrapper, which counts from the end of the chain: the
    // last scope is the activation and the one before it is the class object.
    const Atom scopes[] = {self->toAtom(), activation->toAtom()};
    FunctionObject* wrapper =
        builtin::newClosure(env, &callbackWrapperCell, scopes, 2, ExternalInterface::nestedMethod::callbackWrapper);
    self->_addCallback(functionName, wrapper);
    // The page needs its own registration only in the ActiveX case, and then only if the movie's
    // object has an id to be found by. Otherwise the work ends with _addCallback.
    String* id = self->get_activeX() ? self->get_objectID() : nullptr;
    if (!id)
        return;
    // For the id movie and the function play the script reads
    // __zinth__addCallback(document.getElementById("movie"), "play");
    std::string text = "__zinth__addCallback(document.getElementById(\"";
    text += ZinthString(id).buffer() ?: "";
    text += "\"), \"";
    text += ZinthString(functionName).buffer() ?: "";
    text += "\");";
    self->_evalJS(coreOf(env)->newStringFromUtf8CString(text.c_str()));
}

// The wrapper the container runs: _callIn for the registered closure (the
// activation's slot) with the request and the arguments.
String* ExternalInterface::nested::callbackWrapper(Atom, String* request, ArrayObject* args, MethodEnv* env)
{
    CompiledFrame frame(env);
    // The wrapper takes no class object or function as an argument; both come from the scope chain
    // that addCallback built.
    const ScopeChain* scope = env->scope();
    ScriptObject* activation = atomToObject(scope->getScope(scope->getSize() - 1));
    auto* self = static_cast<::tolvane::ExternalInterfaceClass*>(atomToObject(scope->getScope(scope->getSize() - 2)));
    const Atom closure = activation->getSlotAtom(kCallbackClosureSlot);
    auto* function = isNonNullObject(closure) ? static_cast<::tolvane::FunctionObject*>(atomToObject(closure)) : nullptr;
    return _callIn(self, function, request, args, apiDirectEnv(staticMethod::_callIn));
}

// Tries the call as a page script first and falls back to an XML request through _callOut when the
// script gives no answer. Both ways answer with XML text, which is parsed and decoded into the
// returned value.
Atom ExternalInterface::call(::tolvane::ExternalInterfaceClass* self, String* functionName, const Atom* restAtoms,
                             uint32_t restCount, ArrayObject* restArray, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!self->get_available())
        refuseUnavailable(env);
    self->_initJS();
    String* objectID = self->get_objectID();
    const bool byId = self->get_activeX() && objectID;
    // Read once, so that the arguments, the catch clause of the script and the decoding of the
    // answer follow the same setting even if the called function changes it.
    const bool marshall = marshalling(self);
    const std::string id = byId ? std::string(ZinthString(objectID).buffer() ?: "") : std::string();
    const std::string name = ZinthString(stringOf(env, atomOf(env, functionName))).buffer() ?: "";
    // Used only when byId holds. The page then hands its answer over through SetReturnValue on the
    // movie's object instead of leaving it as the value of the script.
    const std::string setter = "document.getElementById(\"" + id + "\").SetReturnValue(";

    // Without an id, calling f with 1 and "a" gives try { __zinth__toXML(f(1,"a")) ; } followed by
    // the catch clause.
    std::string script = "try { ";
    if (byId)
        script += setter;
    script += "__zinth__toXML(" + name + "(";
    for (uint32_t i = 0; i < restCount; ++i) {
        if (i > 0)
            script += ",";
        // Each argument is written as script source, with propertyNames supplying the names of an
        // object's members.
        script += ZinthString(external::toJS(propertyNames, env, restAtoms[i], marshall)).buffer() ?: "";
    }
    script += ")) ";
    // Closes the parenthesis that setter left open.
    if (byId)
        script += ")";
    script += "; } catch (e) { ";
    // With marshalling on, a page error comes back as an exception element, which toAS turns into
    // a thrown Error. With it off, the caller just gets undefined.
    const std::string caught = marshall ? "\"<exception>\" + e + \"</exception>\"" : "\"<undefined/>\"";
    script += byId ? setter + caught + ");" : caught + ";";
    script += " }";

    String* answer = self->_evalJS(coreOf(env)->newStringFromUtf8CString(script.c_str()));
    // Null means that the script route gave no answer, and the same call is then put to the
    // container as an invoke request. An answer from the script skips this step, so the function
    // is not asked for twice.
    if (!answer) {
        std::string request = "<invoke name=\"" + name + "\" returntype=\"xml\">";
        ArrayObject* args = restArray ? restArray : nullptr;
        if (args)
            request += ZinthString(external::argumentsToXML(env, args, marshall)).buffer() ?: "";
        else
            request += "<arguments></arguments>";
        request += "</invoke>";
        answer = self->_callOut(coreOf(env)->newStringFromUtf8CString(request.c_str()));
    }
    // Neither route answered, and there is nothing to parse.
    if (!answer)
        return kNullObjectAtom;
    XMLClass* settings = xmlClassOf(env->toplevel());
    // For players above 9 whitespace is kept whatever content has set; for older ones the answer
    // is parsed with content's current setting.
    XMLObject* parsed = parseXML(env, answer, keepsAnswerWhitespace(env) ? false : settings->get_ignoreWhitespace());
    return external::toAS(env, parsed->getNode(), marshall);
}

// Has two modes. With an argument array the function is called directly and the answer is script
// source; without one the arguments are decoded from the XML request, which also names the format
// of the answer.
String* ExternalInterface::_callIn(::tolvane::ExternalInterfaceClass* self, ::tolvane::FunctionObject* closure,
                                   String* request, ArrayObject* args, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const bool marshall = marshalling(self);
    // Given to both CompiledTry runs below as the type to catch, where parseXML passes null.
    Traits* errorTraits = env->toplevel()->errorClass()->ivtable()->traits;
    if (args) {
        Atom result = kUndefinedAtom;
        CompiledTry::run(
            env, errorTraits, [&] { result = applyClosure(env, closure, args); },
            [&](Atom caught) {
                // With marshalling off the error goes on to the caller. With it on, the error
                // object takes the place of the result and is written by toJS as a throw
                // statement.
                if (!marshall)
                    aotThrow(coreOf(env), caught);
                result = caught;
            });
        return external::toJS(propertyNames, env, result, marshall);
    }
    // Whitespace is kept here whatever the setting, since a string argument made of spaces alone
    // would otherwise lose its text.
    XMLObject* parsed = parseXML(env, request, false);
    E4XNode* invoke = parsed->getNode();
    Atom result = kUndefinedAtom;
    CompiledTry::run(
        env, errorTraits,
        [&] {
            // Only direct element children named arguments count. If there are several, their
            // contents are joined in document order into one argument array.
            std::vector<E4XNode*> argumentLists;
            for (uint32_t i = 0; i < invoke->numChildren(); ++i) {
                E4XNode* child = invoke->childAt(i);
                String* local = child->kind() == E4XNodeBase::kElement ? child->localName() : nullptr;
                if (local && local->equalsLatin1("arguments"))
                    argumentLists.push_back(child);
            }
            // Decoding happens inside the run, so a malformed argument is reported in the same way
            // as an error thrown by the function itself.
            ArrayObject* decoded = external::argumentsToAS(env, argumentLists.data(),
                                                           static_cast<uint32_t>(argumentLists.size()), marshall);
            result = applyClosure(env, closure, decoded);
        },
        [&](Atom caught) {
            if (!marshall)
                aotThrow(coreOf(env), caught);
            result = caught;
        });
    // Only the exact value javascript selects script source; a missing attribute or another value
    // means XML.
    String* returnType = attributeOf(invoke, "returntype");
    if (returnType && returnType->equalsLatin1("javascript"))
        return external::toJS(propertyNames, env, result, marshall);
    return external::toXML(env, result, marshall);
}

String* ExternalInterface::_toXML(::tolvane::ExternalInterfaceClass* self, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return external::toXML(env, value, marshalling(self));
}

String* ExternalInterface::_arrayToXML(::tolvane::ExternalInterfaceClass* self, ArrayObject* obj, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The null test has to come before toAtom is called on the array. _toXML has no such test, as
    // null is a value it can write.
    if (!obj)
        throwNullReceiverError(env->toplevel());
    return external::toXML(env, obj->toAtom(), marshalling(self));
}

String* ExternalInterface::_objectToXML(::tolvane::ExternalInterfaceClass* self, Atom obj, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Does the same as _toXML: the element written depends on the value, so null gives a null
    // element and an Array an array element.
    return external::toXML(env, obj, marshalling(self));
}

String* ExternalInterface::_argumentsToXML(::tolvane::ExternalInterfaceClass* self, ArrayObject* obj, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A null array is refused inside the converter with TypeError 1009.
    return external::argumentsToXML(env, obj, marshalling(self));
}

String* ExternalInterface::_escapeXML(::tolvane::ExternalInterfaceClass* self, String* s, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return external::escapeXML(env, s);
}

Atom ExternalInterface::_toAS(::tolvane::ExternalInterfaceClass* self, Atom obj, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // More lenient than _arrayToAS and _objectToAS: a value without exactly one node decodes to
    // undefined instead of throwing.
    E4XNode* element = elementOf(obj);
    return element ? external::toAS(env, element, marshalling(self)) : kUndefinedAtom;
}

ArrayObject* ExternalInterface::_arrayToAS(::tolvane::ExternalInterfaceClass* self, Atom obj, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    E4XNode* element = elementOf(obj);
    if (!element)
        throwNullReceiverError(env->toplevel());
    // Decoded as an array whatever the element's name.
    element->setQName(coreOf(env), nameOf(env, "array"), nullptr);
    // The cast relies on the name set just above, because the reader makes an Array for an element
    // with the plain name array.
    const Atom decoded = external::toAS(env, element, marshalling(self));
    return static_cast<ArrayObject*>(atomToObject(decoded));
}

Atom ExternalInterface::_objectToAS(::tolvane::ExternalInterfaceClass* self, Atom obj, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    E4XNode* element = elementOf(obj);
    if (!element)
        throwNullReceiverError(env->toplevel());
    // With the name set to object the reader makes a plain Object, even from an element that was
    // called array. For an object it reads only the children named property, while for an array it
    // takes an element of any name.
    element->setQName(coreOf(env), nameOf(env, "object"), nullptr);
    return external::toAS(env, element, marshalling(self));
}

ArrayObject* ExternalInterface::_argumentsToAS(::tolvane::ExternalInterfaceClass* self, Atom obj, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // One XML value is one parent; a list gives each of its items as a parent, in order. Any other
    // value leaves the list empty, and the result is then an empty array.
    std::vector<E4XNode*> parents;
    if (XMLObject* xml = asXMLObject(obj))
        parents.push_back(xml->getNode());
    else if (auto* list = dynamic_cast<XMLListObject*>(isNonNullObject(obj) ? atomToObject(obj) : nullptr))
        for (uint32_t i = 0; i < list->length(); ++i)
            parents.push_back(list->nodeAt(i));
    return external::argumentsToAS(env, parents.data(), static_cast<uint32_t>(parents.size()), marshalling(self));
}

String* ExternalInterface::_toJS(::tolvane::ExternalInterfaceClass* self, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return external::toJS(propertyNames, env, value, marshalling(self));
}

String* ExternalInterface::_arrayToJS(::tolvane::ExternalInterfaceClass* self, ArrayObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Refused before toAtom is called; _toJS writes null as a value instead.
    if (!value)
        throwNullReceiverError(env->toplevel());
    return external::toJS(propertyNames, env, value->toAtom(), marshalling(self));
}

String* ExternalInterface::_objectToJS(::tolvane::ExternalInterfaceClass* self, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Both null and undefined are refused here, though toJS itself can write either. Any other
    // value passes, whether or not it is an object.
    if (atomIsNull(value) || isUndefinedAtom(value))
        throwNullReceiverError(env->toplevel());
    return external::toJS(propertyNames, env, value, marshalling(self));
}

}  // namespace tolvane::aot::api
