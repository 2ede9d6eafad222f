// The platform globals of the shell: the player they make is the platform
// player.
#pragma once

#include "player/core/globals/CTGlobals.h"

class CTShellGlobals : public CTGlobals {
public:
    CorePlayer* newPlayer(Krgc::GC* gc) override;
};
