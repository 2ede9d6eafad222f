// The fixture of the movie and timeline tests: a collector and the recording
// test player on it. Timelines and movies made here are named in the
// player's records and deleted (newest first) before the player.
#pragma once

#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/swfplayer/TestSwfPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class SwfTest : public tolvane::CollectorTest {
protected:
    void SetUp() override {
        CollectorTest::SetUp();
        player = std::make_unique<TestSwfPlayer>(gc);
        rootSlots = std::make_unique<Krgc::GCRoot>(gc, kept, sizeof kept);
        startExternal = gc->policy().externalBytes;
    }
    void TearDown() override {
        destroyAll();
        rootSlots.reset();
        player.reset();
        CollectorTest::TearDown();
    }

    template <class T = ScriptPlayer>
    T* movie(const std::string& name) {
        T* m = new (gc) T(player.get());
        adopt(m, name);
        return m;
    }
    template <class T = ScriptThread>
    T* timeline(const std::string& name, ScriptPlayer* of = nullptr) {
        T* t = new (gc) T(player.get());
        t->m_movie = of;
        adopt(t, name);
        return t;
    }
    void adopt(ScriptThread* t, const std::string& name) {
        player->name(t, name);
        made.push_back(t);
        kept[(made.size() - 1) % kKeptSlots] = t;
    }
    // Deletes one made here (and forgets it).
    void destroy(ScriptThread* t) {
        std::erase(made, t);
        std::replace(std::begin(kept), std::end(kept), static_cast<void*>(t), static_cast<void*>(nullptr));
        delete t;
    }
    void destroyAll() {
        while (!made.empty()) {
            destroy(made.back());
        }
    }
    // n bytes of plain memory holding 0, 1, 2 ...
    static uint8_t* newData(int32_t n) {
        auto* data = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(n), 0));
        for (int32_t i = 0; i < n; ++i) {
            data[i] = static_cast<uint8_t>(i);
        }
        return data;
    }
    int64_t externalSinceStart() const { return gc->policy().externalBytes - startExternal; }
    // The player's records after mark (an index into player->calls).
    std::vector<std::string> callsSince(size_t mark) const {
        return {player->calls.begin() + static_cast<std::ptrdiff_t>(mark), player->calls.end()};
    }

    static constexpr size_t kKeptSlots = 64;
    std::unique_ptr<TestSwfPlayer> player;
    std::vector<ScriptThread*> made;
    void* kept[kKeptSlots] = {};
    std::unique_ptr<Krgc::GCRoot> rootSlots;
    int64_t startExternal = 0;
};
