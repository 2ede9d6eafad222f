// SecurityCallbackData: one URL security decision that may have to wait
// (for a policy file) and whose completion calls the requester back. A
// requester (loader, URL request, socket, navigation) makes one; it may wait
// in a domain's pending queue or a policy file's waiting list, and it ends
// with complete(), which deletes it. Records still waiting when the player
// shuts down are deleted without a callback.
//
// The record is a root of the player's collector (its requesting context
// stays alive while it waits).
#pragma once

#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <vector>

class SecurityContext;
class SecurityPlayerServices;

class SecurityCallbackData : public Krgc::GCRoot {
public:
    // The decision passed to the completion: allowed, or a refusal.
    enum Decision : int32_t {
        kDecisionAllowed = 1,
        kDecisionDenied = 2,
    };
    // The address state of the target.
    enum AddressState : int32_t {
        kAddressNone = 0,
        kAddressResolvedByCaller = 1,
        kAddressFromDomain = 2,
        kAddressFromPolicyConnection = 3,
    };
    // The caller's result word while a no-wait request is undecided.
    static constexpr int32_t kUndecided = 3;

    using Completion = void (*)(SecurityCallbackData* record, int32_t decision);

    // The requester and target URLs lose an explicit default port.
    SecurityCallbackData(SecurityPlayerServices* player, SecurityContext* requester, Completion completion,
                         const char* requesterUrl, const char* targetUrl, const char* targetUrlAsGiven,
                         const char* fourthText, int32_t kind, bool wantsData, bool wantsHeaders);
    ~SecurityCallbackData() override;

    // Tells the URL filter of a refusal, calls the completion (unless the
    // player shuts down or quits), then deletes the record.
    void complete(int32_t decision);

    SecurityPlayerServices* player() const { return m_player; }
    SecurityContext* requestingContext() const { return m_context; }
    const ZinthString& requesterUrl() const { return m_requesterUrl; }
    const ZinthString& targetUrl() const { return m_targetUrl; }
    // The target replaced by its resolved form.
    void setTargetUrl(const char* url) { m_targetUrl = url; }
    const ZinthString& targetUrlAsGiven() const { return m_targetUrlAsGiven; }
    const ZinthString& fourthText() const { return m_fourthText; }
    int32_t kind() const { return m_kind; }
    bool wantsData() const { return m_wantsData; }
    bool wantsHeaders() const { return m_wantsHeaders; }
    // The header names the request would send (owned).
    std::vector<ZinthString>& headerNames() { return m_headerNames; }
    bool quiet() const { return m_quiet; }
    void setQuiet(bool value) { m_quiet = value; }
    bool firstFlag() const { return m_firstFlag; }
    void setFirstFlag(bool value) { m_firstFlag = value; }

    SecurityCallbackData* nextWaiting() const { return m_nextWaiting; }
    void setNextWaiting(SecurityCallbackData* next) { m_nextWaiting = next; }
    bool firstCheck() const { return m_firstCheck; }
    void setFirstCheck(bool value) { m_firstCheck = value; }

    int32_t addressState() const { return m_addressState; }
    void setAddressState(int32_t state) { m_addressState = state; }
    PlatformSocketAddress& targetAddress() { return m_targetAddress; }
    int32_t targetPort() const { return m_targetPort; }
    void setTargetPort(int32_t port) { m_targetPort = port; }
    bool noWait() const { return m_noWait; }
    // A no-wait request writes kUndecided into the caller's word while it
    // cannot be decided at once.
    void setNoWait(bool noWait, int32_t* result)
    {
        m_noWait = noWait;
        m_result = result;
    }
    int32_t* resultWord() const { return m_result; }

    // Opaque user data of the requester.
    void* userData() const { return m_userData; }
    void setUserData(void* data) { m_userData = data; }

private:
    SecurityPlayerServices* m_player;
    SecurityContext* m_context;
    Completion m_completion;
    ZinthString m_requesterUrl;
    ZinthString m_targetUrl;
    ZinthString m_targetUrlAsGiven;
    ZinthString m_fourthText;
    int32_t m_kind;
    bool m_wantsData;
    bool m_wantsHeaders;
    std::vector<ZinthString> m_headerNames;
    bool m_firstFlag = false;
    bool m_quiet = false;
    SecurityCallbackData* m_nextWaiting = nullptr;
    bool m_firstCheck = true;
    int32_t m_addressState = kAddressNone;
    PlatformSocketAddress m_targetAddress;
    int32_t m_targetPort = 0;
    bool m_noWait = false;
    int32_t* m_result = nullptr;
    void* m_userData = nullptr;
};
