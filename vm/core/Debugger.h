// What the core asks of an attached debugger and profiler. The player
// supplies both (or neither); their operations may be empty.
#pragma once

namespace tolvane {

class Exception;

class Debugger {
public:
    virtual ~Debugger() = default;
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
