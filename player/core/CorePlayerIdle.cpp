// The lines of the lower layers' seams whose owners are built later: each
// answers as an idle player does (nothing happens, nothing is found, no
// object is made), grouped by the seam that declares it. Beside each line
// stands its owner: the open issue that builds it ("issue N"), or "owner 0"
// with the reason it stays idle. An owner that fills a line moves it out of
// this file, and the line's row leaves the table of tests/player/core/
// IdleAnswersTest.cpp with it (that test reads this file and holds both to
// the same list).
#include "player/core/CorePlayer.h"
#include "player/foundation/platform/WKMessage.h"

int CoreFoundationAnswers::resetSuspendCount() const { return {}; }  // owner 0: nothing in this player raises the second suspension counter (a reset only clears it)


void* CoreSwfAnswers::defaultCodeContext() { return {}; }  // owner 0: no movie code asks a movie for the core's default code context
bool CoreSwfAnswers::recycleMovieData(uint8_t*, int32_t) { return {}; }  // owner 0: the player keeps no pool of movie data; an owned block is released by its owner
void CoreSwfAnswers::beginMovieContext(coreplayer::View*) {}  // owner 0: the view's copy of the movie context during a seek has no reader
void CoreSwfAnswers::endMovieContext(coreplayer::View*) {}  // owner 0: the view's copy of the movie context during a seek has no reader
void CoreSwfAnswers::markDeviceText(coreplayer::View*) {}  // owner 0: nothing reads a view's device-text mark
uint32_t CoreSwfAnswers::vmNamespaceValue() { return {}; }  // owner 0: the script core keeps no namespace value for a movie's toplevel
void CoreSwfAnswers::setToplevelNamespace(tolvane::Toplevel*, uint32_t) {}  // owner 0: the script core keeps no namespace value for a movie's toplevel
void CoreSwfAnswers::markVersion8Root() {}  // owner 0: the collector has no flag for a version-8 root movie
void CoreSwfAnswers::recordApplicationContent(SObject*) {}  // owner 0: no object of this platform takes it: the application runtime starts from its descriptor
void CoreSwfAnswers::rootLoadResult(const char*, bool, bool) {}  // owner 0: no object of this platform takes it: the application runtime starts from its descriptor
void CoreSwfAnswers::mainViewContextChanged(SecurityContext*) {}  // owner 0: the shell's main view keeps no security context of its own
const void* CoreSwfAnswers::mainViewOwner() { return {}; }  // owner 0: the shell's main view keeps no security context of its own

bool CoreDisplayAnswers::viewVisibleRect(DisplayList*, SRECT*) { return {}; }  // owner 0: the stage view is always shown whole here: no answer draws as the whole view

const char* CoreSecurityAnswers::playerInterfaceUrl() { return {}; }  // owner 0: this platform ships no player-interface content, so no URL names it


