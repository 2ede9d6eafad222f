// What the core asks of an attached debugger and profiler. The player
// supplies both (or neither); their operations may be empty.
#pragma once

namespace tolvane {

class AbcFile;
class Exception;
class PoolObject;
class ScriptBuffer;

class Debugger {
public:
    virtual ~Debugger() = default;
    // A block was loaded: its pool and its bytes.
    virtual void processAbc(PoolObject*, ScriptBuffer*) {}
    // The debugging record of a compiled block: the debugger enters the pool
    // in its table of pools and the file in its list of files.
    virtual void addAbcFile(PoolObject*, AbcFile*) {}
    // Told of an exception before it unwinds; willBeCaught says whether a
    // handler will take it. True means the debugger reported it.
    virtual bool filterException(Exception* exception, bool willBeCaught) = 0;
};

class Profiler {
public:
    virtual ~Profiler() = default;
    virtual bool isEnabled() const = 0;
    // A catch block is entered in the method of a call-stack entry's
    // profiler record.
    virtual void notifyCatch(void* profilerRecord) = 0;
};

}  // namespace tolvane
