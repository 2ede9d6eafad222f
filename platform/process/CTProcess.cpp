/*
 * Runs a registered handler as if it were a child process. launch picks the handler by path and
 * passes a counted reference to the shared state to a new thread, where main builds argv, runs the
 * handler, publishes its status, closes the output ends and notifies the responder. The strings,
 * pipes and responder are read there without a lock, so they have to be set before launch; only
 * the exit code and the two flags are atomic.
 */
#include "platform/process/CTProcess.h"

#include "vm/gc/SystemAlloc.h"

#include <mutex>

namespace {

struct HandlerNode {
    HandlerNode* next;
    const _s_NativeExtensionTaskHandler* handler;
};

// The process-wide list. Lookups run on the main thread; the lock keeps a
// test's registration from meeting another player's lookup.
std::mutex& handlerListLock()
{
    static std::mutex lock;
    return lock;
}
HandlerNode* s_handlerListHead = nullptr;

// Set only while a handler runs. The raw pointer stays valid because main holds a counted
// reference for that whole time.
thread_local CTTask::Shared* t_currentTask = nullptr;

// The thread type a task thread is created with.
constexpr int kThreadTypeTask = 0x7a;

}  // namespace

// matches is called with the list lock held, and the mutex is not recursive, so a matches function
// must not look up, register or unregister handlers. The returned pointer is used after the lock
// is released; the list does not own handlers, so each must outlive the tasks that run it.
const _s_NativeExtensionTaskHandler* findTaskHandler(const char* path)
{
    const std::lock_guard<std::mutex> lock(handlerListLock());
    for (HandlerNode* node = s_handlerListHead; node; node = node->next) {
        if (node->handler->matches(node->handler, path) != 0)
            return node->handler;
    }
    return nullptr;
}

bool hasTaskHandler(const char* canonicalPath)
{
    return findTaskHandler(canonicalPath ? canonicalPath : "") != nullptr;
}

void registerTaskHandlerForTesting(const _s_NativeExtensionTaskHandler* handler)
{
    const std::lock_guard<std::mutex> lock(handlerListLock());
    s_handlerListHead = new HandlerNode{s_handlerListHead, handler};
}

void unregisterTaskHandlerForTesting(const _s_NativeExtensionTaskHandler* handler)
{
    const std::lock_guard<std::mutex> lock(handlerListLock());
    // link points at whichever pointer leads to the current node, so the head needs no special
    // case. It stays put after a removal: taking A out of A, A, B leaves B.
    for (HandlerNode** link = &s_handlerListHead; *link;) {
        HandlerNode* node = *link;
        if (node->handler == handler) {
            *link = node->next;
            delete node;
        } else {
            link = &node->next;
        }
    }
}

bool currentTaskIsCancelled()
{
    return t_currentTask && t_currentTask->cancelled.load(std::memory_order_acquire);
}

void closeCurrentTaskStream(int stream)
{
    if (!t_currentTask)
        return;
    PipeEnds* pipe = stream == 1 ? t_currentTask->standardOutput.get()
                     : stream == 2 ? t_currentTask->standardError.get()
                                   : nullptr;
    if (pipe)
        pipe->closeWriteEnd();
}

CTTask::CTTask() : m_shared(std::make_shared<Shared>()), m_thread(kThreadTypeTask) {}

CTTask::~CTTask() = default;

void CTTask::launch()
{
    m_shared->_handler = findTaskHandler(m_shared->launchPath.c_str());
    if (!m_shared->_handler)
        throw TaskLaunchError("No task handler");
    // Set before the thread starts: a quick handler could otherwise finish and store false first,
    // and a later true would leave isRunning true for good.
    m_shared->executing.store(true, std::memory_order_release);
    // The entry function takes a single void pointer, so the reference travels in a heap copy.
    // threadEntry frees it, or the failure branch below does when no thread took it.
    auto* handedOver = new std::shared_ptr<Shared>(m_shared);
    if (!m_thread.start(&CTTask::threadEntry, handedOver, 0)) {
        delete handedOver;
        m_shared->executing.store(false, std::memory_order_release);
        throw TaskLaunchError("The task thread could not be started");
    }
}

void CTTask::threadEntry(void* shared)
{
    std::unique_ptr<std::shared_ptr<Shared>> handedOver(static_cast<std::shared_ptr<Shared>*>(shared));
    main(std::move(*handedOver));
}

void CTTask::main(std::shared_ptr<Shared> shared)
{
    const int argc = static_cast<int>(shared->arguments.size()) + 1;
    // Two arguments give argc 3, with the launch path in argv[0]. Only the pointer array is
    // allocated; the strings belong to the shared state.
    auto* argv = static_cast<const char**>(Krgc::systemAlloc(sizeof(const char*) * static_cast<size_t>(argc)));
    argv[0] = shared->launchPath.c_str();
    for (int i = 1; i < argc; ++i)
        argv[i] = shared->arguments[static_cast<size_t>(i - 1)].c_str();
    const int descriptors[3] = {
        shared->standardInput ? shared->standardInput->readDescriptor() : -1,
        shared->standardOutput ? shared->standardOutput->writeDescriptor() : -1,
        shared->standardError ? shared->standardError->writeDescriptor() : -1,
    };
    const char* directory = shared->currentDirectoryPath ? shared->currentDirectoryPath->c_str() : nullptr;

    t_currentTask = shared.get();
    const int status = shared->_handler->run(shared->_handler, directory, descriptors, argc, argv);
    t_currentTask = nullptr;
    Krgc::systemFree(argv);
    // Stored before executing is cleared, so a caller that sees isRunning return false also reads
    // the final status.
    shared->exitCode.store(status, std::memory_order_release);

    // The task's side of its output streams ends with it.
    if (shared->standardOutput)
        shared->standardOutput->closeWriteEnd();
    if (shared->standardError)
        shared->standardError->closeWriteEnd();
    shared->executing.store(false, std::memory_order_release);
    // The thread-will-exit notification.
    if (shared->exitResponder)
        shared->exitResponder->exited(shared.get());
}

NativeProcessCore* createNativeProcessCore()
{
    return new CTProcess();
}
