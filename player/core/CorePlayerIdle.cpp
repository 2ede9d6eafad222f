// The lines of the lower layers' seams whose owners are built later: each
// answers as an idle player does (nothing happens, nothing is found, no
// object is made), grouped by the seam that declares it. An owner that fills
// a line moves it out of this file; the table test of the idle answers lists
// each line that is left with the issue that replaces it.
#include "player/core/CorePlayer.h"
#include "player/foundation/platform/WKMessage.h"

int CoreFoundationAnswers::resetSuspendCount() const { return {}; }

NativeFunction CoreClassicAnswers::sharedObjectConstructor() { return {}; }
bool CoreClassicAnswers::deleteSharedObjectProperty(ScriptObject*, ScriptAtom) { return {}; }
void CoreClassicAnswers::releaseSharedObjectLink(ScriptObject*, void*) {}
void CoreClassicAnswers::noteSharedObjectChanging(ScriptObject*) {}
void CoreClassicAnswers::noteSharedElementStored(ScriptObject*, ScriptAtom) {}

void* CoreSwfAnswers::defaultCodeContext() { return {}; }
bool CoreSwfAnswers::recycleMovieData(uint8_t*, int32_t) { return {}; }
void CoreSwfAnswers::deleteUrlStream(URLStream*) {}
pellior::CSMTables* CoreSwfAnswers::createCSMTables() { return {}; }
void CoreSwfAnswers::deleteCSMTables(pellior::CSMTables*) {}
void CoreSwfAnswers::beginMovieContext(coreplayer::View*) {}
void CoreSwfAnswers::endMovieContext(coreplayer::View*) {}
void CoreSwfAnswers::setVideoPlayState(SObject*, int) {}
void CoreSwfAnswers::releaseAttachedObject(void*, ScriptThread*) {}
SoundXform* CoreSwfAnswers::soundObjectTransform(ScriptObjectHandle*) { return {}; }
MicrophonePlayback* CoreSwfAnswers::createMicrophonePlayback(MicrophoneInstance*) { return {}; }
void* CoreSwfAnswers::startMicrophonePlayback(MicrophonePlayback*, void*, ScriptThread*, void*) { return {}; }
void* CoreSwfAnswers::microphoneCaptureSource(MicrophoneInstance*) { return {}; }
void CoreSwfAnswers::removeMicrophoneConsumer(MicrophoneInstance*, MicrophonePlayback*, void*) {}
void CoreSwfAnswers::destroyMicrophonePlayback(MicrophonePlayback*) {}
void CoreSwfAnswers::markDeviceText(coreplayer::View*) {}
uint32_t CoreSwfAnswers::vmNamespaceValue() { return {}; }
void CoreSwfAnswers::setToplevelNamespace(tolvane::Toplevel*, uint32_t) {}
void CoreSwfAnswers::readSoundObjectId3(ScriptObjectHandle*, const uint8_t*, int32_t, int32_t) {}
void CoreSwfAnswers::markVersion8Root() {}
bool CoreSwfAnswers::avm1LoadingDisabled() { return {}; }
void CoreSwfAnswers::recordApplicationContent(SObject*) {}
void CoreSwfAnswers::rootLoadResult(const char*, bool, bool) {}
void CoreSwfAnswers::mainViewContextChanged(SecurityContext*) {}
const void* CoreSwfAnswers::mainViewOwner() { return {}; }
tolvane::ScriptObject* CoreSwfAnswers::soundCounterpart(ScriptObject*) { return {}; }
bool CoreSwfAnswers::soundLoadCompleted(ScriptObject*) { return {}; }
void CoreSwfAnswers::pushNetStreamFileData(ScriptPlayer*, const uint8_t*, int32_t, int64_t) {}


bool CoreDisplayAnswers::viewVisibleRect(DisplayList*, SRECT*) { return {}; }
void CoreDisplayAnswers::redrawCachedMatrixBitmap(tolvane::ScriptObject*, DisplayRenderState*) {}
void CoreDisplayAnswers::richEditChanged(RichEdit*, uint32_t, uint8_t*, bool) {}
void CoreDisplayAnswers::attachVideoStream(SObject*) {}
void CoreDisplayAnswers::destroyBlendShader(void*) {}



const char* CoreSecurityAnswers::playerInterfaceUrl() { return {}; }
const char* CoreSecurityAnswers::applicationObjectString(int) { return {}; }

