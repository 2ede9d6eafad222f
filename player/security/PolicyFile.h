// PolicyFile: one cross-domain policy file, HTTP (fetched from an "http:",
// "https:" or "ftp:" URL) or socket (fetched over a plain TCP connection and
// named "xmlsocket://host:port"), with its load state, the requests waiting
// for it and the grants its text makes.
//
// The policy-file manager owns every file in one list. A file is a root of
// the player's collector (it keeps its security domain).
#pragma once

#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

class PolicyFileManager;
class PolicyFileSocket;
class SecurityCallbackData;
class SecurityDomain;
class SecurityPlayerServices;

enum PolicyFileState : int32_t {
    POLICY_NEW = 0,
    // Request sent or connection open (also: parsed, waiting for its master).
    POLICY_LOADING = 1,
    // Nothing could be fetched; forgotten after 10 seconds.
    POLICY_FAILED = 2,
    // Fetched but unusable.
    POLICY_REJECTED = 3,
    // The same file or endpoint as another policy file.
    POLICY_DUPLICATE = 4,
    // A socket policy parsed; active at the next service pass.
    POLICY_LOADED = 5,
    POLICY_ACTIVE = 6,
};

// PolicyFile::protocolKind.
enum PolicyProtocolKind : int {
    kPolicyKindOther = 0,
    kPolicyKindHttp = 1,
    kPolicyKindHttps = 2,
    kPolicyKindFtp = 3,
    kPolicyKindSocket = 4,
};

// Grant kinds.
enum PolicyGrantKind : int {
    kGrantAccess = 0,
    kGrantHeaders = 1,
};

struct PolicyHeaderName {
    ZinthString pattern;
    PolicyHeaderName* next = nullptr;
};

struct PolicyPortRange {
    bool any = false;
    int32_t low = 0;
    int32_t high = 0;
    PolicyPortRange* next = nullptr;
};

struct PolicyGrant {
    PolicyGrant() = default;
    ~PolicyGrant();
    PolicyGrant(const PolicyGrant&) = delete;
    PolicyGrant& operator=(const PolicyGrant&) = delete;

    ZinthString domain;
    // Requesters that are not HTTPS content may use the grant.
    bool allowsInsecure = false;
    PolicyHeaderName* headers = nullptr;
    PolicyPortRange* ports = nullptr;
    PolicyGrant* next = nullptr;
};

class PolicyFile : public Krgc::GCRoot {
public:
    // The limit of an implied socket policy fetch, and of an explicit one
    // (the script socket's connect limit: an explicit fetch that never
    // ends would hold one of the two connections for good).
    static constexpr int kImpliedSocketTimeoutMs = 3000;
    static constexpr int kExplicitSocketTimeoutMs = 15000;
    // Why a socket fetch produced no text.
    enum FailReason : int32_t {
        kFailNoAnswer = 0,
        kFailTooBig = 1,
        kFailNotPolicyFile = 2,
    };

    // An HTTP policy file for the URL (state POLICY_NEW).
    PolicyFile(PolicyFileManager* manager, SecurityDomain* domain, const char* url, bool explicitRequest);
    // A socket policy file for "xmlsocket://host:port".
    PolicyFile(PolicyFileManager* manager, SecurityDomain* domain, const char* url, const char* host,
               const PlatformSocketAddress& address, int32_t port, bool explicitRequest);
    // Clears the domain's master link when it points here, deletes the
    // waiting requests (without a callback), frees the grants and lets an
    // open socket go.
    ~PolicyFile() override;

    // The URL the file comes from: sets the master flag (and the domain's
    // master link) and the directory.
    void setLocation(const char* url);
    // The grammar of policy files; false (and no grants) for an invalid file.
    bool parse(const char* text);
    bool grants(int kind, const char* requesterDomain, bool insecure, const std::vector<ZinthString>* headerNames,
                int32_t port) const;
    bool covers(const char* url) const;
    int protocolKind() const;

    // Meta-policies.
    void applySiteControl(const char* value);
    void applyMetaPolicyHeader(const char* text, bool& noneThisResponse);

    void addWaitingRequest(SecurityCallbackData* request);
    // Takes the whole waiting list (the caller owns the requests).
    SecurityCallbackData* takeWaiting();
    bool hasWaiting() const { return m_waitingHead != nullptr; }
    void addDeferred(PolicyFile* file);
    std::vector<PolicyFile*> takeDeferred();
    // Detaches an open socket, which closes and goes.
    void releaseSocket();

    bool isPending() const { return m_state == POLICY_NEW || m_state == POLICY_LOADING || m_state == POLICY_LOADED; }
    bool hasAccessGrants() const { return m_accessGrants != nullptr; }
    bool hasGrants() const { return m_accessGrants || m_headerGrants; }

    PolicyFileManager* manager() const { return m_manager; }
    SecurityDomain* domain() const { return m_domain; }
    const ZinthString& directory() const { return m_directory; }
    const ZinthString& url() const { return m_url; }
    const ZinthString& finalUrl() const { return m_finalUrl; }
    void setFinalUrl(const char* url) { m_finalUrl = url; }
    const ZinthString& contentType() const { return m_contentType; }
    void setContentType(const char* type) { m_contentType = type; }
    bool isMaster() const { return m_isMaster; }
    bool isExplicit() const { return m_explicit; }
    bool isSocket() const { return m_isSocket; }
    const ZinthString& host() const { return m_host; }
    PlatformSocketAddress& address() { return m_address; }
    const PlatformSocketAddress& address() const { return m_address; }
    int32_t port() const { return m_port; }
    PolicyFileSocket* socket() const { return m_socket; }
    void setSocket(PolicyFileSocket* socket) { m_socket = socket; }
    int32_t failReason() const { return m_failReason; }
    void setFailReason(int32_t reason) { m_failReason = reason; }
    bool isTimed() const { return m_timed; }
    int timeoutMs() const { return m_explicit ? kExplicitSocketTimeoutMs : kImpliedSocketTimeoutMs; }
    int32_t connectStart() const { return m_connectStart; }
    void setConnectStart(int32_t time) { m_connectStart = time; }
    bool timedOut() const { return m_timedOut; }
    void setTimedOut(bool value) { m_timedOut = value; }
    int32_t state() const { return m_state; }
    // Setting POLICY_FAILED also stamps the time.
    void setState(int32_t state);
    int32_t stateTime() const { return m_stateTime; }
    PolicyFile* next() const { return m_next; }
    void setNext(PolicyFile* next) { m_next = next; }

private:
    bool addGrant(int kind, const char* domain, const char* secure, const char* headers, const char* toPorts);
    PolicyHeaderName* parseHeaderNames(const char* text) const;
    PolicyPortRange* parsePorts(const char* text);
    void releaseGrants();
    void log(int level, int id, std::initializer_list<const char*> args) const;

    PolicyFileManager* m_manager;
    SecurityPlayerServices* m_player;
    SecurityDomain* m_domain;
    ZinthString m_directory;
    ZinthString m_url;
    ZinthString m_finalUrl;
    ZinthString m_contentType;
    bool m_isMaster = false;
    bool m_explicit;
    bool m_isSocket;
    ZinthString m_host;
    PlatformSocketAddress m_address;
    int32_t m_port = 0;
    PolicyFileSocket* m_socket = nullptr;
    int32_t m_failReason = kFailNoAnswer;
    bool m_timed = false;
    int32_t m_connectStart = 0;
    bool m_timedOut = false;
    int32_t m_state = POLICY_NEW;
    int32_t m_stateTime = 0;
    SecurityCallbackData* m_waitingHead = nullptr;
    SecurityCallbackData* m_waitingTail = nullptr;
    std::vector<PolicyFile*> m_deferred;
    PolicyGrant* m_accessGrants = nullptr;
    PolicyGrant* m_accessGrantsTail = nullptr;
    PolicyGrant* m_headerGrants = nullptr;
    PolicyGrant* m_headerGrantsTail = nullptr;
    PolicyFile* m_next = nullptr;
};

// Where a URL's master policy file lies (form 0: scheme and host followed by
// "/crossdomain.xml"; a URL without "://" is its own), or the URL itself
// (form 2).
ZinthString policyFileLocation(const char* url, int form);
// The directory an HTTP policy file at the URL covers.
ZinthString urlDirectory(const char* url);
// Judges partial socket data: false once it is clear the text is no policy
// file.
bool looksLikePolicyFile(const char* text);
// "xmlsocket://host:port" with a host name or dotted address and a port of
// 1 to 65535.
bool parseSocketPolicyUrl(const char* url, ZinthString& host, int32_t& port);

bool isHostName(const char* text);
bool isIPv4Address(const char* text);
// Printable ASCII 0x21 to 0x7E except '*', ',' and ':'.
bool isHeaderNameChar(int c);
// A byte-order mark followed only by blanks.
bool isBomOnlyText(const char* text);

// URL texts of policy files compare with ASCII case ignored.
bool policyTextEquals(const ZinthString& text, const char* other);

inline constexpr const char* kMasterPolicyPath = "/crossdomain.xml";
inline constexpr const char* kSocketPolicyScheme = "xmlsocket://";
