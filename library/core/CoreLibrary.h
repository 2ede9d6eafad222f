// The core class library's entry: registers the generated builtin block
// (descriptor and native tables) with the virtual machine, which starts every
// core on it (AvmCore::initBuiltinPool). Call it before the first core starts.
#pragma once

namespace tolvane {

void registerCoreLibrary();

}  // namespace tolvane
