// The text engine's XML dumps read back with libxml2: a dump that parses,
// the elements of a name in document order with their attributes, and the
// leading blanks of the line each tag starts on.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <string>
#include <vector>

namespace tolvane::dump_xml {

struct Element {
    std::map<std::string, std::string> attributes;
    // Elements of this name above it.
    int32_t nesting = 0;
};

// The document's elements named name, in order; ok false when the text is
// not well-formed XML (libxml2 reads it without the network or entities).
struct Parsed {
    bool ok = false;
    std::vector<Element> elements;
    std::string rootName;
};

inline Parsed parse(const std::string& text, const char* name)
{
    Parsed parsed;
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "dump.xml", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return parsed;
    parsed.ok = true;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    parsed.rootName = root ? reinterpret_cast<const char*>(root->name) : "";
    // Document order with a stack of our own (dumps nest as deep as content).
    struct Open {
        xmlNodePtr node;
        int32_t nesting;
    };
    std::vector<Open> stack;
    if (root)
        stack.push_back({root, 0});
    while (!stack.empty()) {
        const Open at = stack.back();
        stack.pop_back();
        int32_t below = at.nesting;
        if (at.node->type == XML_ELEMENT_NODE && xmlStrcmp(at.node->name, BAD_CAST name) == 0) {
            Element e;
            e.nesting = at.nesting;
            for (xmlAttrPtr a = at.node->properties; a; a = a->next) {
                xmlChar* value = xmlNodeListGetString(doc, a->children, 1);
                e.attributes[reinterpret_cast<const char*>(a->name)] = value ? reinterpret_cast<const char*>(value) : "";
                xmlFree(value);
            }
            parsed.elements.push_back(e);
            ++below;
        }
        std::vector<xmlNodePtr> children;
        for (xmlNodePtr c = at.node->children; c; c = c->next)
            children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, below});
    }
    xmlFreeDoc(doc);
    return parsed;
}

}  // namespace tolvane::dump_xml
