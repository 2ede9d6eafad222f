#include "api/filesystem/FileStreamObject.h"

#include "api/filesystem/FileObject.h"
#include "api/filesystem/FileStream.h"
#include "api/toplevel/PlayerToplevel.h"
#include "platform/files/CTFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <cmath>
#include <limits>

namespace tolvane {

namespace {

constexpr int32_t kModeRead = 0x01;
constexpr int32_t kModeWrite = 0x32;
constexpr int32_t kModeUpdate = 0x13;
constexpr int32_t kModeAppend = 0x52;

}  // namespace

FileStreamObject::FileStreamObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    // Where the stream was made, for its error events.
    captureStackTrace();
}

FileStreamObject::~FileStreamObject()
{
    if (FileStream* stream = m_stream)
        stream->closeAndDetach();
    m_stream = nullptr;
}

ScriptObject* FileStreamClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    PlayerAvmCore::of(core())->checkCallerPermission("file", nullptr);
    return ClassClosure::createSized<FileStreamObject>(ivtable, prototype);
}

void FileStreamObject::streamDetached(FileStream* stream)
{
    if (m_stream == stream)
        m_stream = nullptr;
}

void FileStreamObject::throwIOError(int32_t id)
{
    toplevel()->throwIOError(id);
}

int32_t FileStreamObject::openFlagsOf(String* fileMode)
{
    if (!fileMode)
        return kModeRead;
    // The mode compared with FileMode's constants, in this order.
    PlayerToplevel* top = playerToplevel();
    ClassClosure* modes = top->resolveClassById(kFileModeClassId);
    AvmCore* c = core();
    const Atom mode = c->internString(fileMode)->toAtom();
    struct Row {
        const char* name;
        int32_t flags;
    };
    static constexpr Row kRows[] = {{"READ", kModeRead}, {"WRITE", kModeWrite}, {"UPDATE", kModeUpdate},
                                    {"APPEND", kModeAppend}};
    for (const Row& row : kRows) {
        const Atom value = top->getPublicProperty(modes, row.name);
        if (isStringAtom(value) && c->internString(c->atomToString(value))->toAtom() == mode)
            return row.flags;
    }
    toplevel()->throwArgumentErrorWithName(kInvalidParameter, nullptr);
}

void FileStreamObject::open(FileObject* file, String* fileMode)
{
    // prepareOpen
    if (!file)
        toplevel()->throwTypeErrorWithName(kNullArgument, "file");
    if (!file->hasPath())
        file->throwIllegalOperation(FileObject::kInvalidCallError);
    const int32_t flags = openFlagsOf(fileMode);
    file->checkFilePermission();
    if (flags & FileStream::kOpenRead)
        file->checkFileSelected();
    if (flags & FileStream::kOpenWrite)
        file->checkPathSet();
    if (FileStream* previous = m_stream)
        previous->closeAndDetach();
    const ZinthFileString path = file->managerPath();
    auto* stream = new FileStreamSync(this, flags);
    m_stream = stream;
    if (!stream->openFile(path)) {
        CTFileManager* files = file->fileManager();
        const int32_t error = files ? files->getLastError() : 0;
        stream->closeAndDetach();
        throwIOError(error ? error : FileObject::kFileIOError);
    }
    stream->setEndian(static_cast<uint32_t>(m_endian));
    stream->setObjectEncoding(m_objectEncoding);
}

void FileStreamObject::close()
{
    if (FileStream* stream = m_stream)
        stream->close();
}

double FileStreamObject::get_readAhead() const
{
    if (m_readAhead == kUnlimitedReadAhead)
        return std::numeric_limits<double>::infinity();
    return static_cast<double>(m_readAhead);
}

void FileStreamObject::checkOpenWith(int32_t flag)
{
    if (!m_stream || m_stream->streamClosed() || !(m_stream->openMode() & flag))
        throwIOError(kStreamNotOpen);
}

uint32_t FileStreamObject::get_bytesAvailable()
{
    checkOpenWith(FileStream::kOpenRead);
    return m_stream->bytesAvailable();
}

void FileStreamObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    checkOpenWith(FileStream::kOpenRead);
    if (!bytes)
        toplevel()->throwTypeErrorWithName(kNullArgument, "bytes");
    m_stream->readBytes(&bytes->byteArray(), offset, length);
}

void FileStreamObject::onListenersChanged(Atom type)
{
    EventDispatcherObject::onListenersChanged(type);
    AvmCore* c = core();
    const auto listening = [&] { return hasListenersForType(type, false); };
    if (type == c->internConstantCString("ioError")->toAtom())
        m_hasIoErrorListener = listening();
    else if (type == c->internConstantCString("progress")->toAtom())
        m_hasProgressListener = listening();
    else if (type == c->internConstantCString("complete")->toAtom())
        m_hasCompleteListener = listening();
    else if (type == c->internConstantCString("close")->toAtom())
        m_hasCloseListener = listening();
    else if (type != c->internConstantCString("outputProgress")->toAtom())
        return;
    if (m_stream)
        m_stream->listenersChanged();
}

}  // namespace tolvane
