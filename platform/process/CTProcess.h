// Task handlers and the task threads that run them. The device starts no
// other program: a native process is a registered task handler running on a
// thread of its own inside the application, with three pipe descriptors for
// its standard streams.
//
// The handler list is process-wide and starts empty; nothing in the product
// adds to it, so every lookup fails and a launch raises "No task handler".
// Tests register handlers at the head of the list (lookups walk from the
// head) and take them out again.
//
// The descriptors a handler is given belong to the task: the handler must
// not close them (closeCurrentTaskStream ends an output stream early). When its run returns, the task thread closes its writing
// ends of standard output and standard error (so the core's final drain
// meets the end of both streams) and then tells the exit responder; the
// standard input's reading end is closed when the pipe is let go by both
// sides. The task thread is a TSafeThread: like every worker thread it runs
// its function only while the player's heap takes entries. A handler that wants to honour terminate and interrupt watches
// currentTaskIsCancelled.
#pragma once

#include "platform/process/OSXProcess.h"
#include "player/foundation/platform/TSafeThread.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One registered handler.
struct _s_NativeExtensionTaskHandler {
    // Non-zero when the handler serves the UTF-8 executable path.
    int (*matches)(const _s_NativeExtensionTaskHandler* handler, const char* path);
    // Runs the task to its end on the calling thread and answers its exit
    // status. descriptors: the reading end of standard input, the writing
    // ends of standard output and standard error. argv holds argc UTF-8
    // strings (the launch path, then the arguments), without a closing null.
    int (*run)(const _s_NativeExtensionTaskHandler* handler, const char* workingDirectory, const int* descriptors,
               int argc, const char* const* argv);
};

// The handler of the first node, from the head, whose matches accepts the
// path; null when none does.
const _s_NativeExtensionTaskHandler* findTaskHandler(const char* path);
// Whether a handler serves the canonical UTF-8 path of a file (the process
// natives' isValidExecutable).
bool hasTaskHandler(const char* canonicalPath);

// Tests only: puts the handler at the head of the list, and takes every node
// of it out again.
void registerTaskHandlerForTesting(const _s_NativeExtensionTaskHandler* handler);
void unregisterTaskHandlerForTesting(const _s_NativeExtensionTaskHandler* handler);

// On a task thread: whether the task was asked to terminate or interrupt.
// False on any other thread.
bool currentTaskIsCancelled();
// On a task thread: ends the task's standard output (1) or standard error
// (2) before the handler returns, as a program closing the stream would.
void closeCurrentTaskStream(int stream);

class CTTask final : public OSXTask {
public:
    // What the task thread shares with the task object: the thread may
    // outlive the object when its handler does not return in time.
    struct Shared {
        std::string launchPath;
        std::vector<std::string> arguments;
        std::optional<std::string> currentDirectoryPath;
        std::shared_ptr<PipeEnds> standardInput;
        std::shared_ptr<PipeEnds> standardOutput;
        std::shared_ptr<PipeEnds> standardError;
        std::shared_ptr<OSXProcessExitResponder> exitResponder;
        const _s_NativeExtensionTaskHandler* _handler = nullptr;
        std::atomic<int> exitCode{0};
        std::atomic<bool> executing{false};
        std::atomic<bool> cancelled{false};
    };

    CTTask();
    ~CTTask() override;

    void setLaunchPath(std::string path) override { m_shared->launchPath = std::move(path); }
    void setArguments(std::vector<std::string> arguments) override { m_shared->arguments = std::move(arguments); }
    void setCurrentDirectoryPath(std::string path) override { m_shared->currentDirectoryPath = std::move(path); }
    void setStandardOutput(std::shared_ptr<PipeEnds> pipe) override { m_shared->standardOutput = std::move(pipe); }
    void setStandardError(std::shared_ptr<PipeEnds> pipe) override { m_shared->standardError = std::move(pipe); }
    void setStandardInput(std::shared_ptr<PipeEnds> pipe) override { m_shared->standardInput = std::move(pipe); }
    void setExitResponder(std::shared_ptr<OSXProcessExitResponder> responder) override
    {
        m_shared->exitResponder = std::move(responder);
    }
    // Finds the handler of the launch path and starts the thread; raises
    // TaskLaunchError "No task handler" (no thread started) when none serves
    // it.
    void launch() override;
    bool isRunning() override { return m_shared->executing.load(std::memory_order_acquire); }
    int terminationStatus() override { return m_shared->exitCode.load(std::memory_order_acquire); }
    void terminate() override { m_shared->cancelled.store(true, std::memory_order_release); }
    void interrupt() override { m_shared->cancelled.store(true, std::memory_order_release); }
    const void* identity() const override { return m_shared.get(); }

    const std::string& launchPath() const { return m_shared->launchPath; }
    const std::optional<std::string>& currentDirectoryPath() const { return m_shared->currentDirectoryPath; }

    // The task thread's body.
    static void main(std::shared_ptr<Shared> shared);

private:
    static void threadEntry(void* shared);

    std::shared_ptr<Shared> m_shared;
    TSafeThread m_thread;
};

class CTProcess final : public OSXProcess {
public:
    ~CTProcess() noexcept override = default;

protected:
    std::unique_ptr<OSXTask> createTask() override { return std::make_unique<CTTask>(); }
};
