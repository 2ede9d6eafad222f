// The object tree that the object-graph benchmarks copy: `nodes` plain
// objects {i, s, kids}, each node's kids an Array of up to `branching`
// children (node k's parent is (k - 1) / branching), and the node script
// that builds the same tree as `root` for the peer.
#pragma once

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <string>

namespace benchtree {

// The root, counted once for the caller (the root keeps the tree).
inline tolvane::ScriptObject* buildObjectTree(tolvane::PlayerAvmCore* core, tolvane::PlayerToplevel* top, int nodes,
                                              int branching, const char* text)
{
    using namespace tolvane;
    auto* arrays = static_cast<ArrayClass*>(top->arrayClass.value());
    // Every node stays counted in the Array of all nodes while the tree is
    // built.
    ArrayObject* all = arrays->newArray(static_cast<uint32_t>(nodes));
    all->incrementRef();
    for (int i = 0; i < nodes; ++i) {
        tolvane::ScriptObject* node = top->objectClass->newScriptObjectInstance();
        top->setPublicProperty(node, "i", core->intToAtom(i));
        top->setPublicProperty(node, "s", core->internConstantCString(text)->toAtom());
        top->setPublicProperty(node, "kids", arrays->newArray()->toAtom());
        all->setUintProperty(static_cast<uint32_t>(i), node->toAtom());
        if (i > 0) {
            tolvane::ScriptObject* parent = atomToObject(all->getUintProperty(static_cast<uint32_t>((i - 1) / branching)));
            auto* kids = static_cast<ArrayObject*>(atomToObject(top->getPublicProperty(parent, "kids")));
            const Atom child = node->toAtom();
            kids->push(&child, 1);
        }
    }
    tolvane::ScriptObject* root = atomToObject(all->getUintProperty(0));
    root->incrementRef();
    all->decrementRef();
    return root;
}

// The peer's lines that make the same tree as `root`.
inline std::string nodeTreeScript(int nodes, int branching, const char* text)
{
    return "const nodes = " + std::to_string(nodes) + ", branching = " + std::to_string(branching) +
           ";\nconst all = [];\nfor (let i = 0; i < nodes; i++) all.push({ i: i, s: \"" + text +
           "\", kids: [] });\nfor (let i = 1; i < nodes; i++) all[Math.floor((i - 1) / branching)].kids.push(all[i]);\n"
           "const root = all[0];\n";
}

}  // namespace benchtree
