// The lines of the lower layers' seams whose owners are built later: each
// answers as an idle player does (nothing happens, nothing is found, no
// object is made), grouped by the seam that declares it. An owner that fills
// a line moves it out of this file; the table test of the idle answers lists
// each line that is left with the issue that replaces it.
#include "player/core/CorePlayer.h"
#include "player/foundation/platform/WKMessage.h"

int CorePlayer::resetSuspendCount() const { return {}; }

NativeFunction CorePlayer::sharedObjectConstructor() { return {}; }
bool CorePlayer::deleteSharedObjectProperty(ScriptObject*, ScriptAtom) { return {}; }
void CorePlayer::releaseSharedObjectLink(ScriptObject*, void*) {}
void CorePlayer::noteSharedObjectChanging(ScriptObject*) {}
void CorePlayer::noteSharedElementStored(ScriptObject*, ScriptAtom) {}

void* CorePlayer::defaultCodeContext() { return {}; }
bool CorePlayer::recycleMovieData(uint8_t*, int32_t) { return {}; }
void CorePlayer::deleteUrlStream(URLStream*) {}
pellior::CSMTables* CorePlayer::createCSMTables() { return {}; }
void CorePlayer::deleteCSMTables(pellior::CSMTables*) {}
void CorePlayer::beginMovieContext(coreplayer::View*) {}
void CorePlayer::endMovieContext(coreplayer::View*) {}
void CorePlayer::setVideoPlayState(SObject*, int) {}
void CorePlayer::releaseAttachedObject(void*, ScriptThread*) {}
SoundXform* CorePlayer::soundObjectTransform(ScriptObjectHandle*) { return {}; }
MicrophonePlayback* CorePlayer::createMicrophonePlayback(MicrophoneInstance*) { return {}; }
void* CorePlayer::startMicrophonePlayback(MicrophonePlayback*, void*, ScriptThread*, void*) { return {}; }
void* CorePlayer::microphoneCaptureSource(MicrophoneInstance*) { return {}; }
void CorePlayer::removeMicrophoneConsumer(MicrophoneInstance*, MicrophonePlayback*, void*) {}
void CorePlayer::destroyMicrophonePlayback(MicrophonePlayback*) {}
void CorePlayer::markDeviceText(coreplayer::View*) {}
uint32_t CorePlayer::vmNamespaceValue() { return {}; }
void CorePlayer::setToplevelNamespace(tolvane::Toplevel*, uint32_t) {}
void CorePlayer::readSoundObjectId3(ScriptObjectHandle*, const uint8_t*, int32_t, int32_t) {}
void CorePlayer::markVersion8Root() {}
bool CorePlayer::avm1LoadingDisabled() { return {}; }
void CorePlayer::recordApplicationContent(SObject*) {}
void CorePlayer::rootLoadResult(const char*, bool, bool) {}
void CorePlayer::mainViewContextChanged(SecurityContext*) {}
const void* CorePlayer::mainViewOwner() { return {}; }
tolvane::ScriptObject* CorePlayer::soundCounterpart(ScriptObject*) { return {}; }
bool CorePlayer::soundLoadCompleted(ScriptObject*) { return {}; }
void CorePlayer::pushNetStreamFileData(ScriptPlayer*, const uint8_t*, int32_t, int64_t) {}


bool CorePlayer::viewVisibleRect(DisplayList*, SRECT*) { return {}; }
void CorePlayer::redrawCachedMatrixBitmap(tolvane::ScriptObject*, DisplayRenderState*) {}
void CorePlayer::richEditChanged(RichEdit*, uint32_t, uint8_t*, bool) {}
void CorePlayer::attachVideoStream(SObject*) {}
void CorePlayer::destroyBlendShader(void*) {}



const char* CorePlayer::playerInterfaceUrl() { return {}; }
const char* CorePlayer::applicationObjectString(int) { return {}; }

