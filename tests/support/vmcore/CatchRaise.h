// Runs a body inside an exception frame of a core and answers the value a
// raise in it threw (nothing when the body returned): the test form of a
// guarded call.
#pragma once

#include "vm/core/AvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"

#include <optional>

namespace tolvane {

template <class Body>
std::optional<Atom> catchRaise(AvmCore* core, Body&& body)
{
    ExceptionFrame frame;
    frame.catchAction = ExceptionFrame::kCatch;
    frame.beginTry(core);
    try {
        body();
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        return core->exception->atom;
    }
    frame.endTry();
    return std::nullopt;
}

}  // namespace tolvane
