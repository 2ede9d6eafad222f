// The platform part of the player's process-wide globals.
//
// Constructed once, initialised when the first player starts
// (platformInit) and released with the globals when the last player goes
// (platformRelease). s_platformGlobals points at the globals exactly between
// the two. Initialising starts the elapsed clock, creates the platform's
// virtual globals, reads the configuration files "krs.cfg" and then
// "oem.cfg" from the configuration folder, and creates the mutexes of the
// two critical sections.
#pragma once

#include "player/core/globals/CoreGlobals.h"
#include "player/foundation/platform/GCThreadLocal.h"
#include "player/foundation/platform/LocalSecurityEnforcement.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/core/CacheSizes.h"
#include "vm/gc/PlatformCriticalSection.h"

#include <optional>

class CorePlayerServices;
class VirtualGlobals;

class CTGlobals : public CoreGlobals {
public:
    static constexpr const char* kFirstConfigurationFile = "krs.cfg";
    static constexpr const char* kSecondConfigurationFile = "oem.cfg";

    CTGlobals();
    ~CTGlobals() noexcept;
    CTGlobals(const CTGlobals&) = delete;
    CTGlobals& operator=(const CTGlobals&) = delete;

    // The first player's services give the virtual globals, the
    // configuration folder and the configuration reader.
    void platformInit(CorePlayerServices& firstPlayer);
    void platformRelease();

    static CTGlobals* s_platformGlobals;

    LocalSecurityEnforcement m_localSecurityEnforcement;
    // The globals' VM settings under the platform's name.
    AvmCoreInitialSettings& m_vmSettings{vmSettings()};
    // The per-thread lock counts of the local-connection managers (global
    // and per-user).
    GCThreadLocal<long> m_globalLockCount;
    GCThreadLocal<long> m_userLockCount;
    // Empty until platformInit creates their recursive mutexes.
    std::optional<PlatformCriticalSection> m_criticalSections[2];
    VirtualGlobals* m_virtualGlobals = nullptr;
    // The folder the configuration files were read from; empty when none.
    ZinthString m_configurationFolder;
};
