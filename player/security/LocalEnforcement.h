// Reading and setting the local-file enforcement of the player's globals.
// The first sandbox decision reads it, which freezes it: a later setting has
// no effect.
#pragma once

#include "player/foundation/platform/LocalSecurityEnforcement.h"

// Marks the value set and locked and returns it.
bool readLocalSecurityEnforcement(LocalSecurityEnforcement& enforcement);
// Stores the value unless locked and marks it set.
void setLocalSecurityEnforcement(LocalSecurityEnforcement& enforcement, bool enforce);
