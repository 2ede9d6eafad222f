// The native half of ShaderJob: a shader run over a target in the
// background, finished on the main thread with a "complete" ShaderEvent.
//
// start checks its arguments, makes the program instance and the output
// buffer, and queues the job on the player's ShaderJobManager, whose workers
// run the interpreter on horizontal bands of the output. The workers touch
// only the output, the rows-done counter and the cancel flag; the result is
// written into the target (and the event raised) on the main thread. A
// queued job is held by a root of its own until it is finished, cancelled
// or dropped at shutdown, so neither it nor its target can go meanwhile.
#pragma once

#include "api/display/ShaderTargetKind.h"
#include "api/events/EventDispatcherObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Krgc {
class GCRoot;
}

namespace tolvane {

class ByteArrayObject;
class DoubleVectorObject;
class ShaderJobManager;
class ShaderObject;
class ShaderProgramInstance;

class ShaderJobObject final : public EventDispatcherObject {
public:
    // "The system is out of memory."
    static constexpr int32_t kOutOfMemoryError = 1000;
    // "One of the parameters is invalid."
    static constexpr int32_t kInvalidParameterError = 2004;
    // "The Shader object contains no byte code to execute."
    static constexpr int32_t kNoByteCodeError = 2171;
    // "The ShaderJob is already running or finished."
    static constexpr int32_t kAlreadyRunningError = 2172;
    // Room after the last output row.
    static constexpr int64_t kOutputSlack = 64;
    static constexpr size_t kOutputAlignment = 16;

    ShaderJobObject(VTable* vtable, ScriptObject* delegate);
    ~ShaderJobObject() override;

    // ---- Natives
    // Checks, makes the instance and the output, queues the job; with
    // waitForCompletion every queued job is finished (without events)
    // before it returns. Raises 2172, 2007 ("shader", "target"), 2171,
    // 2004 (wrong target kind, empty size, no program instance) and 1000.
    void start(bool waitForCompletion);
    // Finishes the job without result and without event.
    void cancel() { cancelled.store(1, std::memory_order_release); }
    ShaderObject* get_shader() const { return shader.value(); }
    void set_shader(ShaderObject* value) { shader = value; }
    Atom get_target() const { return m_target; }
    void set_target(Atom value);
    int32_t get_width() const { return width; }
    void set_width(int32_t value) { width = value; }
    int32_t get_height() const { return height; }
    void set_height(int32_t value) { height = value; }
    // Rows done over the height, in doubles (not finite for height 0).
    double get_progress() const
    {
        return static_cast<double>(rowsDone.load(std::memory_order_acquire)) / static_cast<double>(height);
    }

    // ---- For the manager (main thread unless noted)
    // Writes the output into the target and, with dispatch, raises
    // "complete"; nothing for a cancelled job.
    void finish(bool dispatch);
    // Frees the output and the instance and lets the job go.
    void drop();
    ShaderTargetKind targetKind() const { return m_targetKind; }
    int32_t outputChannels() const { return m_channels; }
    uint8_t outputFormat() const { return m_format; }

    Krgc::WriteBarrierRC<ShaderObject*> shader;
    // The program instance of this run (one count), or null.
    ShaderProgramInstance* instance = nullptr;
    // The next queued job (the queue's jobs are held by their roots).
    ShaderJobObject* next = nullptr;
    Krgc::WriteBarrierRC<ByteArrayObject*> byteArrayTarget;
    Krgc::WriteBarrierRC<ScriptObject*> bitmapDataTarget;
    Krgc::WriteBarrierRC<DoubleVectorObject*> vectorTarget;
    std::atomic<uint8_t> cancelled{0};
    uint8_t running = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    uint8_t* output = nullptr;
    // Under the manager's lock: bit i once worker i has done its band.
    uint32_t doneWorkers = 0;
    // Advanced by the interpreter on the workers.
    std::atomic<uint32_t> rowsDone{0};

private:
    [[noreturn]] void raise(ClassClosure* errorClass, int32_t id);
    void releaseInstance();
    void freeOutput();
    void pin();
    void unpin();
    void writeBitmapData();
    void writeByteArray();
    void writeVector();

    Atom m_target = kNullObjectAtom;
    ShaderTargetKind m_targetKind = ShaderTargetKind::kNone;
    int32_t m_channels = 0;
    uint8_t m_format = 0;
    // Whether the last result reached the BitmapData's pixels.
    bool m_bitmapWritten = false;
    // While queued: a root over m_pinned, which names the job itself.
    std::unique_ptr<Krgc::GCRoot> m_pin;
    ShaderJobObject* m_pinned = nullptr;
};

class ShaderJobClass final : public ClassClosure {
public:
    explicit ShaderJobClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
