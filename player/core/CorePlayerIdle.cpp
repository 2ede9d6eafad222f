// The lines of the lower layers' seams whose owners are built later: each
// answers as an idle player does (nothing happens, nothing is found, no
// object is made), grouped by the seam that declares it. An owner that fills
// a line moves it out of this file; the table test of the idle answers lists
// each line that is left with the issue that replaces it.
#include "player/core/CorePlayer.h"
#include "player/foundation/platform/WKMessage.h"

int CorePlayer::resetSuspendCount() const { return {}; }
void CorePlayer::notifyMainThread(NetworkASync*) {}

ScriptObject* CorePlayer::defaultScopeObject() { return {}; }
void CorePlayer::setNameProperty(ScriptThread*, ScriptAtom) {}
void CorePlayer::getCurrentRoot(ScriptThread*, SObject**, SObject**) {}
ScriptObject* CorePlayer::registeredClassFor(ScriptThread*) { return {}; }
void CorePlayer::runConstructEvent(ScriptThread*) {}
bool CorePlayer::timelineHasLevelRecord(ScriptThread*) { return {}; }
bool CorePlayer::timelineHasBehaviors(ScriptThread*) { return {}; }
ScriptObject* CorePlayer::timelineQueuedProperties(ScriptThread*) { return {}; }
void CorePlayer::clearTimelineQueuedProperties(ScriptThread*) {}
NativeFunction CorePlayer::netConnectionConstructor() { return {}; }
NativeFunction CorePlayer::sharedObjectConstructor() { return {}; }
bool CorePlayer::deleteSharedObjectProperty(ScriptObject*, ScriptAtom) { return {}; }
void CorePlayer::releaseSharedObjectLink(ScriptObject*, void*) {}
void CorePlayer::noteSharedObjectChanging(ScriptObject*) {}
void CorePlayer::noteSharedElementStored(ScriptObject*, ScriptAtom) {}

void* CorePlayer::defaultCodeContext() { return {}; }
bool CorePlayer::recycleMovieData(uint8_t*, int32_t) { return {}; }
void CorePlayer::deleteUrlStream(URLStream*) {}
int32_t CorePlayer::nextRootNumber() { return {}; }
int CorePlayer::dispatchClassicClipEvent(ScriptObject*, uint32_t, int32_t, bool, ActionList*) { return {}; }
pellior::CSMTables* CorePlayer::createCSMTables() { return {}; }
void CorePlayer::deleteCSMTables(pellior::CSMTables*) {}
void CorePlayer::beginMovieContext(coreplayer::View*) {}
void CorePlayer::endMovieContext(coreplayer::View*) {}
void CorePlayer::setVideoPlayState(SObject*, int) {}
bool CorePlayer::soundEnabled() { return {}; }
bool CorePlayer::hasSoundMixer() { return {}; }
void CorePlayer::repointMixerChannels(ScriptThread*, ScriptThread*) {}
void CorePlayer::syncWithMixer() {}
void CorePlayer::enterMixerLock() {}
void CorePlayer::leaveMixerLock() {}
void CorePlayer::releaseAttachedObject(void*, ScriptThread*) {}
void CorePlayer::stopCharacterSound(SCharacter*) {}
CSoundChannel* CorePlayer::createSoundChannel(SecurityContext*) { return {}; }
void CorePlayer::retainSoundChannel(CSoundChannel*) {}
void CorePlayer::releaseSoundChannel(CSoundChannel*) {}
void CorePlayer::removeChannelFromMixer(CSoundChannel*) {}
void CorePlayer::setChannelFormat(CSoundChannel*, int32_t*) {}
void CorePlayer::setChannelSampleCount(CSoundChannel*, int32_t) {}
void CorePlayer::setChannelStream(CSoundChannel*, ScriptThread*) {}
int32_t CorePlayer::addChannelToMixer(CSoundChannel*, int) { return {}; }
void CorePlayer::setChannelSound(CSoundChannel*, SoundDataRecord*, ScriptThread*) {}
void CorePlayer::setChannelTransform(CSoundChannel*, SoundXform*) {}
void CorePlayer::applySoundInfo(CSoundChannel*, const SoundInfo&) {}
void CorePlayer::addStreamingSound(ScriptThread*) {}
void CorePlayer::removeStreamingSound(ScriptThread*) {}
double CorePlayer::soundBufferSeconds() { return {}; }
void CorePlayer::setChannelBlock(CSoundChannel*, int32_t, int32_t, bool) {}
bool CorePlayer::channelHasTransform(CSoundChannel*) { return {}; }
SoundXform* CorePlayer::soundObjectTransform(ScriptObjectHandle*) { return {}; }
bool CorePlayer::setupChannelDecoder(CSoundChannel*, SoundDataRecord*, bool, bool) { return {}; }
void CorePlayer::resetChannelDecodePosition(CSoundChannel*) {}
int32_t CorePlayer::channelSkipSamples(CSoundChannel*) { return {}; }
void CorePlayer::setChannelSkipSamples(CSoundChannel*, int32_t) {}
int32_t CorePlayer::channelBlockSamples(CSoundChannel*) { return {}; }
void CorePlayer::skipChannelOutput(CSoundChannel*, int32_t) {}
MicrophonePlayback* CorePlayer::createMicrophonePlayback(MicrophoneInstance*) { return {}; }
void* CorePlayer::startMicrophonePlayback(MicrophonePlayback*, void*, ScriptThread*, void*) { return {}; }
void* CorePlayer::microphoneCaptureSource(MicrophoneInstance*) { return {}; }
void CorePlayer::removeMicrophoneConsumer(MicrophoneInstance*, MicrophonePlayback*, void*) {}
void CorePlayer::destroyMicrophonePlayback(MicrophonePlayback*) {}
// Until the live speakers are served the message is dropped (it is owned here).
int32_t CorePlayer::playTimelineAudio(ScriptThread*, CoreSpeaker**, WKMessage* message, const void*) {
    deleteMessage(message);
    return {};
}
void CorePlayer::releaseFontData(SCharacter*) {}
void CorePlayer::markDeviceText(coreplayer::View*) {}
uint32_t CorePlayer::vmNamespaceValue() { return {}; }
void CorePlayer::setToplevelNamespace(tolvane::Toplevel*, uint32_t) {}
void CorePlayer::readSoundObjectId3(ScriptObjectHandle*, const uint8_t*, int32_t, int32_t) {}
void CorePlayer::markVersion8Root() {}
bool CorePlayer::avm1LoadingDisabled() { return {}; }
const char* CorePlayer::startupVariables() { return {}; }
void CorePlayer::releaseStartupVariables() {}
bool CorePlayer::rootMovieStarted() { return {}; }
void CorePlayer::setRootMovieStarted() {}
void CorePlayer::recordApplicationContent(SObject*) {}
void CorePlayer::rootLoadResult(const char*, bool, bool) {}
SecurityContext* CorePlayer::streamRequestContext(ScriptPlayer*) { return {}; }
const void* CorePlayer::streamParentHint(ScriptPlayer*) { return {}; }
void CorePlayer::failStream(ScriptPlayer*) {}
void CorePlayer::mainViewContextChanged(SecurityContext*) {}
const void* CorePlayer::mainViewOwner() { return {}; }
tolvane::ScriptObject* CorePlayer::soundCounterpart(ScriptObject*) { return {}; }
bool CorePlayer::soundLoadCompleted(ScriptObject*) { return {}; }
coreplayer::View* CorePlayer::streamClientView(ScriptPlayer*) { return {}; }
void CorePlayer::setConvertedFromCodePage() {}
void CorePlayer::pushNetStreamFileData(ScriptPlayer*, const uint8_t*, int32_t, int64_t) {}


bool CorePlayer::viewVisibleRect(DisplayList*, SRECT*) { return {}; }
void CorePlayer::runClassicConstructor(ScriptThread*) {}
void CorePlayer::markForConstruction(ScriptThread*) {}
void CorePlayer::throwScriptError(int32_t) {}
void CorePlayer::dropTimelineReference(tolvane::ScriptObject*) {}
void CorePlayer::subtreeListenerCounts(SObject*, int32_t*, int32_t*) {}
void CorePlayer::rebindContent(tolvane::ScriptObject*, void*) {}
tolvane::ScriptObject* CorePlayer::constructBoundDisplayObject(tolvane::Toplevel*, int, SObject*) { return {}; }
void CorePlayer::reportUncaughtError(tolvane::Toplevel*) {}
void CorePlayer::scriptObjectMemory(tolvane::ScriptObject*, int64_t*, int64_t*) {}
void CorePlayer::redrawCachedMatrixBitmap(tolvane::ScriptObject*, DisplayRenderState*) {}
void CorePlayer::richEditChanged(RichEdit*, uint32_t, uint8_t*, bool) {}
SBitmapCore* CorePlayer::newVideoBitmap(SObject*) { return {}; }
void CorePlayer::retainVideoDecompressor(VideoDecompressor*) {}
void CorePlayer::releaseVideoDecompressor(VideoDecompressor*) {}
void CorePlayer::attachVideoStream(SObject*) {}
void CorePlayer::destroyBlendShader(void*) {}


bool CorePlayer::pushSamplerEntry(const char*) { return {}; }
void CorePlayer::popSamplerEntry() {}
void CorePlayer::takePendingSamples() {}
RawTrianglesShape* CorePlayer::findCachedGPUShape(SCharacter*, uint16_t) { return {}; }
bool CorePlayer::cacheGPUShape(SCharacter*, IGPURenderInterface*, uint16_t, RawTrianglesShape*) { return {}; }
void CorePlayer::fontGlyphPathPrepare(SCharacter*, uint16_t, const MATRIX*) {}
int32_t CorePlayer::fontGlyphPathNext(SCharacter*, const MATRIX*, GlyphPathElement*) { return {}; }

const char* CorePlayer::playerInterfaceUrl() { return {}; }
const char* CorePlayer::languageCode() { return {}; }
const char* CorePlayer::applicationObjectString(int) { return {}; }
const char* CorePlayer::applicationIdentity(int) { return {}; }

