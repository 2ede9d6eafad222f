/*
 * Keeps settings as script values in a table that is built on demand. Reads go through lookup(),
 * which fills in missing defaults and then reads the global domain; writes go through
 * setSetting(), which replaces the value and leaves the defaults alone. Both work under the
 * interface's security context and put the former one back. The typed getters convert what
 * lookup() returns, while the number and string setters wrap their argument in a counted atom that
 * lives until the store is done. Dropping the cache discards the values set so far.
 */
#include "player/core/globals/SettingsManager.h"

#include "player/classic/model/ScriptObject.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/text/StringRep16.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/foundation/text/ZinthString.h"

namespace {

// The defaults, in the order they are stored.
enum class DefaultKind { Int, Bool, String, Object };
// value matters for Int and Bool only; a String default is the empty string and an Object default
// is a new object.
struct SettingDefault {
    const char* key;
    DefaultKind kind;
    int32_t value;
    bool debuggerOnly;
};

constexpr SettingDefault kDefaults[] = {
        {"gain", DefaultKind::Int, 50, false},
        {"echosuppression", DefaultKind::Bool, 0, false},
        {"defaultmicrophone", DefaultKind::String, 0, false},
        {"defaultcamera", DefaultKind::String, 0, false},
        {"defaultklimit", DefaultKind::Int, 100, false},
        {"defaultalways", DefaultKind::Bool, 0, false},
        {"crossdomainAllow", DefaultKind::Bool, 0, false},
        {"crossdomainAlways", DefaultKind::Bool, 0, false},
        {"secureCrossDomainCacheSize", DefaultKind::Int, -1, false},
        {"allowThirdPartyLSOAccess", DefaultKind::Bool, 1, false},
        {"trustedPaths", DefaultKind::Object, 0, false},
        {"safefullscreen", DefaultKind::Bool, 0, false},
        {"disallowP2PUplink", DefaultKind::Bool, 0, false},
        {"debuggerLocalhost", DefaultKind::Bool, 1, true},
        {"debuggerMachine", DefaultKind::String, 0, true},
        {"debuggerDontShow", DefaultKind::Bool, 1, true},
};

// The settings are read and written as the player's own user interface:
// its security context is current for the duration, so the table and its
// domain objects belong to it and pass its same-domain test.
class InterfaceScope {
public:
    // The current context is saved before it is replaced. Without a table nothing changes, and the
    // destructor puts back the same context. Scopes can nest, as when ensureDefaults() calls
    // store(), since each restores what it found.
    explicit InterfaceScope(CorePlayer* player) : m_player(player), m_saved(player->activeSecurityContext())
    {
        if (SecurityContextTable* table = player->securityContextTableOrNull())
            player->setActiveSecurityContext(table->playerUIContext());
    }
    ~InterfaceScope() { m_player->setActiveSecurityContext(m_saved); }
    InterfaceScope(const InterfaceScope&) = delete;
    InterfaceScope& operator=(const InterfaceScope&) = delete;

private:
    CorePlayer* m_player;
    SecurityContext* m_saved;
};

}  // namespace

// The range covers just the atom and is set before the table goes in, so the reference lies within
// the root's range from the start.
SettingsAccess::SettingsCache::SettingsCache(Krgc::GC* gc, ScriptObject* table) : Krgc::GCRoot(gc)
{
    setRange(&m_table, sizeof m_table);
    m_table.setObject(table);
}

// Releases the table while the GCRoot base still exists; the base destructor runs after this body.
SettingsAccess::SettingsCache::~SettingsCache() noexcept(false)
{
    m_table.setUndefined();
}

// When the table cannot be made nothing is cached, so the next call tries again.
SettingsAccess::SettingsCache* SettingsAccess::getCache()
{
    if (!m_cache) {
        InterfaceScope scope(m_player);
        ScriptObject* table = m_player->newScriptObject(0);
        if (!table)
            return nullptr;
        m_cache = std::make_unique<SettingsCache>(m_player->m_gc, table);
    }
    return m_cache.get();
}

// Without create, no table and no domain is made, and a missing one gives null. With create, an
// entry that is not an object is replaced by a new domain object.
ScriptObject* SettingsAccess::domainObject(const char* domain, bool create)
{
    SettingsCache* cache = create ? getCache() : m_cache.get();
    ScriptObject* table = cache ? cache->table() : nullptr;
    if (!table)
        return nullptr;
    ScriptAtom name = m_player->internName(domain);
    if (ScriptVariable* found = table->findVariableExact(name)) {
        if (found->m_value.atom().isObject())
            return found->m_value.atom().objectValue();
    }
    if (!create)
        return nullptr;
    ScriptObject* object = m_player->newScriptObject(0);
    if (!object)
        return nullptr;
    // Holds a counted reference while the object is handed to the table.
    RCScriptAtom held;
    held.setObject(object);
    table->setVariable(name, held.atom(), 0);
    return object;
}

void SettingsAccess::store(SecurityContext* context, const char* key, ScriptAtom value, bool overwrite)
{
    // Without a context the global domain; a context's own domain would be
    // named by its URL, but every setting here is global.
    const char* domain = kGlobalDomain;
    if (context && context->urlText())
        domain = context->urlText();
    InterfaceScope scope(m_player);
    bool saved = m_flag;
    m_flag = true;
    // If the table or the domain object cannot be made, the value is dropped without a report to
    // the caller.
    if (ScriptObject* object = domainObject(domain, true)) {
        ScriptAtom name = m_player->internName(key);
        if (overwrite || !object->findVariableExact(name))
            object->setVariable(name, value, 0);
    }
    m_flag = saved;
}

ScriptAtom SettingsAccess::lookup(const char* key)
{
    // Runs on each lookup, so a table discarded by dropCache() is refilled before it is read.
    ensureDefaults();
    InterfaceScope scope(m_player);
    ScriptObject* object = domainObject(kGlobalDomain, false);
    if (!object)
        return ScriptAtom::undefined();
    ScriptVariable* found = object->findVariableExact(m_player->internName(key));
    return found ? found->m_value.atom() : ScriptAtom::undefined();
}

// Storing without overwrite protects values already set: after setIntSetting("gain", 70) on an
// empty table, the default 50 is not stored.
void SettingsAccess::ensureDefaults()
{
    InterfaceScope scope(m_player);
    bool debugger = m_player->m_glob && m_player->m_glob->debuggerPlayer();
    for (const SettingDefault& entry : kDefaults) {
        // Without a debugger player the last three keys stay absent, and lookup() gives undefined
        // for them unless they were set.
        if (entry.debuggerOnly && !debugger)
            continue;
        RCScriptAtom value;
        switch (entry.kind) {
        case DefaultKind::Int:
            value.setInt(entry.value, m_player);
            break;
        case DefaultKind::Bool:
            value.setBool(entry.value);
            break;
        case DefaultKind::String:
            value.setCString(m_player, "", m_player->currentVersion());
            break;
        case DefaultKind::Object:
            value.setNewObject(m_player);
            break;
        }
        store(nullptr, entry.key, value.atom(), false);
    }
}

bool SettingsAccess::getBoolSetting(const char* key)
{
    return m_player->atomToBoolean(lookup(key));
}

// An integer atom is returned as it is; another type, undefined included, goes through number
// conversion and then doubleToInt32.
int32_t SettingsAccess::getIntSetting(const char* key)
{
    ScriptAtom value = lookup(key);
    if (value.typeCode() == ScriptAtom::kTypeInteger)
        return value.intValue();
    return ClassicPlayer::doubleToInt32(m_player->atomToNumber(value, false));
}

void SettingsAccess::getStringSetting(const char* key, ZinthString& out)
{
    m_player->atomToZinthString(lookup(key), &out);
}

// Adds no defaults, so the table may hold this key alone until the next lookup fills in the rest
// around it.
void SettingsAccess::setSetting(const char* key, ScriptAtom value)
{
    getCache();
    store(nullptr, key, value, true);
}

void SettingsAccess::setBoolSetting(const char* key, bool value)
{
    setSetting(key, ScriptAtom::boolean(value));
}

void SettingsAccess::setIntSetting(const char* key, int32_t value)
{
    RCScriptAtom atom;
    atom.setInt(value, m_player);
    setSetting(key, atom.atom());
}

void SettingsAccess::setNumberSetting(const char* key, double value)
{
    RCScriptAtom atom;
    atom.setDouble(value, m_player);
    setSetting(key, atom.atom());
}

// Null is stored as the empty string, not as undefined.
void SettingsAccess::setStringSetting(const char* key, const char* value)
{
    RCScriptAtom atom;
    atom.setCString(m_player, value ? value : "", m_player->currentVersion());
    setSetting(key, atom.atom());
}

int32_t SettingsManager::storageLimit(const char*) const
{
    return -2;
}

// The path is not looked at; each one gets the same level.
int32_t SettingsManager::userTrustLevel(const char*) const
{
    return 0;
}
