// The core player's process-wide settings: the page heap's limits, which the
// player may replace at run time, the message hub the players pump, the list
// of live players, the sound mixer (made on first request) with the sound
// lock and entry lock its audio thread takes, and the completion of a memory
// release over all players.
#pragma once

#include "host/audio/AudioOutput.h"
#include "media/sound/live/PlatformMicrophoneManager.h"
#include "media/sound/mixer/SoundGlobals.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/text/ZinthFileString.h"
#include "vm/core/CacheSizes.h"
#include "vm/core/TRandomFast.h"
#include "vm/gc/EntryLock.h"
#include "vm/gc/OOMCallback.h"
#include "vm/gc/PlatformCriticalSection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CharacterSetHandler;
class CoreFileManager;
class CorePlayer;
class PlatformSoundMix;
class RasterGlobals;
class SecurityContext;
class VirtualGlobals;

namespace Krgc {
class GC;
}

// The collector settings every new player starts with.
struct GCInitialSettings {
    uint32_t collectThreshold = 256;
    // Mode 3 (incremental) when set, else mode 4.
    bool incremental = true;
    bool incrementalValidation = false;
    bool validateDefRef = false;
};

// What a new player's core takes from the globals.
struct AvmCoreInitialSettings {
    uint32_t verbose_vb = 0;
    int32_t tracelevel = 0;
    bool allocationTracking = false;
    tolvane::CacheSizes cacheSizes{32, 1, 32};
    int32_t runmode = 2;
};

// The settings of the administrator's file and of the device maker's file,
// with their defaults (see CoreGlobalsConfig.cpp for the keys).
struct CoreConfiguration {
    // The settings service; left empty: nothing contacts an outside host
    // unless SettingsHost names one of the two accepted domains.
    std::string settingsUrl;
    std::string settingsHostUrl;
    bool avHardwareDisable = false;
    bool localFileReadDisable = false;
    bool rtmfpP2PDisable = false;
    std::optional<std::string> rtmfpTurnProxy;
    bool rtmfpGroupsDisable = false;
    // Domain and host lists: the entry read last comes first.
    std::vector<std::string> avHardwareEnabledDomains;
    bool disableSockets = false;
    std::vector<std::string> socketHosts;
    bool fileUploadDisable = false;
    bool fileDownloadDisable = false;
    std::vector<std::string> uploadDomains;
    std::vector<std::string> downloadDomains;
    bool autoUpdateDisable = false;
    int32_t autoUpdateInterval = -1;
    std::optional<std::string> autoUpdateVersionUrl;
    bool leakReport = false;
    std::optional<std::string> productDownloadBaseUrl;
    std::optional<std::string> productDisabled;
    int32_t localStorageLimit = 0;
    // 0 not configured, 2 off, 3 on.
    int32_t legacyDomainMatching = 0;
    // 0 not configured, 2 deny, 3 allow.
    int32_t localFileLegacyAction = 0;
    bool allowUserLocalTrust = true;
    // -1 not configured, else 0 or 1.
    int8_t muteAccelerometer = -1;
    bool convert8kAnd16kAudio = false;
    // 0 not configured, 1 true, 2 false.
    int32_t thirdPartyStorage = 0;
    int32_t disableAVM1Loading = 0;
    uint32_t screenDPI = 72;
    bool fullScreenDisable = false;
    bool overrideUserInvokedActions = false;
    // Milliseconds.
    int32_t scriptStuckTimeout = 0;
    bool disableDeviceFontEnumeration = false;
    bool fullFramerateWhenInvisible = false;
    bool assetCacheSizeSet = false;
    int32_t assetCacheSize = 0;
    bool overrideGPUValidation = false;
    // The log categories of formatMessage (bit n: category n).
    int32_t logCategoryMask = 0;
    bool limitFramerate = false;
    uint32_t gpuMinSizePixels = 0;
    std::optional<std::string> fullScreenExitMessage;
    bool adaptRateEnable = false;
    int32_t adaptRateMinRender = 500;
    int32_t adaptRateTrigger = 200;
    int32_t adaptRateMax = 100;
    GCInitialSettings gcSettings;
    AvmCoreInitialSettings vmSettings;
};

class CoreGlobals : public SoundGlobals {
public:
    // The settings service domains that SettingsHost may name.
    static constexpr const char* kSettingsDomains[2] = {"zinthplayer.com", "zinth.com"};
    static constexpr const char* kAdminConfigFile = "krs.cfg";
    static constexpr const char* kOemConfigFile = "oem.cfg";
    // formatMessage's log files, by category.
    static constexpr const char* kLogCategoryFiles[6] = {"playerstats.txt", "extvideo.txt", "playerlifeevents.txt",
                                                         "playerinstancemanagement.txt", "gpustats.txt", "memorystats.txt"};
    static constexpr uint32_t kPagesPerMegabyte = 256;

    CoreGlobals();
    virtual ~CoreGlobals() noexcept;
    CoreGlobals(const CoreGlobals&) = delete;
    CoreGlobals& operator=(const CoreGlobals&) = delete;

    // Each setter keeps its own copy of the limit (in pages), taking the
    // heap's current value while it has none; a non-zero value replaces the
    // copy. The result goes into the page heap's configuration and is
    // returned.
    uint32_t setHeapSoftLimit(uint32_t pages);
    uint32_t setHeapHardLimit(uint32_t pages);

    uint32_t heapSoftLimit() const { return m_heapSoftLimit; }
    uint32_t heapHardLimit() const { return m_heapHardLimit; }

    // The message hub of the process: worker threads post to it, the ticks
    // pump it.
    ASyncManager& asyncManager() { return m_asyncManager; }

    // ---- Users of the globals (CoreGlobalsLife.cpp)
    // The first acquire builds the process-wide part (defaults, the
    // configuration files of the resource folder, the virtual globals, the
    // log-file manager); the last release tears it down. Every player holds
    // one reference from its constructor to its destructor.
    void acquire();
    void release();
    int32_t users() const { return m_users; }
    // How often the process-wide part was built (tests see that a second
    // player does not rebuild it).
    int32_t buildCount() const { return m_buildCount; }
    bool isBuilt() const { return m_users > 0; }

    // The folder of the application's resources: the configuration files
    // are read from it, and its file manager's documents and player data
    // directories lie below it. Set before the first acquire.
    void setResourceFolder(const char* folder);
    const std::string& resourceFolder() const { return m_resourceFolder; }
    // The folder the configuration files were looked for in (empty before
    // the first acquire or without a resource folder).
    const ZinthFileString& configFolder() const { return m_configFolder; }

    // A new player on the collector, or on a new collector (mode 3 when the
    // collector settings are incremental, else 4) that destroyPlayer deletes
    // after the player. Null when the runtime cannot be entered or the heap
    // aborted while the player was built.
    CorePlayer* createPlayer(Krgc::GC* gc);
    void destroyPlayer(CorePlayer* player);
    // Makes the player's record; the platform overrides it.
    virtual CorePlayer* newPlayer(Krgc::GC* gc);
    // Creates the page heap when the globals own it (never on this platform,
    // where the runtime creates it).
    void createHeap();
    bool ownsHeap() const { return m_ownsHeap; }

    // ---- Configuration (CoreGlobalsConfig.cpp)
    CoreConfiguration& config() { return m_config; }
    const CoreConfiguration& config() const { return m_config; }
    // Reads one name=value file and hands each entry (from its first letter
    // to the line's end) to the handler. False when the file is missing.
    using KeyHandler = void (CoreGlobals::*)(const char* line, const char* entry, const char* lineEnd);
    bool readConfigFile(CoreFileManager* files, const ZinthFileString& path, KeyHandler handler);
    bool readAdminConfig(CoreFileManager* files, const ZinthFileString& folder);
    bool readOemConfig(CoreFileManager* files, const ZinthFileString& folder);
    // Reads the file of the path by its name: "oem.cfg" with the device
    // keys, any other with the administrator's keys.
    bool readConfigFileByName(CoreFileManager* files, const char* path);
    void handleAdminKey(const char* line, const char* entry, const char* lineEnd);
    void handleOemKey(const char* line, const char* entry, const char* lineEnd);
    // Puts every configured value back to its default.
    void resetConfiguration();

    // ---- Administrative queries (AdminSettings.cpp)
    // DisableDeviceFontEnumeration for content of the context (application
    // and privileged content never see it).
    bool settingsFlagForContent(SecurityContext* context) const;

    // ---- Platform hooks
    VirtualGlobals* virtualGlobals() const { return m_virtualGlobals; }
    // Adopts the platform's virtual globals (owned when owned is set).
    void setVirtualGlobals(VirtualGlobals* globals, bool owned);
    CharacterSetHandler* getCharacterSetHandler();
    // The file manager of formatMessage's log files (null while unbuilt).
    CoreFileManager* logFileManager() const { return m_logFiles.get(); }

    // ---- Output and logs
    // Formats into a growable text under the output lock, writes it to
    // standard error and flushes; the text is also returned.
    std::string writeStderr(CoreFileManager* files, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The category's log line (2048 bytes at most) appended to its file in
    // the logs directory when EnableFileLogging turns the category on.
    bool formatMessage(int category, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // "Leaked bytes: " and the count into "leaks.txt" of the logs directory.
    static bool writeLeakReport(CoreFileManager* files, uint64_t leakedBytes);

    // ---- Local trust
    // 3 when the URL's file path is on the administrator's trust list, or on
    // the user's while AllowUserLocalTrust is set; else 0.
    int32_t localTrustLevel(CoreFileManager* files, const char* url);
    bool trustFlag();
    std::vector<std::string>& adminTrustList() { return m_adminTrust; }
    std::vector<std::string>& userTrustList() { return m_userTrust; }

    // ---- Settings every new player starts with
    GCInitialSettings& gcSettings() { return m_config.gcSettings; }
    AvmCoreInitialSettings& vmSettings() { return m_config.vmSettings; }
    // Trace lines go to standard error when the flag is set or the value
    // is nonzero.
    bool traceOutputFlag() const { return m_traceOutputFlag; }
    void setTraceOutputFlag(bool on) { m_traceOutputFlag = on; }
    int32_t traceOutputValue() const { return m_traceOutputValue; }
    void setTraceOutputValue(int32_t value) { m_traceOutputValue = value; }
    bool debuggerPlayer() const { return m_debuggerPlayer; }
    void setDebuggerPlayer(bool on) { m_debuggerPlayer = on; }
    // Profiling switches read by each player's profiler.
    struct ProfilingFlags {
        bool wanted = false;
        bool fileOnly = true;
        bool frames = false;
        bool renderer = false;
        bool heap = false;
    };
    ProfilingFlags& profiling() { return m_profiling; }
    // Paths of movies each new player preloads (nothing fills it here).
    std::vector<std::string>& preloadList() { return m_preloadList; }
    // The input modes the platform offers (bit 0 touch events, bit 1
    // gesture events): the platform player sets it when asked for its modes;
    // emptying the supported gesture list clears the gesture bit.
    uint32_t inputModeWord() const { return m_inputModeWord; }
    void setInputModeWord(uint32_t word) { m_inputModeWord = word; }
    // The test-automation configuration text content reads through
    // zinth.automation.Configuration: null unless the embedder set one.
    const char* testAutomationConfiguration() const
    {
        return m_testAutomationConfiguration ? m_testAutomationConfiguration->c_str() : nullptr;
    }
    void setTestAutomationConfiguration(const char* text)
    {
        if (text)
            m_testAutomationConfiguration = text;
        else
            m_testAutomationConfiguration.reset();
    }

    // ---- Players
    // Every player registers itself when it is built and leaves when it is
    // destroyed. A player may leave while the list is walked: the walk
    // (forEachPlayer) skips the emptied entry and the list closes up when
    // the outermost walk ends.
    void registerPlayer(CorePlayer* player);
    void unregisterPlayer(CorePlayer* player);
    // Takes the player out of the list (unregisterPlayer under another name,
    // kept for the callers that remove a player they did not register).
    void removePlayer(CorePlayer* player) { unregisterPlayer(player); }
    bool hasPlayer(const CorePlayer* player) const;
    size_t playerCount() const;
    template <class Visit>
    void forEachPlayer(Visit&& visit)
    {
        ++m_walks;
        for (size_t i = 0; i < m_players.size(); ++i) {
            if (m_players[i])
                visit(m_players[i]);
        }
        endWalk();
    }

    // ---- Sound (CoreGlobalsSound.cpp)
    // The process's one mixer, made on first request under the globals lock
    // and started with these globals as its owner; the last release shuts it
    // down and deletes it. Callers that must not make one ask
    // existingSoundMix.
    PlatformSoundMix* getSoundMix();
    PlatformSoundMix* existingSoundMix() const { return m_soundMix; }
    // The audio output a new mixer plays through; without one the mixer
    // picks its output from ZINTH_AUDIO when it first opens.
    using SoundOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
    void setSoundOutputFactory(SoundOutputFactory factory) { m_soundOutputFactory = std::move(factory); }
    // The process's list of microphone devices, made on first request (it
    // enumerates the host's capture devices, so not at the first acquire);
    // its capture threads ask it whether the mixer's output is open. The
    // last release deletes it before the mixer.
    PlatformMicrophoneManager* getMicrophoneDevices();
    PlatformMicrophoneManager* existingMicrophoneDevices() const { return m_microphones.get(); }
    // How the list is made; without a factory it lists the devices of the
    // host backend ZINTH_AUDIO names.
    using MicrophoneDevicesFactory = std::function<std::unique_ptr<PlatformMicrophoneManager>()>;
    void setMicrophoneDevicesFactory(MicrophoneDevicesFactory factory) { m_microphonesFactory = std::move(factory); }
    // The mixer lock and the process entry lock (SoundGlobals).
    PlatformCriticalSection& soundLock() override { return m_soundLock; }
    Krgc::EntryLock& processEntryLock() override { return m_processEntryLock; }

    // ---- Statistics
    // The process's statistics switch: with bit 0 set each player samples
    // its statistics once a frame and writes its statistics line when
    // playback stops. Off by default.
    int32_t statisticsSwitch() const { return m_statisticsSwitch; }
    void setStatisticsSwitch(int32_t value) { m_statisticsSwitch = value; }

    // ---- The process's fast random generator (the classic Math.random's);
    // main thread only, seeded on its first draw.
    TRandomFast& random() { return m_random; }

    // ---- Frame-rate governor (off unless the configuration turns it on)
    bool frameRateGovernorEnabled() const { return m_frameRateGovernor; }
    void setFrameRateGovernorEnabled(bool on) { m_frameRateGovernor = on; }

    // ---- Memory release
    // Begins a release over every player: each player releases its caches on
    // its next tick and reports here.
    void beginMemoryRelease();
    bool isReleasingMemory() const { return m_releasingMemory; }
    // A player released its caches: when every registered player has, the
    // release is complete (the globals stop releasing and count it).
    void finishMemoryRelease(CorePlayer* player);
    int32_t completedMemoryReleases() const { return m_completedReleases; }

    // ---- Out of memory
    // Set when the page heap aborted: the platform stops creating players.
    bool outOfMemory() const { return m_outOfMemory; }
    void setOutOfMemory(bool on) { m_outOfMemory = on; }
    // The memory relief pass of a pause: while the page heap is over its
    // soft limit it returns its free memory to the system. Counted.
    void handleMemoryPressure();
    int32_t memoryPressurePasses() const { return m_memoryPressurePasses; }

    // ---- The rasteriser's globals: the thread slots' allocators and the
    // worker pool (null until a player draws).
    RasterGlobals* renderGlobals() const { return m_renderGlobals.get(); }
    void setRenderGlobals(std::unique_ptr<RasterGlobals> globals);

    // The page heap's listener: records an abort, relieves a soft limit.
    class OOMListener final : public Krgc::OOMCallback {
    public:
        explicit OOMListener(CoreGlobals* globals) : m_globals(globals) {}
        void memoryStatusChange(int oldStatus, int newStatus) override;

    private:
        CoreGlobals* m_globals;
    };
    bool heapAborted() const { return m_heapAborted; }

    // ---- The globals' flags word (CorePlayerObjectVector.cpp): bit 2 says
    // a player keeps a non-empty object vector (CorePlayer::setObjectVector).
    static constexpr uint32_t kFlagObjectVectorKept = uint32_t{1} << 2;
    uint32_t flagsWord() const { return m_flagsWord; }
    void setFlag(uint32_t bits, bool on) { m_flagsWord = on ? (m_flagsWord | bits) : (m_flagsWord & ~bits); }

private:
    uint32_t m_flagsWord = 0;
    TRandomFast m_random;
    void endWalk();
    void buildMembers();
    void tearDownMembers();
    // The sound members: the process's speaker list learns these globals at
    // the first acquire; the last release shuts the mixer down.
    void buildSoundMembers();
    void tearDownSoundMembers();

    // The globals lock and the output lock (recursive).
    std::recursive_mutex m_lock;
    std::recursive_mutex m_outputLock;
    int32_t m_users = 0;
    int32_t m_buildCount = 0;
    bool m_ownsHeap = false;
    bool m_heapAborted = false;
    bool m_debuggerPlayer = false;
    bool m_traceOutputFlag = false;
    int32_t m_traceOutputValue = 0;
    std::string m_resourceFolder;
    ZinthFileString m_configFolder;
    CoreConfiguration m_config;
    ProfilingFlags m_profiling;
    VirtualGlobals* m_virtualGlobals = nullptr;
    bool m_ownsVirtualGlobals = false;
    std::unique_ptr<CharacterSetHandler> m_charsets;
    std::unique_ptr<CoreFileManager> m_logFiles;
    std::unique_ptr<OOMListener> m_oomListener;
    std::vector<std::string> m_adminTrust;
    std::vector<std::string> m_userTrust;
    bool m_trustLoaded = false;
    bool m_trustFlag = false;
    std::vector<std::string> m_preloadList;
    std::optional<std::string> m_testAutomationConfiguration;
    uint32_t m_inputModeWord = 0;
    // Collectors made by createPlayer, deleted after their players.
    std::map<CorePlayer*, Krgc::GC*> m_ownedCollectors;

    uint32_t m_heapSoftLimit = 0;
    uint32_t m_heapHardLimit = 0;
    ASyncManager m_asyncManager;
    std::vector<CorePlayer*> m_players;
    int m_walks = 0;
    PlatformSoundMix* m_soundMix = nullptr;
    SoundOutputFactory m_soundOutputFactory;
    std::unique_ptr<PlatformMicrophoneManager> m_microphones;
    MicrophoneDevicesFactory m_microphonesFactory;
    PlatformCriticalSection m_soundLock;
    Krgc::EntryLock m_processEntryLock;
    int32_t m_statisticsSwitch = 0;
    bool m_frameRateGovernor = false;
    bool m_releasingMemory = false;
    std::vector<CorePlayer*> m_released;
    int32_t m_completedReleases = 0;
    bool m_outOfMemory = false;
    int32_t m_memoryPressurePasses = 0;
    // Raised on the page heap once a player registers (lowered with the
    // globals): a heap that aborts stays until its players are destroyed
    // on their next entry and its owner destroys it.
    bool m_holdsHeapGate = false;
    std::unique_ptr<RasterGlobals> m_renderGlobals;
};
