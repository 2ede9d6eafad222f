// How the shell enters the runtime: every call from the system (the
// delegate's life-cycle calls, timer actions, input, performs) runs its body
// through one of these scopes.
//
// Constructing a scope takes the first half of the protocol: when the
// player must be destroyed after an out-of-memory abort it is destroyed
// here instead (the scope then refuses its body); otherwise the process
// entry lock is taken, the heap is asked whether this thread may enter, and
// a heap entry frame is pushed before the lock is let go. run() then runs
// the body inside that frame; with a player it takes the second half first:
// the player's collector and script core are entered and the player's scope
// guard is made around the body. An abort during the body unwinds (as a C++
// exception) to the frame: the rest of the body is skipped and run()
// answers false. Scopes nest: an inner frame lets the abort pass to the
// registered outer one.
//
//     CTVMEntry entry(player);
//     entry.run([&] { ...work that touches the player... });
#pragma once

#include "player/core/CorePlayer.h"
#include "vm/core/AvmCoreAutoEnter.h"
#include "vm/gc/EntryLock.h"
#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/HeapEntryFrame.h"

#include <optional>
#include <utility>

class CoreGlobals;

class CTVMEntry {
public:
    // HeapOnly: the first half alone, for work that touches no player (the
    // message pump of the delegate, the runtime's construction).
    enum class Half { HeapOnly, Full };

    // The player may be null (the guards then enter nothing). globals name
    // the entry lock when there is no player (null: the player's globals,
    // else the platform globals, else the shell's own lock).
    explicit CTVMEntry(CorePlayer* player, Half half = Half::Full, CoreGlobals* globals = nullptr);
    CTVMEntry(const CTVMEntry&) = delete;
    CTVMEntry& operator=(const CTVMEntry&) = delete;

    // Whether the body may run: false when the player was destroyed after an
    // abort or the heap refused the entry.
    bool entered() const { return m_frame.has_value(); }
    // Whether the player was destroyed by this entry.
    bool destroyedPlayer() const { return m_destroyedPlayer; }

    // Runs the body inside the scope; true when it ran to its end.
    template <class Body>
    bool run(Body&& body)
    {
        if (!m_frame)
            return false;
        if (m_half == Half::HeapOnly)
            return m_frame->run(std::forward<Body>(body));
        return m_frame->run([&] {
            Krgc::GCAutoEnter enterCollector(m_player ? m_player->playerGC() : nullptr);
            std::optional<tolvane::AvmCoreAutoEnter> enterCore;
            if (tolvane::AvmCore* core = m_player ? m_player->deliveryCore() : nullptr)
                enterCore.emplace(core);
            [[maybe_unused]] PlayerScopeGuard guard;
            body();
        });
    }

    // The lock every entry of the shell takes for a player of the globals.
    static Krgc::EntryLock& entryLock(CoreGlobals* globals);

private:
    CorePlayer* m_player;
    Half m_half;
    bool m_destroyedPlayer = false;
    std::optional<Krgc::HeapEntryFrame> m_frame;
};

// The scope and the body in one call: true when the body ran to its end.
template <class Body>
bool runInVM(CorePlayer* player, Body&& body)
{
    CTVMEntry entry(player);
    return entry.run(std::forward<Body>(body));
}
