// The fixture of the display tests: a collector and the display test player
// on it, its main display list, and helpers that make characters, nodes and
// placement records. Nodes and timelines the tests make stay reachable
// through the display list (or the rooted slots); the player goes before
// the collector.
#pragma once

#include "player/display/DisplayPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/security/SecurityContext.h"
#include "player/display/actions/ActionList.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/display/TestDisplayPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class DisplayTest : public tolvane::CollectorTest {
protected:
    void SetUp() override {
        CollectorTest::SetUp();
        player = std::make_unique<TestDisplayPlayer>(gc);
        rootSlots = std::make_unique<Krgc::GCRoot>(gc, kept, sizeof kept);
        context = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, false, false, nullptr, nullptr);
        contextSlot = std::make_unique<Krgc::GCRoot>(gc, &context, sizeof context);
        list = player->mainDisplayList();
        player->name(list->asView(), "stage");
        player->name(list->getRootNode(), "stage root");
    }
    void TearDown() override {
        player.reset();
        rootSlots.reset();
        contextSlot.reset();
        for (SCharacter* c : characters) {
            c->freeData();
            delete c;
        }
        CollectorTest::TearDown();
    }

    // A movie of a version (ActionScript 3 when as3), kept alive by the test.
    ScriptPlayer* newMovie(int version, bool as3 = false) {
        auto* m = new (gc) ScriptPlayer(player.get());
        ScriptThread::attachToPlayer(m, player.get());
        m->m_version = version;
        m->m_isAS3 = as3 ? 1 : 0;
        // Its timelines' script objects take the movie's context, which
        // queued actions run under.
        if (m->m_scriptObject)
            m->m_scriptObject->setSecurityContext(context);
        keep(m);
        return m;
    }
    // A character of a type in a movie (freed by the fixture).
    SCharacter* newCharacter(ScriptPlayer* movie, uint32_t type, uint16_t id = 1) {
        auto* c = new SCharacter(movie, id, type, 0);
        characters.push_back(c);
        return c;
    }
    // A timeline node of the movie under the stage root, which placements
    // go under.
    SObject* movieRoot(ScriptPlayer* movie) {
        if (!movie->m_view)
            ScriptThread::setDisplayList(movie, list->asView(), false);
        // Named as the movie layer names an ActionScript 3 root.
        PlaceInfo info(player.get(), movie->m_isAS3 ? player->internName("root") : ScriptAtom());
        info.flags = PlaceInfo::kHasCharacter;
        info.character = newCharacter(movie, SCharacter::kTimelineRoot, SCharacter::kIdTimelineRoot);
        // Each movie at a depth of its own.
        movie->m_layer = ++movieLayers;
        info.depth = movie->m_layer;
        SObject* root = DisplayList::placeObject(player.get(), list->getRootNode(), info);
        EXPECT_NE(root, nullptr);
        if (!root)
            return nullptr;
        root->setThread(movie);
        movie->setRootNode(root);
        return root;
    }
    // A record that places character at depth.
    PlaceInfo placing(SCharacter* character, int32_t depth) {
        PlaceInfo info(player.get(), ScriptAtom());
        info.flags = PlaceInfo::kHasCharacter;
        info.character = character;
        info.depth = depth;
        return info;
    }
    // A movie of the version and the node its placements go under.
    SObject* parentIn(int version, bool as3 = false) {
        ScriptPlayer* movie = newMovie(version, as3);
        movies.push_back(movie);
        return movieRoot(movie);
    }
    SCharacter* character(SObject* parent, uint32_t type, uint16_t id = 1) {
        ScriptThread* timeline = parent->thread;
        return newCharacter(timeline->m_movie, type, id);
    }
    SObject* place(SObject* parent, SCharacter* c, int32_t depth) {
        return DisplayList::placeObject(player.get(), parent, placing(c, depth));
    }
    void keep(void* object) { kept[keptCount++ % kKeptSlots] = object; }
    static std::vector<int32_t> depths(SObject* parent) {
        std::vector<int32_t> out;
        for (SObject* n = parent->firstChild; n; n = n->nextSibling)
            out.push_back(n->depth);
        return out;
    }
    std::string nameText(SObject* node) { return node->name.atom().isUndefined() ? "<none>" : player->text(node->name.atom()); }

    std::vector<ScriptPlayer*> movies;
    // The security context of the test's movies (rooted on its own).
    SecurityContext* context = nullptr;
    std::unique_ptr<Krgc::GCRoot> contextSlot;
    static constexpr size_t kKeptSlots = 64;
    std::unique_ptr<TestDisplayPlayer> player;
    DisplayList* list = nullptr;
    std::vector<SCharacter*> characters;
    void* kept[kKeptSlots] = {};
    size_t keptCount = 0;
    int32_t movieLayers = 0;
    std::unique_ptr<Krgc::GCRoot> rootSlots;
};
