// PolicyFileManager: the player's keeper of cross-domain policy files. It
// creates them when content asks for one or when an access decision needs
// one, fetches them (HTTP files through the player's URL request queue,
// socket files over a PolicyFileSocket of its own, at most two at a time),
// accepts or rejects them under the hosts' meta-policies, and decides the
// requests that wait for them. Main thread only.
#pragma once

#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/text/ZinthString.h"

#include <cstdint>
#include <initializer_list>

class PolicyFile;
class SecurityCallbackData;
class SecurityContext;
class SecurityPlayerServices;

// The response headers of an HTTP policy fetch, as the loader has them.
class PolicyResponseHeaders {
public:
    // The value of a header (name compared with ASCII case ignored), blanks
    // before it skipped, up to the line end; false when absent.
    virtual bool findHeaderValue(const char* name, ZinthString& value) const = 0;

protected:
    ~PolicyResponseHeaders() = default;
};

struct SocketPolicyRequest {
    ZinthString url;
    ZinthString host;
    int32_t port = 0;
    SocketPolicyRequest* next = nullptr;
};

class PolicyFileManager {
public:
    // The master socket policy port; tests replace it (binding it needs
    // privileges).
    static constexpr int32_t kMasterSocketPolicyPort = 843;
    // Two socket policy connections at most.
    static constexpr int kMaxSocketConnections = 2;
    // A failed file is forgotten this long after it failed.
    static constexpr int kFailedRetentionMs = 10000;
    // The largest HTTP policy text accepted.
    static constexpr size_t kMaxHttpPolicyBytes = 1 << 20;

    explicit PolicyFileManager(SecurityPlayerServices& player);
    // Destroys every policy file and socket request.
    ~PolicyFileManager();
    PolicyFileManager(const PolicyFileManager&) = delete;
    PolicyFileManager& operator=(const PolicyFileManager&) = delete;

    SecurityPlayerServices& player() const { return m_pCorePlayer; }
    int32_t masterSocketPort() const { return m_masterSocketPort; }
    void setMasterSocketPort(int32_t port) { m_masterSocketPort = port; }

    // ---- Requests from content
    void loadPolicyFile(const char* url, SecurityContext* context);
    void requestHttpPolicyFile(const char* url, SecurityContext* context);
    void addSocketPolicyRequest(const char* host, int32_t port);

    // ---- Files
    PolicyFile* findOrCreateMasterSocketPolicy(const char* host, const PlatformSocketAddress& address);
    void createRequestedSocketPolicies(const char* host, const PlatformSocketAddress& address, PolicyFile* master);
    void addPolicyFile(PolicyFile* file);
    PolicyFile* firstPolicy() const { return m_pFirstPolicy; }
    SocketPolicyRequest* firstSocketRequest() const { return m_pFirstSocketRequest; }
    int socketConnectionsOutstanding() const { return m_netConnectionsOutstanding; }

    // ---- Loading
    // Once per frame.
    void service();
    // The end of an HTTP fetch (headers null when the loader has none).
    void policyFileLoaded(const char* requestedUrl, const char* finalUrl, bool success, const char* text,
                          const PolicyResponseHeaders* headers);
    // The end of a socket fetch.
    void onSocketPolicyResult(PolicyFile* file, bool hasText, const char* text);
    void noteSocketAddress(PolicyFile* file);
    // The socket of a file went away.
    void socketGone(PolicyFile* file);
    void recheckWaiting(PolicyFile* file);
    void purgeFailed();

    // ---- Decisions
    void finishPolicyFile(PolicyFile* file);
    // Allows or denies the request through its completion, parks it on a
    // policy file, or (no-wait requests) writes the undecided code into the
    // caller's word and leaves the request to the caller.
    void checkRequest(SecurityCallbackData* request);

    void log(int level, int id, std::initializer_list<const char*> args);

private:
    bool playerStopped() const;
    bool isListed(const PolicyFile* file) const;
    void removePolicyFile(PolicyFile* file);
    void startSocketFetch(PolicyFile* file);
    // Deny with or without a log entry.
    void deny(SecurityCallbackData* request, bool logDenial);
    void settle(SecurityCallbackData* request, bool refusedByActive);

    SecurityPlayerServices& m_pCorePlayer;
    PolicyFile* m_pFirstPolicy = nullptr;
    SocketPolicyRequest* m_pFirstSocketRequest = nullptr;
    int32_t m_netConnectionsOutstanding = 0;
    bool m_bHeaderAbsenceLogged = false;
    int32_t m_masterSocketPort = kMasterSocketPolicyPort;
};
