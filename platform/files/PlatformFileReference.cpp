#include "platform/files/PlatformFileReference.h"

#include "platform/files/CTFileManager.h"
#include "player/security/SecurityContext.h"

OSXFileReference::~OSXFileReference()
{
    cancelTransfer();
}

void OSXFileReference::startUpload()
{
    // No platform upload transfer on this player yet: the upload ends as an
    // I/O failure instead of waiting for ever.
    endOperation();
    notify(kUploadFailed, kCodeIO);
}

void OSXFileReference::serviceTransfer() {}

void OSXFileReference::cancelTransfer()
{
    connection = nullptr;
}

const std::string* PlatformFileReference::typeText()
{
    if (!name)
        return nullptr;
    const size_t dot = name->rfind('.');
    if (dot == std::string::npos)
        return nullptr;
    cachedTypeText = name->substr(dot);
    return &*cachedTypeText;
}

int32_t PlatformFileReferenceManager::download(FileReference* ref, const char* urlText,
                                               FileReferencePlayerServices* player, const std::string&)
{
    if (!ref)
        return kNothing;
    ref->reset();
    ref->rememberCallerContext();
    // The record is this call's own: the reference's URL stays as it was.
    URLRecord url;
    resolveAgainstRoot(url, urlText, ref->securityContext);
    if (url.m_protocol != UrlResolution::kProtocolWeb)
        return kNotNetworkUrl;
    FileReferencePlayerServices* services = player ? player : this->player();
    if (services)
        services->showErrorAlert(kAlertTitle, kAlertMessage, false);
    return kNothing;
}

CoreFileManager* PlatformFileReferenceManager::createWorkerFileManager()
{
    return new CTFileManager();
}
