/*
 * Converts values to an XML text format and back, and to script source. The public functions at
 * the end each create a short-lived writer or reader that serves one conversion. The writers put a
 * simple value out at once; a container is opened on a stack and finished by repeated steps, one
 * member per step, and a container met again inside itself is written as null. The reader hands
 * out a container while it is still empty and then fills it the same way. With marshalling on,
 * errors travel as exceptions; with it off, each direction has its own plain substitute.
 */
#include "library/api/external/ExternalValueFormats.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ObjectClass.h"
#include "vm/objects/Traits.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace tolvane::external {

namespace {

// TypeError of XMLList.name() on a list that is not one item long: the
// content of a property must be exactly one node.
constexpr int32_t kNameOfListNotOneItem = 1086;
// Thrown as a ReferenceError by the reader for a class element whose name cannot be resolved.
constexpr int32_t kDefinitionNotFound = 1065;

void appendText(std::string& out, const String* text)
{
    const ZinthString utf8(text);
    // Text without a buffer adds nothing. The length is passed along, so the copy does not depend
    // on a terminator.
    if (utf8.buffer())
        out.append(utf8.buffer(), static_cast<size_t>(utf8.length()));
}

String* finish(AvmCore* core, const std::string& out)
{
    return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(out.data()), static_cast<int32_t>(out.size()),
                                   false);
}

// "&" first, then "<", ">", the double quote and the apostrophe: one pass
// gives what the five whole-text replacements in that order give.
void appendEscapedXML(std::string& out, const String* text)
{
    const ZinthString utf8(text);
    // Works byte by byte on UTF-8. This cannot split a character, because the bytes of a
    // multi-byte sequence are 0x80 or above and so match none of the cases.
    for (int32_t i = 0; i < utf8.length(); ++i) {
        const char c = utf8.buffer()[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
}

// The double quote, line feed and carriage return behind a backslash;
// backslashes themselves stay as they are.
void appendEscapedJS(std::string& out, const String* text)
{
    const ZinthString utf8(text);
    for (int32_t i = 0; i < utf8.length(); ++i) {
        const char c = utf8.buffer()[i];
        switch (c) {
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
}

// What the two writers and the reader share.
struct Context {
    // Gathers what property access needs once per conversion, so that the member values are read
    // and written with the same public namespace throughout.
    explicit Context(MethodEnv* env)
        : env(env), toplevel(env->toplevel()), core(toplevel->core()),
          publicNs(core->publicNamespaceForCurrentApi())
    {
    }

    bool isFunction(Atom value) const
    {
        // The table starts at the first builtin type, hence the minus one. subtypeOf lets objects
        // of a class derived from Function count too.
        auto* functionTraits = static_cast<Traits*>(core->builtinTraits[kBuiltinFunction - 1]);
        return isNonNullObject(value) && atomToObject(value)->traits()->subtypeOf(functionTraits);
    }
    static bool isXml(Atom value) { return asXMLObject(value) || dynamic_cast<XMLListObject*>(atomToObjectOrNull(value)); }
    // Lets the dynamic casts in this struct take any atom: a number, null or undefined becomes a
    // null pointer, and the cast of that is null again.
    static ScriptObject* atomToObjectOrNull(Atom value) { return isNonNullObject(value) ? atomToObject(value) : nullptr; }
    // typeof value is "object" for a non-null object (a namespace value
    // aside).
    bool typeofObject(Atom value) const { return isNonNullObject(value) && !isFunction(value) && !isXml(value); }
    static ErrorObject* asError(Atom value) { return dynamic_cast<ErrorObject*>(atomToObjectOrNull(value)); }
    static DateObject* asDate(Atom value) { return dynamic_cast<DateObject*>(atomToObjectOrNull(value)); }
    static ArrayObject* asArray(Atom value) { return dynamic_cast<ArrayObject*>(atomToObjectOrNull(value)); }

    // The names come from keys and id attributes and are made at run time, so they are interned
    // before they are used for a lookup.
    Multiname publicName(String* name) const { return Multiname(publicNs, core->internString(name)); }
    // A full property read, which may run a getter of the value being written.
    Atom read(ScriptObject* object, String* name) const
    {
        const Multiname property = publicName(name);
        return toplevel->getProperty(object->toAtom(), &property, object->vtable);
    }
    void write(Atom object, String* name, Atom value) const
    {
        const Multiname property = publicName(name);
        toplevel->setProperty(object, &property, value, toplevel->vtableOfAtom(object));
    }
    ArrayObject* newArray() const { return static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0); }
    void appendString(std::string& out, Atom value) const { appendText(out, core->atomToString(value)); }

    MethodEnv* env;
    Toplevel* toplevel;
    AvmCore* core;
    Namespace* publicNs;
};

// A container open on a writer's path. Containers read through getters are
// held by the collected array beside the stack, since the stack itself is
// not scanned.
struct Open {
    // The array flag tells which fields count: index and length for arrays and for objects of the
    // script writer, enumIndex for objects of the XML writer, names for objects of the script
    // writer. inProperty matters to the XML writer alone.
    ScriptObject* object;
    bool array;
    bool inProperty;
    uint32_t index;
    uint32_t length;
    int32_t enumIndex;
    ArrayObject* names;
};

// The stack, the set of open objects and the holding array grow and shrink together: a successful
// enter must be followed by a push on m_stack, and leave undoes all three.
class Writer {
public:
    Writer(MethodEnv* env, bool marshall) : m_context(env), m_marshall(marshall), m_held(m_context.newArray()) {}

protected:
    // Fails if the object is already open on the current path. This stops cycles but allows
    // repeats: an array holding the same object twice writes it twice, while an array holding
    // itself writes null in that place.
    bool enter(ScriptObject* object)
    {
        if (!m_onPath.insert(object).second)
            return false;
        const Atom held = object->toAtom();
        m_held->push(&held, 1);
        return true;
    }
    // The object must be erased before pop_back, which destroys the entry it is read from. Callers
    // copy what they still need from the entry first. Containers close in the reverse order of
    // opening, so the last atom in m_held is the right one to drop.
    void leave()
    {
        m_onPath.erase(m_stack.back().object);
        m_held->pop();
        m_stack.pop_back();
    }

    Context m_context;
    bool m_marshall;
    std::string m_out;
    std::vector<Open> m_stack;
    std::unordered_set<ScriptObject*> m_onPath;
    ArrayObject* m_held;
};

class XmlWriter final : public Writer {
public:
    using Writer::Writer;

    String* run(Atom value)
    {
        // Writes a leaf completely, or just the start of a container, which drain then finishes.
        this->value(value, false);
        drain();
        return finish(m_context.core, m_out);
    }
    String* runArguments(ArrayObject* args)
    {
        m_out += "<arguments>";
        const uint32_t length = args->getLength();
        for (uint32_t i = 0; i < length; ++i) {
            // Each argument is drained before the next begins. A container has only its start tag
            // written by value, so without this the next argument would land inside it.
            value(args->getUintProperty(i), false);
            drain();
        }
        m_out += "</arguments>";
        return finish(m_context.core, m_out);
    }

private:
    void drain()
    {
        while (!m_stack.empty())
            step();
    }

    void closeProperty(bool inProperty)
    {
        if (inProperty)
            m_out += "</property>";
    }

    // A leaf is written at once (with its property's end); a container is
    // opened and written by the steps that follow.
    void value(Atom v, bool inProperty)
    {
        const Context& c = m_context;
        // A null of string type fails this test and is written as null by the later branch, so
        // atomPointer is not used on it.
        if (isStringAtom(v) && !atomIsNull(v)) {
            m_out += "<string>";
            appendEscapedXML(m_out, static_cast<const String*>(atomPointer(v)));
            m_out += "</string>";
        } else if (isUndefinedAtom(v)) {
            m_out += "<undefined/>";
        } else if (isIntegerAtom(v) || isDoubleAtom(v)) {
            m_out += "<number>";
            // Goes through the runtime's text form of numbers, so NaN and the infinities appear by
            // name.
            c.appendString(m_out, v);
            m_out += "</number>";
        } else if (atomIsNull(v)) {
            m_out += "<null/>";
        } else if (isBooleanAtom(v)) {
            m_out += v == kTrueAtom ? "<true/>" : "<false/>";
        } else if (c.typeofObject(v) && hasOwnLength(v)) {
            // Functions (whose class declares a length) and XML values are
            // null below, as for the container's own converter.
            // TypeError 1034 for a value with its own length that is no Array.
            auto* array = Context::asArray(
                c.toplevel->coerce(v, static_cast<ClassClosure*>(c.toplevel->arrayClass.value())->ivtable()->traits));
            // A cycle: the array is an ancestor of itself and becomes null, after which the
            // property is closed below as for a leaf.
            if (!enter(array)) {
                m_out += "<null/>";
            } else {
                m_out += "<array>";
                // The length is fixed at opening, so elements added by a getter during the writing
                // are not visited. inProperty is stored with the entry, because the property can
                // be closed only after the last element; hence the return past closeProperty.
                m_stack.push_back({array, true, inProperty, 0, array->getLength(), 0, nullptr});
                return;
            }
        } else if (DateObject* date = Context::asDate(v)) {
            m_out += "<date>";
            // The time value as a number, from which the reader builds a new Date.
            appendText(m_out, c.core->doubleToString(date->valueOf()));
            m_out += "</date>";
        } else if (ErrorObject* error = Context::asError(v)) {
            // Without marshalling an error is written as null, not as an object with its
            // properties.
            if (m_marshall) {
                m_out += "<exception>";
                c.appendString(m_out, error->toAtom());
                m_out += "</exception>";
            } else {
                m_out += "<null/>";
            }
        } else if (c.typeofObject(v)) {
            ScriptObject* object = atomToObject(v);
            if (!enter(object)) {
                m_out += "<null/>";
            } else {
                m_out += "<object>";
                // No length is needed, since members are found by enumeration starting from index
                // 0.
                m_stack.push_back({object, false, inProperty, 0, 0, 0, nullptr});
                return;
            }
        } else {
            // Functions and XML values end up here.
            m_out += "<null/>";
        }
        closeProperty(inProperty);
    }

    bool hasOwnLength(Atom v) const
    {
        auto* objects = static_cast<ObjectClass*>(m_context.toplevel->objectClass.value());
        return objects->_hasOwnProperty(v, m_context.core->internConstantCString("length"));
    }

    void step()
    {
        Open& top = m_stack.back();
        if (top.array) {
            if (top.index < top.length) {
                // The index is advanced and the object copied before value is called, because
                // value may push an entry and move the stack, which leaves top dangling.
                const uint32_t i = top.index++;
                ScriptObject* array = top.object;
                m_out += "<property id=\"";
                m_out += std::to_string(i);
                m_out += "\">";
                value(array->getUintProperty(i), true);
                return;
            }
            m_out += "</array>";
        } else {
            // Zero means that no name is left. An object with the one member a = 1 takes two
            // steps: the first writes the whole property, the second gets zero and writes the end
            // tag.
            const int32_t next = top.object->nextNameIndex(top.enumIndex);
            if (next) {
                // Saved before the member is read and written, so the enumeration goes on from
                // here once a nested container is done.
                top.enumIndex = next;
                ScriptObject* object = top.object;
                String* key = m_context.core->atomToString(object->nextName(next));
                m_out += "<property id=\"";
                appendText(m_out, key);
                m_out += "\">";
                value(m_context.read(object, key), true);
                return;
            }
            m_out += "</object>";
        }
        // Copied out because leave removes the entry. It refers to the property around this
        // container, whose end tag is due now.
        const bool inProperty = top.inProperty;
        leave();
        closeProperty(inProperty);
    }
};

// Writes source text for a script, with the same stack scheme as XmlWriter but other rules: member
// names come from m_names, and only real Arrays are written with brackets, whatever own length an
// object may have.
class ScriptWriter final : public Writer {
public:
    ScriptWriter(ExternalInterfaceNames names, MethodEnv* env, bool marshall) : Writer(env, marshall), m_names(names) {}

    String* run(Atom v)
    {
        value(v);
        while (!m_stack.empty())
            step();
        return finish(m_context.core, m_out);
    }

private:
    void value(Atom v)
    {
        const Context& c = m_context;
        ErrorObject* error = Context::asError(v);
        // Tested first, as an error is also an object. With marshalling off it falls through and
        // is written as an object literal, unlike in XML, where it becomes null.
        if (error && m_marshall) {
            m_out += "throw \"";
            c.appendString(m_out, v);
            m_out += "\"";
        } else if (isStringAtom(v) && !atomIsNull(v)) {
            m_out += "\"";
            appendEscapedJS(m_out, static_cast<const String*>(atomPointer(v)));
            m_out += "\"";
        } else if (atomIsNull(v)) {
            m_out += "null";
        } else if (DateObject* date = Context::asDate(v)) {
            m_out += "new Date (";
            appendText(m_out, c.core->doubleToString(date->valueOf()));
            m_out += ")";
        } else if (c.typeofObject(v)) {
            ScriptObject* object = atomToObject(v);
            // Already open further out, so the cycle ends with null.
            if (!enter(object)) {
                m_out += "null";
                return;
            }
            // An array adds one entry to m_held, an object two.
            if (ArrayObject* array = Context::asArray(v)) {
                m_out += "[";
                m_stack.push_back({array, true, false, 0, array->getLength(), 0, nullptr});
            } else {
                // Asked for after enter, so the object is already held. The names array is held as
                // well, since m_stack is not scanned and would not keep it alive.
                ArrayObject* names = m_names(m_context.env, v);
                const Atom held = names->toAtom();
                m_held->push(&held, 1);
                // The parentheses make a script engine read the braces as an object literal and
                // not as a block.
                m_out += "({";
                m_stack.push_back({object, false, false, 0, names->getLength(), 0, names});
            }
        } else {
            // Numbers, booleans, undefined, functions and XML values are written as their plain
            // text, without quotes.
            c.appendString(m_out, v);
        }
    }

    void step()
    {
        Open& top = m_stack.back();
        if (top.index < top.length) {
            const uint32_t i = top.index++;
            // The comma goes before each member but the first, so three members get two commas.
            if (i > 0)
                m_out += ",";
            // Copied while top is still valid; the calls of value below may move the stack.
            ScriptObject* object = top.object;
            if (top.array) {
                value(object->getUintProperty(i));
            } else {
                // The name is taken from the entry before value runs, and it is used both as the
                // written key and for the read.
                String* name = m_context.core->atomToString(top.names->getUintProperty(i));
                appendText(m_out, name);
                m_out += ":";
                value(m_context.read(object, name));
            }
            return;
        }
        m_out += top.array ? "]" : "})";
        // The names array was pushed after the object, so it goes first; leave then drops the
        // object's own atom.
        if (!top.array)
            m_held->pop();
        leave();
    }

    ExternalInterfaceNames m_names;
};

// A container being filled by the reader.
struct Filling {
    // child is the position of the next child to look at, which lets a container resume after a
    // nested one has been filled.
    E4XNode* node;
    Atom container;
    bool array;
    uint32_t child;
};

// Builds values top down: valueOf returns a container still empty and puts it on the stack, step
// stores it in its parent and later steps fill it. This works because the atom refers to the
// object, so the parent sees members added afterwards.
class Reader {
public:
    Reader(MethodEnv* env, bool marshall) : m_context(env), m_marshall(marshall) {}

    Atom decode(E4XNode* node)
    {
        // For a container this is already the final atom; the steps change its contents, not the
        // atom. The stack is empty again at the return, so the same reader can decode the next
        // element.
        Atom result = valueOf(node);
        while (!m_stack.empty())
            step();
        return result;
    }

private:
    // The element's plain local name, or null for a namespaced name or a
    // node that is no element (whose name() gives "null").
    static String* plainName(E4XNode* node)
    {
        if (node->kind() != E4XNodeBase::kElement)
            return nullptr;
        Multiname name;
        if (!node->getQName(name, nullptr) || !name.getName())
            return nullptr;
        Namespace* ns = name.getNamespace();
        // A namespace with an empty URI counts as none.
        if (ns && ns->getURI() && !ns->getURI()->isEmpty())
            return nullptr;
        return name.getName();
    }

    // String(x.children()) of simple content: the text of the text children.
    String* content(E4XNode* node) const
    {
        // The usual content, one text node, is its own value.
        if (node->numChildren() == 1) {
            E4XNode* only = node->childAt(0);
            // The kinds are bit flags, so one test covers text and CDATA. A node without a value
            // gives the empty string, not null.
            if (only->kind() & (E4XNodeBase::kText | E4XNodeBase::kCDATA))
                return only->getValue() ? only->getValue() : m_context.core->kEmptyString;
        }
        std::string out;
        // Child elements are passed over: the text a, an element and the text c together give ac.
        for (uint32_t i = 0; i < node->numChildren(); ++i) {
            E4XNode* child = node->childAt(i);
            if (child->kind() & (E4XNodeBase::kText | E4XNodeBase::kCDATA))
                appendText(out, child->getValue());
        }
        return finish(m_context.core, out);
    }

    String* idOf(E4XNode* node) const
    {
        // The first attribute with the local name id is used, and the empty string stands in when
        // there is none.
        for (uint32_t i = 0; i < node->numAttributes(); ++i) {
            E4XNode* attribute = node->attributeAt(i);
            String* name = attribute->localName();
            if (name && name->equalsLatin1("id"))
                return attribute->getValue();
        }
        return m_context.core->kEmptyString;
    }

    Atom valueOf(E4XNode* node)
    {
        const Context& c = m_context;
        AvmCore* core = c.core;
        String* name = plainName(node);
        // A text node, or an element in a namespace, decodes to null. An element with an unknown
        // plain name falls to the end and gives undefined instead.
        if (!name)
            return kNullObjectAtom;
        if (name->equalsLatin1("number"))
            return core->doubleToAtom(core->atomToNumber(content(node)->toAtom()));
        if (name->equalsLatin1("string"))
            return content(node)->toAtom();
        if (name->equalsLatin1("false"))
            return kFalseAtom;
        if (name->equalsLatin1("true"))
            return kTrueAtom;
        if (name->equalsLatin1("null"))
            return kNullObjectAtom;
        if (name->equalsLatin1("undefined"))
            return kUndefinedAtom;
        if (name->equalsLatin1("date")) {
            // The content is read as a number of milliseconds and given to the Date constructor.
            const Atom ms = core->doubleToAtom(core->atomToNumber(content(node)->toAtom()));
            return ::tolvane::construct(c.env, c.toplevel->dateClass()->toAtom(), ms);
        }
        const bool array = name->equalsLatin1("array");
        if (array || name->equalsLatin1("object")) {
            const Atom container = array ? c.newArray()->toAtom()
                                         : c.toplevel->objectClass.value()->newScriptObjectInstance()->toAtom();
            // Pushed with child 0 and returned empty. The caller stores it in its place before
            // step begins to fill it.
            m_stack.push_back({node, container, array, 0});
            return container;
        }
        if (name->equalsLatin1("class")) {
            String* text = content(node);
            // The name is resolved in the current domain; a null or non-object answer is turned
            // into the error.
            const Atom found = PlayerToplevel::of(c.toplevel)->getDefinitionInCurrentDomain(text);
            if (!isNonNullObject(found))
                ErrorClass::throwError(c.toplevel->referenceErrorClass(), kDefinitionNotFound, text);
            return found;
        }
        if (name->equalsLatin1("exception") && m_marshall) {
            // The error is thrown, not returned, so a page exception reaches the caller of
            // ExternalInterface.call as an Error. With marshalling off the element gives
            // undefined.
            const Atom error = ::tolvane::construct(c.env, c.toplevel->errorClass()->toAtom(), content(node));
            core->throwAtom(error);
        }
        return kUndefinedAtom;
    }

    // A canonical decimal index below 2^32 - 1 (an element of an Array).
    static bool indexOf(const String* id, uint32_t& index)
    {
        // Ten digits are enough for 4294967295, and a leading zero is allowed only in 0 itself: 7
        // is an index, 07 is a property name.
        const int32_t length = id->length();
        if (length == 0 || length > 10 || (length > 1 && id->charCodeAt(0) == '0'))
            return false;
        uint64_t value = 0;
        for (int32_t i = 0; i < length; ++i) {
            const int32_t c = id->charCodeAt(i);
            if (c < '0' || c > '9')
                return false;
            // Ten digits can reach 9999999999, more than 32 bits hold, hence the 64-bit sum.
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        // 4294967294 is the last index accepted; 4294967295 becomes a property name.
        if (value >= 0xFFFFFFFFu)
            return false;
        index = static_cast<uint32_t>(value);
        return true;
    }

    // Handles at most one member: it stores the next child's value and returns, so a container
    // opened by that value is on top and gets filled first. When no child is left the entry is
    // dropped.
    void step()
    {
        Filling& top = m_stack.back();
        E4XNode* node = top.node;
        while (top.child < node->numChildren()) {
            // Advanced before the value is decoded, so that the next step on this container starts
            // behind this child.
            E4XNode* child = node->childAt(top.child++);
            if (child->kind() != E4XNodeBase::kElement)
                continue;
            // An object takes only plain property elements. An array accepts an element of any
            // name, and its place still comes from the id.
            if (!top.array) {
                String* name = plainName(child);
                if (!name || !name->equalsLatin1("property"))
                    continue;
            }
            // Whitespace counts as a child when the parse keeps it, so a value with line breaks
            // around it makes three children and is refused.
            if (child->numChildren() != 1)
                ErrorClass::throwError(m_context.toplevel->typeErrorClass(), kNameOfListNotOneItem);
            // The value may open its own container on top of this one, which
            // may move the stack: nothing of top is read after it.
            const Atom container = top.container;
            const bool array = top.array;
            String* id = idOf(child);
            const Atom value = valueOf(child->childAt(0));
            uint32_t index = 0;
            // An id that is no index, such as 07, is written to the array as a named property.
            if (array && indexOf(id, index))
                static_cast<ArrayObject*>(atomToObject(container))->setUintProperty(index, value);
            else
                m_context.write(container, id, value);
            return;
        }
        // Reached when the children are used up; the container has been in its parent since it was
        // opened.
        m_stack.pop_back();
    }

    Context m_context;
    bool m_marshall;
    std::vector<Filling> m_stack;
};

}  // namespace

String* escapeXML(MethodEnv* env, String* text)
{
    // Tested here because appendEscapedXML has no error of its own for null.
    if (!text)
        ErrorClass::throwError(env->toplevel()->typeErrorClass(), 1009);
    std::string out;
    appendEscapedXML(out, text);
    return finish(env->toplevel()->core(), out);
}

String* toXML(MethodEnv* env, Atom value, bool marshallExceptions)
{
    return XmlWriter(env, marshallExceptions).run(value);
}

String* argumentsToXML(MethodEnv* env, ArrayObject* args, bool marshallExceptions)
{
    // Checked before the writer starts, as runArguments reads the length at once.
    if (!args)
        ErrorClass::throwError(env->toplevel()->typeErrorClass(), 1009);
    return XmlWriter(env, marshallExceptions).runArguments(args);
}

// names is called once for each object written as a literal, and the array it returns fixes the
// members and their order.
String* toJS(ExternalInterfaceNames names, MethodEnv* env, Atom value, bool marshallExceptions)
{
    return ScriptWriter(names, env, marshallExceptions).run(value);
}

Atom toAS(MethodEnv* env, E4XNode* element, bool marshallExceptions)
{
    return Reader(env, marshallExceptions).decode(element);
}

// Decodes the children of the given elements into one array. Each child takes a place, whatever
// its kind: one that is not an element becomes null.
ArrayObject* argumentsToAS(MethodEnv* env, E4XNode* const* parents, uint32_t count, bool marshallExceptions)
{
    // One reader serves the whole run, because decode finishes a value, nested containers
    // included, before it returns.
    Reader reader(env, marshallExceptions);
    ArrayObject* out = Context(env).newArray();
    for (uint32_t p = 0; p < count; ++p) {
        for (uint32_t i = 0; i < parents[p]->numChildren(); ++i) {
            const Atom value = reader.decode(parents[p]->childAt(i));
            out->push(&value, 1);
        }
    }
    return out;
}

}  // namespace tolvane::external
