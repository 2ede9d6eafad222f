// The virtual machine's profiler of a player core: a thin adapter that
// checks whether profiling is wanted at this moment, turns the machine's
// methods into names and hands each event to the player's profile record
// writer (Profiler.h). A core makes one only while its debugging support is
// on; the core keeps it for its life.
//
// Which record each event becomes: a method entry is a name pair (declaring
// type, method), a caught exception a name pair followed by a flush, a
// method exit a mark, a source change a movie change, a numbered event a
// value, the three marks the first, second and timed-value marks.
#pragma once

#include "vm/core/Debugger.h"

#include <cstdint>
#include <string>

class Profiler;

namespace tolvane {

class AvmCore;
class MethodInfoBase;
class String;
class CallStackEntry;

class PlayerProfiler final : public Profiler {
public:
    // The backend is the player's record writer (it outlives the core); its
    // profiling byte is copied now.
    PlayerProfiler(AvmCore* core, ::Profiler* backend);

    // ---- What the machine asks (Debugger.h)
    // The profiling byte copied at construction: the machine calls nothing
    // while it is clear.
    bool isEnabled() const override { return m_profilingWanted; }
    void notifyMethodEntry(const MethodInfoBase* method, CallStackEntry* frame) override;
    void notifyMethodExit(const MethodInfoBase* method, CallStackEntry* frame) override;
    // The record is the method the entry stored in its call-stack entry.
    void notifyCatch(void* profilerRecord) override;

    // ---- The adapter's operations
    void recordName(String* name);
    void recordNumberedEvent(uint32_t value);
    // profile(on) of script, while enabled: the backend's script sections.
    void setProfiling(bool on) override;
    void methodEntered(const MethodInfoBase* method);
    void methodExited();
    void exceptionCaught(const MethodInfoBase* method);
    // A movie's URL before its script's initialiser runs; a URL equal to
    // the previous one writes nothing.
    void sourceChanged(const char* url);
    void recordMarkA();
    void recordMarkB();
    void recordMarkC(int32_t value);

    // Whether an event is recorded now: the backend still profiles and the
    // core's sampler (if any) is not sampling.
    bool liveGate() const;
    // The backend's frame and renderer switches as they were at construction.
    bool frameProfiling() const { return m_frameProfiling; }
    bool rendererProfiling() const { return m_rendererProfiling; }

private:
    bool creatingToplevel() const;
    // An entry's or a catch's name pair (declaring type, method name).
    void recordMethod(const MethodInfoBase* method, bool caught);
    std::string textOf(String* text) const;
    std::string declaringTypeOf(const MethodInfoBase* method) const;

    AvmCore* m_core;
    ::Profiler* m_backend;
    bool m_profilingWanted;
    bool m_frameProfiling;
    bool m_rendererProfiling;
};

}  // namespace tolvane
