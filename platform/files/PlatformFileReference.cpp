#include "platform/files/PlatformFileReference.h"

#include "platform/files/CTFileManager.h"
#include "player/security/SecurityContext.h"

#include <atomic>

namespace {

std::atomic<FileReferenceUploadTransferMaker> s_uploadTransferMaker{nullptr};

}  // namespace

void setUploadTransferMaker(FileReferenceUploadTransferMaker maker)
{
    s_uploadTransferMaker.store(maker);
}

OSXFileReference::~OSXFileReference()
{
    cancelTransfer();
}

void OSXFileReference::startUpload()
{
    FileReferenceUploadTransferMaker maker = s_uploadTransferMaker.load();
    if (m_upload)
        m_upload->cancel(*this);
    m_upload = maker ? maker() : nullptr;
    if (!m_upload) {
        // No platform upload transfer: the upload ends as an I/O failure
        // instead of waiting for ever, reported as a transfer reports one
        // that failed before any status (the failure notification alone
        // reaches a classic owner, but tells a script owner nothing).
        endOperation();
        if (FileReferenceScriptOwner* owner = classicOwner() ? nullptr : scriptOwner()) {
            requestId = 0;
            if (!quiet)
                owner->dispatchIOError(kFileIOError, url.url());
            return;
        }
        notify(kUploadFailed, kCodeIO);
        return;
    }
    m_upload->upload(*this);
}

void OSXFileReference::serviceTransfer()
{
    if (m_upload)
        m_upload->poll(*this);
}

void OSXFileReference::cancelTransfer()
{
    if (m_upload)
        m_upload->cancel(*this);
    connection = nullptr;
}

std::string OSXFileReference::fourCharCodeToString(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.push_back(static_cast<char>((code >> shift) & 0xFF));
    return text;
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
