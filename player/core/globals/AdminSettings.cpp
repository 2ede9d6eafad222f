/*
 * Answers whether an administrator's restriction applies to the content that asks. Each flag query
 * reads one setting from the globals' configuration and passes it through flagForContent, which
 * lifts it for application and privileged content. The domain queries take no context and just
 * scan a configured host list.
 */
#include "player/core/globals/AdminSettings.h"

#include "player/core/globals/CoreGlobals.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"

#include <strings.h>

namespace {

bool listHasHost(const std::vector<std::string>& list, const char* host)
{
    // A null host is never listed, and strcasecmp must not be given one.
    if (!host)
        return false;
    // The entry read last comes first.
    for (const std::string& entry : list) {
        if (strcasecmp(entry.c_str(), host) == 0)
            return true;
    }
    return false;
}

}  // namespace

// Can only lift a restriction: a set flag may become false, but a clear one is never set. A
// context without a domain counts as ordinary content.
bool AdminSettings::flagForContent(bool flag, SecurityContext* context)
{
    if (context) {
        SecurityDomain* domain = context->securityDomain(0);
        if (domain && (domain->sandboxType() == kSandboxApplication || domain->privilegedFlag()))
            return false;
    }
    return flag;
}

bool AdminSettings::isAVHardwareDisabled(const CoreGlobals& globals, SecurityContext* context)
{
    return flagForContent(globals.config().avHardwareDisable, context);
}

bool AdminSettings::isLocalFileReadDisabled(const CoreGlobals& globals, SecurityContext* context)
{
    return flagForContent(globals.config().localFileReadDisable, context);
}

bool AdminSettings::isFileUploadDisabled(const CoreGlobals& globals, SecurityContext* context)
{
    return flagForContent(globals.config().fileUploadDisable, context);
}

bool AdminSettings::isFileDownloadDisabled(const CoreGlobals& globals, SecurityContext* context)
{
    return flagForContent(globals.config().fileDownloadDisable, context);
}

bool AdminSettings::isFullScreenDisabled(const CoreGlobals& globals, SecurityContext* context)
{
    return flagForContent(globals.config().fullScreenDisable, context);
}

// Looks in the upload list only; a host listed just for downloads is not found here.
bool AdminSettings::isDomainListed(const CoreGlobals& globals, const char* host)
{
    return listHasHost(globals.config().uploadDomains, host);
}

bool AdminSettings::isDownloadDomainListed(const CoreGlobals& globals, const char* host)
{
    return listHasHost(globals.config().downloadDomains, host);
}

// Gives the device-font setting the same exemptions as the other flags.
bool CoreGlobals::settingsFlagForContent(SecurityContext* context) const
{
    return AdminSettings::flagForContent(m_config.disableDeviceFontEnumeration, context);
}
