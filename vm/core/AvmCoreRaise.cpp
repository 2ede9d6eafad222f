// The raise path: exception records, the debugger's walk that decides
// whether an exception will be caught, the script handler search, the funnel
// of formatted errors and the stack check.
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Debugger.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/ExceptionHandler.h"
#include "vm/core/MethodInfoBase.h"
#include "vm/core/RegExpMatchContext.h"
#include "vm/core/ScriptObjectBase.h"
#include "vm/core/StackTrace.h"

#include "vm/objects/TraitsPrinting.h"
#include "vm/values/strings/OutputStream.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/String.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolvane {

namespace {

// Standard error as a stream, for the report of an uncaught error.
class StandardErrorStream final : public OutputStream {
public:
    int32_t writeText(const char* text) override { return write(text, static_cast<int32_t>(std::strlen(text))); }
    int32_t write(const void* bytes, int32_t count) override
    {
        // An item size of 1 makes the result a byte count, which is lower than the requested count
        // if the write fails part way.
        return static_cast<int32_t>(std::fwrite(bytes, 1, static_cast<size_t>(count), stderr));
    }
};

}  // namespace

StackTrace* AvmCore::newStackTrace()
{
    return StackTrace::capture(this);
}

void AvmCore::throwAtom(Atom value)
{
    throwException(Exception::create(this, value));
}

void AvmCore::throwFormattedError(ScriptObjectBase* errorClass, int32_t id, String* s1, String* s2, String* s3)
{
    String* message = formatErrorMessage(id, s1, s2, s3);
    // Slot 0 is the receiver's place and is null because the object does not exist yet. The count
    // of 2 given to construct covers only the message and the id.
    Atom argv[3] = {kNullObjectAtom, message->toAtom(), intToAtom(id)};
    throwAtom(errorClass->construct(2, argv));
}

// Lets the debugger see the exception while the frames and call stack are still whole, then hands
// it to the innermost frame. Control does not come back to the caller.
void AvmCore::throwException(Exception* exception)
{
    // The flag marks a record the debugger has already handled, so throwing the same record again,
    // as runScriptEntry does, does not report it twice.
    if (debugger && !(exception->flags & Exception::kSeenByDebugger)) {
        exception->flags |= Exception::kSeenByDebugger;
        const bool willBeCaught = willExceptionBeCaught(exception);
        // An exception that will be caught reaches the debugger only when reportCaughtExceptions
        // is set. If it is held back here, or filterException answers false, the mark is removed
        // and a later throw of the same record asks again.
        if (willBeCaught && !reportCaughtExceptions)
            exception->flags &= ~Exception::kSeenByDebugger;
        else if (!debugger->filterException(exception, willBeCaught))
            exception->flags &= ~Exception::kSeenByDebugger;
    }
    // Without a frame nothing can take the exception: report it instead of
    // unwinding into nowhere.
    if (!exceptionFrame)
        reportUncaughtException(exception);
    // The frame is non-null here, since reportUncaughtException ends in an abort.
    exceptionFrame->throwException(exception);
}

// Predicts the outcome without unwinding anything. Frames are read from the innermost outwards,
// and the first one that decides gives the answer; if none does, the exception counts as uncaught.
bool AvmCore::willExceptionBeCaught(Exception* exception)
{
    for (const ExceptionFrame* frame = exceptionFrame; frame; frame = frame->prevFrame) {
        switch (frame->catchAction) {
        case ExceptionFrame::kCatchAndDrop:
        case ExceptionFrame::kCatch:
            return true;
        case ExceptionFrame::kReportAsUncaught:
            return false;
        case ExceptionFrame::kScriptHandlers:
            // This leaves the switch and goes on to the call stack search below, whereas the
            // default case moves straight to the next outer frame. A kRethrow frame takes the
            // default path, as it only passes the exception on.
            break;
        default:
            continue;
        }
        for (const CallStackEntry* entry = callStack; entry; entry = entry->previous) {
            const MethodInfoBase* method = entry->method;
            if (!method)
                continue;
            // Compiled methods handle their own catch blocks.
            if (method->isCompiledAhead() && entry->position)
                return true;
            // A handler can only be matched against a current, non-zero position; entries without
            // one are passed over.
            if (method->isNative() || !method->exceptionHandlers() || !entry->position || !*entry->position)
                continue;
            int32_t index;
            if (findScriptHandler(method, *entry->position, exception, &index))
                return true;
        }
    }
    return false;
}

// Returns the first handler in table order that covers the position and accepts the thrown value's
// type, so the order of the table decides between overlapping ranges. On failure the result is
// null and the index stays -1.
const ExceptionHandler* AvmCore::findScriptHandler(const MethodInfoBase* method, intptr_t position,
                                                   const Exception* exception, int32_t* index)
{
    *index = -1;
    // Such an exception passes every script handler, including those that accept any type.
    if (exception->flags & Exception::kNotCatchable)
        return nullptr;
    const ExceptionHandlerTable* table = method->exceptionHandlers();
    if (!table)
        return nullptr;
    for (int32_t i = 0; i < table->count; ++i) {
        const ExceptionHandler& handler = table->handlers()[i];
        // The range is half open: a handler from 10 to 20 covers position 19 but not 20.
        if (position < handler.from || position >= handler.to || !atomIsOfType(exception->atom, handler.traits))
            continue;
        if (settings.verboseFlags) {
            console.writeCString("enter ");
            method->print(console);
            console.writeCString(" catch ");
            if (handler.traits)
                printTraits(console, handler.traits, false);
            else
                console.writeChar('*');
            console.writeChar('\n');
        }
        *index = i;
        return &handler;
    }
    return nullptr;
}

void AvmCore::reportUncaughtException(Exception* exception)
{
    StandardErrorStream stream;
    PrintWriter out(&stream, this);
    out.writeCString("Uncaught ActionScript error: ").writeAtom(exception->atom).writeChar('\n');
    // The flush comes first because abort is not required to write out buffered streams.
    std::fflush(stderr);
    std::abort();
}

// Works on the core of the current match context, not on this object. With no context there is no
// limit to compare with, and the check does nothing.
void AvmCore::checkStackDepth()
{
    const RegExpMatchContext* context = RegExpMatchContext::current();
    if (!context)
        return;
    AvmCore* core = context->core;
    // The address of this frame stands in for the stack pointer. The stack grows downwards, so an
    // address at or above the limit still has room.
    const auto stackPointer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (stackPointer >= core->stackLimit)
        return;
    // The reason is cleared before the handler runs, so a check made during the handler does not
    // take the same request a second time.
    if (const uintptr_t reason = core->interruptReason) {
        core->interruptReason = 0;
        core->handleInterrupt(context->toplevel, static_cast<int32_t>(reason));
    }
    core->stackOverflow(context->toplevel);
}

}  // namespace tolvane
