// The content player wrapper: it owns the player globals and the process's
// one platform player, made on the application runtime's collector.
#pragma once

#include "shell/ios/CTShellGlobals.h"

class CTPlayer;

namespace Krgc {
class GC;
}

namespace runtime {

class SWFPlayer {
public:
    // The globals are made in place; the collector is the runtime's.
    explicit SWFPlayer(Krgc::GC* gc);
    virtual ~SWFPlayer();
    SWFPlayer(const SWFPlayer&) = delete;
    SWFPlayer& operator=(const SWFPlayer&) = delete;

    virtual CTPlayer* corePlayer() = 0;
    virtual CTGlobals* globals() = 0;
    // The player's shutdown hook (it stops the timers too).
    virtual void shutdown() = 0;

    Krgc::GC* collector() const { return m_gc; }

protected:
    Krgc::GC* m_gc;
    CTShellGlobals m_globals;
};

class MacSWFPlayer final : public SWFPlayer {
public:
    // The process's wrapper, made on the first call with the debugger-mode
    // flag; later calls answer it and ignore their flag.
    static MacSWFPlayer* instance(bool debuggerMode);
    // The wrapper when one exists (no new one is made).
    static MacSWFPlayer* existing();
    // Destroys the wrapper (the runtime's shutdown); the next instance call
    // makes a new one.
    static void destroyInstance();

    explicit MacSWFPlayer(bool debuggerMode);
    ~MacSWFPlayer() override;

    // Null once the player is gone: a player destroyed after an
    // out-of-memory abort (at any entry of the shell) has left the globals.
    CTPlayer* corePlayer() override;
    CTGlobals* globals() override { return &m_globals; }
    void shutdown() override;
    bool debuggerMode() const { return m_debuggerMode; }

private:
    CTPlayer* m_corePlayer = nullptr;
    bool m_debuggerMode;
};

}  // namespace runtime
