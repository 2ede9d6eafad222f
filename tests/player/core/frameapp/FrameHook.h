// What the frame-broadcast tests read of their movie's compiled code: how
// many "enterFrame" events the document class received.
#pragma once

namespace tolvane::aot::coreframe {

extern int enterFrameEvents;

}  // namespace tolvane::aot::coreframe
