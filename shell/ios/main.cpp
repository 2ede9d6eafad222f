// The product executable: the shell's process entry with the application
// runtime, the application's compiled block installed and its movie given
// to the platform player before the first movie loads.
#include "application/ApplicationBlock.h"
#include "application/RootMovie.h"
#include "shell/ios/CTCommandLine.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/runtime/OXURuntime.h"

int main(int argc, char** argv)
{
    tolvane::aot::app::installApplicationBlock();
    CTPlayer::setEmbeddedRootMovie(tolvane::aot::app::rootMovieSection());
    return ctMain(argc, argv, []() -> CTShellRuntime* { return runtime::OXURuntime::instance(); });
}
