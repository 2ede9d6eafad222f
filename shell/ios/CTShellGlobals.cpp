#include "shell/ios/CTShellGlobals.h"

#include "shell/ios/CTPlayer.h"

CorePlayer* CTShellGlobals::newPlayer(Krgc::GC* gc)
{
    return new CTPlayer(this, gc);
}
