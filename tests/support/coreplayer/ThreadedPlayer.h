// A headless player with a collector and script core of its own, for tests
// that run several players on threads of their own: built on the calling
// thread (which enters its collector there) and taken down by the
// destructor, on the same thread. The owner's record of collector pointers
// is rooted for the player's life; the owner clears it before this
// destructor runs.
#pragma once

#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"

#include <cstddef>
#include <memory>

namespace coreplayer_test {

class ThreadedPlayer {
public:
    ThreadedPlayer(CoreGlobals* globals, Krgc::GCHeap* heap, Krgc::GC::Mode mode, void* held, size_t heldSize)
        : m_gc(new Krgc::GC(heap, mode))
    {
        m_player = std::make_unique<HeadlessCorePlayer>(globals, m_gc);
        if (!m_player->enteredRuntime())
            return;
        m_root = std::make_unique<Krgc::GCRoot>(m_gc, held, heldSize);
        m_player->createVmCore();
        m_core = tolvane::PlayerAvmCore::of(m_player->scriptCore());
        if (m_core)
            m_core->setConfiguredApiVersion(tolvane::PlayerAvmCore::kLastApiVersion);
    }
    ~ThreadedPlayer()
    {
        m_root.reset();
        m_player.reset();
        delete m_gc;
    }
    ThreadedPlayer(const ThreadedPlayer&) = delete;
    ThreadedPlayer& operator=(const ThreadedPlayer&) = delete;

    // Null when the player could not enter the runtime or make its core.
    tolvane::PlayerAvmCore* core() const { return m_core; }
    Krgc::GC* gc() const { return m_gc; }

private:
    Krgc::GC* m_gc;
    std::unique_ptr<HeadlessCorePlayer> m_player;
    std::unique_ptr<Krgc::GCRoot> m_root;
    tolvane::PlayerAvmCore* m_core = nullptr;
};

}  // namespace coreplayer_test
