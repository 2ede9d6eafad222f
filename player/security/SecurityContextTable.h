// SecurityContextTable: the core player's finder and factory of security
// contexts and domains. It keeps every context and every domain it made in
// two lists, in creation order, for the player's lifetime; the list elements
// are roots of the player's collector, so the lists keep their objects.
#pragma once

#include "player/security/UrlResolution.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Krgc {
class GC;
}
namespace tolvane {
class PcrePattern;
}

class ScriptPlayer;
class SecurityContext;
class SecurityDomain;
class SecurityPlayerServices;

struct SecurityDomainListElement : Krgc::GCRoot {
    explicit SecurityDomainListElement(Krgc::GC* gc) : Krgc::GCRoot(gc) {}
    SecurityDomain* domain = nullptr;
    SecurityDomainListElement* previous = nullptr;
    SecurityDomainListElement* next = nullptr;
};

struct SecurityContextListElement : Krgc::GCRoot {
    explicit SecurityContextListElement(Krgc::GC* gc) : Krgc::GCRoot(gc) {}
    SecurityContext* context = nullptr;
    SecurityContextListElement* previous = nullptr;
    SecurityContextListElement* next = nullptr;
};

// What a loader tells the table of the movie it loads: the movie (opaque
// here, null in tests) and whether the movie asked for a domain of its own.
struct SecurityMovie {
    ScriptPlayer* movie = nullptr;
    bool separateDomain = false;
};

class SecurityContextTable {
public:
    // The local-security dialog states.
    enum LocalFileFailState : int32_t {
        kLocalFileDialogNotShown = 0,
        kLocalFileDialogShowing = 1,
        kLocalFileDialogDone = 2,
    };
    static constexpr int32_t kDefaultContentVersion = 5;
    static constexpr const char* kDynamicMarker = "/[[DYNAMIC]]/";
    static constexpr const char* kImportMarker = "[[IMPORT]]/";

    explicit SecurityContextTable(SecurityPlayerServices& services);
    // Frees the list elements (the objects are left to the collector) and
    // the compiled import pattern. Destroy the table before its collector.
    ~SecurityContextTable();
    SecurityContextTable(const SecurityContextTable&) = delete;
    SecurityContextTable& operator=(const SecurityContextTable&) = delete;

    SecurityPlayerServices& services() const { return m_corePlayer; }
    Krgc::GC* gc() const;

    // ---- Finding and making contexts
    SecurityContext* contextForUrl(const char* url, int32_t version);
    SecurityContext* contextForUrlWithOptions(const char* url, int32_t version, bool as3, int32_t requestedType,
                                              const SecurityMovie& movie, bool matchOwner, const void* owner,
                                              bool forceNew);
    // The player-interface context, else version 5 and requested type 1;
    // the provisional form makes a provisional request.
    SecurityContext* contextForUrlDefault(const char* url);
    // A new context for a URL that no content came from (a server a stream
    // plays from): the player-interface context for its own URL, else a
    // context of the sandbox the URL gives, as contextForUrl makes them.
    SecurityContext* createContextForUrl(const char* url);
    SecurityContext* provisionalContextForUrl(const char* url);
    SecurityContext* findOrCreateContext(const char* url, int32_t version, bool as3, bool provisional,
                                         int32_t requestedType, const SecurityMovie& movie, bool matchOwner,
                                         const void* owner, bool forceNew);
    SecurityDomain* findOrCreateDomain(const UrlResolution& url, int32_t type, bool exact, const SecurityMovie& movie,
                                       bool matchOwner, const void* owner);
    // The exact remote domain of a web or ftp URL (a text without a scheme
    // is taken as http); null for other URLs.
    SecurityDomain* domainForUrl(const char* text);
    SecurityContext* playerUIContext();
    SecurityContext* createProxyContext(SecurityContext* context);
    SecurityContext* createDynamicContext(SecurityContext* parent, bool openAccess, bool as3, ScriptPlayer* movie);
    SecurityContext* createImportContext(SecurityContext* importer, const char* exporterUrl, bool openAccess,
                                         ScriptPlayer* movie);
    int32_t decideSandboxType(const UrlResolution& url, int32_t version, int32_t requestedType);
    const void* ownerOf(SecurityDomain* domain) const;
    // The non-null global objects of all domains, in list order.
    std::vector<void*> collectGlobalObjects() const;
    bool isPlayerInterfaceUrl(const char* url) const;

    // ---- Shut-down operations of the core player
    void deleteNameTablesAndDropPending();
    void clearRootLinks();
    void clearGlobalObjects();
    void clearObjectReference(const void* departing);

    // ---- The lists, in creation order (proxies go first)
    SecurityContextListElement* firstContext() const { return m_pFirstContext; }
    SecurityDomainListElement* firstDomain() const { return m_pFirstDomain; }
    void appendContext(SecurityContext* context);
    void prependContext(SecurityContext* context);
    void appendDomain(SecurityDomain* domain);
    void unlinkContext(SecurityContextListElement* element);
    void unlinkDomain(SecurityDomainListElement* element);

    int32_t localFileFailState() const { return m_localFileFailState; }
    void setLocalFileFailState(int32_t state) { m_localFileFailState = state; }
    int32_t nextDynamicId() const { return m_nextDynamicId; }

private:
    SecurityContext* lookupContext(const char* url) const;
    SecurityContext* makeContext(const UrlResolution& url, int32_t version, bool as3, bool provisional,
                                 int32_t type, const SecurityMovie& movie, bool matchOwner, const void* owner);

    SecurityPlayerServices& m_corePlayer;
    SecurityContext* m_playerUIContext = nullptr;
    // Keeps the player-interface context, which is in no list.
    Krgc::GCRoot* m_uiRoot = nullptr;
    SecurityDomainListElement* m_pFirstDomain = nullptr;
    SecurityDomainListElement* m_pLastDomain = nullptr;
    SecurityContextListElement* m_pFirstContext = nullptr;
    SecurityContextListElement* m_pLastContext = nullptr;
    int32_t m_localFileFailState = kLocalFileDialogNotShown;
    int32_t m_nextDynamicId = 0;
    std::unique_ptr<tolvane::PcrePattern> m_pImportRegex;
};
