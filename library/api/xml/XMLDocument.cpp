// The compiled side of the legacy XML document classes. Nodes are plain
// objects whose ten slots hold the links, the name or value and the caches;
// the bodies below read and write those slots directly. Walks over a tree
// (printing, deep cloning, the ancestor test) keep their own stacks, so a
// document nested arbitrarily deep neither recurses nor overflows the
// machine stack; a node met twice in one walk (a cycle made by writing the
// public link slots) raises the recursion error instead of looping.
#include "library/api/events/EventPattern.h"

#include "api/toplevel/PlayerToplevel.h"
#include "api/xml/XMLParserObject.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/xml/XMLParser.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tolvane::aot::api {

namespace {

namespace nodeSlot = XMLNode::slot;
namespace docSlot = XMLDocument::slot;

// isDocument compares against this id, and printTree depends on the answer: a document that was
// not recognised would be printed as an ordinary element, without its declarations.
constexpr int32_t kXMLDocumentClassId = 317;
constexpr int32_t kErrorOutOfMemory = 1000;
constexpr int32_t kErrorMalformedElement = 1090;
constexpr int32_t kErrorUnterminatedCdata = 1091;
constexpr int32_t kErrorUnterminatedXmlDecl = 1092;
constexpr int32_t kErrorUnterminatedDoctype = 1093;
constexpr int32_t kErrorUnterminatedComment = 1094;
constexpr int32_t kErrorUnterminatedAttribute = 1095;
constexpr int32_t kErrorUnterminatedElement = 1096;
constexpr int32_t kErrorBeforeNotChild = 2102;
constexpr int32_t kErrorRecursion = 2103;

// parseXML sets the last two statuses itself, after comparing end tags with the element that is
// open. The token reader's other failures go straight to errorOfStatus.
constexpr int32_t kStatusNoError = 0;
constexpr int32_t kStatusEndOfDocument = -1;
constexpr int32_t kStatusUnterminatedElement = -9;
constexpr int32_t kStatusElementNeverBegun = -10;

[[noreturn]] void throwXmlError(MethodEnv* env, int32_t id)
{
    ::tolvane::ErrorClass::throwError(env->toplevel()->errorClass(), id);
}

// The error a failed parse raises for its status. A status without an XML
// parser text (an end tag that closes nothing, an unterminated processing
// instruction) is reported as a malformed element.
int32_t errorOfStatus(int32_t status)
{
    // Statuses with no case of their own, such as -6 and -10, fall to the default and raise error
    // 1090.
    switch (status) {
    case -2:
        return kErrorUnterminatedCdata;
    case -3:
        return kErrorUnterminatedXmlDecl;
    case -4:
        return kErrorUnterminatedDoctype;
    case -5:
        return kErrorUnterminatedComment;
    case -7:
        return kErrorOutOfMemory;
    case -8:
        return kErrorUnterminatedAttribute;
    case kStatusUnterminatedElement:
        return kErrorUnterminatedElement;
    default:
        return kErrorMalformedElement;
    }
}

// Reads a slot as an object reference. Null, undefined and primitive values all come back as
// nullptr, so a walk ends quietly at a link slot that holds something other than an object.
ScriptObject* nodeAt(ScriptObject* node, uint32_t slot)
{
    const Atom value = slotValue(node, slot);
    return isObjectAtom(value) && !atomIsNull(value) ? atomToObject(value) : nullptr;
}

// Writes one direction of a link only. Callers must set the matching link on the other node
// themselves; a null target clears the slot.
void link(ScriptObject* node, uint32_t slot, ScriptObject* target)
{
    storeSlot(node, slot, referenceAtom(target));
}

// The array that get_childNodes stored earlier, or nullptr if none was built. Whoever changes the
// child links must update this array too, because get_childNodes returns it without looking at the
// links again.
ArrayObject* childArrayOf(ScriptObject* node)
{
    return dynamic_cast<ArrayObject*>(nodeAt(node, nodeSlot::_childNodes));
}

ArrayClass* arraysOf(MethodEnv* env)
{
    return static_cast<ArrayClass*>(env->toplevel()->arrayClass.value());
}

// Document and element nodes both have node type 1, so the type slot cannot tell them apart and
// the class has to be asked.
bool isDocument(MethodEnv* env, ScriptObject* node)
{
    return PlayerToplevel::of(env->toplevel())->isInstanceOfClassId(node->toAtom(), kXMLDocumentClassId);
}

// A new XMLNode of the type with the name or value, made by its constructor.
ScriptObject* newNode(MethodEnv* env, uint32_t type, String* value)
{
    // The API's own class, whatever domain the running code has.
    auto* toplevel = PlayerToplevel::of(env->toplevel());
    const Atom found = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                         coreOf(env)->internConstantCString("zinth.xml.XMLNode"));
    // The lookup may yield nothing or something that is not a class; both end in the null-receiver
    // error and not in a construct call on a bad pointer.
    auto* nodes = isNonNullObject(found) ? dynamic_cast<ClassClosure*>(atomToObject(found)) : nullptr;
    if (!nodes)
        throwNullReceiverError(env->toplevel());
    // argv[0] is the receiver and is not counted, so construct is told 2 for the type and the
    // value.
    Atom argv[3] = {nodes->toAtom(), coreOf(env)->uintToAtom(type), referenceAtom(value)};
    return atomToObject(nodes->construct(2, argv));
}

// A new plain Object.
ScriptObject* newPlainObject(MethodEnv* env)
{
    ClassClosure* objects = env->toplevel()->objectClass;
    Atom argv[1] = {objects->toAtom()};
    return atomToObject(objects->construct(0, argv));
}

// Links child last under parent, which it is known not to descend from and
// not to belong to yet.
void linkLast(ScriptObject* parent, ScriptObject* child)
{
    // An empty parent has no last child, so the new node becomes firstChild; otherwise the old
    // last child gets it as next sibling. The old last child must be read before lastChild is
    // overwritten below.
    ScriptObject* last = nodeAt(parent, nodeSlot::lastChild);
    if (!last)
        link(parent, nodeSlot::firstChild, child);
    else
        link(last, nodeSlot::nextSibling, child);
    // For the first child, last is null here, which leaves previousSibling null as the start of
    // the chain requires.
    link(child, nodeSlot::previousSibling, last);
    link(child, nodeSlot::nextSibling, nullptr);
    link(child, nodeSlot::parentNode, parent);
    link(parent, nodeSlot::lastChild, child);
    // A child array that already exists is extended in place, so it stays in step with the links
    // and a script holding it sees the new child. Without one nothing is built; get_childNodes
    // does that on demand.
    if (ArrayObject* cache = childArrayOf(parent)) {
        const Atom value = child->toAtom();
        cache->push(&value, 1);
    }
}

// The index of the first element of the array that is the node, or -1.
int64_t indexInArray(ArrayObject* array, ScriptObject* node)
{
    const uint32_t length = array->getLength();
    for (uint32_t i = 0; i < length; ++i) {
        // Atoms are compared directly, so this is object identity and not equality of content.
        if (array->getUintProperty(i) == node->toAtom())
            return i;
    }
    return -1;
}

// Closes the gap by moving later elements down one place and then cutting the length: removing
// index 1 from [a, b, c] writes c to index 1 and sets the length to 2. The index must be below the
// length, since an empty array would make length - 1 wrap.
void removeFromArray(ArrayObject* array, uint32_t index)
{
    const uint32_t length = array->getLength();
    for (uint32_t i = index; i + 1 < length; ++i)
        array->setUintProperty(i, array->getUintProperty(i + 1));
    array->setLength(length - 1);
}

// Elements move up starting from the end, so none is overwritten before it has been copied.
// Inserting b at index 1 of [a, c] first writes c to index 2, then b to index 1. An index equal to
// the length appends.
void insertIntoArray(ArrayObject* array, uint32_t index, Atom value)
{
    const uint32_t length = array->getLength();
    for (uint32_t i = length; i > index; --i)
        array->setUintProperty(i, array->getUintProperty(i - 1));
    array->setUintProperty(index, value);
}

// Visits start and its ancestors in turn until visit answers true (the
// answer is then true). The walk up stops at a cycle of parent links, found
// by Brent's test, instead of running forever.
template <class Visit>
bool walkUp(ScriptObject* start, Visit&& visit)
{
    ScriptObject* mark = start;
    uint64_t power = 1;
    uint64_t steps = 0;
    for (ScriptObject* at = start; at; at = nodeAt(at, nodeSlot::parentNode)) {
        if (visit(at))
            return true;
        // The mark jumps to the current node after 1, 2, 4, 8 and so on steps. On a cycle it
        // eventually lies on the loop while the allowed step count is at least the loop's length,
        // so the walk must come back to it.
        if (steps == power) {
            mark = at;
            power *= 2;
            steps = 0;
        }
        ++steps;
        // Reaching the mark again means that the nodes of the loop have all been visited since the
        // mark was set, so false is a complete answer and not an early exit.
        if (nodeAt(at, nodeSlot::parentNode) == mark)
            return false;
    }
    return false;
}

// Whether node is start or one of its ancestors.
bool isSelfOrAncestor(ScriptObject* start, ScriptObject* node)
{
    return walkUp(start, [node](ScriptObject* at) { return at == node; });
}

// Takes a node out of its parent's child chain and cached child array. The node's own children
// stay attached, so a whole subtree moves with it. A node without a parent is left as it is,
// sibling links included.
void unlinkFromParent(ScriptObject* node)
{
    ScriptObject* parent = nodeAt(node, nodeSlot::parentNode);
    if (!parent)
        return;
    ScriptObject* previous = nodeAt(node, nodeSlot::previousSibling);
    ScriptObject* next = nodeAt(node, nodeSlot::nextSibling);
    // Each neighbour is joined to the other. Where one is missing, the parent's end link takes its
    // place: removing the first of two children sets firstChild to the second and clears the
    // second's previousSibling. Removing an only child clears both end links.
    link(previous ? previous : parent, previous ? nodeSlot::nextSibling : nodeSlot::firstChild, next);
    link(next ? next : parent, next ? nodeSlot::previousSibling : nodeSlot::lastChild, previous);
    if (ArrayObject* cache = childArrayOf(parent)) {
        const int64_t index = indexInArray(cache, node);
        if (index >= 0)
            removeFromArray(cache, static_cast<uint32_t>(index));
    }
    // Cleared last, because the neighbours and the parent were found through these links. linkLast
    // and insertBefore then start from a detached node.
    link(node, nodeSlot::parentNode, nullptr);
    link(node, nodeSlot::previousSibling, nullptr);
    link(node, nodeSlot::nextSibling, nullptr);
}

// Tracks the nodes one walk has queued: in a tree each is queued once, so a
// second meeting is a cycle of links.
class WalkGuard {
public:
    explicit WalkGuard(MethodEnv* env) : m_env(env) {}
    void enter(ScriptObject* node)
    {
        // insert reports whether the node was new. Callers enter a node before they queue it, so a
        // loop among siblings is caught while the children are being collected, before the queue
        // can grow without end.
        if (!m_seen.insert(node).second)
            throwXmlError(m_env, kErrorRecursion);
    }

private:
    MethodEnv* m_env;
    std::unordered_set<ScriptObject*> m_seen;
};

// Takes plain ASCII literals only: each byte becomes one UTF-16 unit, with no decoding of longer
// sequences.
void appendAscii(std::vector<uint16_t>& out, const char* text)
{
    for (; *text; ++text)
        out.push_back(static_cast<uint8_t>(*text));
}

// Copies the text without escaping, which suits names and stored declarations; values go through
// appendEscaped. A null string is written as the word null.
void appendString(std::vector<uint16_t>& out, String* text)
{
    if (!text) {
        appendAscii(out, "null");
        return;
    }
    const int32_t length = text->length();
    for (int32_t i = 0; i < length; ++i)
        out.push_back(text->charCodeAt(i));
}

void appendEscaped(std::vector<uint16_t>& out, String* text)
{
    if (text)
        appendEscapedXMLText(out, text);
    else
        appendAscii(out, "null");
}

// The attributes of an element: name="escaped value" for each enumerable
// property of the attribute object, in enumeration order.
void appendAttributes(MethodEnv* env, std::vector<uint16_t>& out, ScriptObject* node)
{
    ScriptObject* attributes = nodeAt(node, nodeSlot::_attributes);
    if (!attributes)
        return;
    AvmCore* core = coreOf(env);
    // Index 0 both starts the enumeration and signals its end, so the loop stops when
    // nextNameIndex returns 0.
    for (int32_t index = attributes->nextNameIndex(0); index; index = attributes->nextNameIndex(index)) {
        out.push_back(' ');
        appendString(out, core->atomToString(attributes->nextName(index)));
        appendAscii(out, "=\"");
        // Attribute values may be of any type, as scripts can write to the attribute object; they
        // are converted to strings here and escaped so that they fit between the quotes.
        appendEscaped(out, core->atomToString(attributes->nextValue(index)));
        out.push_back('"');
    }
}

// The text form of a node or document, printed with an explicit stack: an
// entry either opens a node or writes the end tag of an element whose
// children are done.
String* printTree(MethodEnv* env, ScriptObject* root)
{
    struct Step {
        ScriptObject* node;
        bool close;
    };
    AvmCore* core = coreOf(env);
    std::vector<uint16_t> out;
    // Traced for an element a holding an empty element b: a is opened and writes <a>, then its
    // closing entry and b are pushed; b comes off and writes <b />; the closing entry comes off
    // last and writes </a>.
    std::vector<Step> pending{{root, false}};
    WalkGuard guard(env);
    guard.enter(root);
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        ScriptObject* node = step.node;
        String* name = stringSlot(node, nodeSlot::nodeName);
        if (step.close) {
            appendAscii(out, "</");
            appendString(out, name);
            out.push_back('>');
            continue;
        }
        ScriptObject* first = nodeAt(node, nodeSlot::firstChild);
        // Tested before the node type, because a document also has type 1. A document writes its
        // declarations and then its children, with no tag of its own.
        if (isDocument(env, node)) {
            const Atom declaration = slotValue(node, docSlot::xmlDecl);
            if (!atomIsNull(declaration))
                appendString(out, core->atomToString(declaration));
            const Atom docType = slotValue(node, docSlot::docTypeDecl);
            if (!atomIsNull(docType))
                appendString(out, core->atomToString(docType));
            // A document without children still prints something: <> follows whatever declarations
            // it has.
            if (!first)
                appendAscii(out, "<>");
        } else if (intSlot(env, node, nodeSlot::nodeType) != 1) {
            // Nodes of other types print only their escaped value; children linked under them are
            // not visited.
            appendEscaped(out, stringSlot(node, nodeSlot::nodeValue));
            continue;
        } else {
            // An element with a null name writes no tags, but its attributes and children are
            // still printed.
            if (name) {
                out.push_back('<');
                appendString(out, name);
            }
            appendAttributes(env, out, node);
            if (name)
                appendAscii(out, first ? ">" : " />");
            // The closing entry is pushed before the children, so it comes off the stack only
            // after the whole subtree has been written.
            if (name && first)
                pending.push_back({node, true});
        }
        // Children go on the stack last first, so the first comes off next.
        const size_t mark = pending.size();
        for (ScriptObject* child = first; child; child = nodeAt(child, nodeSlot::nextSibling)) {
            guard.enter(child);
            pending.push_back({child, false});
        }
        // Only the entries added for this node are reversed. Entries below the mark belong to
        // nodes further up and must keep their order.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    }
    return core->newStringFromUtf16(out.data(), static_cast<int32_t>(out.size()));
}

// A copy of node: the same type, name or value and attributes (the values
// as they are); with deep, every descendant in order. Cloned with an
// explicit stack of (source, parent of its copy).
ScriptObject* cloneTree(MethodEnv* env, ScriptObject* root, bool deep)
{
    auto copyOf = [env](ScriptObject* source) {
        const uint32_t type = static_cast<uint32_t>(intSlot(env, source, nodeSlot::nodeType));
        // The type decides which slot the text comes from, matching how XMLNode::init chooses
        // where to store it. newNode always builds an XMLNode, so the copy of a document is a
        // plain node of type 1 and lacks its declarations.
        ScriptObject* copy = newNode(env, type, stringSlot(source, type == 1 ? nodeSlot::nodeName : nodeSlot::nodeValue));
        if (ScriptObject* attributes = nodeAt(source, nodeSlot::_attributes)) {
            // The copy gets its own attribute object, so adding or replacing an attribute on one
            // node does not show on the other. Values that are objects are still shared.
            ScriptObject* copied = newPlainObject(env);
            for (int32_t i = attributes->nextNameIndex(0); i; i = attributes->nextNameIndex(i))
                copied->setAtomProperty(attributes->nextName(i), attributes->nextValue(i));
            storeSlot(copy, nodeSlot::_attributes, copied->toAtom());
        }
        return copy;
    };
    ScriptObject* result = copyOf(root);
    if (!deep)
        return result;
    std::vector<std::pair<ScriptObject*, ScriptObject*>> pending;
    WalkGuard guard(env);
    guard.enter(root);
    // Queues the children of source with the copy they belong under, reversed so that the first
    // child is taken next. linkLast appends, so this order is what keeps the siblings in their
    // original sequence.
    auto queueChildren = [&](ScriptObject* source, ScriptObject* copy) {
        const size_t mark = pending.size();
        for (ScriptObject* child = nodeAt(source, nodeSlot::firstChild); child;
             child = nodeAt(child, nodeSlot::nextSibling)) {
            guard.enter(child);
            pending.emplace_back(child, copy);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    };
    queueChildren(root, result);
    while (!pending.empty()) {
        const auto [source, parent] = pending.back();
        pending.pop_back();
        ScriptObject* copy = copyOf(source);
        // The parent's copy exists before its children are popped, as it is made one step before
        // they are queued. The fresh copy has no parent or children yet, which is what linkLast
        // requires.
        linkLast(parent, copy);
        queueChildren(source, copy);
    }
    return result;
}

// Walks the attribute names beginning with "xmlns" of node and its
// ancestors; match(name, value) gives the answer or null to go on.
template <class Match>
String* searchNamespaceDeclarations(MethodEnv* env, ScriptObject* start, Match&& match)
{
    AvmCore* core = coreOf(env);
    String* found = nullptr;
    // The walk starts at the node itself, so the declaration nearest to it wins over one on a more
    // distant ancestor.
    walkUp(start, [&](ScriptObject* node) {
        ScriptObject* attributes = nodeAt(node, nodeSlot::_attributes);
        if (!attributes)
            return false;
        for (int32_t i = attributes->nextNameIndex(0); i; i = attributes->nextNameIndex(i)) {
            String* name = core->atomToString(attributes->nextName(i));
            // The length is tested first, so the substring is only taken from names with at least
            // five characters.
            if (name->length() < 5 || !name->substringByIndex(0, 5)->equalsLatin1("xmlns"))
                continue;
            // A null from match means that this declaration does not fit, and the search goes on
            // with the next attribute and then the parent.
            if ((found = match(name, attributes->nextValue(i))))
                return true;
        }
        return false;
    });
    return found;
}

// Loose equality of a value with a string: both as strings, null and
// undefined equal only each other.
bool looselyEqualsString(AvmCore* core, Atom value, String* text)
{
    // A null text therefore matches a missing value but not the string "null", which a plain
    // string conversion would make of it.
    if (atomIsNullOrUndefined(value))
        return text == nullptr;
    if (!text)
        return false;
    return String::equals(core->atomToString(value), text);
}

// The part of a node's name after its first colon (the whole name without
// one), or with prefix the part before it ("" without one); null without a
// name.
String* namePart(MethodEnv* env, ScriptObject* node, bool prefix)
{
    String* name = stringSlot(node, nodeSlot::nodeName);
    if (!name)
        return nullptr;
    // For the name a:b the colon is at index 1, giving the prefix a and the local name b. Only the
    // first colon counts, so a:b:c has the local name b:c.
    const int32_t colon = name->indexOfCharCode(':', 0, name->length());
    if (prefix)
        return colon < 0 ? coreOf(env)->kEmptyString : name->substringByIndex(0, colon);
    return colon < 0 ? name : name->substringByIndex(colon + 1, name->length());
}

// The body of a class initialiser with nothing to store.
Atom runEmptyClassInitialiser(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

// Shortens the existing array instead of replacing it, so an array a script got from childNodes
// earlier remains the one in use.
void emptyArray(ArrayObject* array)
{
    if (array)
        array->setLength(0);
}

}  // namespace

// ---- XMLNode

Atom XMLNode::iinit(ScriptObject* self, uint32_t type, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Starts as null; get_attributes creates the object at the first read, so nodes whose
    // attributes are never asked for do without one.
    storeSlot(self, slot::_attributes, kNullObjectAtom);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    init(self, type, value, env);
    return kUndefinedAtom;
}

Atom XMLNode::cinit(::tolvane::XMLNodeClass* self, MethodEnv* env)
{
    return runEmptyClassInitialiser(self, env);
}

// An element (type 1) keeps its text in nodeName, any other type in nodeValue. The other slot is
// not written. printTree and cloneTree rely on the same split.
void XMLNode::init(ScriptObject* self, uint32_t type, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::nodeType, coreOf(env)->uintToAtom(type));
    storeSlot(self, type == 1 ? slot::nodeName : slot::nodeValue, referenceAtom(value));
}

// Returns the same array on each call once it has been built. linkLast, unlinkFromParent and
// insertBefore keep it current after that.
ArrayObject* XMLNode::get_childNodes(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (ArrayObject* cache = childArrayOf(self))
        return cache;
    ArrayObject* cache = arraysOf(env)->newArray();
    WalkGuard guard(env);
    for (ScriptObject* child = nodeAt(self, slot::firstChild); child; child = nodeAt(child, slot::nextSibling)) {
        guard.enter(child);
        const Atom value = child->toAtom();
        cache->push(&value, 1);
    }
    // Stored only once the walk has succeeded, so a cycle that raises the recursion error leaves
    // no partly filled cache behind.
    storeSlot(self, slot::_childNodes, cache->toAtom());
    return cache;
}

// A missing attribute object is created and stored before it is returned; otherwise a property set
// on the result would be lost.
Atom XMLNode::get_attributes(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom value = slotValue(self, slot::_attributes);
    if (!atomIsNullOrUndefined(value))
        return value;
    ScriptObject* made = newPlainObject(env);
    storeSlot(self, slot::_attributes, made->toAtom());
    return made->toAtom();
}

// Accepts a value of any type unchanged. Printing, cloning and the namespace search treat a value
// that is not an object as having no attributes.
void XMLNode::set_attributes(ScriptObject* self, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::_attributes, value);
}

// Looks at the link and not at the array, so asking does not cause the child array to be built.
bool XMLNode::hasChildNodes(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return nodeAt(self, slot::firstChild) != nullptr;
}

void XMLNode::appendChild(ScriptObject* self, ScriptObject* node, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!node)
        throwNullReceiverError(env->toplevel());
    // Checked before anything is unlinked, so a refused call leaves both trees unchanged. It
    // covers appending a node to itself as well as to one of its descendants.
    if (isSelfOrAncestor(self, node))
        throwXmlError(env, kErrorRecursion);
    // A node that is already a child stays at its present position; it is not moved to the end.
    if (nodeAt(node, slot::parentNode) == self)
        return;
    unlinkFromParent(node);
    linkLast(self, node);
}

void XMLNode::insertBefore(ScriptObject* self, ScriptObject* node, ScriptObject* before, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!node)
        throwNullReceiverError(env->toplevel());
    // Without a reference node the call becomes an append, with appendChild's checks and its quiet
    // return for an existing child.
    if (!before) {
        appendChild(self, node, env);
        return;
    }
    // The reference node must be a child of this node, and the inserted node must not be one
    // already. Both cases raise error 2102, so this method cannot reorder existing children.
    if (nodeAt(before, slot::parentNode) != self || nodeAt(node, slot::parentNode) == self)
        throwXmlError(env, kErrorBeforeNotChild);
    // The node must not become its own ancestor: a cycle would make every
    // later walk of the tree fail.
    if (isSelfOrAncestor(self, node))
        throwXmlError(env, kErrorRecursion);
    unlinkFromParent(node);
    // Inserting y before z in [x, z] finds x as previous, so x's nextSibling becomes y. Before the
    // first child, previous is null and firstChild is set instead. lastChild never changes, since
    // the reference node still follows the new one.
    ScriptObject* previous = nodeAt(before, slot::previousSibling);
    link(previous ? previous : self, previous ? slot::nextSibling : slot::firstChild, node);
    link(node, slot::previousSibling, previous);
    link(node, slot::nextSibling, before);
    link(before, slot::previousSibling, node);
    link(node, slot::parentNode, self);
    if (ArrayObject* cache = childArrayOf(self)) {
        // The array takes the new node at the reference node's index, which pushes the reference
        // node up one place, as in the links.
        const int64_t index = indexInArray(cache, before);
        if (index < 0)
            throwXmlError(env, kErrorBeforeNotChild);
        insertIntoArray(cache, static_cast<uint32_t>(index), node->toAtom());
    }
}

// Detaches the node together with its subtree, which stays usable on its own; a node without a
// parent is unaffected.
void XMLNode::removeNode(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    unlinkFromParent(self);
}

// The copy is returned without a parent or siblings, even when the source has them.
ScriptObject* XMLNode::cloneNode(ScriptObject* self, bool deep, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return cloneTree(env, self, deep);
}

String* XMLNode::toString(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return printTree(env, self);
}

// Returns the value of the nearest declaration for the prefix, or null. An empty prefix asks for
// the default namespace, while a null prefix matches nothing.
String* XMLNode::getNamespaceForPrefix(ScriptObject* self, String* prefix, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    AvmCore* core = coreOf(env);
    return searchNamespaceDeclarations(env, self, [&](String* name, Atom value) -> String* {
        if (name->length() > 5 && name->charCodeAt(5) == ':') {
            // In xmlns:a the colon is at index 5, so the declared prefix a starts at index 6.
            String* declared = name->substringByIndex(6, name->length());
            return prefix && String::equals(declared, prefix) ? core->atomToString(value) : nullptr;
        }
        if (name->length() == 5 || name->charCodeAt(5) != ':')
            return prefix && prefix->length() == 0 ? core->atomToString(value) : nullptr;
        return nullptr;
    });
}

// The reverse lookup: it compares the declarations' values and returns the declared prefix, an
// empty string for a plain xmlns attribute, or null when no value matches.
String* XMLNode::getPrefixForNamespace(ScriptObject* self, String* ns, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    AvmCore* core = coreOf(env);
    return searchNamespaceDeclarations(env, self, [&](String* name, Atom value) -> String* {
        if (!looselyEqualsString(core, value, ns))
            return nullptr;
        if (name->length() > 5 && name->charCodeAt(5) == ':')
            return name->substringByIndex(6, name->length());
        return core->kEmptyString;
    });
}

String* XMLNode::get_localName(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return namePart(env, self, false);
}

String* XMLNode::get_prefix(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return namePart(env, self, true);
}

String* XMLNode::get_namespaceURI(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A node without a name has no namespace. Past this test get_prefix returns a string: an
    // unprefixed name yields the empty one, which selects the default declaration.
    if (!stringSlot(self, slot::nodeName))
        return nullptr;
    return getNamespaceForPrefix(self, get_prefix(self, env), env);
}

// ---- XMLDocument

Atom XMLDocument::iinit(ScriptObject* self, String* source, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::xmlDecl, kNullObjectAtom);
    storeSlot(self, slot::docTypeDecl, kNullObjectAtom);
    // The map must exist before parseXML runs, since an element with an id attribute raises the
    // null-receiver error when there is no map.
    storeSlot(self, slot::idMap, newPlainObject(env)->toAtom());
    XMLNode::iinit(self, 1, coreOf(env)->kEmptyString, apiDirectEnv(XMLNode::kIinit));
    // The constructor has just stored an empty name; null replaces it, so that localName, prefix
    // and namespaceURI of a document are null.
    storeSlot(self, nodeSlot::nodeName, kNullStringAtom);
    // Parsing comes last because it links nodes into this object, whose node slots have to be set
    // up first.
    if (source)
        parseXML(self, source, env);
    return kUndefinedAtom;
}

// The new element belongs to no tree: the document does not record it, and the caller has to
// append it.
ScriptObject* XMLDocument::createElement(ScriptObject* self, String* name, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return newNode(env, 1, name);
}

ScriptObject* XMLDocument::createTextNode(ScriptObject* self, String* text, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return newNode(env, 3, text);
}

void XMLDocument::parseXML(ScriptObject* self, String* source, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    AvmCore* core = coreOf(env);
    // Earlier content is dropped before the source is checked, so a null source empties the
    // document and then raises the error.
    link(self, nodeSlot::firstChild, nullptr);
    link(self, nodeSlot::lastChild, nullptr);
    emptyArray(childArrayOf(self));
    storeSlot(self, nodeSlot::_attributes, kNullObjectAtom);
    storeSlot(self, slot::xmlDecl, kNullObjectAtom);
    storeSlot(self, slot::docTypeDecl, kNullObjectAtom);

    if (!source)
        env->toplevel()->throwNullParameterError("source");
    XMLTokens tokens(core, env->toplevel());
    // The text read stays reachable from this frame while the tokens are read.
    String* volatile text = tokens.start(source, booleanSlot(env, self, slot::ignoreWhite));
    (void)text;
    // current is the innermost element still open, and new nodes are linked under it. A start tag
    // moves it down, a matching end tag moves it up, and it equals the document when nothing is
    // open.
    ScriptObject* current = self;
    int32_t saved = kStatusNoError;
    int32_t status = kStatusNoError;
    XMLToken token;
    while ((status = tokens.next(token)) == kStatusNoError) {
        switch (token.type) {
        case 1: {
            // Start and end tags share token type 1; a leading slash in the value marks an end
            // tag.
            const bool endTag = token.value->length() > 0 && token.value->charCodeAt(0) == '/';
            ScriptObject* node = nullptr;
            if (token.attrs) {
                node = newNode(env, 1, token.value);
                String* id = core->internConstantCString("id");
                if (token.attrs->hasAtomProperty(id->toAtom())) {
                    ScriptObject* idMap = nodeAt(self, slot::idMap);
                    if (!idMap)
                        throwNullReceiverError(env->toplevel());
                    String* key = core->atomToString(token.attrs->getAtomProperty(id->toAtom()));
                    // Maps the id to its node. If two elements carry the same id, the later one
                    // replaces the earlier.
                    idMap->setAtomProperty(core->internString(key)->toAtom(), node->toAtom());
                }
                // The node takes over the token's attribute object itself, without copying it.
                storeSlot(node, nodeSlot::_attributes, token.attrs->toAtom());
            }
            if (endTag) {
                String* name = token.value->substringByIndex(1, token.value->length());
                String* open = stringSlot(current, nodeSlot::nodeName);
                // An end tag must name the innermost open element. The test against self keeps
                // current from climbing above the document.
                if (open && String::equals(name, open) && current != self)
                    current = nodeAt(current, nodeSlot::parentNode);
                else
                    saved = kStatusElementNeverBegun;
                break;
            }
            if (!node)
                node = newNode(env, 1, token.value);
            linkLast(current, node);
            // An element closed in its own tag gets no children, so the nodes that follow become
            // its siblings.
            if (!token.empty)
                current = node;
            break;
        }
        case 3:
        case 4:
            // Both token types become nodes of type 3. The difference between them is not kept,
            // and toString writes either as escaped text.
            linkLast(current, newNode(env, 3, token.value));
            break;
        case 13: {
            // Declarations accumulate: with <?a?> stored and a token holding b, the slot becomes
            // <?a?><?b?>. The token's value comes without the delimiters, so they are added back
            // for printing.
            const Atom declarations = slotValue(self, slot::xmlDecl);
            std::vector<uint16_t> text;
            if (!atomIsNull(declarations))
                appendString(text, core->atomToString(declarations));
            appendAscii(text, "<?");
            appendString(text, token.value);
            appendAscii(text, "?>");
            storeSlot(self, slot::xmlDecl,
                      core->newStringFromUtf16(text.data(), static_cast<int32_t>(text.size()))->toAtom());
            break;
        }
        case 10:
            // Stored as the token gives it and printed the same way; a later token of this type
            // replaces an earlier one.
            storeSlot(self, slot::docTypeDecl, token.value->toAtom());
            break;
        default:
            break;
        }
    }
    // A token reader failure takes precedence over a remembered end tag error. At the end of the
    // text, an element still open takes precedence too: <a></b> remembers -10, but a is still
    // open, so -9 raises 1096. A lone </b> leaves nothing open and raises 1090.
    int32_t final = status == kStatusEndOfDocument ? saved : status;
    if (status == kStatusEndOfDocument && current != self)
        final = kStatusUnterminatedElement;
    if (final == kStatusNoError)
        return;
    // A failed parse leaves no partial tree: the document's node slots are reset, and its name
    // becomes an empty string instead of null. This has to happen before the error is raised,
    // which does not return.
    storeSlot(self, nodeSlot::nodeType, core->uintToAtom(1));
    storeSlot(self, nodeSlot::nodeName, core->kEmptyString->toAtom());
    storeSlot(self, nodeSlot::nodeValue, kNullStringAtom);
    for (uint32_t linkSlot : {nodeSlot::previousSibling, nodeSlot::nextSibling, nodeSlot::parentNode,
                              nodeSlot::firstChild, nodeSlot::lastChild})
        link(self, linkSlot, nullptr);
    emptyArray(childArrayOf(self));
    storeSlot(self, nodeSlot::_attributes, kNullObjectAtom);
    throwXmlError(env, errorOfStatus(final));
}

String* XMLDocument::toString(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return printTree(env, self);
}

// ---- XMLNodeType, XMLTag, XMLParser: constructors that only run Object's.

Atom XMLNodeType::iinit(ScriptObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

Atom XMLTag::iinit(::tolvane::XMLTagObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

Atom XMLTag::cinit(::tolvane::XMLTagClass* self, MethodEnv* env)
{
    return runEmptyClassInitialiser(self, env);
}

Atom XMLParser::iinit(::tolvane::XMLParserObject* self, MethodEnv* env)
{
    return runOnlyObjectConstructor(self, env);
}

Atom XMLParser::cinit(::tolvane::XMLParserClass* self, MethodEnv* env)
{
    return runEmptyClassInitialiser(self, env);
}

}  // namespace tolvane::aot::api
