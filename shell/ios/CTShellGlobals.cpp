#include "shell/ios/CTShellGlobals.h"

#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTSoundOutput.h"

CTShellGlobals::CTShellGlobals()
{
    CTSoundOutput::installOn(*this);
}

CorePlayer* CTShellGlobals::newPlayer(Krgc::GC* gc)
{
    return new CTPlayer(this, gc);
}
