// The redraw request of the input and timer events' updateAfterEvent.
#pragma once

namespace tolvane {

class EventObject;

// Sets the player's request to redraw right after the dispatch of the event
// under way (the raising helper redraws and clears it).
void requestRedrawAfterEvent(EventObject* event);

}  // namespace tolvane
