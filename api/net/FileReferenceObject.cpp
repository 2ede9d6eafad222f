#include "api/net/FileReferenceObject.h"

#include "api/toplevel/PlayerToplevel.h"
#include "platform/files/CTFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cmath>

namespace tolvane {

FileReferenceObject::FileReferenceObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate)
{
}

FileReferenceObject::~FileReferenceObject()
{
    m_hasPath = false;
    m_flags = 0;
    m_fileInfoValue = 0;
}

ScriptObject* FileReferenceClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<FileReferenceObject>(ivtable, prototype);
}

void FileReferenceObject::throwIllegalOperation(int32_t id)
{
    ErrorClass::throwError(playerToplevel()->resolveClassById(kIllegalOperationErrorClassId), id);
}

void FileReferenceObject::requirePrivilege(const char* privilege)
{
    playerCore()->checkCallerPermission(privilege, nullptr);
}

CTFileManager* FileReferenceObject::fileManager()
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    return player ? player->getApiFileManager() : nullptr;
}

void FileReferenceObject::checkFileSelected()
{
    if (!m_hasPath)
        throwIllegalOperation(kInvalidCallError);
    if (m_flags & kFlagSelected)
        return;
    if (m_flags & kFlagTemporary) {
        requirePrivilege("fileTemp");
        return;
    }
    if (m_flags & kFlagLocalStore) {
        requirePrivilege("fileAppstore");
        return;
    }
    if (m_flags & kFlagAppResource) {
        SecurityContext* caller = playerToplevel()->getActiveSecurityContext();
        if (caller && caller->sandboxType() == kSandboxApplication)
            return;
    }
    requirePrivilege("fileRead");
}

void FileReferenceObject::checkPathSet()
{
    if (!m_hasPath)
        throwIllegalOperation(kInvalidCallError);
    if (!(m_flags & (kFlagSelected | kFlagFileObject)))
        return;
    if (m_flags & kFlagAppResource)
        requirePrivilege("fileWriteResource");
    if (m_flags & kFlagTemporary)
        requirePrivilege("fileTemp");
    else if (m_flags & kFlagLocalStore)
        requirePrivilege("fileAppstore");
    else
        requirePrivilege("fileWrite");
}

void FileReferenceObject::checkPathAccess()
{
    if (!m_hasPath)
        throwIllegalOperation(kInvalidCallError);
    requirePrivilege("filePathAccess");
}

void FileReferenceObject::checkFilePermission()
{
    requirePrivilege("file");
}

void FileReferenceObject::setFileInfo(String* path, uint32_t flags, uint32_t value)
{
    std::string text;
    if (path) {
        StringUtf8Buffer buffer(path);
        text.assign(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }
    m_path = std::move(text);
    m_hasPath = path != nullptr;
    const size_t slash = m_path.find_last_of('/');
    m_name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    m_fileInfoValue = value;
    m_flags = static_cast<uint8_t>(flags | kFileInfoFlags);
}

double FileReferenceObject::get_size()
{
    checkFileSelected();
    CTFileManager* files = fileManager();
    uint64_t size = 0;
    if (!files || !files->getSizeByOpening(ZinthFileString(m_path.c_str()), &size))
        toplevel()->throwIOError(files ? files->getLastError() : 2038);
    return static_cast<double>(size);
}

String* FileReferenceObject::get_name()
{
    if (!m_hasPath)
        throwIllegalOperation(kInvalidCallError);
    return core()->newStringFromUtf8CString(m_name.c_str());
}

double FileReferenceObject::clipTime(double ms)
{
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15)
        return std::nan("");
    // + 0.0 turns a negative zero into zero.
    return std::trunc(ms) + 0.0;
}

DateObject* FileReferenceObject::fileTime(bool creation)
{
    checkFileSelected();
    CTFileManager* files = fileManager();
    double creationMs = 0;
    double modificationMs = 0;
    if (!files || !files->getFileTimes(ZinthFileString(m_path.c_str()), &creationMs, &modificationMs))
        toplevel()->throwIOError(files ? files->getLastError() : 2038);
    ClassClosure* dates = toplevel()->dateClass();
    return DateObject::create(dates->ivtable(), dates->prototypePtr(), clipTime(creation ? creationMs : modificationMs));
}

DateObject* FileReferenceObject::get_creationDate() { return fileTime(true); }

DateObject* FileReferenceObject::get_modificationDate() { return fileTime(false); }

}  // namespace tolvane
