// The record of a try block on the machine stack. Code that must survive an
// ActionScript error (natives that call back into script, event dispatch,
// the verifier, script entry, compiled try blocks) opens a frame, links it
// into the core and runs its body; a raise stores the exception record in
// the core and unwinds to the innermost frame as a C++ exception
// (ScriptErrorUnwind), whose owner restores the core's state and handles,
// reports or rethrows the error.
//
// The idiom (ExceptionFrame::run wraps it):
//
//     ExceptionFrame frame;
//     frame.beginTry(core);
//     try {
//         ...body...
//     } catch (const ScriptErrorUnwind&) {
//         frame.beginCatch();
//         Exception* exception = core->exception;
//         ...handle, report or rethrow...
//     }
//     frame.endTry();   // also run by the destructor
//
// Only ScriptErrorUnwind may be caught here: the collector's out-of-memory
// unwind (Krgc::OutOfMemoryUnwind) must pass every frame on its way to the
// heap entry frame; the destructor still restores the core on that way.
#pragma once

#include "vm/core/Exception.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class CallStackEntry;
class MethodFrame;

class ExceptionFrame {
public:
    // What the owner does with an exception, as the debugger's walk reads it.
    enum CatchAction : int32_t {
        // The owner handles the exception and drops it.
        kCatchAndDrop = 0,
        // The owner handles it.
        kCatch = 1,
        // The owner reports it as an uncaught error.
        kReportAsUncaught = 2,
        // The owner restores the core and rethrows.
        kRethrow = 3,
        // Script code above this frame may catch it (the default).
        kScriptHandlers = 4,
    };

    // Where a throw goes when a frame's escape word is set; none registered
    // ends the process. Compiled code may register one around its own regions.
    using EscapeHandler = void (*)();
    static EscapeHandler escapeHandler;

    ExceptionFrame() = default;
    ~ExceptionFrame() { endTry(); }
    ExceptionFrame(const ExceptionFrame&) = delete;
    ExceptionFrame& operator=(const ExceptionFrame&) = delete;

    // Links the frame as the core's innermost and saves the state a catch
    // restores. The outermost frame first lets the core set its stack limit.
    void beginTry(AvmCore* core);
    // Unlinks the frame and restores the call stack, the method frames and
    // the alloca top as they were at beginTry.
    void beginCatch();
    // Unlinks the frame when its try block ends (nothing after beginCatch,
    // nothing for a frame never begun). The call stack is not touched.
    void endTry();
    // Stores the record in the core and unwinds to this frame.
    [[noreturn]] void throwException(Exception* exception);

    // Runs body inside the frame begun on core; when a raise reaches the
    // frame, restores the core and runs handler(core->exception). Answers
    // whether body completed.
    template <class Body, class Handler>
    bool run(AvmCore* core, Body&& body, Handler&& handler);

    AvmCore* core = nullptr;
    ExceptionFrame* prevFrame = nullptr;
    MethodFrame* savedMethodFrame = nullptr;
    void* savedAllocaTop = nullptr;
    CallStackEntry* savedCallStack = nullptr;
    int32_t catchAction = kScriptHandlers;
    // Non-zero: a throw does not unwind into this frame (see escapeHandler).
    int32_t escape = 0;

private:
    void restoreAllocaTop();
    // The core's exception record after beginCatch.
    Exception* caughtException() const;
    bool m_linked = false;
};

template <class Body, class Handler>
bool ExceptionFrame::run(AvmCore* owner, Body&& body, Handler&& handler)
{
    beginTry(owner);
    try {
        body();
    } catch (const ScriptErrorUnwind&) {
        beginCatch();
        handler(caughtException());
        endTry();
        return false;
    }
    endTry();
    return true;
}

}  // namespace tolvane
