// The tests' cores record the player's own API version configuration: the
// one table the player's core installs.
#pragma once

#include "player/core/script/PlayerApiVersions.h"
