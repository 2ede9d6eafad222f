/*
 * Construction installs the sound output and the shell's answers, so both are in place before
 * newPlayer can be called.
 */
#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/platform/ShellAnswers.h"

#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTSoundOutput.h"

CTShellGlobals::CTShellGlobals()
{
    CTSoundOutput::installOn(*this);
    installShellAnswers();
}

CorePlayer* CTShellGlobals::newPlayer(Krgc::GC* gc)
{
    return new CTPlayer(this, gc);
}
