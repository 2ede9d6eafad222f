// The XML tokenizer: reads a source string one token at a time (tags, text,
// CDATA, comments, processing instructions, the document type and the XML
// declaration) and never raises an error: a malformation is a negative
// status. The start-tag operations that turn a tag into an element's
// declarations, attributes and namespace (and raise the E4X name errors)
// live here too.
#pragma once

#include "vm/values/strings/String.h"
#include "vm/values/tables/ListImpl.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tolvane {

class AvmCore;
class E4XNode;
class ElementE4XNode;
class Namespace;
class String;
class Toplevel;

// One token, reused from call to call.
class XMLTag {
public:
    // Token types (the DOM node-type numbers, 13 for the XML declaration).
    enum Type : int32_t {
        kNone = 0,
        kElement = 1,
        kText = 3,
        kCDataSection = 4,
        kProcessingInstruction = 7,
        kComment = 8,
        kDocumentType = 10,
        kXMLDeclaration = 13,
    };

    explicit XMLTag(Krgc::GC* gc) { attrs.init(gc, 0); }
    ~XMLTag() { attrs.destroy(); }
    XMLTag(const XMLTag&) = delete;
    XMLTag& operator=(const XMLTag&) = delete;

    void reset();
    // The next name and value of attrs from index (which starts at 0 and
    // advances by 2); false once the list is done.
    bool nextAttribute(uint32_t& index, String*& name, String*& value) const;

    String* value = nullptr;
    int32_t type = kNone;
    bool empty = false;
    // Name, value, name, value ... in source order.
    RCList<String> attrs;
};

// The namespace declarations in scope while a parse builds a tree, kept as a
// stack of bindings: one per declaration of each open element, innermost
// last, and for every prefix its innermost binding. A prefix resolves in
// constant time however deep the tree (a walk over an element's ancestors
// would cost the depth at every element).
class XMLPrefixScopes {
public:
    // Makes the declarations of element (an open element, its own list as it
    // now stands) the innermost scope.
    void open(const E4XNode* element);
    // Drops the innermost scope.
    void close();
    // The namespace a prefix is bound to in the open scopes, as the walk
    // from the innermost open element outwards finds it: the first
    // declaration of the innermost scope that has one. An empty prefix
    // finds a declaration whose prefix is no non-empty String.
    Namespace* find(String* prefix) const;

private:
    struct Binding {
        uintptr_t key;
        Namespace* ns;
        // The binding of the same key that this one hides, or -1.
        int64_t hidden;
    };
    static uintptr_t keyOf(const Namespace* ns);

    std::vector<Binding> m_bindings;
    std::vector<size_t> m_scopeStarts;
    std::unordered_map<uintptr_t, int64_t> m_innermost;
};

class XMLParser {
public:
    // getNext statuses.
    enum Status : int32_t {
        kOk = 0,
        kEndOfDocument = -1,
        kUnterminatedCData = -2,
        kUnterminatedXMLDeclaration = -3,
        kUnterminatedDocTypeDeclaration = -4,
        kUnterminatedComment = -5,
        kMalformedElement = -6,
        kUnterminatedAttributeValue = -8,
        kUnterminatedProcessingInstruction = -11,
    };
    // The compatibility bit under which a NUL character does not end the
    // source.
    static constexpr uint32_t kCompatXmlKeepsNul = 0x40;

    // The source is cut at its first NUL unless the running code keeps
    // them. The core's entity table is made on first use.
    XMLParser(AvmCore* core, String* source);
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // Also starts again from the beginning.
    void setIgnoreWhitespace(bool on)
    {
        ignoreWhitespace = on;
        m_position = 0;
    }
    // With ignoreWhitespace, text tokens also lose trailing whitespace.
    void setTrimText(bool on) { trimText = on; }

    // Reads one token into tag.
    int32_t getNext(XMLTag& tag);

    // The text of [start, end) of the source with its character and entity
    // references replaced.
    String* decodeEntities(int32_t start, int32_t end, bool intern);

    // Gives a new element (already appended to its parent) its namespace
    // declarations and attributes from the tag. TypeErrors 1083, 1084 and
    // 1104. With scopes, the declarations of the element's ancestors are
    // looked up there (the open scopes are exactly the ancestors').
    static void copyAttributesAndNamespaces(ElementE4XNode* element, AvmCore* core, Toplevel* toplevel,
                                            const XMLTag& tag, Namespace* publicNS,
                                            const XMLPrefixScopes* scopes = nullptr);
    // Splits a qualified name in place (name becomes the local part) and
    // finds the namespace its prefix is bound to at element: null for an
    // unprefixed attribute and for an unprefixed name nothing declares. The
    // element's own declarations come first, then those of its ancestors:
    // from scopes when given, else by a walk up the tree.
    static Namespace* resolveTagPrefix(E4XNode* element, AvmCore* core, Toplevel* toplevel, String*& name,
                                       bool isAttribute, const XMLPrefixScopes* scopes = nullptr);

    int32_t position() const { return m_position; }

private:
    static bool isWhitespace(uint32_t c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

    uint32_t at(int32_t index) const { return m_source->charCodeAt(index); }
    // Whether the ASCII text stands at index (letters ignoring case when
    // asked).
    bool startsWith(int32_t index, const char* text, bool ignoreCase) const;
    // The first index of the ASCII text from start, or -1.
    int32_t find(int32_t start, const char* text) const;
    int32_t skipWhitespace(int32_t index) const;
    // One delimited token whose body runs from bodyStart to the first
    // terminator; -1 as its status when the terminator is missing.
    int32_t readDelimited(XMLTag& tag, int32_t bodyStart, const char* terminator, int32_t type, int32_t missing,
                          int32_t valueStart);
    int32_t readDocType(XMLTag& tag);
    int32_t readText(XMLTag& tag);
    int32_t readTag(XMLTag& tag);
    // The entity or character reference body [start, end), or -1.
    int32_t decodeReference(int32_t start, int32_t end);

    AvmCore* m_core;
    String* m_source;
    int32_t m_length;
    int32_t m_position = 0;
    bool ignoreWhitespace = false;
    bool trimText = false;
};

}  // namespace tolvane
