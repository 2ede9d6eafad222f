/*
 * Holds one access request until its decision arrives. The constructor strips default ports from
 * the requester and target URLs but also keeps the target as given, which the filter call needs.
 * The object must be allocated with new and completed once, because complete() ends by deleting
 * it.
 */
#include "player/security/SecurityCallbackData.h"

#include "player/foundation/platform/CorePlayerServices.h"
#include "player/security/SecurityPlayerServices.h"
#include "player/security/UrlText.h"

SecurityCallbackData::SecurityCallbackData(SecurityPlayerServices* player, SecurityContext* requester,
                                           Completion completion, const char* requesterUrl, const char* targetUrl,
                                           const char* targetUrlAsGiven, const char* fourthText, int32_t kind,
                                           bool wantsData, bool wantsHeaders)
    : Krgc::GCRoot(player->foundation().gc())
    , m_player(player)
    , m_context(requester)
    , m_completion(completion)
    , m_targetUrlAsGiven(targetUrlAsGiven)
    , m_fourthText(fourthText)
    , m_kind(kind)
    , m_wantsData(wantsData)
    , m_wantsHeaders(wantsHeaders)
{
    stripDefaultPort(requesterUrl, m_requesterUrl);
    stripDefaultPort(targetUrl, m_targetUrl);
}

SecurityCallbackData::~SecurityCallbackData() = default;

void SecurityCallbackData::complete(int32_t decision)
{
    CorePlayerServices& foundation = m_player->foundation();
    // While the player shuts down or quits, neither filter nor completion runs, but the request is
    // still deleted.
    if (!foundation.isShuttingDown() && !foundation.isQuitRequested()) {
        if (decision != kDecisionAllowed)
            m_player->filterURL(m_fourthText.buffer(), m_targetUrlAsGiven.buffer());
        // The completion receives this object, so it must not delete it.
        if (m_completion)
            m_completion(this, decision);
    }
    delete this;
}
