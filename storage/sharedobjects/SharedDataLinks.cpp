#include "storage/sharedobjects/SharedDataLinks.h"

#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"

#include <algorithm>

namespace {

struct LinkBlock;

// One parent and child pair: a member of the child's list of parents and of
// the parent's list of children (both doubly linked, so that a node leaves
// either list at once).
struct LinkNode {
    LinkBlock* parent = nullptr;
    LinkBlock* child = nullptr;
    LinkNode* prevParent = nullptr;
    LinkNode* nextParent = nullptr;
    LinkNode* prevChild = nullptr;
    LinkNode* nextChild = nullptr;
    // Set while a walk has followed this link.
    bool visited = false;
};

// The links of one object, kept in its info record.
struct LinkBlock {
    ScriptObject* object = nullptr;
    LinkNode* parents = nullptr;
    LinkNode* children = nullptr;
    size_t parentCount = 0;
    size_t childCount = 0;
    // The block of a data object (kind 20 when the block was made): the top
    // that links lead to. Kept here so that untying during finalisation
    // never reads an object.
    bool root = false;
};

LinkBlock* blockOf(const ScriptObject* object) {
    return object && object->info() ? static_cast<LinkBlock*>(object->info()->sharedObjectLink) : nullptr;
}

LinkBlock* makeBlock(ScriptObject* object) {
    if (LinkBlock* block = blockOf(object)) {
        return block;
    }
    auto* block = new LinkBlock;
    block->object = object;
    block->root = object->kind() == ScriptObject::kKindSharedObjectData;
    object->ownInfo()->sharedObjectLink = block;
    return block;
}

// A block with no node left goes, and its object is no longer watched.
void dropIfUnlinked(LinkBlock* block) {
    if (block->parents || block->children) {
        return;
    }
    if (block->object && block->object->info() && block->object->info()->sharedObjectLink == block) {
        block->object->ownInfo()->sharedObjectLink = nullptr;
    }
    delete block;
}

LinkNode* findNode(LinkBlock* parent, LinkBlock* child) {
    // Through the shorter of the two lists: an object shared by many
    // parents, or a parent of many children, is not scanned for each link.
    if (child->parentCount <= parent->childCount) {
        for (LinkNode* n = child->parents; n; n = n->nextParent) {
            if (n->parent == parent) {
                return n;
            }
        }
        return nullptr;
    }
    for (LinkNode* n = parent->children; n; n = n->nextChild) {
        if (n->child == child) {
            return n;
        }
    }
    return nullptr;
}

// A property whose value the links follow: one the data's image stores
// (enumerable), holding an Object or Array. Hidden ones ("__proto__",
// "constructor") would tie the prototypes to every object.
ScriptObject* linkedValue(const ScriptVariable& r) {
    if (!r.isLive() || r.hasFlag(ScriptVariable::kHidden)) {
        return nullptr;
    }
    return shareddatalinks::watchedChild(r.m_value.atom());
}

// Takes the node out of both lists; whether the child has no parent left.
bool detachNode(LinkNode* node) {
    LinkBlock* child = node->child;
    LinkBlock* parent = node->parent;
    (node->prevParent ? node->prevParent->nextParent : child->parents) = node->nextParent;
    if (node->nextParent) {
        node->nextParent->prevParent = node->prevParent;
    }
    (node->prevChild ? node->prevChild->nextChild : parent->children) = node->nextChild;
    if (node->nextChild) {
        node->nextChild->prevChild = node->prevChild;
    }
    --child->parentCount;
    --parent->childCount;
    delete node;
    return child->parents == nullptr;
}

// The blocks above block through the parent links, block included, when
// none of them is a data object's (an island: objects that only refer to
// each other in a cycle); empty when a data object is above.
std::vector<LinkBlock*> islandAbove(LinkBlock* block) {
    std::vector<LinkBlock*> seen{block};
    std::vector<LinkNode*> followed;
    bool reaches = block->root;
    for (size_t i = 0; i < seen.size() && !reaches; ++i) {
        for (LinkNode* node = seen[i]->parents; node; node = node->nextParent) {
            if (node->visited) {
                continue;
            }
            node->visited = true;
            followed.push_back(node);
            if (node->parent->root) {
                reaches = true;
                break;
            }
            seen.push_back(node->parent);
        }
    }
    for (LinkNode* node : followed) {
        node->visited = false;
    }
    if (reaches) {
        seen.clear();
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    return seen;
}

// Unties every child of each block of the list; children left without a
// parent are added to the list, so that the untying goes down the data
// without recursion. A child that keeps parents but no longer leads to a
// data object (a cycle cut off from the data) is untied with its island.
// Every block worked through is added to touched.
// kept lists children already untied from one parent that keep others.
void untieChildrenOf(std::vector<LinkBlock*> pending, std::vector<LinkBlock*>& touched,
                     std::vector<LinkBlock*> kept = {}) {
    while (!pending.empty() || !kept.empty()) {
        while (!pending.empty()) {
            LinkBlock* block = pending.back();
            pending.pop_back();
            while (LinkNode* node = block->children) {
                LinkBlock* child = node->child;
                (detachNode(node) ? pending : kept).push_back(child);
            }
            touched.push_back(block);
        }
        while (!kept.empty() && pending.empty()) {
            LinkBlock* block = kept.back();
            kept.pop_back();
            if (!block->parents) {
                continue;  // untied since, with its children
            }
            for (LinkBlock* member : islandAbove(block)) {
                while (LinkNode* node = member->parents) {
                    detachNode(node);
                }
                pending.push_back(member);
            }
        }
    }
}

// The blocks of the list that have no node left go (each once). Only while
// no object is being finalised: this writes the objects' info records.
void dropUnlinked(std::vector<LinkBlock*>& blocks) {
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    for (LinkBlock* block : blocks) {
        dropIfUnlinked(block);
    }
    blocks.clear();
}

bool refersTo(ScriptObject* parent, ScriptObject* child) {
    ScriptVariable* records = parent->records();
    for (uint32_t i = 0; i < parent->recordCount(); ++i) {
        if (records[i].isLive() && records[i].m_value.atom().isObject() &&
            records[i].m_value.atom().objectValue() == child) {
            return true;
        }
    }
    return false;
}

}  // namespace

namespace shareddatalinks {

ScriptObject* watchedChild(ScriptAtom value) {
    if (!value.isObject()) {
        return nullptr;
    }
    ScriptObject* object = value.objectValue();
    const uint8_t kind = object->kind();
    if ((kind != ScriptObject::kKindPlain && kind != ScriptObject::kKindArray) || object->isCallable()) {
        return nullptr;
    }
    return object;
}

}  // namespace shareddatalinks

void linkSharedDataChild(ScriptObject* parent, ScriptObject* child) {
    if (!parent || !child || parent == child) {
        return;
    }
    // Pairs to tie, worked through as a list: a child tied for the first
    // time brings its own watched properties.
    std::vector<std::pair<ScriptObject*, ScriptObject*>> pending{{parent, child}};
    while (!pending.empty()) {
        const auto [p, c] = pending.back();
        pending.pop_back();
        LinkBlock* parentBlock = makeBlock(p);
        LinkBlock* childBlock = makeBlock(c);
        if (findNode(parentBlock, childBlock)) {
            continue;
        }
        const bool first = childBlock->parents == nullptr;
        auto* node = new LinkNode;
        node->parent = parentBlock;
        node->child = childBlock;
        node->nextParent = childBlock->parents;
        if (childBlock->parents) {
            childBlock->parents->prevParent = node;
        }
        childBlock->parents = node;
        node->nextChild = parentBlock->children;
        if (parentBlock->children) {
            parentBlock->children->prevChild = node;
        }
        parentBlock->children = node;
        ++childBlock->parentCount;
        ++parentBlock->childCount;
        if (!first) {
            continue;
        }
        ScriptVariable* records = c->records();
        for (uint32_t i = 0; i < c->recordCount(); ++i) {
            if (ScriptObject* grandchild = linkedValue(records[i]); grandchild && grandchild != c) {
                pending.emplace_back(c, grandchild);
            }
        }
    }
}

namespace shareddatalinks {

void unlinkChild(ScriptObject* parent, ScriptObject* child) {
    LinkBlock* parentBlock = blockOf(parent);
    LinkBlock* childBlock = blockOf(child);
    if (!parentBlock || !childBlock || refersTo(parent, child)) {
        return;
    }
    LinkNode* node = findNode(parentBlock, childBlock);
    if (!node) {
        return;
    }
    std::vector<LinkBlock*> touched{parentBlock, childBlock};
    if (detachNode(node)) {
        untieChildrenOf({childBlock}, touched);
    } else {
        untieChildrenOf({}, touched, {childBlock});
    }
    dropUnlinked(touched);
}

void linkChildren(ScriptObject* object) {
    if (!object) {
        return;
    }
    ScriptVariable* records = object->records();
    for (uint32_t i = 0; i < object->recordCount(); ++i) {
        if (ScriptObject* child = linkedValue(records[i])) {
            linkSharedDataChild(object, child);
        }
    }
}

void unlinkChildren(ScriptObject* object) {
    if (LinkBlock* block = blockOf(object)) {
        std::vector<LinkBlock*> touched;
        untieChildrenOf({block}, touched);
        dropUnlinked(touched);
    }
}

bool hasParents(const ScriptObject* object) {
    const LinkBlock* block = blockOf(object);
    return block && block->parents;
}

size_t parentCount(const ScriptObject* object) {
    const LinkBlock* block = blockOf(object);
    return block ? block->parentCount : 0;
}

size_t childCount(const ScriptObject* object) {
    const LinkBlock* block = blockOf(object);
    return block ? block->childCount : 0;
}

void walkToData(ScriptObject* object, ScriptVariable* variable, DataReached reached, void* context) {
    if (!object) {
        return;
    }
    std::vector<ScriptVariable*> changed;
    if (object->kind() == ScriptObject::kKindSharedObjectData) {
        if (variable) {
            changed.push_back(variable);
        }
        reached(context, object, changed);
        return;
    }
    LinkBlock* start = blockOf(object);
    if (!start) {
        return;
    }
    std::vector<LinkBlock*> pending{start};
    std::vector<LinkNode*> followed;
    std::vector<LinkNode*> stale;
    while (!pending.empty()) {
        LinkBlock* block = pending.back();
        pending.pop_back();
        for (LinkNode* node = block->parents; node; node = node->nextParent) {
            if (node->visited) {
                continue;
            }
            node->visited = true;
            followed.push_back(node);
            ScriptObject* parent = node->parent->object;
            if (parent->kind() != ScriptObject::kKindSharedObjectData) {
                pending.push_back(node->parent);
                continue;
            }
            changed.clear();
            ScriptVariable* records = parent->records();
            for (uint32_t i = 0; i < parent->recordCount(); ++i) {
                if (records[i].isLive() && records[i].m_value.atom().isObject() &&
                    records[i].m_value.atom().objectValue() == block->object) {
                    changed.push_back(&records[i]);
                }
            }
            if (changed.empty()) {
                stale.push_back(node);
                continue;
            }
            reached(context, parent, changed);
        }
    }
    for (LinkNode* node : followed) {
        node->visited = false;
    }
    std::vector<LinkBlock*> touched;
    for (LinkNode* node : stale) {
        LinkBlock* child = node->child;
        touched.push_back(node->parent);
        touched.push_back(child);
        if (detachNode(node)) {
            untieChildrenOf({child}, touched);
        } else {
            untieChildrenOf({}, touched, {child});
        }
    }
    dropUnlinked(touched);
}

}  // namespace shareddatalinks

void freeParentLinks(ScriptObject*, void* link) {
    auto* block = static_cast<LinkBlock*>(link);
    if (!block) {
        return;
    }
    // Called while the collector may be finalising other objects: only
    // blocks and nodes are touched here. The blocks of other objects left
    // without a node stay with their objects (which are watched but reach
    // nothing) until a later untying drops them.
    while (LinkNode* node = block->parents) {
        detachNode(node);
    }
    std::vector<LinkBlock*> orphans;
    std::vector<LinkBlock*> kept;
    while (LinkNode* node = block->children) {
        LinkBlock* child = node->child;
        (detachNode(node) ? orphans : kept).push_back(child);
    }
    delete block;
    std::vector<LinkBlock*> touched;
    untieChildrenOf(std::move(orphans), touched, std::move(kept));
}
