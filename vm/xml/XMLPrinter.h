// The markup printer of XML values: pretty printing by the XML class
// settings, namespace declarations, and generated prefixes for namespaces
// that nothing in scope names.
#pragma once

#include "vm/xml/E4XNode.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class E4XNode;
class Namespace;
class String;
class MarkupBuffer;
class Toplevel;
class XMLClass;

class XMLPrinter {
public:
    // Room of each ancestor namespace list.
    static constexpr uint32_t kAncestorRoom = 128;

    // An ancestor list of the printer's room.
    struct AncestorList : TempNamespaceList {
        explicit AncestorList(Krgc::GC* gc) : TempNamespaceList(gc, kAncestorRoom) {}
    };

    XMLPrinter(AvmCore* core, Toplevel* toplevel, Namespace* publicNS);

    // Prints one node and its subtree at indentLevel. nested: the node is
    // printed inside its parent, whose in-scope namespaces ancestors holds.
    void writeMarkup(const E4XNode* node, MarkupBuffer& out, RCList<Namespace>& ancestors, int64_t indentLevel,
                     bool nested = false);
    // A namespace with ns's URI and a prefix no namespace of ancestors uses.
    Namespace* generateNamespacePrefix(Namespace* ns, const RCList<Namespace>& ancestors);

private:
    // Error 1000 when count more characters would pass the string limit.
    void checkRoom(const MarkupBuffer& out, int64_t count);
    void writeSpaces(MarkupBuffer& out, int64_t count);
    // The namespace in ancestors that prints uri, made (and appended, with a
    // generated prefix) when none has a prefix for it.
    Namespace* resolveNamespace(const E4XNode* node, RCList<Namespace>& ancestors);
    // Text and attribute values escaped by their rules.
    void writeElementText(MarkupBuffer& out, String* text, bool trim);
    void writeAttributeValue(MarkupBuffer& out, const E4XNode* attribute);
    void writeElement(const E4XNode* node, MarkupBuffer& out, RCList<Namespace>& ancestors, int64_t indentLevel,
                      bool nested);

    AvmCore* m_core;
    Toplevel* m_toplevel;
    Namespace* m_publicNS;
    XMLClass* m_settings;
};

}  // namespace tolvane
