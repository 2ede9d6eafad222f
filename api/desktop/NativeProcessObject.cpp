#include "api/desktop/NativeProcessObject.h"

#include "api/events/EventObject.h"
#include "api/filesystem/FileObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "platform/background/BackgroundWorkManager.h"
#include "platform/process/CTProcess.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/text/ZinthFileString.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorClass.h"

#include <cstring>

namespace tolvane {

namespace {

constexpr int32_t kNullArgument = 2007;
constexpr int32_t kInvalidEnum = 2008;

[[noreturn]] void throwNotRunning(ScriptObject* object)
{
    throwNativeProcessError(object->toplevel(), NativeProcessObject::kNotRunningError);
}

String* endianName(ScriptObject* object, uint32_t endian)
{
    AvmCore* core = object->core();
    return endian == 1 ? core->klittleEndian : core->kbigEndian;
}

// "bigEndian" 0, "littleEndian" 1; TypeError 2007 "endian" for null and
// ArgumentError 2008 "type" for any other text.
uint32_t endianOf(ScriptObject* object, String* type)
{
    if (!type)
        object->toplevel()->throwTypeErrorWithName(kNullArgument, "endian");
    AvmCore* core = object->core();
    String* name = core->internString(type);
    if (name == core->kbigEndian)
        return 0;
    if (name == core->klittleEndian)
        return 1;
    object->toplevel()->throwArgumentErrorWithName(kInvalidEnum, "type");
}

void checkObjectEncoding(ScriptObject* object, uint32_t version)
{
    if (version != 0 && version != 3)
        object->toplevel()->throwArgumentErrorWithName(kInvalidEnum, "objectEncoding");
}

// The core's reason for a failed start as a string.
String* startReason(AvmCore* core, NativeProcessCore* processCore)
{
    const ZinthFileString* reason = processCore->errorMessage();
    return core->newStringFromUtf8CString(reason && reason->utf8() ? reason->utf8() : "");
}

}  // namespace

void throwNativeProcessError(Toplevel* toplevel, int32_t id)
{
    ErrorClass::throwError(
        PlayerToplevel::of(toplevel)->resolveClassById(NativeProcessObject::kIllegalOperationErrorClassId), id);
}

// ---- InboundPipe

InboundPipeObject::InboundPipeObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate),
      buffer(std::make_unique<DataInputBuffer>(toplevel(), DataInputBuffer::kPipeCapacity))
{
}

InboundPipeObject::~InboundPipeObject() = default;

void InboundPipeObject::checkReadable()
{
    if (buffer->bytesAvailable() > 0)
        return;
    const std::shared_ptr<NativeProcessCore> running = core.lock();
    if (running && running->isRunning())
        return;
    throwNotRunning(this);
}

void InboundPipeObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    if (!bytes)
        toplevel()->throwTypeErrorWithName(kNullArgument, "bytes");
    checkReadable();
    buffer->readBytes(&bytes->byteArray(), offset, length);
}

bool InboundPipeObject::readBoolean()
{
    checkReadable();
    return buffer->readBoolean();
}

int32_t InboundPipeObject::readByte()
{
    checkReadable();
    return static_cast<int8_t>(buffer->readU8());
}

uint32_t InboundPipeObject::readUnsignedByte()
{
    checkReadable();
    return buffer->readU8();
}

int32_t InboundPipeObject::readShort()
{
    checkReadable();
    return static_cast<int16_t>(buffer->readU16());
}

uint32_t InboundPipeObject::readUnsignedShort()
{
    checkReadable();
    return buffer->readU16();
}

int32_t InboundPipeObject::readInt()
{
    checkReadable();
    return buffer->readI32();
}

uint32_t InboundPipeObject::readUnsignedInt()
{
    checkReadable();
    return buffer->readU32();
}

double InboundPipeObject::readFloat()
{
    checkReadable();
    return buffer->readFloat();
}

double InboundPipeObject::readDouble()
{
    checkReadable();
    return buffer->readDouble();
}

String* InboundPipeObject::readMultiByte(uint32_t length, String* charSet)
{
    if (!charSet)
        toplevel()->throwTypeErrorWithName(kNullArgument, "charSet");
    checkReadable();
    return buffer->readMultiByte(length, charSet);
}

String* InboundPipeObject::readUTF()
{
    checkReadable();
    return buffer->readUTF();
}

String* InboundPipeObject::readUTFBytes(uint32_t length)
{
    checkReadable();
    return buffer->readUTFBytes(length);
}

Atom InboundPipeObject::readObject()
{
    checkReadable();
    return buffer->readObject();
}

void InboundPipeObject::set_objectEncoding(uint32_t version)
{
    checkObjectEncoding(this, version);
    buffer->setObjectEncoding(version);
}

String* InboundPipeObject::get_endian()
{
    return endianName(this, buffer->endian());
}

void InboundPipeObject::set_endian(String* type)
{
    buffer->setEndian(endianOf(this, type));
}

// ---- OutboundPipe

OutboundPipeAdapter::OutboundPipeAdapter(Toplevel* toplevel, NativeProcessObject* owner)
    : m_toplevel(toplevel), process(owner)
{
}

void OutboundPipeAdapter::writeRaw(const void* bytes, uint32_t count)
{
    if (buffering) {
        const auto* from = static_cast<const uint8_t*>(bytes);
        pending->insert(pending->end(), from, from + count);
        return;
    }
    queueWrite(process, bytes, count);
}

template <class Encode>
void OutboundPipeAdapter::buffered(Encode encode)
{
    buffering = true;
    pending = std::make_unique<std::vector<uint8_t>>();
    try {
        encode(*this);
    } catch (...) {
        buffering = false;
        pending.reset();
        throw;
    }
    buffering = false;
    const std::unique_ptr<std::vector<uint8_t>> bytes = std::move(pending);
    writeRaw(bytes->data(), static_cast<uint32_t>(bytes->size()));
}

OutboundPipeObject::OutboundPipeObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

OutboundPipeObject::~OutboundPipeObject()
{
    setProcess(nullptr);
}

void OutboundPipeObject::setProcess(NativeProcessObject* owner)
{
    process = owner;
    if (owner && !adapter)
        adapter = std::make_unique<OutboundPipeAdapter>(toplevel(), owner);
    else if (!owner)
        adapter.reset();
}

void OutboundPipeObject::checkWritable()
{
    NativeProcessObject* owner = process.value();
    if (!adapter || !owner || !owner->get_running())
        throwNotRunning(this);
}

OutboundPipeAdapter& OutboundPipeObject::writer()
{
    adapter->setEndian(m_endian);
    adapter->setObjectEncoding(m_encoding);
    return *adapter;
}

void OutboundPipeObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    if (!bytes)
        toplevel()->throwTypeErrorWithName(kNullArgument, "bytes");
    checkWritable();
    writer().writeBytes(&bytes->byteArray(), offset, length);
}

void OutboundPipeObject::writeBoolean(bool value)
{
    checkWritable();
    writer().writeBoolean(value);
}

void OutboundPipeObject::writeByte(int32_t value)
{
    checkWritable();
    writer().writeU8(static_cast<uint32_t>(value) & 0xff);
}

void OutboundPipeObject::writeShort(int32_t value)
{
    checkWritable();
    writer().writeU16(static_cast<uint32_t>(value) & 0xffff);
}

void OutboundPipeObject::writeInt(int32_t value)
{
    checkWritable();
    writer().writeI32(value);
}

void OutboundPipeObject::writeUnsignedInt(uint32_t value)
{
    checkWritable();
    writer().writeU32(value);
}

void OutboundPipeObject::writeFloat(double value)
{
    checkWritable();
    writer().writeFloat(value);
}

void OutboundPipeObject::writeDouble(double value)
{
    checkWritable();
    writer().writeDouble(value);
}

void OutboundPipeObject::writeMultiByte(String* value, String* charSet)
{
    if (!value)
        toplevel()->throwTypeErrorWithName(kNullArgument, "value");
    if (!charSet)
        toplevel()->throwTypeErrorWithName(kNullArgument, "charSet");
    checkWritable();
    writer().writeMultiByte(value, charSet);
}

void OutboundPipeObject::writeUTF(String* value)
{
    if (!value)
        toplevel()->throwTypeErrorWithName(kNullArgument, "value");
    checkWritable();
    writer().buffered([value](OutboundPipeAdapter& out) { out.writeUTF(value); });
}

void OutboundPipeObject::writeUTFBytes(String* value)
{
    if (!value)
        toplevel()->throwTypeErrorWithName(kNullArgument, "value");
    checkWritable();
    writer().writeUTFBytes(value);
}

void OutboundPipeObject::writeObject(Atom value)
{
    checkWritable();
    writer().buffered([value](OutboundPipeAdapter& out) { out.writeObject(value); });
}

void OutboundPipeObject::set_objectEncoding(uint32_t version)
{
    checkObjectEncoding(this, version);
    m_encoding = version;
}

String* OutboundPipeObject::get_endian()
{
    return endianName(this, m_endian);
}

void OutboundPipeObject::set_endian(String* type)
{
    m_endian = endianOf(this, type);
}

// ---- Standard-input jobs

void queueWrite(NativeProcessObject* process, const void* bytes, uint32_t count)
{
    const std::shared_ptr<NativeProcessCore>& core = process->processCore();
    if (!core || core->standardInputPipe()->isClosed()) {
        process->dispatchStandardInputIOError();
        return;
    }
    if (count == 0)
        return;
    CorePlayer* player = PlayerAvmCore::corePlayerOf(process);
    auto* work = new NativeProcessBackgroundWrite(Krgc::GC::GetGC(process), process, bytes, count);
    if (!player) {
        delete work;
        return;
    }
    queueBackgroundWork(work, player);
}

NativeProcessBackgroundWrite::NativeProcessBackgroundWrite(Krgc::GC* gc, NativeProcessObject* owner,
                                                           const void* bytes, uint32_t count)
    : Krgc::GCRoot(gc), process(owner), m_core(owner->processCore()), length(count)
{
    data = static_cast<uint8_t*>(Krgc::systemAlloc(count));
    std::memcpy(data, bytes, count);
}

NativeProcessBackgroundWrite::~NativeProcessBackgroundWrite() noexcept(false)
{
    if (data)
        Krgc::systemFree(data);
    data = nullptr;
    process = nullptr;
}

void NativeProcessBackgroundWrite::run(BackgroundServices&)
{
    // Only the core's own flags are read here: the process object belongs to
    // the main thread.
    NativeProcessCore* core = m_core.get();
    if (m_cancelled.load(std::memory_order_acquire) || !core || !core->isRunning() || core->isExitRequested())
        return;
    IOutboundPipe* input = core->standardInputPipe();
    if (input->isClosed())
        return;
    succeeded = input->write(data, length);
}

void NativeProcessBackgroundWrite::complete(CorePlayer*)
{
    RCPtr<NativeProcessObject*> owner = process.value();
    if (!owner || m_cancelled.load(std::memory_order_acquire))
        return;
    process = nullptr;
    if (succeeded)
        owner->dispatchStandardInputProgress(length);
    else
        owner->dispatchStandardInputIOError();
}

void NativeProcessBackgroundWrite::cancel()
{
    // The run may be under way on the worker: it reads only the flag and its
    // own core reference, which stay until the job is destroyed.
    m_cancelled.store(true, std::memory_order_release);
    process = nullptr;
}

// ---- The handler

NativeProcessASyncHandler::NativeProcessASyncHandler(CorePlayerServices* player, Krgc::GC* gc,
                                                     NativeProcessObject* owner)
    // The root spans the whole handler: its GCRoot part is not at the start
    // of the allocation.
    : NetworkASync(player), Krgc::GCRoot(gc, static_cast<const void*>(this), sizeof(NativeProcessASyncHandler)),
      finishedEvent(std::make_unique<PlatformAutoResetEvent>(this)),
      m_core(owner->processCore()), process(owner)
{
    // Busy while the I/O thread runs: a player that goes away stops the
    // process (cancelPendingWork) and waits for the thread to finish
    // before the heap that holds the pipes' buffers goes.
    setCanDelete(false);
}

NativeProcessASyncHandler::~NativeProcessASyncHandler() noexcept
{
    finishedEvent.reset();
    process = nullptr;
}

bool NativeProcessASyncHandler::isDeletable() const
{
    return isFinished() && NetworkASync::isDeletable();
}

bool NativeProcessASyncHandler::startThread()
{
    return thread.start(&NativeProcessASyncHandler::runProcessThread, this, 0);
}

void NativeProcessASyncHandler::runProcessThread(void* argument)
{
    auto* handler = static_cast<NativeProcessASyncHandler*>(argument);
    NativeProcessCore* core = handler->m_core.get();
    core->run(handler);
    if (!core->isDetached()) {
        auto* message = new ExitMessage();
        message->exitStatus = handler->exitStatus;
        message->hasExitStatus = handler->hasExitStatus;
        handler->postMessage(message);
    }
    handler->finishedEvent->signal();
    handler->finished.store(true, std::memory_order_release);
    handler->setCanDelete(true);
}

void NativeProcessASyncHandler::abandon()
{
    process = nullptr;
    m_core.reset();
    finished.store(true, std::memory_order_release);
    setCanDelete(true);
    setClosed(true);
}

void NativeProcessASyncHandler::abort()
{
    if (NativeProcessObject* owner = process.value())
        owner->stopHandler();
}

void NativeProcessASyncHandler::handleMessage(PipeDataMessage* message)
{
    NativeProcessObject* owner = process.value();
    if (!owner)
        return;
    InboundPipeObject* pipe = owner->inboundPipe(message->pipe);
    const uint32_t available = pipe->buffer->bytesAvailable();
    if (available == 0)
        return;
    PlayerAvmCore* core = PlayerAvmCore::of(owner->core());
    String* type = core->internConstantCString(message->pipe == 1 ? "standardOutputData" : "standardErrorData");
    if (owner->willTriggerInternal(type->toAtom(), false, nullptr))
        owner->dispatchProgressEvent(type, false, false, available, 0);
    else
        pipe->buffer->clear();
}


void NativeProcessASyncHandler::handleMessage(PipeCloseMessage* message)
{
    NativeProcessObject* owner = process.value();
    if (!owner || message->pipe < 1 || message->pipe > 2 || m_closeDelivered[message->pipe - 1])
        return;
    m_closeDelivered[message->pipe - 1] = true;
    owner->dispatchConstantEvent(EventDispatcherObject::kEventClassId,
                          message->pipe == 1 ? "STANDARD_OUTPUT_CLOSE" : "STANDARD_ERROR_CLOSE");
}

void NativeProcessASyncHandler::handleMessage(PipeErrorMessage* message)
{
    NativeProcessObject* owner = process.value();
    if (!owner)
        return;
    owner->dispatchConstantEvent(NativeProcessObject::kIOErrorEventClassId,
                          message->pipe == 1 ? "STANDARD_OUTPUT_IO_ERROR" : "STANDARD_ERROR_IO_ERROR");
}

void NativeProcessASyncHandler::handleMessage(ExitMessage* message)
{
    RCPtr<NativeProcessObject*> owner = process.value();
    if (!owner)
        return;
    owner->dispatchExit(message->exitStatus, message->hasExitStatus);
    process = nullptr;
    m_core.reset();
    setClosed(true);
    shutdown();
}

// ---- NativeProcess

NativeProcessObject::NativeProcessObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate)
{
}

NativeProcessObject::~NativeProcessObject()
{
    if (m_core) {
        if (running) {
            m_core->detach();
            waitForHandler();
        }
        m_core.reset();
    }
    running = false;
    handlerId = 0;
    standardErrorPipe = nullptr;
    standardInputPipe = nullptr;
    standardOutputPipe = nullptr;
}

InboundPipeObject* NativeProcessObject::outputPipe(Krgc::WriteBarrierRC<InboundPipeObject*>& slot)
{
    if (!slot) {
        PlayerToplevel* top = PlayerToplevel::of(toplevel());
        auto* made = static_cast<InboundPipeObject*>(
            top->constructWithSignature(top->resolveClassById(kInboundPipeClassId), ""));
        made->setProcessCore(m_core);
        slot = made;
    }
    return slot.value();
}

InboundPipeObject* NativeProcessObject::inboundPipe(int32_t pipe)
{
    return outputPipe(pipe == 1 ? standardOutputPipe : standardErrorPipe);
}

ScriptObject* NativeProcessObject::get_standardInput()
{
    if (!standardInputPipe) {
        PlayerToplevel* top = PlayerToplevel::of(toplevel());
        auto* made = static_cast<OutboundPipeObject*>(
            top->constructWithSignature(top->resolveClassById(kOutboundPipeClassId), ""));
        made->setProcess(this);
        standardInputPipe = made;
    }
    return standardInputPipe.value();
}

void NativeProcessObject::internalStart(String* executablePath, ScriptObject* arguments, String* workingDirectory)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    const ZinthFileString executable(executablePath);
    std::vector<String*> collected;
    if (arguments) {
        const uint32_t count = static_cast<uint32_t>(core()->atomToNumber(top->getPublicProperty(arguments, "length")));
        collected.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const Atom element = arguments->getUintProperty(i);
            if (atomIsNull(element) || isUndefinedAtom(element))
                top->throwTypeErrorWithName(kNullArgument, "arg");
            collected.push_back(core()->atomToString(element));
        }
    }
    const ZinthFileString directory(workingDirectory);

    // The compiled start refuses a second start while one runs; the native
    // does too, so the running core and its handler are never orphaned.
    if (running)
        throwNativeProcessError(top, kAlreadyRunningError);
    m_core.reset(createNativeProcessCore());
    InboundPipeObject* error = inboundPipe(2);
    InboundPipeObject* output = inboundPipe(1);
    error->buffer->clear();
    output->buffer->clear();
    m_core->standardOutputPipe()->setBuffer(output->buffer.get());
    m_core->standardErrorPipe()->setBuffer(error->buffer.get());
    running = m_core->start(executable, collected.data(), static_cast<uint32_t>(collected.size()), directory);
    if (!running) {
        m_core->standardOutputPipe()->setBuffer(nullptr);
        m_core->standardErrorPipe()->setBuffer(nullptr);
        ErrorClass::throwError(top->errorClass(), kStartError, startReason(core(), m_core.get()));
    }
    output->setProcessCore(m_core);
    error->setProcessCore(m_core);
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    auto* handler = new NativeProcessASyncHandler(player, Krgc::GC::GetGC(this), this);
    handlerId = handler->clientId();
    if (!handler->startThread()) {
        // No I/O thread: the process is let go at once and no exit comes.
        m_core->detach();
        m_core->exit(true);
        handler->abandon();
        handlerId = -1;
        running = false;
    }
}

void NativeProcessObject::exit(bool force)
{
    if (m_core)
        m_core->exit(force);
}

void NativeProcessObject::closeInput()
{
    if (!m_core || m_core->standardInputPipe()->isClosed())
        return;
    m_core->standardInputPipe()->close();
    dispatchBasicEvent(PlayerAvmCore::of(core())->internConstantCString("standardInputClose"), false,
                       false);
}

NativeProcessASyncHandler* NativeProcessObject::findHandler()
{
    if (handlerId == -1)
        return nullptr;
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    if (!player)
        return nullptr;
    return dynamic_cast<NativeProcessASyncHandler*>(player->asyncManager()->findClient(handlerId));
}

void NativeProcessObject::waitForHandler()
{
    if (NativeProcessASyncHandler* handler = findHandler())
        handler->waitFinished();
}

void NativeProcessObject::stopHandler()
{
    if (!m_core)
        return;
    m_core->detach();
    if (NativeProcessASyncHandler* handler = findHandler()) {
        handler->setClosed(true);
        handler->shutdown();
    }
    handlerId = -1;
}

void NativeProcessObject::dispatchConstantEvent(int32_t classId, const char* constant, const double* exitCode)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    PlayerAvmCore* avm = PlayerAvmCore::of(core());
    ExceptionFrame frame;
    frame.run(
        avm,
        [&] {
            frame.catchAction = ExceptionFrame::kCatch;
            ClassClosure* eventClass = top->resolveClassById(classId);
            const Atom type = top->getPublicProperty(eventClass, constant);
            ScriptObject* event = top->constructWithSignature(eventClass, "abb", type, 0, 0);
            if (exitCode)
                top->setPublicProperty(event, "exitCode", avm->doubleToAtom(*exitCode));
            dispatchEventFunction(static_cast<EventObject*>(event));
        },
        [&](Exception* thrown) { avm->reportUncaughtErrorInContext(thrown, getCreatorSecurityContext(), top); });
}

void NativeProcessObject::dispatchExit(double status, bool hasStatus)
{
    closeInput();
    inboundPipe(1)->setProcessCore(nullptr);
    inboundPipe(2)->setProcessCore(nullptr);
    waitForHandler();
    m_core.reset();
    running = false;
    handlerId = -1;

    dispatchConstantEvent(kNativeProcessExitEventClassId, "EXIT", hasStatus ? &status : nullptr);
}

void NativeProcessObject::dispatchStandardInputProgress(uint32_t bytes)
{
    dispatchProgressEvent(PlayerAvmCore::of(core())->internConstantCString("standardInputProgress"),
                          false, false, bytes, 0);
}

void NativeProcessObject::dispatchStandardInputIOError()
{
    dispatchIOErrorEvent(PlayerAvmCore::of(core())->internConstantCString("standardInputIoError"),
                         false, false, kStandardInputWriteError, nullptr);
}

bool NativeProcessClass::isValidExecutable(FileObject* file)
{
    if (!file)
        return false;
    return hasTaskHandler(file->nativePath().c_str());
}

}  // namespace tolvane
