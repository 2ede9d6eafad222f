// The script core of a headless player for the picked media natives: the
// player's message pump run until a condition holds, streams over sources a
// test shapes (bytes that load at once or only when a gate opens), event
// logs per dispatcher, and objects held in a root of the test's own so that
// dropping one lets the collector take it.
#pragma once

#include "tests/api/media/CaptureFixture.h"
#include "tests/media/capture/picker/PickedImageSupport.h"

#include "api/media/InputMediaStream.h"
#include "api/media/MediaPromiseObjects.h"
#include "media/capture/picker/PlatformMediaStream.h"
#include "player/foundation/platform/ASyncManager.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {
namespace picker_test {

using picked_test::Decoded;
using picked_test::readAll;
using picked_test::smoothPng;
using picked_test::TempPhotoFolder;
using picked_test::writeFile;

// The progress lines "progress 8192/20000" ... a medium of the length gives
// when read to its end, the last one at the length.
inline std::vector<std::string> progressLinesOf(size_t length)
{
    std::vector<std::string> lines;
    for (size_t loaded = 8192;; loaded += 8192) {
        const size_t shown = loaded < length ? loaded : length;
        lines.push_back("progress " + std::to_string(shown) + "/" + std::to_string(length));
        if (shown == length)
            break;
    }
    return lines;
}

// A source over given bytes. Its load can be made to fail, and a test can
// watch it (the record outlives the source, which its stream owns).
struct SourceRecord {
    std::atomic<int> loads{0};
    std::atomic<bool> deleted{false};
};

class BytesMedia final : public PlatformMediaStream {
public:
    BytesMedia(std::vector<uint8_t> bytes, std::shared_ptr<SourceRecord> record = nullptr, bool loads = true)
        : m_bytes(std::move(bytes)), m_record(std::move(record)), m_loads(loads)
    {
    }
    ~BytesMedia() override
    {
        if (m_record)
            m_record->deleted = true;
    }
    bool readBuffer(void* destination, uint32_t offset, uint32_t size) override
    {
        if (!m_loaded || offset > m_bytes.size() || m_bytes.size() - offset < size)
            return false;
        if (size)
            std::memcpy(destination, m_bytes.data() + offset, size);
        return true;
    }
    bool isBufferLoaded() override { return m_loaded; }
    uint32_t availableSize() override { return m_loaded ? static_cast<uint32_t>(m_bytes.size()) : 0; }
    bool loadDataBuffer() override
    {
        if (m_record)
            ++m_record->loads;
        m_loaded = m_loaded || m_loads;
        return m_loads;
    }

private:
    std::vector<uint8_t> m_bytes;
    std::shared_ptr<SourceRecord> m_record;
    bool m_loads;
    std::atomic<bool> m_loaded{false};
};

// Holds the workers that reach a stage until released: the worker gate of
// the input media streams.
class WorkerGate {
public:
    WorkerGate() { InputMediaStream::setWorkerGate(&WorkerGate::pass, this); }
    ~WorkerGate()
    {
        InputMediaStream::setWorkerGate(nullptr, nullptr);
        releaseAll();
    }
    // Workers at the stage wait from now on.
    void hold(int stage)
    {
        std::lock_guard<std::mutex> locked(m_lock);
        m_heldStage = stage;
        m_changed.notify_all();
    }
    void releaseAll()
    {
        std::lock_guard<std::mutex> locked(m_lock);
        m_heldStage = -1;
        m_changed.notify_all();
    }
    // True once that many workers have come to the stage while it was held
    // (waiting at most the milliseconds).
    bool waitForHeld(int stage, int count, int timeoutMs)
    {
        std::unique_lock<std::mutex> locked(m_lock);
        return m_changed.wait_for(locked, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_arrivals[stage] >= count; });
    }

private:
    static void pass(void* context, InputMediaStream*, int stage)
    {
        auto* gate = static_cast<WorkerGate*>(context);
        std::unique_lock<std::mutex> locked(gate->m_lock);
        if (gate->m_heldStage != stage)
            return;
        ++gate->m_arrivals[stage];
        gate->m_changed.notify_all();
        gate->m_changed.wait(locked, [&] { return gate->m_heldStage != stage; });
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_heldStage = -1;
    int m_arrivals[2] = {};
};

class PickerFixture : public CaptureFixture {
protected:
    static constexpr size_t kHeldObjects = 64;

    void SetUp() override
    {
        CaptureFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_objectsRoot = std::make_unique<Krgc::GCRoot>(gc, m_objects, sizeof m_objects);
    }
    void TearDown() override
    {
        for (size_t slot = 0; slot < kHeldObjects; ++slot)
            drop(slot);
        finishStreams();
        m_objectsRoot.reset();
        CaptureFixture::TearDown();
    }

    // Drops every held object and lets the message manager delete what is
    // done (bounded).
    void finishStreams()
    {
        collectIgnoringStack();
        pumpUntil([] { return InputMediaStream::liveCount() == 0; }, 20);
    }

    // Pumps the player's messages (and deletes the finished receivers) until
    // the condition holds; false when it does not within the seconds.
    bool pumpUntil(const std::function<bool()>& done, int seconds = 60)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            player->asyncManager()->pump(50);
            player->asyncManager()->deleteFinishedClients(player->backgroundMessagePlayer());
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    void pumpFor(int milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        pumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    }

    // A new stream object held in slot (not by the fixture's own list), with
    // a native stream over the source when one is given.
    InputMediaStreamObject* newStream(size_t slot, PlatformMediaStream* source)
    {
        ClassClosure* cls = toplevel->resolveClassById(InputMediaStreamObject::kClassId);
        Atom argv[] = {cls->toAtom()};
        Atom made = kNullObjectAtom;
        lastError = raised([&] { made = cls->construct(0, argv); });
        auto* stream = isNonNullObject(made) ? dynamic_cast<InputMediaStreamObject*>(atomToObject(made)) : nullptr;
        EXPECT_NE(stream, nullptr);
        if (!stream) {
            delete source;
            return nullptr;
        }
        if (source)
            InputMediaStreamObject::attachPlatformStream(stream, source);
        drop(slot);
        // Counted and rooted while held.
        stream->incrementRef();
        m_objects[slot] = stream;
        return stream;
    }
    // An object of the class made by application content, held in slot;
    // null with the error in lastError.
    ScriptObject* newHeldObject(size_t slot, const char* qualifiedName, std::initializer_list<Atom> args = {})
    {
        ClassClosure* cls = apiClassNamed(qualifiedName);
        EXPECT_NE(cls, nullptr) << qualifiedName;
        if (!cls)
            return nullptr;
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        Atom made = kNullObjectAtom;
        asContent([&] { lastError = raised([&] { made = cls->construct(static_cast<int32_t>(args.size()), argv.data()); }); },
                  m_contexts.application);
        ScriptObject* object = isNonNullObject(made) ? atomToObject(made) : nullptr;
        drop(slot);
        if (object) {
            object->incrementRef();
            m_objects[slot] = object;
        }
        return object;
    }
    void drop(size_t slot)
    {
        if (ScriptObject* object = m_objects[slot]) {
            m_objects[slot] = nullptr;
            object->decrementRef();
        }
    }
    ScriptObject* held(size_t slot) const { return m_objects[slot]; }

    // Records the stream events as "progress 8192/20000", "complete",
    // "close", "ioError 2032".
    void logStreamEvents(EventDispatcherObject* dispatcher, std::vector<std::string>* log)
    {
        for (const char* type : {"progress", "complete", "close", "ioError"}) {
            listen(dispatcher, type, [this, log](EventObject* event) {
                std::string line = printed(read(event, "type"));
                if (line == "progress")
                    line += " " + printed(read(event, "bytesLoaded")) + "/" + printed(read(event, "bytesTotal"));
                if (line == "ioError")
                    line += " " + printed(read(event, "errorID"));
                log->push_back(line);
            });
        }
    }

    static std::vector<uint8_t> patternBytes(size_t count)
    {
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        return bytes;
    }

    ByteArrayObject* newByteArray()
    {
        return keep(static_cast<ByteArrayObject*>(toplevel->constructWithSignature(toplevel->byteArrayClass(), "")));
    }
    static std::vector<uint8_t> contentOf(ByteArrayObject* array)
    {
        ByteArray& a = array->byteArray();
        const uint8_t* data = a.writableBuffer();
        return std::vector<uint8_t>(data, data + a.length());
    }

    // The error a native call raised: its id, or 0.
    int32_t errorOf(const std::function<void()>& body)
    {
        int32_t id = 0;
        asContent([&] {
            const Raised r = raised(body);
            id = r.raised ? r.id : 0;
        }, m_contexts.application);
        return id;
    }

private:
    ScriptObject* m_objects[kHeldObjects] = {};
    std::unique_ptr<Krgc::GCRoot> m_objectsRoot;
};

}  // namespace picker_test
}  // namespace tolvane
