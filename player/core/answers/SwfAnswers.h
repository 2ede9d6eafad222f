// The lines the core player answers for the SWF layer (SwfPlayerServices:
// the script core and toplevels, loaders and streams, sound channels and
// microphones, character bitmaps and fonts, symbol classes, the debugger,
// URL requests and policy files). Each group names the folder that defines
// it.
#pragma once

#include "player/core/answers/ClassicAnswers.h"

// Serves the SWF layer's requests to the player, from version limits and loader events to script
// classes, drawing data, sound channels and timeline rebuilds. A few answers read or write player
// members inline; the others are declared here and defined in the folder named above each group.
// Many lines work in pairs, where one makes or begins something and another frees or ends it, and
// several pass untyped pointers between them that the compiler cannot check. CoreSecurityAnswers
// builds on this class and declares further overloads of some of its names, which is why both
// classes need their using-declarations.
class CoreSwfAnswers : public CoreClassicAnswers {
public:
    using CoreClassicAnswers::CoreClassicAnswers;
    // Overloads declared below this part (or by the services it answers)
    // stay callable beside the lines declared here.
    using CoreSecurityPart::checkUrlRequest;
    using CoreSecurityPart::decodeURLVariables;
    using CoreLoadingPart::addURLRequest;
    using CoreLoadingPart::processLoadResults;
    using SecurityPlayerServices::logPolicyFileMessage;
    using DisplayPlayerServices::updateLayout;

    // ---- answered inline from the player's state
    // The API level is the version word (673 once the player runs); a root
    // movie lowers it, and the player keeps the minimum.
    int32_t apiLevel() override { return m_versionWord; }
    // The level can only fall: from 673, a movie asking for 660 gives 660, and a later one asking
    // for 670 leaves it at 660. std::min deduces a single type, so the member has to stay an
    // int32_t like the parameter.
    void lowerApiLevel(int32_t level) override { m_versionWord = std::min(m_versionWord, level); }
    // The platform's highest root-movie version and largest movie: no limit
    // of the player's own until the shell's application descriptor sets them.
    int32_t maxSwfVersion() override { return m_maxSwfVersion; }
    // Wider than the version limit above because a byte count may pass 2,147,483,647, the most an
    // int32_t holds.
    int64_t maxMovieBytes() override { return m_maxMovieBytes; }
    // Tenths of a frame per second keep one decimal in an integer: 12.5 frames a second is passed
    // as 125, and 24 as 240. The value is stored as given, with no range check.
    void setRootFrameRate(int32_t rateTimesTen) override { m_rootFrameRate = rateTimesTen; }
    // Reads the same member as securityContextTable in CoreSecurityAnswers, which dereferences it.
    // This form gives null while there is no table, so code that may run at such a time should use
    // it and test the result.
    SecurityContextTable* securityContextTableOrNull() override { return m_securityContexts.get(); }

    // ---- CorePlayer.cpp
    coreplayer::View* mainView() override;
    int32_t maxBitmapWidth() override;
    int32_t maxBitmapHeight() override;

    // ---- classic/
    // The classic target-path lookup and calls the frame work makes.
    ScriptThread* findTimelineByPath(ScriptThread* start, const char* path, SecurityContext* context) override;
    void removeExternalCallbacks(ScriptThread* timeline) override;
    int32_t nextRootNumber() override;
    int dispatchClassicClipEvent(ScriptObject* object, uint32_t kind, int32_t keyCode, bool passOn, ActionList* list) override;
    void releaseFontData(SCharacter* font) override;
    const char* startupVariables() override;
    void releaseStartupVariables() override;
    bool rootMovieStarted() override;
    void setRootMovieStarted() override;
    void setConvertedFromCodePage() override;
    // A timeline's audio source let go with the timeline, and the microphone
    // playback records of timelines (CorePlayerTimelineAudio.cpp).
    void releaseAttachedObject(void* object, ScriptThread* timeline) override;
    MicrophonePlayback* createMicrophonePlayback(MicrophoneInstance* microphone) override;
    // Works on the record that createMicrophonePlayback returns. The sound object and the capture
    // source are both untyped, so exchanging them would still compile; the capture source has the
    // type microphoneCaptureSource returns.
    void* startMicrophonePlayback(MicrophonePlayback* playback, void* soundObject, ScriptThread* timeline, void* captureSource) override;
    void* microphoneCaptureSource(MicrophoneInstance* microphone) override;
    void removeMicrophoneConsumer(MicrophoneInstance* microphone, MicrophonePlayback* playback, void* soundObject) override;
    // The counterpart of createMicrophonePlayback. The playback pointer must not be used after
    // this call, neither here nor by the consumer lines above.
    void destroyMicrophonePlayback(MicrophonePlayback* playback) override;

    // ---- input/
    SObject* viewFocusNode(coreplayer::View* view) override;

    // ---- loading/
    int loaderVersion(tolvane::LoaderObject* loader) override;
    void announceLoaderContent(tolvane::LoaderObject* loader, SObject* rootNode) override;
    void preloadSwfs() override;
    bool loaderAllowsCodeImport(tolvane::LoaderObject* loader) override;
    bool loaderIsLoadFromBytes(tolvane::LoaderObject* loader) override;
    void loaderStop(tolvane::LoaderObject* loader) override;
    void loaderMarkRefused(tolvane::LoaderObject* loader) override;
    void loaderReportError(tolvane::LoaderObject* loader, int32_t errorId, const char* first, const char* second) override;
    SecurityContext* loaderContext(tolvane::LoaderObject* loader) override;
    void loaderProgress(tolvane::LoaderObject* loader, int32_t length) override;
    // The loader and the context are separate arguments, and newDomain selects between the cases,
    // so a caller has to settle that choice before the movie's code gets its environment.
    tolvane::DomainEnv* createContentDomain(ScriptPlayer* movie, tolvane::LoaderObject* loader, SecurityContext* context, bool newDomain) override;
    double loaderJpegDeblocking(tolvane::LoaderObject* loader) override;
    bool nodeHasStageLoaderInfo(SObject* node, tolvane::DomainEnv* env) override;
    void dispatchLoaderInfoProgress(SObject* node, tolvane::DomainEnv* env) override;
    void loaderSetContent(tolvane::LoaderObject* loader, ScriptPlayer* movie, SecurityContext* context) override;
    // Results of a load are reported by two routes: the lines that take a LoaderObject, and the
    // rootLoaderInfo lines below, which take a root node with its domain environment. A change to
    // how an outcome is reported usually concerns both.
    void loaderIoError(tolvane::LoaderObject* loader, int32_t errorId) override;
    void loaderComplete(tolvane::LoaderObject* loader) override;
    void rootLoaderInfoIoError(SObject* root, tolvane::DomainEnv* env) override;
    void rootLoaderInfoComplete(SObject* root, tolvane::DomainEnv* env) override;
    // Two addresses are passed because a redirect can make the final one differ from the one asked
    // for. Success is a separate argument, so the text alone should not be used to tell whether
    // the load worked.
    void policyFileLoaded(const char* requestedUrl, const char* finalUrl, bool success, const char* text, const HttpHeaders* headers) override;
    void callOnData(ScriptObject* object, const char* text) override;
    SecurityContext* streamRequestContext(ScriptPlayer* movie) override;
    const void* streamParentHint(ScriptPlayer* movie) override;
    void failStream(ScriptPlayer* movie) override;
    const void* loaderDisplayList(tolvane::LoaderObject* loader) override;
    coreplayer::View* streamClientView(ScriptPlayer* movie) override;
    int32_t loadImportSource(const char* url, ScriptPlayer* as3Requester) override;
    void loaderInfoSecurityError(SObject* root, int32_t errorId, const char* first, const char* second) override;
    void loaderBytesTotal(tolvane::LoaderObject* loader, int32_t total) override;
    // Declaring this name here would hide the addURLRequest overloads of CoreLoadingPart; the
    // using-declaration at the top keeps them callable on this type.
    void addURLRequest(const char* url, ScriptObject* target, uint32_t kind, SecurityContext* context) override;
    void processLoadResults() override;

    // ---- security/
    void logPolicyFileMessage(int32_t id, const char* key, int32_t level, const char* argument) override;
    void throwSecurityError(int32_t errorId) override;
    int32_t avm1Policy() override;
    void decodeURLVariables(ScriptThread* target, const char* text, int32_t version, bool older) override;
    bool localFilesSandboxed() override;
    // The kind sits between the address and the context and the result is a bool, so true means
    // yes here. CoreSecurityAnswers adds a two-argument form with an int result, whose values must
    // not be read as this bool.
    bool checkUrlRequest(const char* url, int32_t kind, SecurityContext* context) override;
    ScriptPlayer* findMovieByUrl(const char* url, SecurityContext* context) override;
    // Nothing is returned, so a caller cannot take the import as allowed when the call comes back.
    // The movies are passed as handles, not as ScriptPlayer pointers, unlike in most lines around
    // this one.
    void submitImportDecision(ScriptPlayerHandle* movie, ScriptPlayerHandle* source, SecurityContext* movieContext, SecurityContext* sourceContext, bool strict) override;

    // ---- globals/
    bool profilerWantsMovies() override;
    void profileMovie(const char* url, const uint8_t* data, int32_t length) override;

    // ---- script/
    bool hasVmCore() override;
    void* createCompatibility(int level) override;
    // Returns nothing; hasVmCore and scriptCore are the lines through which a caller can ask about
    // the core afterwards.
    void createVmCore() override;
    tolvane::Toplevel* toplevelForMovie(ScriptPlayer* movie) override;
    tolvane::ScriptObject* newPlainObject(tolvane::Toplevel* toplevel) override;
    void* createClassTable(tolvane::Toplevel* toplevel) override;
    // The table is the untyped pointer kind that createClassTable returns. Passing another void
    // pointer, such as the list that removeMovieRegistration takes, would compile without a
    // warning.
    void unbindCharacterClass(void* table, SCharacter* character) override;
    void removeMovieRegistration(void* list, ScriptPlayer* movie) override;
    void debuggerMovieCleared(ScriptPlayer* movie) override;
    void debuggerMovieGone(ScriptPlayer* movie) override;
    int debuggerState() override;
    void setDebuggerState(int state) override;
    void runActionHook(ScriptThread* timeline) override;
    int16_t actionsManagerBusy() override;
    bool hasCurrentFrameScript(tolvane::ScriptObject* object) override;
    void addNodeAwaitingConstruction(SObject* node) override;
    void addPendingFrameScript(SObject* node) override;
    SCharacter* findRegisteredFont(tolvane::Toplevel* toplevel, const char* key, bool cff) override;
    SCharacter* findSoundForClass(ScriptPlayer* movie, const char* className) override;
    SCharacter* findCharacterForClass(ScriptPlayer* movie, const char* className) override;
    tolvane::AvmCore* scriptCore() override;
    bool domainHasToplevel(SecurityDomain* domain) override;
    void reportScriptError() override;
    void executeQueued() override;
    void raiseSoundComplete(tolvane::ScriptObject* counterpart) override;
    void handleAbcBlock(const uint8_t* bytes, int32_t length, ScriptPlayer* movie, bool execute) override;
    // Binds one character to one class name, so a movie with several exported symbols needs a call
    // for each. finishSymbolClasses takes the movie alone and belongs after the last of them.
    void registerSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className) override;
    void finishSymbolClasses(ScriptPlayer* movie) override;
    // The time-out is in milliseconds, while the SWF ScriptLimits tag stores seconds: a tag value
    // of 15 has to arrive as 15000.
    void setScriptLimits(int32_t maxRecursion, int32_t timeoutMs) override;
    bool debuggerMayEnable() override;
    // Takes the digest found in the movie, not a readable password. debuggerMayEnable is the
    // separate question whether enabling is permitted at all.
    void enableDebugger(const char* passwordDigest) override;
    void connectMovieDebugger(ScriptPlayer* movie) override;
    void debugInfoLoaded(ScriptPlayerHandle* target, const uint8_t* data, int32_t length) override;

    // ---- render/
    SurfaceFilterList* readFilterList(SParser& reader) override;
    // The counterpart of readFilterList. copyNodeFilters returns the same list type, so a copy is
    // a list of its own to account for, apart from the node's.
    void freeFilterList(SurfaceFilterList* filters) override;
    void copyNodeDrawing(SObject* from, SObject* to) override;
    void setNodeScalingGrid(SObject* node, const SRECT& grid) override;
    void setNodeBlendMode(SObject* node, uint16_t blend) override;
    void copyNodeCachedSettings(SObject* from, SObject* to) override;
    SurfaceFilterList* copyNodeFilters(SObject* node) override;
    void deleteCachedDrawing(void* object) override;
    void releaseCharacterBitmap(SBitmapCore* bitmap) override;
    void destroyBitmapUserLink(void* link) override;
    SBitmapCore* createCharacterBitmap(SCharacter* character) override;
    void* readJpegTables(SParser& reader) override;
    // Takes back what readJpegTables returned. The pointer is untyped, so the caller has to keep
    // it apart from the bitmap user links, which are void pointers as well.
    void destroyJpegTables(void* tables) override;
    void* createBitmapUserLink(SCharacter* bitmap, coreplayer::View* view, SCharacter* source) override;
    void contentSizeChanged(int32_t width, int32_t height) override;
    ScriptThread* viewRootTimeline(coreplayer::View* view) override;

    // ---- sound/
    bool soundEnabled() override;
    bool hasSoundMixer() override;
    void repointMixerChannels(ScriptThread* from, ScriptThread* to) override;
    void syncWithMixer() override;
    void enterMixerLock() override;
    // Must match one enterMixerLock on every path, early returns included, since no guard object
    // here releases the lock when a scope ends.
    void leaveMixerLock() override;
    void stopCharacterSound(SCharacter* character) override;
    CSoundChannel* createSoundChannel(SecurityContext* owner) override;
    void retainSoundChannel(CSoundChannel* channel) override;
    // Balances createSoundChannel or retainSoundChannel. Taking a channel out of the mixer is a
    // separate step with its own line below, so neither call should be assumed to do the work of
    // the other.
    void releaseSoundChannel(CSoundChannel* channel) override;
    void removeChannelFromMixer(CSoundChannel* channel) override;
    // The format goes in by pointer, so the definition is able to change the caller's value; read
    // it again after the call if it matters.
    void setChannelFormat(CSoundChannel* channel, int32_t* format) override;
    void setChannelSampleCount(CSoundChannel* channel, int32_t samples) override;
    void setChannelStream(CSoundChannel* channel, ScriptThread* timeline) override;
    int32_t addChannelToMixer(CSoundChannel* channel, int version) override;
    void setChannelSound(CSoundChannel* channel, SoundDataRecord* sound, ScriptThread* timeline) override;
    void setChannelSoundObject(CSoundChannel* channel, ScriptObjectHandle* soundObject) override;
    void setChannelTransform(CSoundChannel* channel, SoundXform* transform) override;
    void applySoundInfo(CSoundChannel* channel, const SoundInfo& info) override;
    void addStreamingSound(ScriptThread* timeline) override;
    void removeStreamingSound(ScriptThread* timeline) override;
    // Seconds, whereas the channel lines count samples. At 44,100 samples a second, a buffer of
    // 0.1 seconds is 4,410 samples, so the two cannot be mixed without the rate.
    double soundBufferSeconds() override;
    // The sample count and the seek samples are neighbours of the same type, and swapping them
    // compiles. In SWF streaming sound, MP3 blocks carry both numbers.
    void setChannelBlock(CSoundChannel* channel, int32_t sampleCount, int32_t seekSamples, bool mp3) override;
    bool channelHasTransform(CSoundChannel* channel) override;
    bool setupChannelDecoder(CSoundChannel* channel, SoundDataRecord* record, bool started, bool internal) override;
    void resetChannelDecodePosition(CSoundChannel* channel) override;
    int32_t channelSkipSamples(CSoundChannel* channel) override;
    void setChannelSkipSamples(CSoundChannel* channel, int32_t samples) override;
    int32_t channelBlockSamples(CSoundChannel* channel) override;
    // Sample counts are signed 32-bit values throughout this group: at 44,100 samples a second
    // they reach 2,147,483,647 after about 13.5 hours.
    void skipChannelOutput(CSoundChannel* channel, int32_t samples) override;
    // The speaker is a pointer to the caller's pointer, so the call can fill in or replace it.
    // Callers should go on with the updated pointer, not with a copy taken before.
    int32_t playTimelineAudio(ScriptThread* timeline, CoreSpeaker** speaker, WKMessage* message, const void* source) override;

    // ---- text/
    void* getTextServices() override;
    void updateLayout(coreplayer::View* view) override;
    // A movie's CSM tables (CorePlayerGlyphs.cpp).
    pellior::CSMTables* createCSMTables() override;
    // Frees what createCSMTables made. Tables of movies that outlive the player are released by
    // releaseRemainingGlyphRecords in CoreGlyphAnswers, so a change to who owns them must take in
    // both places.
    void deleteCSMTables(pellior::CSMTables* tables) override;
    // The focused text field kept across a timeline rewind
    // (CorePlayerTextFocusKeep.cpp): the outermost rebuild saves its state
    // before the replay, a field placed again at its depth with its
    // variable name takes the state and the focus back once, and the state
    // goes when the rebuild ends.
    void beginRebuild(coreplayer::View* view, SObject* rootNode) override;
    // Needs one call for each beginRebuild, with nested rebuilds closed in reverse order. In the
    // sequence begin, begin, end, end, the first begin saves the field and the last end lets the
    // state go; a missing end would leave the rebuild open.
    void endRebuild(coreplayer::View* view, SObject* rootNode) override;

    // ---- tick/
    bool isBeingDestroyed() override;
    bool isStopping() override;
    ScriptPlayer* findMovieByLevel(int32_t level) override;
    // Takes an interval, while setRootFrameRate takes tenths of a frame per second. A rate of 240
    // tenths corresponds to 10000 / 240, about 41.7 milliseconds, and the fraction does not fit in
    // this integer.
    void startFrameClock(int32_t intervalMs) override;
    // Needs the view the new movie belongs to, which findMovieByLevel does not ask for. Look the
    // level up first where an existing movie should be kept.
    ScriptPlayer* createLevelMovie(int32_t level, coreplayer::View* view) override;

    // ---- answered as an idle player until their owners land (CorePlayerIdle.cpp)
    void* defaultCodeContext() override;
    bool recycleMovieData(uint8_t* data, int32_t length) override;
    void beginMovieContext(coreplayer::View* view) override;
    // Pairs with beginMovieContext on the same view. Keep the two balanced even while the answers
    // are those of an idle player, so that callers stay right once the owner is in place.
    void endMovieContext(coreplayer::View* view) override;
    void setVideoPlayState(SObject* node, int state) override;
    SoundXform* soundObjectTransform(ScriptObjectHandle* soundObject) override;
    void markDeviceText(coreplayer::View* view) override;
    uint32_t vmNamespaceValue() override;
    void setToplevelNamespace(tolvane::Toplevel* toplevel, uint32_t value) override;
    void readSoundObjectId3(ScriptObjectHandle* soundObject, const uint8_t* data, int32_t length, int32_t mode) override;
    void markVersion8Root() override;
    bool avm1LoadingDisabled() override;
    void recordApplicationContent(SObject* root) override;
    void rootLoadResult(const char* url, bool success, bool raiseError) override;
    void mainViewContextChanged(SecurityContext* context) override;
    const void* mainViewOwner() override;
    tolvane::ScriptObject* soundCounterpart(ScriptObject* sound) override;
    bool soundLoadCompleted(ScriptObject* sound) override;
    // The length covers the bytes of this call and the total is a separate, wider number, so a
    // file of 3,000,000,000 bytes can be described although no single piece may exceed the 32-bit
    // range.
    void pushNetStreamFileData(ScriptPlayer* loader, const uint8_t* data, int32_t length, int64_t total) override;
};
