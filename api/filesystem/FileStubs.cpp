// File natives that have no service on this device: the browse dialogs
// answer with an "ioError" 3230 at once, the downloaded mark is accepted and
// never kept, no path is black-listed, and a file never opens with a default
// application.
#include "api/filesystem/FileObject.h"

#include "api/toplevel/PlayerToplevel.h"
#include "platform/files/CTFileManager.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "vm/values/errors/ErrorClass.h"

#include <string>

namespace tolvane {

namespace {

void dispatchBrowseUnsupported(FileObject* file)
{
    file->dispatchFileIOErrorEvent(file->core()->internConstantCString("ioError"), false, false,
                                   FileObject::kBrowseUnsupported, nullptr);
}

}  // namespace

void FileObject::browseForOpen(String*, ArrayObject*)
{
    dispatchBrowseUnsupported(this);
}

void FileObject::browseForOpenMultiple(String*, ArrayObject*)
{
    dispatchBrowseUnsupported(this);
}

void FileObject::browseForSave(String*)
{
    dispatchBrowseUnsupported(this);
}

void FileObject::browseForDirectory(String*)
{
    dispatchBrowseUnsupported(this);
}

void FileObject::_setDownloadedStatus(bool value)
{
    // The URL of the running code's security context (SecurityError 2000
    // when no code runs).
    PlayerToplevel* top = playerToplevel();
    if (!core()->currentCodeContext())
        ErrorClass::throwError(toplevel()->securityErrorClass(), PlayerAvmCore::kNoActiveSecurityContext);
    SecurityContext* context = top->getActiveSecurityContext();
    const char* urlText = context ? context->urlText() : nullptr;
    const std::string url = urlText ? urlText : "";
    if (!fileManager()->setDownloadedStatus(managerPath(), "", url.c_str(), value))
        raiseManagerError();
}

bool FileObject::_getDownloadedStatus()
{
    std::string sourceUrl;
    return fileManager()->getDownloadedStatus(managerPath(), &sourceUrl);
}

bool FileObject::_isBlackListed()
{
    return fileManager()->isBlackListed(managerPath());
}

void FileObject::_openWithDefaultApplication()
{
    CTFileManager* files = fileManager();
    if (files->openWithDefaultApplication(managerPath()))
        return;
    // The manager sets no reason for this refusal: the operation is not
    // supported, which reads as an access refused.
    toplevel()->throwIOError(OSXFileManager::kErrorAccessDenied);
}

}  // namespace tolvane
