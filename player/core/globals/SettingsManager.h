// The player's user-level settings: microphone gain and echo suppression,
// the default camera and microphone, shared objects of other domains, the
// safe full-screen choice, the asset cache size, the debugger defaults.
// They live only in memory, in a table of classic values filled with the
// defaults on first use; nothing is read from or written to a file, so
// every process starts from the defaults. Questions a settings interface
// would answer have fixed answers here.
//
// The table maps a domain name to a domain object, and a domain object maps
// a key to its value; every operation of the manager uses the global
// domain "*".
#pragma once

#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptAtom.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <memory>

class CorePlayer;
class ScriptObject;
class SecurityContext;
class ZinthString;

class SettingsAccess {
public:
    static constexpr const char* kGlobalDomain = "*";

    // The table, rooted on the player's collector, held by one counted
    // reference.
    class SettingsCache final : public Krgc::GCRoot {
    public:
        SettingsCache(Krgc::GC* gc, ScriptObject* table);
        ~SettingsCache() noexcept(false) override;
        ScriptObject* table() const { return m_table.atom().objectValue(); }

    private:
        RCScriptAtom m_table;
    };

    explicit SettingsAccess(CorePlayer* player) : m_player(player) {}

    SettingsCache* getCache();
    bool hasCache() const { return m_cache != nullptr; }
    void dropCache() { m_cache.reset(); }
    // Stores the value under the key of the context's domain ("*" without a
    // context); an existing value is kept unless overwrite is set.
    void store(SecurityContext* context, const char* key, ScriptAtom value, bool overwrite);
    // The stored value of the global domain after the defaults, or undefined.
    ScriptAtom lookup(const char* key);
    void ensureDefaults();

    bool getBoolSetting(const char* key);
    int32_t getIntSetting(const char* key);
    void getStringSetting(const char* key, ZinthString& out);
    void setSetting(const char* key, ScriptAtom value);
    void setBoolSetting(const char* key, bool value);
    void setIntSetting(const char* key, int32_t value);
    void setNumberSetting(const char* key, double value);
    void setStringSetting(const char* key, const char* value);

private:
    ScriptObject* domainObject(const char* domain, bool create);

    CorePlayer* m_player;
    std::unique_ptr<SettingsCache> m_cache;
    bool m_flag = false;
};

class SettingsManager {
public:
    explicit SettingsManager(CorePlayer* player) : m_player(player), m_access(player) {}

    SettingsAccess& access() { return m_access; }
    int32_t modalState() const { return m_modalState; }
    // While set (a settings panel holds the player), the pointer and key
    // clip events reach only content of a privileged domain.
    bool inputRestricted() const { return m_inputRestricted; }
    void setInputRestricted(bool on) { m_inputRestricted = on; }

    // Fixed answers on this platform.
    bool isDeviceAccessDenied() const { return false; }
    // -2: no limit.
    int32_t storageLimit(const char* domain) const;
    int32_t userTrustLevel(const char* path) const;
    int32_t localFileLegacyAction() const { return 0; }
    int32_t peerAssistedAnswer() const { return 0; }
    // Every setting returns to its default on the next lookup.
    void releaseCache() { m_access.dropCache(); }
    void onShutdown() {}
    void onRequestURL() {}
    void onFrame() {}
    void onLayout() {}

private:
    CorePlayer* m_player;
    SettingsAccess m_access;
    int32_t m_modalState = 0;
    bool m_inputRestricted = false;
};
