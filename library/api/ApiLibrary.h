// The API class library's entry: registers the generated API block
// (descriptor and native tables) with the player's core, whose
// loadPlayerGlobals loads it after the core's own block. Call it before the
// player loads its globals.
#pragma once

namespace tolvane {

void registerApiLibrary();

}  // namespace tolvane
