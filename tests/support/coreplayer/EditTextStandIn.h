// A headless core player for the input and focus tests that records what
// reaches script: every event delivered to a node's display object becomes
// a line "type node" (with ">related" and " key=N" when present), and the
// classic focus notifications become lines "onKillFocus node(arg)",
// "onSetFocus node(arg)", "Selection(old,new)@domain". Nodes have names in
// the test; a named node has a display object unless it is listed without
// one. Edit-text nodes are recording stand-ins of text fields: flags, the
// selectable and read-only switches, and lines for their selection work.
// Property reads ("tabEnabled", "tabChildren") and node bounds come from
// tables the test fills.
#pragma once

#include "tests/support/coreplayer/HeadlessCorePlayer.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer_test {

class InputRecordingPlayer : public HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;

    struct EditTextStandIn {
        uint32_t flags = 0;
        bool selectable = true;
        bool readOnly = false;
    };

    std::string nameOf(SObject* node) const
    {
        if (!node)
            return "null";
        auto it = names.find(node);
        return it == names.end() ? "?" : it->second;
    }
    std::string joined() const
    {
        std::string out;
        for (const std::string& line : events)
            out += (out.empty() ? "" : ", ") + line;
        return out;
    }

    bool nodeReceivesEvents(SObject* node) override { return node && names.count(node) && !withoutObject.count(node); }
    bool deliverInputEvent(const InputEvent& event) override
    {
        std::string line = std::string(event.type) + " " + nameOf(event.node);
        if (event.related)
            line += ">" + nameOf(event.related);
        if (event.keyCode)
            line += " key=" + std::to_string(event.keyCode);
        events.push_back(line);
        if (onEvent)
            onEvent(event);
        return cancels.count(event.type) != 0;
    }

    uint32_t editTextFlags(SObject* node) override { return field(node).flags; }
    bool editTextSelectable(SObject* node) override { return field(node).selectable; }
    bool editTextReadOnly(SObject* node) override { return field(node).readOnly; }
    void editTextSelectAll(SObject* node) override { textLines.push_back("selectAll " + nameOf(node)); }
    void editTextRestoreSelection(SObject* node) override { textLines.push_back("restore " + nameOf(node)); }

    void nodeGlobalBounds(SObject* node, SRECT* out) override
    {
        auto it = bounds.find(node);
        *out = it == bounds.end() ? SRECT{0, 0, 0, 0} : it->second;
    }
    bool nodeBooleanProperty(SObject* node, const char* name, bool defaultValue) override
    {
        auto it = properties.find({node, name});
        return it == properties.end() ? defaultValue : it->second;
    }

    bool hasClassicFocusObject(SObject* node) override { return node && classic.count(node); }
    SecurityDomain* nodeSecurityDomain(SObject* node) override
    {
        auto it = domains.find(node);
        return it == domains.end() ? nullptr : reinterpret_cast<SecurityDomain*>(static_cast<uintptr_t>(it->second));
    }
    void classicKillFocus(SObject* oldNode, SObject* newNode) override
    {
        if (hasClassicFocusObject(oldNode))
            events.push_back("onKillFocus " + nameOf(oldNode) + "(" + nameOf(classicArg(newNode)) + ")");
        if (onKillFocus)
            onKillFocus();
    }
    void classicSetFocus(SObject* newNode, SObject* oldNode) override
    {
        if (hasClassicFocusObject(newNode))
            events.push_back("onSetFocus " + nameOf(newNode) + "(" + nameOf(classicArg(oldNode)) + ")");
    }
    void callSelectionOnSetFocus(SObject* oldNode, SObject* newNode, SecurityDomain* domain) override
    {
        events.push_back("Selection(" + nameOf(classicArg(oldNode)) + "," + nameOf(classicArg(newNode)) + ")@" +
                         std::to_string(reinterpret_cast<uintptr_t>(domain)));
    }
    void raiseStageResize(DisplayList*) override { events.push_back("resize"); }
    void raiseActivation(bool active) override { events.push_back(active ? "activate" : "deactivate"); }

    std::vector<std::string> events;
    std::vector<std::string> textLines;
    std::map<SObject*, std::string> names;
    std::set<SObject*> withoutObject;
    std::set<std::string> cancels;
    std::map<SObject*, EditTextStandIn> fields;
    std::map<SObject*, SRECT> bounds;
    std::map<std::pair<SObject*, std::string>, bool> properties;
    std::set<SObject*> classic;
    std::map<SObject*, int> domains;
    std::function<void(const InputEvent&)> onEvent;
    std::function<void()> onKillFocus;

private:
    EditTextStandIn field(SObject* node) const
    {
        auto it = fields.find(node);
        return it == fields.end() ? EditTextStandIn{} : it->second;
    }
    SObject* classicArg(SObject* node) { return hasClassicFocusObject(node) ? node : nullptr; }
};

}  // namespace coreplayer_test

#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"

namespace coreplayer_test {

// Named nodes of a test under the main display list's root, each with a
// character of its kind; the hit test answers from a table of points. The
// nodes and characters go when the tree does (children first).
class InputTree {
public:
    InputTree(InputRecordingPlayer* player, Krgc::GC* gc) : m_player(player), m_gc(gc)
    {
        list = player->mainDisplayList();
        root = list->getRootNode();
        player->names[root] = "stage";
        list->mainSurface->bounds = SRECT{0, 1 << 24, 0, 1 << 24};
        list->mainSurface->oversampling = 1;
        // Every query walks: the table may change between queries.
        list->hitCache.changed = 1;
        s_hits = &hits;
        list->hitWalk = [](DisplayList*, const SPOINT& point, uint8_t, int32_t, SObject**) -> SObject* {
            auto it = s_hits->find({point.x, point.y});
            return it == s_hits->end() ? nullptr : it->second;
        };
    }
    ~InputTree()
    {
        list->hitWalk = nullptr;
        s_hits = nullptr;
        for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
            if (SObject* parent = (*it)->parent.value())
                unlink(parent, *it);
            delete *it;
        }
        for (SCharacter* c : m_characters)
            delete c;
    }
    InputTree(const InputTree&) = delete;
    InputTree& operator=(const InputTree&) = delete;

    // A visible node of the kind under parent (the stage when null), hit at
    // (x, y) when x is not negative.
    SObject* add(SObject* parent, int kind, const std::string& name, SRECT bounds = SRECT{0, 0, 0, 0}, int32_t x = -1,
                 int32_t y = -1)
    {
        auto* node = new (m_gc) SObject();
        node->kind = kind;
        m_characters.push_back(new SCharacter(nullptr, static_cast<uint16_t>(m_characters.size() + 1),
                                              static_cast<uint32_t>(kind), 0));
        node->character = m_characters.back();
        node->flags |= SObject::Visible;
        (parent ? parent : root)->addChild(node);
        m_nodes.push_back(node);
        m_player->names[node] = name;
        m_player->bounds[node] = bounds;
        if (x >= 0)
            hits[{x, y}] = node;
        return node;
    }
    // Takes the node out of the tree and frees it now.
    void destroy(SObject* node)
    {
        for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
            if (*it != node)
                continue;
            m_nodes.erase(it);
            break;
        }
        for (auto it = hits.begin(); it != hits.end();) {
            it = it->second == node ? hits.erase(it) : std::next(it);
        }
        m_player->names.erase(node);
        if (SObject* parent = node->parent.value())
            unlink(parent, node);
        delete node;
    }

    DisplayList* list = nullptr;
    SObject* root = nullptr;
    std::map<std::pair<int32_t, int32_t>, SObject*> hits;

private:
    static void unlink(SObject* parent, SObject* node)
    {
        if (parent->firstChild.value() == node) {
            parent->firstChild = node->nextSibling.value();
        } else {
            for (SObject* c = parent->firstChild.value(); c; c = c->nextSibling.value()) {
                if (c->nextSibling.value() == node) {
                    c->nextSibling = node->nextSibling.value();
                    break;
                }
            }
        }
        node->nextSibling = nullptr;
        node->parent = nullptr;
    }
    static inline std::map<std::pair<int32_t, int32_t>, SObject*>* s_hits = nullptr;
    InputRecordingPlayer* m_player;
    Krgc::GC* m_gc;
    std::vector<SObject*> m_nodes;
    std::vector<SCharacter*> m_characters;
};

}  // namespace coreplayer_test
