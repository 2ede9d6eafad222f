// What the core asks of an attached debugger and profiler. The player
// supplies both (or neither); their operations may be empty.
//
// A debugger made for a core (AvmCore::createDebugger) starts with the
// record below: the host's mode word, the start time, no current source and
// no current position, an empty list of the blocks' debugging records and an
// empty table of pools. Embedders that only listen to the hooks may make one
// without a core.
#pragma once

#include "vm/gc/GCHashtable.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/tables/List.h"

#include <cstdint>
#include <memory>

namespace tolvane {

class AbcFile;
class AvmCore;
class CallStackEntry;
class Exception;
class MethodInfoBase;
class PoolObject;
class ScriptBuffer;
class ScriptObject;
class SourceFile;

class Debugger {
public:
    // Room in the list of blocks' records at the start.
    static constexpr uint32_t kInitialFileCapacity = 128;

    Debugger() = default;
    Debugger(AvmCore* core, int32_t mode);
    virtual ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // A block was loaded: its pool and its bytes.
    virtual void processAbc(PoolObject*, ScriptBuffer*) {}
    // The debugging record of a compiled block: the debugger enters the pool
    // in its table of pools and the file in its list of files.
    virtual void addAbcFile(PoolObject*, AbcFile*) {}
    // Told of an exception before it unwinds; willBeCaught says whether a
    // handler will take it. True means the debugger reported it.
    virtual bool filterException(Exception* exception, bool willBeCaught) = 0;
    // Two further hooks with one integer argument; empty.
    virtual void stepHook(int32_t) {}
    virtual void lineHook(int32_t) {}
    // The work of a method's entry and exit on the debugging path; they
    // answer their argument.
    virtual uintptr_t enterMethod(uintptr_t frame) { return frame; }
    virtual uintptr_t exitMethod(uintptr_t frame) { return frame; }
    // Script asked to stop in the debugger (enterDebugger()); a debugger
    // that cannot halt the running code does nothing.
    virtual void enterDebugger() {}

    AvmCore* core() const { return m_core; }
    int32_t mode() const { return m_mode; }
    // Milliseconds since 1970 when the debugger was made.
    int64_t startTime() const { return m_startTime; }
    SourceFile* currentSource() const { return m_currentSource; }
    // The current line, the line of the last stop, the frame depth of a step
    // and the position a step started from; -1 while none is set.
    int32_t position(uint32_t which) const { return m_positions[which]; }
    static constexpr uint32_t kPositionCount = 4;
    const List<AbcFile*>& abcFiles() const { return m_abcFiles; }
    const Krgc::GCHashtable& pools() const { return m_pools; }

    // Method-trace settings content reads and writes (zinth.trace.Trace):
    // the console's level starts at the mode the core was started with, the
    // listener's at 0 (off), and the listener function at null. A debugger
    // made for a core keeps the listener marked through a root of its own.
    int32_t consoleTraceLevel = 0;
    int32_t listenerTraceLevel = 0;
    Krgc::RCPtr<ScriptObject*> traceListener;

private:
    std::unique_ptr<Krgc::GCRoot> m_listenerRoot;
    int32_t m_mode = 0;
    int32_t m_stepState = 0;
    int32_t m_breakState = 0;
    SourceFile* m_currentSource = nullptr;
    int64_t m_startTime = 0;
    int32_t m_positions[kPositionCount] = {-1, -1, -1, -1};
    AvmCore* m_core = nullptr;
    // In system memory: the records are kept alive by their pools.
    List<AbcFile*> m_abcFiles;
    Krgc::GCHashtable m_pools;
};

class Profiler {
public:
    virtual ~Profiler() = default;
    virtual bool isEnabled() const = 0;
    // A catch block is entered in the method of a call-stack entry's
    // profiler record.
    virtual void notifyCatch(void* profilerRecord) = 0;
    // A method of a debugging entry (its call-stack entry) is entered, or
    // left; the profiler may keep its record in the entry.
    virtual void notifyMethodEntry(const MethodInfoBase* method, CallStackEntry* frame) = 0;
    virtual void notifyMethodExit(const MethodInfoBase* method, CallStackEntry* frame) = 0;
    // Script turned profiling on or off (profile(on)); asked only while the
    // profiler is enabled.
    virtual void setProfiling(bool on) { (void)on; }
};

}  // namespace tolvane
