/*
 * Keeps a tree of XML nodes on the collected heap, where a node's text is a whole string or a
 * window on a source it shares with other nodes. Names, values and namespaces are worked out from
 * that text on demand, and the results are kept in the node. Children live in a pointer array and
 * in sibling links, and once script has asked for them also in a mirror array. Changes update the
 * array, the parent and the links first and the mirror last, because storing into the mirror can
 * run script that reads or changes the tree.
 */
#include "player/classic/xml/XMLNode.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/model/VariableIterator.h"
#include "player/classic/xml/XMLEntities.h"
#include "player/classic/xml/XMLWalkStack.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/XMLTokenizer16.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <cstring>
#include <limits>

using Krgc::GC;

namespace {

// A namespace declaration is an attribute whose name begins with "xmlns"; it
// declares a prefix when the name goes on with ':' and at least one more
// character ("xmlns:p"), otherwise the default namespace.
constexpr int kXmlnsLength = 5;
// The five units of "xmlns", the colon and one more. A bare "xmlns:" has six and so counts as a
// declaration of the default namespace.
constexpr int kPrefixedDeclarationMinLength = 7;

bool isDeclarationName(StringRep16* name) {
    return name && name->length() >= kXmlnsLength && StringRep16::startsWithAscii(name, "xmlns");
}

// Expects a name that isDeclarationName has accepted, since it tests neither for null nor for the
// "xmlns" start.
bool isPrefixedDeclaration(StringRep16* name) {
    return name->length() >= kPrefixedDeclarationMinLength && name->chars()[kXmlnsLength] == ':';
}

}  // namespace

// The text setters are called with reset false so that the window given by start and length
// survives; with true the node would read the whole source as its name or value.
XMLNode::XMLNode(int type, int32_t start, int32_t length, StringRep16* initialText, ClassicPlayer* /*player*/,
                 ScriptObject* object)
    : textStart(start), textLength(length) {
    nodeType = static_cast<uint8_t>(type);
    textKind = type == kElement ? kTextIsName : kTextIsValue;
    if (initialText) {
        if (type == kElement) {
            setName(initialText, false);
        } else {
            setValue(initialText, false);
        }
    }
    scriptObject = object;
}

// Takes over the type, the text and its window, but not the parent, siblings, children,
// attributes, caches or script object. cloneNode adds the attributes and, for a deep copy, the
// children.
XMLNode::XMLNode(const XMLNode& other)
    : GCFinalizedObject(), textStart(other.textStart), textLength(other.textLength) {
    nodeType = other.nodeType;
    textKind = other.textKind;
    StringRep16* source = other.text;
    if (source && textLength == 0) {
        // Not a window on a shared source: the node gets its own copy.
        ClassicPlayer* owner = ClassicPlayer::ofHeapObject(&other);
        if (owner) {
            source = StringRep16::createFromUtf16N(owner, source->chars(), source->length(), owner->currentVersion());
        }
    }
    text = source;
}

XMLNode::~XMLNode() {
    // The counted fields release their objects as they go; the other links
    // are cleared so that nothing reads a dead tree through this node.
    nextSibling = nullptr;
    previousSibling = nullptr;
    parentNode = nullptr;
    firstChild = nullptr;
    children = nullptr;
    text = nullptr;
    prefixCache = nullptr;
    localNameCache = nullptr;
    namespaceURICache = nullptr;
}

XMLNode* XMLNode::create(const void* owner, int type, int32_t start, int32_t length, StringRep16* initialText,
                         ClassicPlayer* player) {
    // The owner serves just to find the collector; the new node is not linked to it and has no
    // parent until it is appended.
    GC* gc = GC::GetGC(owner);
    return new (gc, GC::kZero | GC::kContainsPointers) XMLNode(type, start, length, initialText, player, nullptr);
}

XMLNode* XMLNode::createElement(const void* owner, int32_t start, int32_t length, StringRep16* initialText,
                                ClassicPlayer* player) {
    return create(owner, kElement, start, length, initialText, player);
}

XMLNode* XMLNode::createTextNode(const void* owner, int32_t start, int32_t length, StringRep16* initialText,
                                 ClassicPlayer* player) {
    return create(owner, kText, start, length, initialText, player);
}

ClassicPlayer* XMLNode::player() const {
    return ClassicPlayer::ofHeapObject(this);
}

// ---- Text

void XMLNode::setName(StringRep16* name, bool reset) {
    text = name;
    textKind = kTextIsName;
    // The three caches derive from the old name, and splitName and getNamespaceURI would go on
    // answering from them.
    prefixCache = nullptr;
    localNameCache = nullptr;
    namespaceURICache = nullptr;
    if (reset) {
        textStart = 0;
        textLength = 0;
    }
}

void XMLNode::setValue(StringRep16* value, bool reset) {
    text = value;
    textKind = kTextIsValue;
    if (reset) {
        textStart = 0;
        textLength = 0;
    }
}

// On failure the output is left untouched, so callers set it to null beforehand. The end of the
// window is summed in 64 bits, as a 32-bit sum could overflow and pass the length test.
void XMLNode::getSubstring(int32_t start, int32_t length, StringRep16** out) {
    StringRep16* source = text;
    if (!source || static_cast<int64_t>(start) + length > source->length()) {
        return;
    }
    ClassicPlayer* owner = player();
    if (!owner) {
        return;
    }
    *out = StringRep16::substring(owner, source, start, start + length);
}

// A nonzero length is a window: start 10 and length 3 give units 10 to 12, or null if the source
// is shorter. A zero length with a nonzero start is an empty window. Zero for both means the whole
// string, which is the state the setters leave after a reset.
StringRep16* XMLNode::windowText() {
    if (textLength != 0) {
        StringRep16* cut = nullptr;
        getSubstring(textStart, textLength, &cut);
        return cut;
    }
    if (textStart != 0) {
        ClassicPlayer* owner = player();
        return owner ? owner->emptyStringRep16() : nullptr;
    }
    return text;
}

bool XMLNode::getName(StringRep16** out) {
    if (textKind != kTextIsName || !text.value()) {
        return false;
    }
    *out = windowText();
    return true;
}

bool XMLNode::getValue(StringRep16** out) {
    if ((textKind != kTextIsValue && textKind != kTextIsEncodedValue) || !text.value()) {
        return false;
    }
    const bool cut = textLength != 0;
    StringRep16* value = windowText();
    // Decoding happens on the first read, and the result replaces the window as a plain value. The
    // changed kind keeps a second read from decoding again: "&amp;lt;" reads as "&lt;" each time,
    // not as '<' the second time.
    if (cut && textKind == kTextIsEncodedValue && value) {
        if (ClassicPlayer* owner = player()) {
            value = decodeXMLEntities(owner, value);
            setValue(value, true);
        }
    }
    *out = value;
    return true;
}

// Fills both caches together, or neither when the node has no name, as with a text node.
// "svg:rect" has its colon at 3 and splits into "svg" and "rect"; a name without a colon is all
// local name, with the player's empty string as prefix.
bool XMLNode::splitName() {
    if (localNameCache.value() && prefixCache.value()) {
        return true;
    }
    StringRep16* name = nullptr;
    ClassicPlayer* owner = player();
    if (!owner || !getName(&name) || !name) {
        return false;
    }
    StringRep16* local = name;
    StringRep16* prefix = owner->emptyStringRep16();
    // indexOfChar answers -1 for a colon that ends the name, which then
    // does not count.
    const int colon = name->isEmpty() ? -1 : StringRep16::indexOfChar(name, ':', 0);
    if (colon >= 0) {
        local = StringRep16::substring(owner, name, colon + 1, -1);
        prefix = StringRep16::substring(owner, name, 0, colon);
    }
    localNameCache = local;
    prefixCache = prefix;
    return true;
}

bool XMLNode::getLocalName(StringRep16** out) {
    if (!splitName()) {
        return false;
    }
    *out = localNameCache;
    return true;
}

bool XMLNode::getPrefix(StringRep16** out) {
    if (!splitName()) {
        return false;
    }
    *out = prefixCache;
    return true;
}

bool XMLNode::getNamespaceURI(StringRep16** out) {
    if (namespaceURICache.value()) {
        *out = namespaceURICache;
        return true;
    }
    ClassicPlayer* owner = player();
    StringRep16* prefix = nullptr;
    if (!owner || !getPrefix(&prefix)) {
        return false;
    }
    // The empty string stands when no declaration matches. It is cached like a found URI, so an
    // undeclared prefix does not cost another walk up the tree.
    StringRep16* uri = owner->emptyStringRep16();
    lookupNamespaceURI(prefix, &uri);
    namespaceURICache = uri;
    *out = uri;
    return true;
}

template <class Visit>
bool XMLNode::forEachDeclaration(Visit&& visit) {
    // Visits the namespace declarations among the attributes and stops at the first one for which
    // visit returns true. The result tells the callers whether to go on to the parent.
    ScriptObject* attrs = attributes;
    if (!attrs) {
        return false;
    }
    VariableIterator it(attrs, true);
    while (ScriptVariable* record = it.next()) {
        StringRep16* name = record->nameString();
        if (isDeclarationName(name) && visit(name, record)) {
            return true;
        }
    }
    return false;
}

// Walks from this node to the root, so the nearest declaration wins, and leaves the output as it
// was when none matches. For a node "p:b" below one with xmlns:p="u", the cut at unit 6 of
// "xmlns:p" gives "p", which matches and yields "u".
void XMLNode::lookupNamespaceURI(StringRep16* prefix, StringRep16** out) {
    ClassicPlayer* owner = player();
    if (!owner) {
        return;
    }
    StringRep16* empty = owner->emptyStringRep16();
    for (XMLNode* node = this; node; node = node->parentNode) {
        const bool found = node->forEachDeclaration([&](StringRep16* name, ScriptVariable* record) {
            bool matches;
            if (isPrefixedDeclaration(name)) {
                StringRep16* declared = StringRep16::substring(owner, name, kXmlnsLength + 1, -1);
                matches = prefix && StringRep16::compare(declared, prefix) == 0;
            } else {
                // This compares pointers, not text: a default declaration matches just the
                // player's shared empty string, which splitName stores as the prefix of a name
                // without a colon.
                matches = prefix == empty;
            }
            if (matches) {
                *out = owner->atomToStringRep16(record->m_value.atom());
            }
            return matches;
        });
        if (found) {
            return;
        }
    }
}

// The reverse lookup, again with the nearest match first. An empty string means that uri is the
// default namespace there, and null that no declaration names it, so callers must tell the two
// apart.
StringRep16* XMLNode::lookupPrefix(StringRep16* uri) {
    ClassicPlayer* owner = player();
    if (!owner) {
        return nullptr;
    }
    StringRep16* result = nullptr;
    for (XMLNode* node = this; node; node = node->parentNode) {
        const bool found = node->forEachDeclaration([&](StringRep16* name, ScriptVariable* record) {
            StringRep16* value = owner->atomToStringRep16(record->m_value.atom());
            if (StringRep16::compare(value, uri) != 0) {
                return false;
            }
            result = isPrefixedDeclaration(name) ? StringRep16::substring(owner, name, kXmlnsLength + 1, -1)
                                                 : owner->emptyStringRep16();
            return true;
        });
        if (found) {
            return result;
        }
    }
    return nullptr;
}

// ---- Attributes

bool XMLNode::getAttribute(ScriptAtom name, StringRep16** out) {
    ScriptObject* attrs = attributes;
    ClassicPlayer* owner = player();
    ScriptVariable* record = attrs && owner ? attrs->findVariable(name) : nullptr;
    if (!record) {
        return false;
    }
    *out = owner->atomToStringRep16(record->m_value.atom());
    return true;
}

// Creates the attribute object on first use. getAttribute reads the field directly instead, so
// looking up an attribute does not give a bare node an empty object.
ScriptObject* XMLNode::getAttributes() {
    if (!attributes.value()) {
        if (ClassicPlayer* owner = player()) {
            attributes = owner->newScriptObject(0);
        }
    }
    return attributes;
}

// Replaces the attributes rather than merging them. The node gets an object of its own, made when
// the first property arrives, so later changes to either object's properties do not show in the
// other.
void XMLNode::setAttributesFrom(ScriptObject* object) {
    attributes = nullptr;
    ClassicPlayer* owner = player();
    if (!object || !owner) {
        return;
    }
    VariableIterator it(object, false);
    while (ScriptVariable* record = it.next()) {
        ScriptObject* attrs = getAttributes();
        if (!attrs) {
            return;
        }
        attrs->setVariable(record->getName(), record->m_value.atom(), 0);
    }
}

void XMLNode::copyAttributesFrom(XMLNode* node) {
    setAttributesFrom(node ? node->attributes.value() : nullptr);
}

void XMLNode::setAttributesFromToken(const XMLToken16& token) {
    attributes = nullptr;
    ClassicPlayer* owner = player();
    if (!owner) {
        return;
    }
    const int version = owner->currentVersion();
    for (const XMLTokenAttribute16* pair = token.attributes; pair; pair = pair->next) {
        ScriptObject* attrs = getAttributes();
        // A pair without a name or a value is skipped, and the rest of the list is still read.
        if (!attrs || !pair->name || !pair->value) {
            continue;
        }
        StringRep16* value = StringRep16::createFromUtf16(owner, pair->value, version);
        // The name is interned because getAttribute finds records by atom, as parseXML does with
        // its interned "id".
        attrs->setVariable(owner->internString16(pair->name), ScriptAtom::string(value), 0);
    }
}

// ---- Children

XMLNode* XMLNode::lastChild() const {
    // Follows the sibling links instead of taking the last array entry, which may be a placeholder
    // that linkChild keeps out of the chain. The cost grows with the number of siblings.
    XMLNode* node = firstChild;
    if (!node) {
        return nullptr;
    }
    while (XMLNode* next = node->nextSibling) {
        node = next;
    }
    return node;
}

// True if node is this node or lies above it. The insertions refuse such a child, because placing
// it below this node would close a cycle.
bool XMLNode::hasAncestorOrSelf(const XMLNode* node) const {
    if (!node) {
        return false;
    }
    // Only a node with children can be an ancestor: the common case of a
    // new node needs no walk.
    if (node != this && node->childCount == 0) {
        return false;
    }
    for (const XMLNode* at = this; at; at = at->parentNode) {
        if (at == node) {
            return true;
        }
    }
    return false;
}

XMLNode** XMLNode::newChildArray(uint32_t capacity, XMLNode** from, uint32_t count) {
    // Multiplied in 64 bits so that a huge capacity cannot wrap round to a small allocation. With
    // 8-byte pointers the limit is passed at 536,870,912 entries.
    const uint64_t bytes = uint64_t{capacity} * sizeof(XMLNode*);
    GC* gc = GC::GetGC(this);
    if (bytes > std::numeric_limits<uint32_t>::max()) {
        gc->heap()->abortObjectTooLarge();
    }
    auto* array = static_cast<XMLNode**>(gc->alloc(static_cast<size_t>(bytes), GC::kZero | GC::kContainsPointers));
    // The capacity must be at least count. Slots beyond count stay null from the zeroed
    // allocation, and from may be null when count is 0.
    for (uint32_t i = 0; i < count; ++i) {
        storeChild(array, i, from[i]);
    }
    return array;
}

void XMLNode::storeChild(XMLNode** array, uint32_t index, XMLNode* child) {
    // The array is a heap object of its own, so stores into it go through the write barrier; with
    // a plain store an incremental mark could miss the child.
    GC::writeBarrierInObject(GC::GetGC(array), array, &array[index], child);
}

// Needs the child already in the array at index and childCount already raised, since it finds the
// neighbours from both.
void XMLNode::linkChild(uint32_t index) {
    XMLNode** array = children;
    XMLNode* child = array[index];
    XMLNode* previous = nullptr;
    XMLNode* next = nullptr;
    ClassicPlayer* owner = player();
    const bool placeholders = owner && owner->currentVersion() == kPlaceholderVersion;
    auto isPlaceholder = [](const XMLNode* node) {
        return node->nodeType == kXMLDeclarationPlaceholder || node->nodeType == kDocTypePlaceholder;
    };
    if (placeholders) {
        // A placeholder keeps its array slot but stays out of the sibling chain. A node with
        // nothing but placeholders thus has a nonzero childCount and no firstChild.
        if (isPlaceholder(child)) {
            child->previousSibling = nullptr;
            child->nextSibling = nullptr;
            return;
        }
        // Looks past placeholders for the nearest linked neighbour. With a declaration placeholder
        // at 0 and an element at 1, the element finds no previous node and becomes firstChild.
        // Testing before the decrement ends the unsigned count at 0 without wrapping.
        for (uint32_t i = index; i-- > 0;) {
            if (!isPlaceholder(array[i])) {
                previous = array[i];
                break;
            }
        }
        for (uint32_t i = index + 1; i < childCount; ++i) {
            if (!isPlaceholder(array[i])) {
                next = array[i];
                break;
            }
        }
    } else {
        previous = index > 0 ? array[index - 1] : nullptr;
        next = index + 1 < childCount ? array[index + 1] : nullptr;
    }
    child->previousSibling = previous;
    if (previous) {
        previous->nextSibling = child;
    } else {
        firstChild = child;
    }
    child->nextSibling = next;
    if (next) {
        next->previousSibling = child;
    }
}

void XMLNode::appendChild(XMLNode* child) {
    // A node never becomes its own ancestor: the player refused it from
    // SWF 8 on, and earlier content that tried it made a cycle that printing
    // and cloning never left. It is refused for every version.
    if (!child || hasAncestorOrSelf(child)) {
        return;
    }
    // A node that is already a child here keeps its position; appending does not move it to the
    // end.
    if (child->parentNode.value() == this) {
        return;
    }
    // The old parent lets go first, so the child is never in two arrays and its old siblings are
    // joined before its links are overwritten.
    if (XMLNode* parent = child->parentNode) {
        parent->removeChild(child);
    }
    if (childCount == childCapacity) {
        // Past kSmallChildCount a full array grows by half, for instance from 100 entries to 150,
        // so that a long run of appends copies the array seldom.
        const uint32_t capacity = childCount <= kSmallChildCount ? kFirstChildCapacity : childCount + childCount / 2;
        children = newChildArray(capacity, children, childCount);
        childCapacity = capacity;
    }
    // The slot, the parent and the count are set before linkChild reads them. The mirror comes
    // last so that script it runs finds the child fully in place.
    storeChild(children, childCount, child);
    child->parentNode = this;
    ++childCount;
    linkChild(childCount - 1);
    mirrorChildAdded(childCount - 1);
}

void XMLNode::insertBefore(XMLNode* child, XMLNode* before) {
    if (!before) {
        appendChild(child);
        return;
    }
    // The reference node must be a child here and the new one must not be, so this does not
    // reorder children. It also rules out inserting a node before itself.
    if (!child || before->parentNode.value() != this || child->parentNode.value() == this) {
        return;
    }
    // As for appendChild: an ancestor is never inserted below itself.
    if (hasAncestorOrSelf(child)) {
        return;
    }
    if (XMLNode* parent = child->parentNode) {
        parent->removeChild(child);
    }
    // Removing the child cannot have moved the reference node, whose parent
    // is this node and not the child's old parent.
    uint32_t at = 0;
    while (at < childCount && childAt(at) != before) {
        ++at;
    }
    if (at == childCount) {
        return;
    }
    // The new array fits exactly, so the next append has to grow it. To put b before c in [a, c],
    // at is 1: a is copied, b goes to 1 and c moves to 2.
    const uint32_t count = childCount + 1;
    XMLNode** old = children;
    XMLNode** array = newChildArray(count, old, at);
    storeChild(array, at, child);
    for (uint32_t i = at; i < childCount; ++i) {
        storeChild(array, i + 1, old[i]);
    }
    // linkChild takes the following sibling from the new array at index + 1, so the array and the
    // count have to be in place before it.
    children = array;
    child->parentNode = this;
    childCount = count;
    childCapacity = count;
    linkChild(at);
    mirrorChildAdded(at);
}

void XMLNode::removeChild(XMLNode* child) {
    if (!child || child->parentNode.value() != this) {
        return;
    }
    // The old position is noted before the array changes, because mirrorChildRemoved shifts the
    // mirror's elements from there on.
    uint32_t removedAt = 0;
    while (removedAt < childCount && childAt(removedAt) != child) {
        ++removedAt;
    }
    if (childCount == 1) {
        firstChild = nullptr;
        children = nullptr;
        childCount = 0;
        childCapacity = 0;
    } else {
        const uint32_t count = childCount - 1;
        XMLNode** old = children;
        XMLNode** array = newChildArray(count, nullptr, 0);
        uint32_t kept = 0;
        for (uint32_t i = 0; i < childCount; ++i) {
            if (old[i] == child) {
                continue;
            }
            // The bound keeps the writes inside the smaller array even if the child was not found
            // in the old one.
            if (kept < count) {
                storeChild(array, kept++, old[i]);
            }
        }
        XMLNode* previous = child->previousSibling;
        XMLNode* next = child->nextSibling;
        // A child without a previous sibling is either the first node or a placeholder. Comparing
        // with firstChild tells them apart, so removing a placeholder leaves the chain's start
        // alone.
        if (previous) {
            previous->nextSibling = next;
        } else if (firstChild.value() == child) {
            firstChild = next;
        }
        if (next) {
            next->previousSibling = previous;
        }
        children = array;
        childCount = count;
        childCapacity = count;
    }
    // The child's own links are cleared once its neighbours have been joined through them. It can
    // then be appended elsewhere as a detached node.
    child->previousSibling = nullptr;
    child->nextSibling = nullptr;
    child->parentNode = nullptr;
    mirrorChildRemoved(removedAt);
}

// Detaches the children without destroying them: one that script still holds lives on as the root
// of its own subtree. The mirror is refreshed last, when the count is already 0, and so ends up
// empty.
void XMLNode::removeAllChildren() {
    for (uint32_t i = 0; i < childCount; ++i) {
        XMLNode* child = childAt(i);
        child->previousSibling = nullptr;
        child->nextSibling = nullptr;
        child->parentNode = nullptr;
    }
    children = nullptr;
    firstChild = nullptr;
    childCount = 0;
    childCapacity = 0;
    refreshChildNodes();
}

XMLNode* XMLNode::cloneNode(bool deep) {
    GC* gc = GC::GetGC(this);
    // Each copy gets an attribute object of its own. The script object is not copied;
    // getScriptObject makes a new one when it is asked for.
    auto copyOf = [gc](XMLNode* source) {
        auto* copy = new (gc, GC::kZero | GC::kContainsPointers) XMLNode(*source);
        copy->copyAttributesFrom(source);
        return copy;
    };
    XMLNode* root = copyOf(this);
    if (!deep) {
        return root;
    }
    // Depth first with a heap stack: each entry is a source node whose
    // children are copied, in order, below its copy.
    XMLWalkStack stack(gc);
    stack.push(this, root);
    while (!stack.empty()) {
        // For a node a with children b and c, where b holds d, the copies are made in the order b,
        // d, c. Children are taken by array index and not by sibling link, so placeholders are
        // cloned too.
        XMLWalkStack::Entry& entry = stack.top();
        XMLNode* source = entry.node;
        if (entry.nextChild >= source->childCount) {
            stack.pop();
            continue;
        }
        XMLNode* child = source->childAt(static_cast<uint32_t>(entry.nextChild++));
        auto* target = static_cast<XMLNode*>(entry.other);
        XMLNode* copy = copyOf(child);
        target->appendChild(copy);
        stack.push(child, copy);
    }
    return root;
}

bool XMLNode::endTagMatches(const XMLToken16& token, const uint16_t* source) const {
    StringRep16* name = text;
    // The document node has the text kind kNoText during a parse and is refused here, so an end
    // tag at the top level finds no match and parseXML reports it as unmatched.
    if (textKind != kTextIsName || !name || !source || token.length < 1) {
        return false;
    }
    // The token's first unit is left out: a token of length 5 compares 4 units, starting at offset
    // + 1, with the node's text from textStart. The test below keeps the comparison inside the
    // node's string.
    const int32_t length = token.length - 1;
    if (static_cast<int64_t>(textStart) + length > name->length()) {
        return false;
    }
    const uint16_t* units = name->chars();
    if (!units) {
        return false;
    }
    return std::memcmp(units + textStart, source + token.offset + 1, static_cast<size_t>(length) * sizeof(uint16_t)) ==
           0;
}

// ---- Script objects

ScriptObject* XMLNode::getScriptObject(bool create) {
    if (ScriptObject* existing = scriptObject) {
        return existing;
    }
    ClassicPlayer* owner = player();
    if (!create || !owner) {
        return nullptr;
    }
    // Placeholder nodes get a script object only under kPlaceholderVersion; for other versions the
    // caller receives null.
    const bool placeholder = nodeType == kXMLDeclarationPlaceholder || nodeType == kDocTypePlaceholder;
    if (placeholder && owner->currentVersion() != kPlaceholderVersion) {
        return nullptr;
    }
    ScriptObject* object = owner->newScriptObject(0);
    // Stored before the class and the properties are set up, so that a nested call during the
    // setup returns this object instead of making a second one.
    scriptObject = object;
    owner->setObjectClassByCString(object, "XMLNode", false);
    bindObject(ScriptAtom::object(object), this);
    installProperties(object);
    return object;
}

ScriptObject* XMLNode::getChildNodes() {
    // The mirror is made on the first request. Until then the update methods return at once, so
    // trees that script does not look at pay nothing for it. The field is set before the refresh,
    // which reads it.
    if (!childNodesArray.value()) {
        ClassicPlayer* owner = player();
        if (!owner) {
            return nullptr;
        }
        childNodesArray = owner->newArrayObject(0);
        refreshChildNodes();
    }
    return childNodesArray;
}

namespace {

// The mirror's element for a child: its script object, or undefined for a
// placeholder or a child whose object cannot be made.
ScriptAtom mirrorElementOf(XMLNode* child) {
    // Placeholders mirror as undefined even in the version where getScriptObject would make an
    // object for them. They still take an element, which keeps mirror indexes equal to child
    // indexes.
    const bool placeholder =
        child->nodeType == XMLNode::kXMLDeclarationPlaceholder || child->nodeType == XMLNode::kDocTypePlaceholder;
    ScriptObject* object = placeholder ? nullptr : child->getScriptObject(true);
    return object ? ScriptAtom::object(object) : ScriptAtom::undefined();
}

}  // namespace

void XMLNode::refreshChildNodes() {
    ScriptObject* array = childNodesArray;
    if (!array) {
        return;
    }
    array->setLength(0, true);
    for (uint32_t i = 0; i < childCount; ++i) {
        array->appendElement(mirrorElementOf(childAt(i)), ScriptVariable::kReadOnly);
        // Script run by the array's watches may have changed the children.
        if (childNodesArray.value() != array) {
            return;
        }
    }
}

// Rewrites the elements from index to the end, as an insertion or removal shifts all of them.
// False means there is no mirror to work on, or that script replaced it during a store, and the
// callers then stop.
bool XMLNode::storeMirrorElementsFrom(uint32_t index) {
    ScriptObject* array = childNodesArray;
    ClassicPlayer* owner = player();
    if (!array || !owner) {
        return false;
    }
    // The elements are read-only to script; the mirror's own stores pass
    // that and keep the flag on the records they write.
    constexpr uint16_t kStoreFlags = ScriptVariable::kReadOnly | ScriptVariable::kOverrideReadOnly;
    // childCount is read again after each store: script run by the array's
    // watches may change the children, and their own updates then follow.
    for (uint32_t i = index; i < childCount; ++i) {
        array->setVariable(owner->internIndexName(static_cast<int32_t>(i)), mirrorElementOf(childAt(i)), kStoreFlags);
        if (childNodesArray.value() != array) {
            return false;
        }
    }
    return true;
}

void XMLNode::mirrorChildAdded(uint32_t index) {
    ScriptObject* array = childNodesArray;
    if (!array) {
        return;
    }
    // childCount is already raised here, so a mirror in step is one shorter: with 3 children it
    // must have 2 elements. Any other length calls for a full rebuild. In step, appending to 1000
    // children stores one element instead of 1001.
    if (int64_t{array->getLength()} != int64_t{childCount} - 1) {
        refreshChildNodes();
        return;
    }
    if (!storeMirrorElementsFrom(index)) {
        return;
    }
    // Script run by the stores may have changed the length, so it is compared again afterwards.
    if (int64_t{array->getLength()} != int64_t{childCount}) {
        refreshChildNodes();
    }
}

void XMLNode::mirrorChildRemoved(uint32_t index) {
    ScriptObject* array = childNodesArray;
    if (!array) {
        return;
    }
    // The count is already lowered, so a mirror in step is one element longer. The 64-bit
    // arithmetic avoids mixing signed and unsigned lengths.
    if (int64_t{array->getLength()} != int64_t{childCount} + 1) {
        refreshChildNodes();
        return;
    }
    if (!storeMirrorElementsFrom(index)) {
        return;
    }
    // The shift leaves a stale last element, which the new length cuts off: removing b from [a, b,
    // c] stores c at 1, and length 2 drops the old c.
    array->setLength(static_cast<int32_t>(childCount), true);
    // Setting the length can run script as well, so the array must still be the node's mirror
    // before its length is judged.
    if (childNodesArray.value() == array && int64_t{array->getLength()} != int64_t{childCount}) {
        refreshChildNodes();
    }
}
