// Exceptions in compiled code.
//
// A raise anywhere in the machine stores the exception record in the core and
// unwinds the machine stack as a C++ exception that carries nothing
// (ScriptErrorUnwind, vm/core/Exception.h). A compiled try block is an
// ExceptionFrame armed around the guarded code; its C++ catch restores the
// core (aotBeginCatch: exception-frame chain head, code context with the
// sampler told, method-frame chain head, alloca top, in that order), reads
// the thrown Atom from the core, tests it against the catch's type and
// passes it on (aotRethrow) when it does not match. The unwinder does the
// work that a jump buffer, a site word and a saved stack pointer would do:
// there is no process-wide jump-buffer pointer to keep.
//
// The shape of a compiled try/catch, as hand-written bodies write it:
//
//     CompiledTry guarded(env);
//     try {
//         ...try body...
//     } catch (const ScriptErrorUnwind&) {
//         Atom caught = guarded.enterCatch(typeErrorTraits);   // rethrows on no match
//         ...handler...
//     }
//     guarded.leave();                                         // also run by the destructor
//
// or, for one handler, CompiledTry::run(env, catchType, body, handler).
#pragma once

#include "vm/core/Atom.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"

#include <cstdint>
#include <utility>

namespace tolvane {

class AvmCore;
class MethodEnv;
class Namespace;
class ScriptObject;
class String;
class Toplevel;
class Traits;

// Restores the core for a catch of frame (ExceptionFrame::beginCatch).
void aotBeginCatch(ExceptionFrame* frame);
// Leaves a try statement normally (ExceptionFrame::endTry): exception-frame
// chain head, alloca top and method-frame chain head as saved. Nothing for
// a frame whose core is not set or that a catch already restored.
void aotRestoreAfterCatch(ExceptionFrame* frame);
// Throws the thrown Atom of the core's current exception again.
[[noreturn]] void aotRethrow(AvmCore* core);
// The throw statement.
[[noreturn]] void aotThrow(AvmCore* core, Atom value);
// Answers value; compiled code passes a caught value through it so that the
// value is read after the unwind from memory.
Atom aotPassThrough(Atom value);

// Unrecoverable failure of the exception machinery: the hook when one is set,
// else the text on standard output; the output is flushed and the process
// ends with abort(). Nothing in the system sets the hook.
using AotFatalHook = void (*)(const char* text);
extern AotFatalHook aotFatalHook;
[[noreturn]] void aotFatal(const char* text);
// The text compiled code ends with when the catch machinery itself fails.
inline constexpr const char* kThrowFailedText = "throw failed";

// TypeError 1009 through the toplevel's TypeError class; VerifyError 1107
// when that class cannot be obtained.
[[noreturn]] void throwNullReceiverError(Toplevel* toplevel);
// Returns when value is above the undefined Atom; else TypeError 1010 for
// undefined and 1009 for the null Atoms, in env's toplevel.
void throwNullOrUndefinedReceiverError(MethodEnv* env, Atom value);

class CompiledTry {
public:
    // Arms the frame on env's core (ExceptionFrame::beginTry).
    explicit CompiledTry(MethodEnv* env);
    ~CompiledTry() { leave(); }
    CompiledTry(const CompiledTry&) = delete;
    CompiledTry& operator=(const CompiledTry&) = delete;

    // Called first in the C++ catch: restores the core and answers the
    // thrown value. With a catch type, a value not of that type is thrown
    // on to the next handler.
    Atom enterCatch(Traits* catchType = nullptr);
    // Whether the core's current exception is of type (null: any).
    bool caughtIsOfType(Traits* type) const;
    // The scope object of a catch block: Traits for one variable named name
    // in ns (typed by the exception entry's type index at typePos, untyped
    // when null) with the caught value in its slot 0. A raise while it is
    // being built ends the process with "throw failed".
    ScriptObject* catchScope(Atom caught, String* name, Namespace* ns, const uint8_t* typePos = nullptr);
    // Leaves the try statement (aotRestoreAfterCatch).
    void leave() { aotRestoreAfterCatch(&m_frame); }

    ExceptionFrame& frame() { return m_frame; }
    MethodEnv* env() const { return m_env; }

    // Runs body in a try whose one handler takes values of catchType (null:
    // any); handler(caught) runs after the core is restored. Answers whether
    // body completed.
    template <class Body, class Handler>
    static bool run(MethodEnv* env, Traits* catchType, Body&& body, Handler&& handler);

private:
    MethodEnv* m_env;
    ExceptionFrame m_frame;
};

template <class Body, class Handler>
bool CompiledTry::run(MethodEnv* env, Traits* catchType, Body&& body, Handler&& handler)
{
    CompiledTry guarded(env);
    try {
        std::forward<Body>(body)();
    } catch (const ScriptErrorUnwind&) {
        const Atom caught = guarded.enterCatch(catchType);
        std::forward<Handler>(handler)(caught);
        guarded.leave();
        return false;
    }
    guarded.leave();
    return true;
}

}  // namespace tolvane
