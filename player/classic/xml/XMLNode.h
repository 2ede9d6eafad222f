// XMLNode: one node of the classic XML tree behind the classic XMLNode and
// XML objects (XMLDoc derives from it).
//
// A node keeps its children twice: in an array (a scanned heap block) and in
// a doubly linked sibling chain that follows the array, except that for SWF 5
// content the placeholders of an XML declaration (type 4) and of a
// document-type declaration (type 5) stay out of the chain. Text is lazy:
// after parsing a node's name or value is a (start, length) window on the
// document's source text, cut out on demand; a value that still holds entity
// references is decoded once, on its first read, and kept decoded.
//
// A node can be mirrored by a classic ScriptObject (kind 11, the node as its
// native data) through which script reads it. A node reaches its player
// through its collector and does nothing that needs one once the player is
// gone.
//
// The tree can be as deep as outside text makes it: cloning and printing
// walk it with a stack on the heap, never by recursion, and a node never
// becomes its own ancestor (appending or inserting an ancestor does nothing).
#pragma once

#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptAtom.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>

class ClassicPlayer;
class ScriptObject;
class StringBuffer16;
class StringRep16;
class XMLToken16;

class XMLNode : public Krgc::GCFinalizedObject {
public:
    // nodeType values the tree gives a meaning to; any other byte given to
    // the script constructor is kept as it is.
    enum NodeType : uint8_t {
        kElement = 1,
        kText = 3,
        kXMLDeclarationPlaceholder = 4,
        kDocTypePlaceholder = 5,
    };
    // textKind values.
    enum TextKind : uint8_t {
        kNoText = 0,
        kTextIsName = 1,
        kTextIsValue = 2,
        // The value still holds entity references (decoded on first read).
        kTextIsEncodedValue = 3,
    };
    // The content version whose placeholders stay out of the sibling chain.
    static constexpr int kPlaceholderVersion = 5;
    // From this content version on, appending an ancestor is refused as the
    // player always did (it is refused in every version here).
    static constexpr int kFirstAncestorCheckVersion = 8;
    // The first capacity of a child array, used while it holds 3 or fewer.
    static constexpr uint32_t kFirstChildCapacity = 8;
    static constexpr uint32_t kSmallChildCount = 3;

    // A node of the given type. A non-null text becomes the name (type 1) or
    // the value (other types) without resetting the window.
    XMLNode(int type, int32_t start, int32_t length, StringRep16* text, ClassicPlayer* player,
            ScriptObject* object);
    // The copy of cloneNode: type, text kind and window; the same text when
    // the window is set, else a fresh copy of it. No links, attributes,
    // caches or objects.
    XMLNode(const XMLNode& other);
    ~XMLNode() override;
    XMLNode& operator=(const XMLNode&) = delete;

    // A new node in owner's collector; createElement and createTextNode are
    // this with type 1 and 3.
    static XMLNode* create(const void* owner, int type, int32_t start, int32_t length, StringRep16* text,
                           ClassicPlayer* player);
    static XMLNode* createElement(const void* owner, int32_t start, int32_t length, StringRep16* text,
                                  ClassicPlayer* player);
    static XMLNode* createTextNode(const void* owner, int32_t start, int32_t length, StringRep16* text,
                                   ClassicPlayer* player);

    // The player whose collector holds the node, or null during teardown.
    ClassicPlayer* player() const;

    // ---- Text
    void setName(StringRep16* name, bool reset);
    void setValue(StringRep16* value, bool reset);
    // out := a copy of the characters start to start + length of text; out
    // is left unchanged when there is no text or the range passes its end.
    void getSubstring(int32_t start, int32_t length, StringRep16** out);
    // True with the name when the text is a name.
    bool getName(StringRep16** out);
    // True with the value when the text is a value, decoding a windowed
    // value that holds references once and keeping the result.
    bool getValue(StringRep16** out);
    // The parts of the name around its first colon (one that ends the name
    // does not count), cached until the name changes.
    bool getLocalName(StringRep16** out);
    bool getPrefix(StringRep16** out);
    bool getNamespaceURI(StringRep16** out);
    // The value of the nearest declaration of prefix on this node or above
    // (the player's empty string itself stands for the default namespace);
    // out unchanged when there is none.
    void lookupNamespaceURI(StringRep16* prefix, StringRep16** out);
    // The prefix declared for uri on this node or above, the player's empty
    // string for a default declaration, or null.
    StringRep16* lookupPrefix(StringRep16* uri);

    // ---- Attributes
    bool getAttribute(ScriptAtom name, StringRep16** out);
    ScriptObject* getAttributes();
    void setAttributesFrom(ScriptObject* object);
    void copyAttributesFrom(XMLNode* node);
    // From a start tag's (name, value) list, in list order.
    void setAttributesFromToken(const XMLToken16& token);

    // ---- Children
    bool hasChildNodes() const { return childCount != 0 && children.value() != nullptr; }
    XMLNode* lastChild() const;
    XMLNode* childAt(uint32_t index) const { return children.value()[index]; }
    void appendChild(XMLNode* child);
    void insertBefore(XMLNode* child, XMLNode* before);
    void removeChild(XMLNode* child);
    void removeAllChildren();
    // A copy of the node and its attributes; with deep, of its whole subtree.
    XMLNode* cloneNode(bool deep);
    // Whether node is this node or one of its ancestors.
    bool hasAncestorOrSelf(const XMLNode* node) const;
    // Whether the end tag's name (its window on source without the "/")
    // equals the start of this element's name, over the end tag's length.
    bool endTagMatches(const XMLToken16& token, const uint16_t* source) const;

    // ---- Script objects
    ScriptObject* getScriptObject(bool create);
    // The classic Array that mirrors the children, made on first call.
    ScriptObject* getChildNodes();

    // ---- Text form
    // Appends the node (and its subtree) as XML text.
    void print(StringBuffer16& buffer);
    // The attribute part of a start tag: the attributes last set first.
    void printAttributes(StringBuffer16& buffer);
    // s with the five special characters replaced by their references; s
    // itself when it holds none of them.
    static StringRep16* escapeXML(ClassicPlayer* player, StringRep16* s);

    // ---- Binding to classic objects
    static XMLNode* fromObject(ScriptAtom value);
    static void bindObject(ScriptAtom object, XMLNode* node);
    // The node accessors ("attributes" ... "namespaceURI") on the object's
    // prototype, once per prototype.
    static void installProperties(ScriptObject* object);
    // Native table 253 (the XMLNode and XML methods and constructors).
    static void nativeMethods(NativeCallInfo* call);
    // The node accessors: getter 2k, setter 2k + 1 for property k.
    static void propertyHandler(NativeCallInfo* call);

    // ---- Fields, in the tree's order
    Krgc::WriteBarrier<XMLNode*> nextSibling;
    Krgc::WriteBarrier<XMLNode*> previousSibling;
    Krgc::WriteBarrier<XMLNode*> parentNode;
    Krgc::WriteBarrier<XMLNode*> firstChild;
    Krgc::WriteBarrierRC<ScriptObject*> attributes;
    Krgc::WriteBarrier<StringRep16*> text;
    int32_t textStart = 0;
    int32_t textLength = 0;
    uint8_t textKind = kNoText;
    uint8_t nodeType = kElement;
    Krgc::WriteBarrier<StringRep16*> prefixCache;
    Krgc::WriteBarrier<StringRep16*> localNameCache;
    Krgc::WriteBarrier<StringRep16*> namespaceURICache;
    Krgc::WriteBarrierRC<ScriptObject*> childNodesArray;
    Krgc::WriteBarrierRC<ScriptObject*> scriptObject;
    Krgc::WriteBarrier<XMLNode**> children;
    uint32_t childCount = 0;
    uint32_t childCapacity = 0;

private:
    // Fills both name caches from the name (once per name); false without
    // a name.
    bool splitName();
    // The node's text as its window gives it (a copy of the window, the player's empty
    // string for an empty window, or the text itself).
    StringRep16* windowText();
    // A new child array of capacity entries with the first count of from.
    XMLNode** newChildArray(uint32_t capacity, XMLNode** from, uint32_t count);
    void storeChild(XMLNode** array, uint32_t index, XMLNode* child);
    // Links the child at index into the sibling chain.
    void linkChild(uint32_t index);
    // The children mirror made again from the children.
    void refreshChildNodes();
    // The mirror after a child was added at index, or removed from there:
    // the elements from index on are stored again from the children, so an
    // append costs one element. A mirror whose length script changed no
    // longer follows the children and is made again.
    void mirrorChildAdded(uint32_t index);
    void mirrorChildRemoved(uint32_t index);
    // Stores the elements from index to the end from the children; false
    // when script run by a store replaced the mirror.
    bool storeMirrorElementsFrom(uint32_t index);
    // The "xmlns" declarations of the attributes, walked last first.
    template <class Visit>
    bool forEachDeclaration(Visit&& visit);
};
