/*
 * Answers the sandbox questions of the local, runtime and application callouts that need more than
 * a constant. Load and access checks compare sandbox types, and the runtime storage name is built
 * from the application's identity strings. The application getters go from the context to its
 * domain by version, and answer only when that domain is in the application sandbox. In every
 * getter, the return value says whether there is an answer, and the out argument is written only
 * when it is true.
 */
#include "player/security/SecurityDecisionCallout.h"

#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SecurityPlayerServices.h"

#include <cstring>

namespace {

bool isLocalNetworkOrFile(int32_t type)
{
    return type == kSandboxLocalWithFile || type == kSandboxLocalWithNetwork;
}

bool isRuntimeOrApplication(int32_t type)
{
    return type == kSandboxRuntime || type == kSandboxApplication;
}

// A null context, or one without a domain, counts as outside the sandbox, so the getters need no
// null check of their own.
bool inApplicationSandbox(SecurityContext* context)
{
    SecurityDomain* domain = context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
    return domain && domain->isApplicationSandbox();
}

bool isEmpty(const char* text)
{
    return !text || !*text;
}

// The trust-settings keys answered for application content, in the order
// of the table.
struct TrustSetting {
    const char* key;
    SecuritySettingValue value;
};
const TrustSetting kTrustSettings[] = {
    {"allow", SecuritySettingValue::ofBool(true)},
    {"always", SecuritySettingValue::ofBool(true)},
    {"defaultalways", SecuritySettingValue::ofBool(true)},
    {"p2pallow", SecuritySettingValue::ofBool(true)},
    {"p2palways", SecuritySettingValue::ofBool(true)},
    {"klimit", SecuritySettingValue::ofInt(-2)},
    {"defaultklimit", SecuritySettingValue::ofInt(-2)},
    {"windowlessDisable", SecuritySettingValue::ofBool(false)},
};

}  // namespace

// The order of the two does not matter: localWithFile with localWithNetwork gives the error both
// ways, while two localWithFile contexts, or localWithFile with localTrusted, give 0.
int32_t LocalFileSecurityDecisionCallout::checkLoad(SecurityContext* first, SecurityContext* second)
{
    const int32_t a = first->sandboxType();
    const int32_t b = second->sandboxType();
    return a != b && isLocalNetworkOrFile(a) && isLocalNetworkOrFile(b) ? kErrorLocalSandboxesCannotLoad : 0;
}

// The context is ignored and there is always a name. Identity strings "a" and "b" give
// "runtime#a.b", "a" alone gives "runtime#a", and two empty ones give "runtime##runtime".
bool MerkanRuntimeSecurityDecisionCallout::storageDomainName(SecurityContext*, ZinthString& out)
{
    const char* first = m_core->applicationIdentity(0);
    const char* second = m_core->applicationIdentity(1);
    out = "runtime#";
    if (!isEmpty(second)) {
        out.append(first);
        out.appendChar('.');
        out.append(second);
    } else if (!isEmpty(first)) {
        out.append(first);
    } else {
        out.append("#runtime");
    }
    return true;
}

// Only the first context counts; the sandbox of the second has no influence.
int32_t ApplicationFileSecurityDecisionCallout::checkLoad(SecurityContext* first, SecurityContext*)
{
    return isRuntimeOrApplication(first->sandboxType()) ? 0 : kErrorLocalSandboxesCannotLoad;
}

// Other domains get 0, which is no refusal but leaves the decision to the general rules.
int32_t ApplicationFileSecurityDecisionCallout::canAccess(SecurityDomain* self, SecurityDomain*)
{
    return self && self->sandboxType() == kSandboxApplication ? 1 : 0;
}

// Stricter than canAccess: a null accessor or one from another sandbox is refused outright instead
// of being left to the general rules.
int32_t ApplicationFileSecurityDecisionCallout::canBeAccessedBy(SecurityDomain* accessor, SecurityDomain*)
{
    return accessor && isRuntimeOrApplication(accessor->sandboxType()) ? 1 : kCalloutRefused;
}

// This never answers "no opinion", so for an application domain the match ends here and the exact
// flag has no effect.
int32_t ApplicationFileSecurityDecisionCallout::matchesUrl(SecurityDomain* domain, const char* urlText, bool)
{
    if (!domain || !domain->isApplicationSandbox())
        return 0;
    return matchPrefix(urlText, "app:") ? 1 : 0;
}

bool ApplicationFileSecurityDecisionCallout::applicationString(SecurityContext* context, int index,
                                                              ZinthString& out)
{
    if (!inApplicationSandbox(context))
        return false;
    const char* text = m_core->applicationObjectString(index);
    // A missing string leaves out as it was.
    if (!text)
        return false;
    out = text;
    return true;
}

bool ApplicationFileSecurityDecisionCallout::storageDomainName(SecurityContext* context, ZinthString& out)
{
    return applicationString(context, 0, out);
}

bool ApplicationFileSecurityDecisionCallout::storageDirectory(SecurityContext* context, ZinthString& out)
{
    return applicationString(context, 1, out);
}

bool ApplicationFileSecurityDecisionCallout::sharedObjectFolder(SecurityContext* context, ZinthString& out)
{
    if (!inApplicationSandbox(context))
        return false;
    out = kSharedObjectFolder;
    return true;
}

bool ApplicationFileSecurityDecisionCallout::storageName(SecurityContext* context, ZinthString& out)
{
    return applicationString(context, 2, out);
}

bool ApplicationFileSecurityDecisionCallout::getSettingValue(SecurityContext* context, const char* key,
                                                            SecuritySettingValue& out)
{
    CorePlayerServices& foundation = m_core->foundation();
    if (!inApplicationSandbox(context) || foundation.isShuttingDown() || foundation.isQuitRequested())
        return false;
    // An unknown or null key still returns true, with a null value; false is kept for contexts
    // outside the sandbox and for a player that is closing.
    out = SecuritySettingValue::null();
    for (const TrustSetting& setting : kTrustSettings) {
        if (key && std::strcmp(key, setting.key) == 0) {
            out = setting.value;
            break;
        }
    }
    return true;
}
