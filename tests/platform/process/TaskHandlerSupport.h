// Test task handlers and what the tests hold them with: a handler whose
// body is a function (registered for the test's life at the head of the
// list), a gate a task thread waits at until the test opens it, the
// handler-side reads and writes that give up when the task is cancelled,
// a recorder of the I/O loop's reports that the test waits on, and the
// count of this process's open descriptors.
#pragma once

#include "platform/process/CTProcess.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace process_test {

// Generous bounds for waits that normally end at once; reaching one is a
// failure, never a path a test takes on purpose.
constexpr auto kWaitBound = std::chrono::seconds(20);

struct TaskCall {
    std::string workingDirectory;
    bool hasDirectory = false;
    int descriptors[3] = {-1, -1, -1};
    std::vector<std::string> argv;
};

using TaskBody = std::function<int(const TaskCall&)>;

// A handler for one path (or, with an empty path, every path).
class TestHandler {
public:
    TestHandler(std::string path, TaskBody body) : m_path(std::move(path)), m_body(std::move(body))
    {
        m_node.handler.matches = &TestHandler::matches;
        m_node.handler.run = &TestHandler::run;
        m_node.owner = this;
        registerTaskHandlerForTesting(&m_node.handler);
    }
    ~TestHandler() { unregisterTaskHandlerForTesting(&m_node.handler); }
    TestHandler(const TestHandler&) = delete;
    TestHandler& operator=(const TestHandler&) = delete;

    const _s_NativeExtensionTaskHandler* handler() const { return &m_node.handler; }

private:
    // The handler first, so that the handler's address is the node's.
    struct Node {
        _s_NativeExtensionTaskHandler handler;
        TestHandler* owner;
    };
    static const TestHandler& of(const _s_NativeExtensionTaskHandler* handler)
    {
        return *reinterpret_cast<const Node*>(handler)->owner;
    }
    static int matches(const _s_NativeExtensionTaskHandler* handler, const char* path)
    {
        const TestHandler& self = of(handler);
        return self.m_path.empty() || self.m_path == path;
    }
    static int run(const _s_NativeExtensionTaskHandler* handler, const char* directory, const int* descriptors,
                   int argc, const char* const* argv)
    {
        TaskCall call;
        call.hasDirectory = directory != nullptr;
        if (directory)
            call.workingDirectory = directory;
        std::memcpy(call.descriptors, descriptors, sizeof call.descriptors);
        call.argv.assign(argv, argv + argc);
        return of(handler).m_body(call);
    }

    Node m_node{};
    std::string m_path;
    TaskBody m_body;
};

// Opened once by the test; waiters pass from then on. A task thread that
// waits also passes when its task is cancelled.
class Gate {
public:
    void open()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // False when the bound passed.
    bool wait()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
        while (!m_open && !currentTaskIsCancelled()) {
            if (m_changed.wait_for(lock, std::chrono::milliseconds(10)) == std::cv_status::timeout &&
                std::chrono::steady_clock::now() > deadline)
                return false;
        }
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Handler side: writes everything (false when the reader went away or the
// task was cancelled while the pipe was full).
inline bool writeAll(int descriptor, const void* bytes, size_t length)
{
    const auto* next = static_cast<const uint8_t*>(bytes);
    while (length != 0) {
        pollfd room{descriptor, POLLOUT, 0};
        if (poll(&room, 1, 10) == 0) {
            if (currentTaskIsCancelled())
                return false;
            continue;
        }
        const ssize_t put = ::write(descriptor, next, length);
        if (put <= 0)
            return false;
        next += put;
        length -= static_cast<size_t>(put);
    }
    return true;
}
inline bool writeText(int descriptor, const std::string& text) { return writeAll(descriptor, text.data(), text.size()); }

// Handler side: what one read gives (0 at the end of the stream, -1 when
// the task was cancelled while nothing came).
inline ssize_t readSome(int descriptor, void* bytes, size_t length)
{
    for (;;) {
        pollfd data{descriptor, POLLIN, 0};
        if (poll(&data, 1, 10) == 0) {
            if (currentTaskIsCancelled())
                return -1;
            continue;
        }
        return ::read(descriptor, bytes, length);
    }
}

// The I/O loop's reports, in order, as short texts ("out-data", "out-close",
// "err-data", "err-close", "out-error", "err-error", "exit 3"); data reports
// also add their counts to lastOutput / lastError.
class RecordingCallback final : public INativeProcessDataCallback {
public:
    void onStandardOutputData(uint32_t bytes) override { add("out-data", &m_lastOutput, bytes); }
    void onStandardOutputClose() override { add("out-close"); }
    void onStandardOutputError() override { add("out-error"); }
    void onStandardErrorData(uint32_t bytes) override { add("err-data", &m_lastError, bytes); }
    void onStandardErrorError() override { add("err-error"); }
    void onStandardErrorClose() override { add("err-close"); }
    void onExit(double status) override { add("exit " + std::to_string(static_cast<int>(status))); }

    // Waits until the predicate holds over the reports; false at the bound.
    bool waitFor(const std::function<bool(const std::vector<std::string>&)>& holds)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, kWaitBound, [&] { return holds(m_events); });
    }
    bool waitForCount(const std::string& event, size_t count)
    {
        return waitFor([&](const std::vector<std::string>& events) {
            return static_cast<size_t>(std::count(events.begin(), events.end(), event)) >= count;
        });
    }
    std::vector<std::string> events()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }
    size_t count(const std::string& event)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return static_cast<size_t>(std::count(m_events.begin(), m_events.end(), event));
    }
    uint32_t lastOutput()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_lastOutput;
    }

private:
    void add(std::string event, uint32_t* last = nullptr, uint32_t bytes = 0)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(std::move(event));
        if (last)
            *last = bytes;
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    uint32_t m_lastOutput = 0;
    uint32_t m_lastError = 0;
};

// Open descriptors of this process.
inline int openDescriptorCount()
{
    int count = 0;
    if (DIR* directory = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(directory))
            count += entry->d_name[0] != '.';
        closedir(directory);
    }
    return count - 1;  // the directory's own descriptor
}

}  // namespace process_test
