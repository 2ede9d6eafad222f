// Ending the process with a status, as the shell does at termination: the
// standard streams are flushed first so that nothing written is lost.
#pragma once

namespace host {

[[noreturn]] void processExit(int status);

}  // namespace host
