/*
 * Keeps one global pointer to the installed execution manager; setting it replaces the previous
 * one.
 */
#include "vm/objects/MethodExecution.h"

namespace tolvane {

namespace {

MethodExecution* s_execution = nullptr;

}  // namespace

MethodExecution* methodExecution()
{
    return s_execution;
}

void setMethodExecution(MethodExecution* execution)
{
    s_execution = execution;
}

}  // namespace tolvane
