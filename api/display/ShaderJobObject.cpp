// ShaderJob: start and its checks, the target accessor, and the result of a
// finished job (written on the main thread).
#include "api/display/ShaderJobObject.h"

#include "api/display/ShaderBitmapTarget.h"
#include "api/display/ShaderDataObject.h"
#include "api/display/ShaderJobManager.h"
#include "api/display/ShaderObject.h"
#include "api/display/ShaderProgramInstance.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/platform/ThreadUtilities.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/values/vectors/VectorObject.h"
#include "vm/values/strings/String.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace tolvane {

namespace {

// Undoes a pin when a result raises part-way.
struct ShaderJobDropScope {
    ShaderJobObject* job;
    // Runs on each way out of finish, early returns and a raised error included, so the output,
    // the instance and the pin are given up exactly once per finished job.
    ~ShaderJobDropScope() { job->drop(); }
};

}  // namespace

// ---- ShaderJob

ShaderJobObject::ShaderJobObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

ShaderJobObject::~ShaderJobObject()
{
    // A queued job is pinned, so it is never collected while queued.
    releaseInstance();
    // Both helpers do nothing when their pointer is already null, so a job that was dropped after
    // its run, or never started, passes through here unharmed.
    freeOutput();
    byteArrayTarget = nullptr;
    bitmapDataTarget = nullptr;
    vectorTarget = nullptr;
    next = nullptr;
    clearAtomField(&m_target);
    shader = nullptr;
}

ScriptObject* ShaderJobClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    // The constructor sets every field as described (target null).
    return ClassClosure::createSized<ShaderJobObject>(ivtable, prototype);
}

// The value is stored unchecked; start judges its kind. A target set after start does not redirect
// the run, because the result goes to the typed target fields that start filled in.
void ShaderJobObject::set_target(Atom value)
{
    // Counted: the old target is released, the new one held.
    writeBarrierAtom(Krgc::GC::GetGC(this), this, &m_target, value);
}

// Does not return, so the checks in start need no return after it, and whatever must be released
// has to be released before the call.
void ShaderJobObject::raise(ClassClosure* errorClass, int32_t id)
{
    PlayerAvmCore::of(core())->throwPlayerError(errorClass, id);
}

// The job owns one count on its instance. The field is cleared before the count is given back, so
// a repeated call finds null and cannot release twice.
void ShaderJobObject::releaseInstance()
{
    if (ShaderProgramInstance* held = instance) {
        instance = nullptr;
        held->release();
    }
}

// The aligned delete has to match the aligned new in start, with the same kOutputAlignment.
// Clearing the field first makes a second call harmless.
void ShaderJobObject::freeOutput()
{
    if (uint8_t* buffer = output) {
        output = nullptr;
        ::operator delete(buffer, std::align_val_t{kOutputAlignment});
    }
}

// Holds the job in two ways while it is queued: the root covers m_pinned, which points back at the
// job, and the extra reference keeps its count above zero. unpin must undo both.
void ShaderJobObject::pin()
{
    m_pinned = this;
    m_pin = std::make_unique<Krgc::GCRoot>(Krgc::GC::GetGC(this), &m_pinned, sizeof m_pinned);
    incrementRef();
}

void ShaderJobObject::unpin()
{
    // m_pin doubles as the flag for being pinned: without it there is no reference to give back,
    // and drop may be called on a job that never was queued.
    if (!m_pin)
        return;
    m_pin.reset();
    m_pinned = nullptr;
    // Comes last, since after it the job may have no holder left.
    decrementRef();
}

// Everything that can fail comes before running is set, so a start that raises leaves the job
// startable. running is not cleared by finish or drop, so a job that was queued once raises
// kAlreadyRunningError on a second start.
void ShaderJobObject::start(bool waitForCompletion)
{
    PlayerToplevel* tl = playerToplevel();
    if (running)
        raise(tl->argumentErrorClass(), kAlreadyRunningError);
    ShaderObject* program = shader.value();
    // A null shader is handed over as the null atom, so that the error is raised here, before
    // program is dereferenced on the next line.
    tl->checkNullArgument(program ? program->toAtom() : kNullObjectAtom, "shader");
    ShaderDataObject* data = program->data.value();
    if (!data)
        raise(tl->argumentErrorClass(), kNoByteCodeError);
    tl->checkNullArgument(m_target, "target");

    const ShaderTargetKind kind = shaderTargetKindOf(tl, m_target);
    if (kind == ShaderTargetKind::kNone)
        raise(tl->argumentErrorClass(), kInvalidParameterError);
    // Set before either createInstance call below: 1 asks for 8-bit pixels, 0 for floats.
    data->setOutputKind(kind == ShaderTargetKind::kBitmapData ? 1 : 0);

    ScriptObject* target = atomToObject(m_target);
    int64_t rowSize = 0;
    if (kind == ShaderTargetKind::kBitmapData) {
        ShaderBitmapTarget* access = ShaderBitmapTarget::installed();
        ShaderBitmapPixels canvas;
        // The canvas dictates the size: width and height set by script are overwritten below. A
        // negative rowBytes is accepted and only its magnitude is used, so -400 gives rows of 400
        // bytes.
        if (!access || !access->prepare(target, &canvas) || canvas.rowBytes == 0)
            raise(tl->argumentErrorClass(), kInvalidParameterError);
        width = canvas.width;
        height = canvas.height;
        rowSize = canvas.rowBytes < 0 ? -int64_t{canvas.rowBytes} : canvas.rowBytes;
        releaseInstance();
        instance = data->createInstance(1, program->precision);
        // Without a program instance nothing could run: the job stays
        // startable.
        if (!instance)
            raise(tl->argumentErrorClass(), kInvalidParameterError);
        m_channels = 4;
        m_format = ShaderOutputDescription::makeFormat(4, ShaderOutputDescription::kKind8Bit);
    } else {
        // For a ByteArray or a vector the size comes from the script-set width and height, which
        // start out as 0 and so must be set first.
        if (width < 1 || height < 1) {
            releaseInstance();
            raise(tl->argumentErrorClass(), kInvalidParameterError);
        }
        releaseInstance();
        instance = data->createInstance(1, program->precision);
        if (!instance)
            raise(tl->argumentErrorClass(), kInvalidParameterError);
        const int32_t channels = instance->outputChannels();
        // The format byte holds at most 15 channels.
        if (channels < 1 || channels > 15) {
            releaseInstance();
            raise(tl->argumentErrorClass(), kInvalidParameterError);
        }
        m_channels = channels;
        m_format = ShaderOutputDescription::makeFormat(channels, ShaderOutputDescription::kKindFloat);
        // Rounds the row up to a multiple of 16 bytes, so each row starts aligned as the buffer
        // does. With 3 channels and width 5 the values take 60 bytes and the row 64; the 4 bytes
        // of padding are skipped when the result is written.
        rowSize = (int64_t{channels} * width * 4 + 15) & ~int64_t{15};
    }
    m_targetKind = kind;
    // One of the three fields is set and the others are cleared. The casts rely on the kind told
    // above.
    bitmapDataTarget = kind == ShaderTargetKind::kBitmapData ? target : nullptr;
    byteArrayTarget = kind == ShaderTargetKind::kByteArray ? static_cast<ByteArrayObject*>(target) : nullptr;
    vectorTarget = kind == ShaderTargetKind::kNumberVector ? static_cast<DoubleVectorObject*>(target) : nullptr;

    // A row or buffer beyond what the job's fields and the platform can
    // hold is out of memory as well.
    const int64_t bytes = int64_t{height} * rowSize + kOutputSlack;
    // The row is tested by itself too, so that narrowing it to rowBytes loses nothing.
    if (rowSize > std::numeric_limits<int32_t>::max() || bytes > std::numeric_limits<int32_t>::max()) {
        releaseInstance();
        tl->throwError(kOutOfMemoryError);
    }
    rowBytes = static_cast<int32_t>(rowSize);
    freeOutput();
    output = static_cast<uint8_t*>(
        ::operator new(static_cast<size_t>(bytes), std::align_val_t{kOutputAlignment}, std::nothrow));
    if (!output) {
        releaseInstance();
        tl->throwError(kOutOfMemoryError);
    }
    // Rows that no worker writes, as when run answers false, reach the target as zeros.
    std::memset(output, 0, static_cast<size_t>(bytes));

    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    if (!player) {
        // No player to run the workers: nothing can finish the job.
        freeOutput();
        releaseInstance();
        raise(tl->argumentErrorClass(), kInvalidParameterError);
    }
    if (!player->m_shaderJobManager)
        player->m_shaderJobManager = std::make_unique<ShaderJobManager>(getProcessorCount());
    auto* manager = static_cast<ShaderJobManager*>(player->m_shaderJobManager.get());

    rowsDone.store(0, std::memory_order_relaxed);
    doneWorkers = 0;
    next = nullptr;
    // The pin and all fields the workers read have to be in place before addJob, which wakes the
    // workers at once.
    pin();
    running = 1;
    manager->addJob(this);
    if (waitForCompletion)
        manager->waitAndFinishAll();
}

// ---- The result

void ShaderJobObject::finish(bool dispatch)
{
    // Stands before the first return, so a cancelled job is dropped as well.
    ShaderJobDropScope dropped{this};
    // Sets progress to its end value whatever the workers counted, for a cancelled job too.
    rowsDone.store(static_cast<uint32_t>(height), std::memory_order_release);
    if (cancelled.load(std::memory_order_acquire) || !output)
        return;
    switch (m_targetKind) {
    case ShaderTargetKind::kBitmapData:
        writeBitmapData();
        break;
    case ShaderTargetKind::kByteArray:
        writeByteArray();
        break;
    case ShaderTargetKind::kNumberVector:
        writeVector();
        break;
    case ShaderTargetKind::kNone:
        return;
    }
    if (!dispatch)
        return;
    // Held for the dispatch: the drop below releases the job's own fields.
    ScriptObject* bitmap = bitmapDataTarget.value();
    ScriptObject* bytes = byteArrayTarget.value();
    ScriptObject* vector = vectorTarget.value();
    // When the bitmap could not be locked or had no pixels, no "complete" is raised.
    if (m_targetKind == ShaderTargetKind::kBitmapData && !m_bitmapWritten)
        return;
    dispatchShaderEvent(core()->internConstantCString("complete"), false, false, bitmap, bytes, vector);
}

// Callable more than once, as each of the three steps checks its own field. unpin goes last
// because it may let go of the job itself.
void ShaderJobObject::drop()
{
    freeOutput();
    releaseInstance();
    unpin();
}

void ShaderJobObject::writeBitmapData()
{
    m_bitmapWritten = false;
    ShaderBitmapTarget* access = ShaderBitmapTarget::installed();
    ScriptObject* bitmap = bitmapDataTarget.value();
    ShaderBitmapPixels canvas;
    // Once lock has succeeded, each path out must unlock, the empty canvas included.
    if (!access || !bitmap || !access->lock(bitmap, &canvas))
        return;
    if (canvas.rowBytes == 0 || !canvas.pixels) {
        access->unlock(bitmap);
        return;
    }
    const int64_t canvasRow = canvas.rowBytes < 0 ? -int64_t{canvas.rowBytes} : canvas.rowBytes;
    // The shorter of the two rows, so neither buffer is overrun: a canvas row of 400 bytes and an
    // output row of 320 copy 320.
    const size_t copied = static_cast<size_t>(std::min<int64_t>(canvasRow, rowBytes));
    // The canvas may have changed size since start: only rows both have.
    const int32_t rows = std::min(height, canvas.height);
    for (int32_t r = 0; r < rows; ++r) {
        // Output rows run from top to bottom. In a bottom-up canvas of height 4, row 0 goes to
        // memory row 3 and row 3 to memory row 0.
        const int32_t memoryRow = canvas.bottomUp ? canvas.height - 1 - r : r;
        std::memcpy(canvas.pixels + memoryRow * canvasRow, output + int64_t{r} * rowBytes, copied);
    }
    access->unlock(bitmap);
    m_bitmapWritten = true;
}

void ShaderJobObject::writeByteArray()
{
    ByteArrayObject* target = byteArrayTarget.value();
    if (!target)
        return;
    ByteArray& bytes = target->byteArray();
    const uint32_t values = static_cast<uint32_t>(m_channels) * static_cast<uint32_t>(width);
    // The length counts values only, without row padding: 3 channels, width 5 and height 2 give
    // 120 bytes, though the output rows take 128.
    bytes.setLength(static_cast<uint32_t>(height) * values * 4);
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* row = output + int64_t{r} * rowBytes;
        if (bytes.endian() == ByteArray::kLittleEndian) {
            bytes.write(row, values * 4);
            continue;
        }
        // For the other byte order each value goes through writeU32 as a 32-bit word, its float
        // bits copied and not converted.
        for (uint32_t i = 0; i < values; ++i) {
            uint32_t word;
            std::memcpy(&word, row + i * 4, sizeof word);
            bytes.writeU32(word);
        }
    }
}

void ShaderJobObject::writeVector()
{
    DoubleVectorObject* target = vectorTarget.value();
    if (!target)
        return;
    const uint32_t values = static_cast<uint32_t>(m_channels) * static_cast<uint32_t>(width);
    const uint32_t count = static_cast<uint32_t>(height) * values;
    const uint32_t oldLength = target->get_length();
    // Clears the surplus elements while they are still within the length: with 10 old elements and
    // a count of 6, elements 6 to 9 become 0. A shorter vector skips the loop.
    for (uint32_t i = count; i < oldLength; ++i)
        target->setElement(i, 0);
    target->setLength(count);
    uint32_t element = 0;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* row = output + int64_t{r} * rowBytes;
        for (uint32_t i = 0; i < values; ++i) {
            float value;
            std::memcpy(&value, row + i * 4, sizeof value);
            // element runs on across rows, so the vector is packed although the output rows are
            // padded. Each float is widened to the vector's Number.
            target->setElement(element++, value);
        }
    }
}

}  // namespace tolvane
