// The product executable: the shell's process entry. The application
// runtime that plays the movie is not part of the build yet; the delegate
// runs without one.
#include "shell/ios/CTCommandLine.h"

int main(int argc, char** argv)
{
    return ctMain(argc, argv, nullptr);
}
