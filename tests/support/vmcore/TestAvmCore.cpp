/*
 * Passes the player's API version tables to the core's setter in a single call.
 */
#include "TestAvmCore.h"

#include "PlayerApiConfiguration.h"

namespace tolvane {

void TestAvmCore::configurePlayerApiVersions()
{
    setApiVersionInfo(player_api::kFirstVersion, player_api::kVersionCount, player_api::kUriCount, player_api::kUris,
                      player_api::kCompatibility);
}

}  // namespace tolvane
