// The globals part of the core player: the player's side of the process's
// globals (its file manager, settings store, profiler and shared-library
// asset cache), the capabilities query it shows content and the statistics
// line it measures itself with. Defined in globals/.
#pragma once

#include "player/core/loading/LoadingPart.h"

class CoreGlobalsPart : public CoreLoadingPart {
public:
    using CoreLoadingPart::CoreLoadingPart;

    // ---- Capabilities (CorePlayerStatistics.cpp)
    // The administrator switches and screen resolution the capabilities
    // refresh (the configuration and display own them).
    virtual bool avHardwareDisabled();
    virtual bool localFileReadDisabled();
    virtual double screenDpi();

    // ---- globals, settings and statistics (CorePlayerGlobals.cpp)
    // The player's file manager: POSIX files below the globals' resource
    // folder.
    OSXFileManager* platformFileManager() { return m_fileManager.get(); }
    // The file manager of the file-system natives (File, FileStream,
    // FileReference): the device's, made on first use, with its own last
    // error.
    CTFileManager* getApiFileManager();
    class SettingsManager* settingsManager() { return m_settingsManager.get(); }
    class Profiler* profiler() { return m_profiler.get(); }
    // The shared-library asset cache (made on first use).
    class CrossDomainCache* crossDomainCache();
    // The capabilities query string and the statistics line.
    const char* capabilitiesQuery() const;
    void capabilitiesNative(int32_t methodIndex, bool thisIsObject, CapabilitiesRecord* record, double* number);
    void resetStatistics();
    void sampleStatistics();
    virtual void requestStatistics(int request);
    std::string writeStatisticsLine();
    // The platform part of the query string ("&M=..."); the platform
    // overrides it.
    virtual std::string capabilitiesPlatformPart(int version);
    // The platform's properties of the classic capabilities object, set
    // after the player's own (the base sets none).
    virtual void fillCapabilities(ScriptObject* capabilities, int version) { (void)capabilities, (void)version; }
    // The collector's heap size the statistics sample (bytes); tests replace it.
    virtual uint64_t statisticsHeapBytes();
    // The file manager, settings store and profiler made with the player,
    // and released (with the asset cache and the preloaded lists) when it
    // goes.
    void buildGlobalsServices();
    void releaseGlobalsServices();
};
