// Local load and save of a file reference: the two workers, the chunk
// hand-over and the main thread's pump.
//
// A worker hands over (load) or asks for (save) one chunk at a time and
// works on the other meanwhile. While the main thread still holds its chunk
// the worker waits on its wake event, which the pump signals when it has
// taken or filled the chunk; the wait never lasts longer than 10 ms, so a
// missed signal costs no more than the plain look every 10 ms would.
//
// A load whose byte array lends its storage copies only its first chunks
// (read before the main thread had made room): from then on the worker
// reads each chunk straight to its place in the array without waiting for
// the main thread, which takes the placed bytes one chunk per tick as it
// takes handed chunks.
#include "platform/filereference/FileReference.h"

#include "platform/filereference/FileReferenceManager.h"
#include "player/foundation/platform/CoreFileManager.h"
#include "player/foundation/text/ZinthFileString.h"
#include "player/security/SecurityContext.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

bool threadRuns(const std::unique_ptr<TSafeThread>& thread)
{
    return thread && thread->isRunning();
}

// A worker whose work is over needs only microseconds more to leave, but
// the thread object's wait looks at it in steps of 20 ms: it is watched here
// in fine steps first (a load started again from its "complete" handler
// would otherwise sleep a whole step nearly every time), then waited for as
// usual.
void awaitLeavingWorker(const std::unique_ptr<TSafeThread>& thread)
{
    constexpr auto kStep = std::chrono::microseconds(50);
    constexpr int kSteps = 400;
    for (int step = 0; step < kSteps && thread->isRunning(); ++step)
        std::this_thread::sleep_for(kStep);
    thread->stopAndWait(FileReference::kStopTimeoutMs);
}

bool stopThread(const std::unique_ptr<TSafeThread>& thread)
{
    if (!threadRuns(thread))
        return false;
    thread->stopAndWait(FileReference::kStopTimeoutMs);
    return true;
}

}  // namespace

// ---- Load

bool FileReference::startLoad(FileReferenceBytes* byteArray)
{
    // A worker whose load has ended (complete, failed, or stopped) may still
    // be on its way out when content loads again from its "complete"
    // handler: that one is waited for, only a load under way refuses.
    if (threadRuns(loadThread)) {
        if (loadState() == kRunning)
            return false;
        m_loadWake.signal();
        awaitLeavingWorker(loadThread);
    }
    {
        TMutexLocker hold(loadLock);
        loadStateWord = kRunning;
        loadChunk = nullptr;
        loadPlaced = 0;
        loadTotal = 0;
        loadDone = 0;
        noteLoadNews();
        loadFirstPending = true;
    }
    endLoadLend();
    if (byteArray)
        byteArray->retainBytes();
    if (loadData)
        loadData->releaseBytes();
    loadData = byteArray;
    m_loadPath = path.value_or(std::string());
    m_loadFiles.reset(m_manager ? m_manager->createWorkerFileManager() : nullptr);
    m_loadWake.reset();
    loadThread = std::make_unique<TSafeThread>(kLoadThreadType);
    if (!loadThread->start(&FileReference::loadWorker, this, 0)) {
        // No thread: the load fails on the next tick like an unreadable file.
        TMutexLocker hold(loadLock);
        loadStateWord = kFailed;
        noteLoadNews();
    }
    return true;
}

int32_t FileReference::loadState()
{
    TMutexLocker hold(loadLock);
    return loadStateWord;
}

FileReferenceBytes* FileReference::loadedData()
{
    return loadState() == kDone ? loadData : nullptr;
}

void FileReference::stopLoad()
{
    const bool stopped = stopThread(loadThread);
    // Whether or not the worker left within the wait, it writes nothing
    // into the array's storage once this returns.
    endLoadLend();
    if (stopped)
        return;
    TMutexLocker hold(loadLock);
    loadStateWord = kIdle;
    loadChunk = nullptr;
    noteLoadNews();
}

void FileReference::endLoadLend()
{
    {
        TMutexLocker hold(m_lendLock);
        m_lentStorage = nullptr;
    }
    if (m_lending && loadData)
        loadData->endLend();
    m_lending = false;
}

FileReference::ChunkRead FileReference::readLoadChunk(IZinthFileReadOnly* file, TransferChunk* chunk,
                                                     uint64_t position, int32_t want)
{
    int32_t got = 0;
    m_lendLock.lock();
    if (m_lentStorage) {
        const bool read = file->read(m_lentStorage + position, want, &got);
        m_lendLock.unlock();
        return read && got == want ? ChunkRead::kInPlace : ChunkRead::kFailed;
    }
    m_lendLock.unlock();
    if (!file->read(chunk->data.get(), want, &got) || got != want) {
        chunk->length = 0;
        return ChunkRead::kFailed;
    }
    chunk->length = got;
    return ChunkRead::kIntoChunk;
}

void FileReference::loadWorker(void* self)
{
    static_cast<FileReference*>(self)->runLoad();
}

void FileReference::runLoad()
{
    TSafeThread* thread = loadThread.get();
    std::unique_ptr<CoreFileManager> files(std::move(m_loadFiles));
    std::unique_ptr<IZinthFileReadOnly> file;
    bool failed = true;
    uint32_t total = 0;
    if (files && !m_loadPath.empty())
        file.reset(files->openForReading(ZinthFileString(m_loadPath.c_str())));
    int64_t size = 0;
    // Sizes of 4 GiB or more do not fit the load's 32-bit count.
    if (file && file->getSize(&size) && size >= 0 && size <= int64_t(UINT32_MAX)) {
        total = static_cast<uint32_t>(size);
        failed = false;
    }
    {
        TMutexLocker hold(loadLock);
        loadTotal = total;
    }

    // One chunk is the main thread's while the worker fills the other; the
    // first hand-over is an empty chunk (the main thread makes room and
    // says "open"). A chunk read into lent storage needs neither: the worker
    // reads on while the main thread still holds a chunk, and the main
    // thread takes the placed bytes in chunk-sized steps after it.
    TransferChunk chunks[2];
    TransferChunk* ready = &chunks[0];
    TransferChunk* held = &chunks[1];
    bool haveReady = !failed;
    uint64_t position = 0;
    for (;;) {
        if (thread->isStopRequested())
            break;
        if (haveReady) {
            loadLock.lock();
            if (loadChunk) {
                loadLock.unlock();
                m_loadWake.wait(kHandOverPollMs);
                continue;
            }
            loadChunk = ready;
            noteLoadNews();
            loadLock.unlock();
            std::swap(ready, held);
            haveReady = false;
            continue;
        }
        if (!failed && position < total) {
            const int32_t want = static_cast<int32_t>(std::min<uint64_t>(ready->capacity, total - position));
            const ChunkRead read = readLoadChunk(file.get(), ready, position, want);
            if (read == ChunkRead::kFailed) {
                failed = true;
                continue;
            }
            position += static_cast<uint64_t>(want);
            if (read == ChunkRead::kInPlace) {
                TMutexLocker hold(loadLock);
                loadPlaced = position;
                noteLoadNews();
            } else {
                haveReady = true;
            }
            if (position == total)
                file.reset();
            continue;
        }
        // All read, or a read failed: what was read is taken first.
        loadLock.lock();
        if (loadChunk || loadPlaced > loadDone) {
            loadLock.unlock();
            m_loadWake.wait(kHandOverPollMs);
            continue;
        }
        if (failed) {
            loadStateWord = kFailed;
            loadChunk = nullptr;
            noteLoadNews();
        }
        loadLock.unlock();
        break;
    }
    file.reset();
    files.reset();
}

void FileReference::noteLoadNews()
{
    m_loadNews.store(loadChunk != nullptr || loadPlaced > loadDone || loadStateWord == kFailed,
                     std::memory_order_release);
}

void FileReference::pumpLoad(FileReferenceScriptOwner* owner)
{
    // Neither a chunk nor a failure to hear about: the worker's lock is left
    // alone (a main loop that ticks without pause would otherwise keep
    // taking it from under the worker's hand-over).
    if (!m_loadNews.load(std::memory_order_acquire))
        return;
    loadLock.lock();
    if (loadStateWord == kFailed) {
        loadChunk = nullptr;
        loadStateWord = kIdle;
        noteLoadNews();
        loadLock.unlock();
        stopThread(loadThread);
        endLoadLend();
        endOperation();
        if (owner)
            owner->dispatchIOError(kFileIOError, nullptr);
        return;
    }
    if (!threadRuns(loadThread) || (!loadChunk && loadPlaced <= loadDone)) {
        loadLock.unlock();
        return;
    }
    const bool first = loadFirstPending;
    loadFirstPending = false;
    if (first && loadData) {
        std::string error;
        if (!loadData->reserve(loadTotal, &error)) {
            loadStateWord = kFailed;
            noteLoadNews();
            loadLock.unlock();
            if (FileReferencePlayerServices* services = player())
                services->reportUncaughtError(securityContext, error);
            return;
        }
        // The room is there now: the worker's reads after the one under way
        // may go straight into it, for a file of more than one chunk.
        if (loadTotal > static_cast<uint32_t>(TransferChunk::kCapacity)) {
            if (uint8_t* storage = loadData->lendStorage(loadTotal)) {
                m_lending = true;
                TMutexLocker hold(m_lendLock);
                m_lentStorage = storage;
            }
        }
    }
    // A handed chunk comes before bytes placed after it.
    TransferChunk* chunk = loadChunk;
    const uint32_t count = chunk ? static_cast<uint32_t>(chunk->length)
                                 : static_cast<uint32_t>(std::min<uint64_t>(TransferChunk::kCapacity, loadPlaced - loadDone));
    if (loadData && count > 0) {
        if (chunk)
            loadData->writeAt(loadDone, chunk->data.get(), count);
        else
            loadData->setLentLength(loadDone + count);
    }
    loadDone += count;
    loadChunk = nullptr;
    noteLoadNews();
    const uint32_t done = loadDone;
    const uint32_t total = loadTotal;
    loadLock.unlock();
    m_loadWake.signal();

    if (first && owner)
        owner->dispatchEvent("open");
    if (total != 0 && owner)
        owner->dispatchProgress(done, total);
    if (done == total) {
        endLoadLend();
        if (loadData)
            loadData->setPosition(0);
        {
            TMutexLocker hold(loadLock);
            loadStateWord = kDone;
            noteLoadNews();
        }
        endOperation();
        if (owner)
            owner->dispatchEvent("complete");
    }
}

// ---- Save

bool FileReference::startSave(FileReferenceBytes* byteArray)
{
    // A save that still waits for its dialog gives way: its worker is told
    // to stop before this save's worker is started.
    if (m_saveGateHeld)
        releaseSaveGate(false);
    stopSave();
    saveGate.lock();
    m_saveGateHeld = true;
    TMutexLocker hold(saveLock);
    saveChunk = nullptr;
    saveState = kIdle;
    saveTotal = byteArray ? static_cast<int32_t>(std::min<uint32_t>(byteArray->length(), INT32_MAX)) : 0;
    saveDone = 0;
    if (byteArray)
        byteArray->retainBytes();
    if (saveData)
        saveData->releaseBytes();
    saveData = byteArray;
    saveGo = 0;
    m_saveFiles.reset(m_manager ? m_manager->createWorkerFileManager() : nullptr);
    m_savePlayerFiles = player() ? player()->playerFileManager() : nullptr;
    m_saveWake.reset();
    saveThread = std::make_unique<TSafeThread>(kSaveThreadType);
    if (!saveThread->start(&FileReference::saveWorker, this, 0))
        saveState = kFailed;
    return true;
}

void FileReference::releaseSaveGate(bool go)
{
    if (!m_saveGateHeld)
        return;
    // The worker reads these once it holds the gate.
    m_savePath = path.value_or(std::string());
    m_saveTokenCopy = saveToken;
    m_saveSourceUrl.reset();
    if (securityContext)
        m_saveSourceUrl = std::string(securityContext->urlText());
    saveGo = go ? 1 : 0;
    m_saveGateHeld = false;
    saveGate.unlock();
}

void FileReference::stopSave()
{
    if (stopThread(saveThread))
        return;
    TMutexLocker hold(saveLock);
    saveState = kIdle;
    saveChunk = nullptr;
}

void FileReference::saveWorker(void* self)
{
    static_cast<FileReference*>(self)->runSave();
}

void FileReference::runSave()
{
    TSafeThread* thread = saveThread.get();
    std::unique_ptr<CoreFileManager> files(std::move(m_saveFiles));
    if (files)
        files->setThreadTag(CoreFileManager::kWorkerThreadTag);
    saveGate.lock();
    {
        TMutexLocker hold(saveLock);
        saveState = kRunning;
    }
    if (!saveGo || !files) {
        files.reset();
        saveGate.unlock();
        return;
    }
    const ZinthFileString target(m_savePath.c_str());
    std::unique_ptr<IZinthFileAppendOnly> file;
    if (!m_savePath.empty()) {
        if (files->hasDownloadTarget(target) && m_savePlayerFiles)
            file.reset(m_savePlayerFiles->openDownloadTarget(m_saveTokenCopy, target));
        else
            file.reset(files->openForWriting(target, 1));
    }
    bool failed = !file;
    bool lastRoundRan = false;

    TransferChunk chunks[2];
    TransferChunk* fill = &chunks[0];
    TransferChunk* write = &chunks[1];
    while (!lastRoundRan) {
        if (thread->isStopRequested()) {
            TMutexLocker hold(saveLock);
            saveState = kIdle;
            saveChunk = nullptr;
            break;
        }
        saveLock.lock();
        if (failed) {
            saveState = kFailed;
            saveLock.unlock();
            break;
        }
        bool last = false;
        if (saveDone == saveTotal) {
            saveChunk = nullptr;
            last = true;
            saveLock.unlock();
        } else if (saveChunk) {
            saveLock.unlock();
            m_saveWake.wait(kHandOverPollMs);
            continue;
        } else {
            saveChunk = fill;
            saveLock.unlock();
        }
        if (write->length > 0 && !file->append(write->data.get(), write->length))
            failed = true;
        write->length = 0;
        std::swap(fill, write);
        if (last && !failed)
            lastRoundRan = true;
    }
    if (!failed && file && m_saveSourceUrl) {
        files->setDownloadedStatus(target, "", m_saveSourceUrl->c_str(), true);
        files->finishSavedFile(target);
    }
    file.reset();
    files.reset();
    {
        TMutexLocker hold(saveLock);
        saveToken = 0;
        if (lastRoundRan)
            saveState = kDone;
    }
    saveGate.unlock();
}

void FileReference::pumpSave(FileReferenceScriptOwner* owner)
{
    saveLock.lock();
    if (saveState == kFailed) {
        saveChunk = nullptr;
        saveState = kIdle;
        saveLock.unlock();
        stopSave();
        endOperation();
        if (owner)
            owner->dispatchIOError(kFileIOError, nullptr);
        releaseSaveOwner();
        return;
    }
    if (saveState == kDone) {
        saveState = kIdle;
        saveLock.unlock();
        endOperation();
        if (owner)
            owner->dispatchEvent("complete");
        releaseSaveOwner();
        return;
    }
    if (!threadRuns(saveThread) || !saveChunk) {
        saveLock.unlock();
        return;
    }
    // The bytes go in order from the start of the data, whatever its
    // position; data that shrank meanwhile ends the save at its new length
    // (otherwise the worker would wait for bytes that never come).
    TransferChunk* chunk = saveChunk;
    uint32_t count = 0;
    if (saveData && saveDone < saveTotal) {
        const uint32_t want = std::min<uint32_t>(static_cast<uint32_t>(saveTotal - saveDone),
                                                 static_cast<uint32_t>(chunk->capacity));
        count = saveData->readAt(static_cast<uint32_t>(saveDone), chunk->data.get(), want);
    }
    if (count == 0)
        saveTotal = saveDone;
    chunk->length = static_cast<int32_t>(count);
    saveChunk = nullptr;
    const bool first = count > 0 && saveDone == 0;
    saveDone += static_cast<int32_t>(count);
    const int32_t done = saveDone;
    const int32_t total = saveTotal;
    saveLock.unlock();
    m_saveWake.signal();
    if (!owner)
        return;
    if (first)
        owner->dispatchEvent("open");
    owner->dispatchProgress(done, total);
}

void FileReference::pumpTransfers()
{
    FileReferencePlayerServices* services = player();
    if (!securityContext || !services || securityContext->contentVersion() <= 9 ||
        !services->transfersEnabled(securityContext))
        return;
    FileReferenceScriptOwner* owner = scriptOwner();
    pumpLoad(owner);
    pumpSave(owner);
}
