// Legacy XML documents made and read as content makes and reads them: a
// document constructed by its class name, members called late-bound, and the
// tree described by walking its public links.
#pragma once

#include "tests/library/api/EventClassesFixture.h"

#include <string>

namespace tolvane {

class XMLDocumentFixture : public EventClassesFixture {
protected:
    // new XMLDocument(source), or null with the error in lastError.
    ScriptObject* parse(const std::string& source)
    {
        return constructNamed("zinth.xml.XMLDocument", {core->newStringFromUtf8CString(source.c_str())->toAtom()});
    }
    ScriptObject* node(Atom value) { return isNonNullObject(value) ? atomToObject(value) : nullptr; }
    ScriptObject* link(ScriptObject* from, const char* name) { return node(read(from, name)); }

    // The tree below a node as text: an element as its name, its attributes
    // in brackets when it has one named in names (name=value), and its
    // children in parentheses; a text node quoted. The walk keeps its own
    // stack: the trees tested are deep.
    std::string describe(ScriptObject* root)
    {
        std::string out;
        struct Step {
            ScriptObject* node;
            bool close;
        };
        std::vector<Step> pending;
        for (ScriptObject* child = link(root, "lastChild"); child; child = link(child, "previousSibling"))
            pending.push_back({child, false});
        bool first = true;
        while (!pending.empty()) {
            const Step step = pending.back();
            pending.pop_back();
            if (step.close) {
                out += ")";
                continue;
            }
            if (!first && out.back() != '(')
                out += ",";
            first = false;
            ScriptObject* n = step.node;
            if (core->atomToNumber(read(n, "nodeType")) != 1) {
                out += "\"" + printed(read(n, "nodeValue")) + "\"";
                continue;
            }
            out += printed(read(n, "nodeName"));
            ScriptObject* attributes = node(read(n, "attributes"));
            const Atom id = attributes ? toplevel->getPublicProperty(attributes, "id") : kUndefinedAtom;
            if (id != kUndefinedAtom)
                out += "[id=" + printed(id) + "]";
            ScriptObject* last = link(n, "lastChild");
            if (!last)
                continue;
            out += "(";
            pending.push_back({n, true});
            for (ScriptObject* child = last; child; child = link(child, "previousSibling"))
                pending.push_back({child, false});
        }
        return out;
    }
};

}  // namespace tolvane
