// The platform globals of the shell: the player they make is the platform
// player, and their mixer records into the run's WAV file when one is set.
#pragma once

#include "player/core/globals/CTGlobals.h"

class CTShellGlobals : public CTGlobals {
public:
    CTShellGlobals();
    CorePlayer* newPlayer(Krgc::GC* gc) override;
};
