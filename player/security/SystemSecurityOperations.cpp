/*
 * Carries out the System.security operations for whatever content is the player's active context
 * at the time of the call. Allowed domains are parsed into URL records and appended to allow
 * lists, where the content version decides which lists receive them. Policy-file requests are only
 * given a scheme here and then passed on to the policy-file manager.
 */
#include "player/security/SystemSecurityOperations.h"

#include "player/security/PolicyFileManager.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SecurityPlayerServices.h"

#include <cstring>

namespace {

// Content from SWF 8 on keeps its allow list on its context.
constexpr int32_t kFirstContextListVersion = 8;

ZinthString withDefaultScheme(const char* text)
{
    if (std::strchr(text, ':'))
        return ZinthString(text);
    ZinthString url("http://");
    url.append(text);
    return url;
}

}  // namespace

bool SystemSecurityOperations::addAllowEntries(SecurityPlayerServices& player, const std::vector<const char*>& texts,
                                               bool insecureCall)
{
    SecurityContext* context = player.activeSecurityContext();
    if (!context)
        return false;
    // Content without strict domains gets insecure entries even through allowDomain; with strict
    // domains the called operation decides.
    const bool insecure = insecureCall || !context->usesStrictDomains();
    bool taken = false;
    for (const char* text : texts) {
        if (!text)
            continue;
        // Set before the text is parsed, so the result tells that a non-null text was seen, not
        // that a record was usable. An empty list gives false.
        taken = true;
        if (std::strcmp(text, "*") == 0) {
            context->allowList().appendWildcard(insecure);
            continue;
        }
        const ZinthString url = withDefaultScheme(text);
        UrlResolution record;
        record.set(url.buffer(), nullptr, false);
        if (context->contentVersion() >= kFirstContextListVersion) {
            context->allowList().append(record, insecure);
            continue;
        }
        // Older content may have either domain, both or neither; each one present gets its own
        // entry.
        if (SecurityDomain* strict = context->strictDomain())
            strict->allowList().append(record, insecure);
        if (SecurityDomain* loose = context->looseDomain())
            loose->allowList().append(record, insecure);
    }
    return taken;
}

bool SystemSecurityOperations::allowDomain(SecurityPlayerServices& player, const std::vector<const char*>& texts)
{
    return addAllowEntries(player, texts, false);
}

bool SystemSecurityOperations::allowInsecureDomain(SecurityPlayerServices& player,
                                                   const std::vector<const char*>& texts)
{
    return addAllowEntries(player, texts, true);
}

void SystemSecurityOperations::loadPolicyFile(SecurityPlayerServices& player, const char* url)
{
    if (!url)
        return;
    const ZinthString text = withDefaultScheme(url);
    player.policyFileManager().loadPolicyFile(text.buffer(), player.activeSecurityContext());
}

const char* SystemSecurityOperations::sandboxType(SecurityPlayerServices& player)
{
    SecurityContext* context = player.activeSecurityContext();
    return context ? context->sandboxTypeName() : nullptr;
}
