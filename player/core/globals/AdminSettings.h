// The administrator's restrictions of "krs.cfg", asked by the content they
// restrict. The flag queries take the asking content's security context:
// application and privileged content are never restricted by the file;
// without a context the flags are answered as read. The domain queries
// answer whether a host is listed by exactly that name (ASCII case
// ignored): no wildcards, prefixes or sub-domains.
#pragma once

class CoreGlobals;
class SecurityContext;

class AdminSettings {
public:
    static bool isAVHardwareDisabled(const CoreGlobals& globals, SecurityContext* context);
    static bool isLocalFileReadDisabled(const CoreGlobals& globals, SecurityContext* context);
    static bool isFileUploadDisabled(const CoreGlobals& globals, SecurityContext* context);
    static bool isFileDownloadDisabled(const CoreGlobals& globals, SecurityContext* context);
    static bool isFullScreenDisabled(const CoreGlobals& globals, SecurityContext* context);
    // FileUploadEnabledDomain entries.
    static bool isDomainListed(const CoreGlobals& globals, const char* host);
    // FileDownloadEnabledDomain entries.
    static bool isDownloadDomainListed(const CoreGlobals& globals, const char* host);

    // The flag as the content of the context sees it.
    static bool flagForContent(bool flag, SecurityContext* context);
};
