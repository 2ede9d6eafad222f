// The main-thread side of the file source: starting a play, taking
// downloaded bytes, seeking, moving messages into the stream, reporting the
// worker's status flags, and shutting the worker down. The worker's reading
// loop is in FileStreamReader.cpp.
#include "media/streams/FileStream.h"

#include "media/streams/FileStreamServices.h"
#include "media/streams/NetStream.h"
#include "media/streams/files/BaseIO.h"
#include "net/rtmp/ChunkWire.h"
#include "platform/files/CTFileManager.h"
#include "player/foundation/platform/PlatformAutoResetEvent.h"
#include "player/foundation/platform/WKMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

using rtmpwire::SectionScope;

namespace filesource {

FileStream::FileStream(NetStream* owner_, int32_t contentVersion_, FileSourceServices* services_, bool startWorker)
    : thread(kThreadOwnerWord), owner(owner_), contentVersion(contentVersion_), services(services_)
{
    wakeEvent = new PlatformAutoResetEvent(this);
    amf3Data = owner && owner->getScriptObject() != nullptr;
    waitsInPasses = startWorker;
    if (startWorker)
        workerStarted = thread.start(&FileStream::run, this, 0);
}

FileStream::~FileStream()
{
    {
        SectionScope hold(lock);
        flags |= stopRequested;
    }
    wakeWorker();
    closing = true;
    if (workerStarted)
        thread.stopAndWait(kStopWaitMs);
    else
        while (runPass()) {
        }
    // The configuration list is the worker's: it goes once the worker ended.
    configEntries.clear();
    clearQueue();
    freeDownloadQueue();
    delete wakeEvent;
    wakeEvent = nullptr;
    delete ownFileManager;
    ownFileManager = nullptr;
}

uint32_t FileStream::currentFlags()
{
    SectionScope hold(lock);
    return flags;
}

void FileStream::setFlags(uint32_t bits)
{
    SectionScope hold(lock);
    flags |= bits;
}

void FileStream::clearFlags(uint32_t bits)
{
    SectionScope hold(lock);
    flags &= ~bits;
}

bool FileStream::play(const UrlResolution& target)
{
    {
        SectionScope hold(lock);
        clearQueue();
        url = target;
        UrlResolution mapped;
        if (services && services->mapStreamUrl(url, &mapped))
            url = mapped;
        totalSize = -1;
        available = 0;
        downloadComplete = false;
        flags = (flags & stopRequested) | openRequested;
        playCount += 1;
    }
    wakeWorker();
    return true;
}

void FileStream::requestSeek(int32_t timeMs)
{
    SectionScope hold(lock);
    clearQueue();
    seekTime = timeMs;
    flags |= seekPending;
    seekClockPending = 1;
    seekFramePending = 1;
}

// ---- The ring

void FileStream::clearQueue()
{
    SectionScope hold(lock);
    for (WKMessage*& slot : ring) {
        deleteMessage(slot);
        slot = nullptr;
    }
    ringWrite = ringRead = 0;
    ringBytes = 0;
}

WKMessage* FileStream::popMessage()
{
    SectionScope hold(lock);
    if (ringRead == ringWrite)
        return nullptr;
    WKMessage* message = ring[ringRead];
    ring[ringRead] = nullptr;
    ringRead = (ringRead + 1) % kRingSlots;
    if (message)
        ringBytes -= std::min<uint64_t>(ringBytes, message->capacity());
    return message;
}

void FileStream::postMessage(WKMessage* message)
{
    SectionScope hold(lock);
    // A full ring would read as empty; the worker never gets here without
    // room, and a message that finds none is not kept.
    if (freeMessageSlots() <= 1) {
        deleteMessage(message);
        return;
    }
    ring[ringWrite] = message;
    ringWrite = (ringWrite + 1) % kRingSlots;
    if (message)
        ringBytes += message->capacity();
}

int32_t FileStream::freeMessageSlots()
{
    SectionScope hold(lock);
    if (ringWrite < ringRead)
        return static_cast<int32_t>(ringRead - ringWrite);
    return static_cast<int32_t>(kRingSlots - (ringWrite - ringRead));
}

bool FileStream::hasQueuedMessages()
{
    SectionScope hold(lock);
    return ringWrite != ringRead;
}

// ---- Helpers around the worker

void FileStream::wakeWorker()
{
    if (wakeEvent)
        wakeEvent->signal();
}

void FileStream::waitForWorker()
{
    if (wakeEvent)
        wakeEvent->wait(-1);
}

bool FileStream::waitForWorker(int milliseconds)
{
    return wakeEvent ? wakeEvent->wait(milliseconds) : true;
}

bool FileStream::isInputExhausted()
{
    BaseIO* current;
    int64_t total;
    {
        SectionScope hold(lock);
        current = source;
        total = totalSize;
    }
    int64_t position = 0;
    if (!current || !current->tell(&position))
        return true;
    if (total <= 0)
        return false;
    return position >= total;
}

int32_t FileStream::queuedDownloadBytes()
{
    SectionScope hold(lock);
    uint64_t sum = 0;
    for (DownloadNode* node = downloadHead; node; node = node->next)
        sum += node->length;
    return static_cast<int32_t>(std::min<uint64_t>(sum, INT32_MAX));
}

void FileStream::freeDownloadQueue()
{
    SectionScope hold(lock);
    while (downloadHead) {
        DownloadNode* node = downloadHead;
        downloadHead = node->next;
        delete[] node->bytes;
        delete node;
    }
    downloadTail = nullptr;
}

namespace {

// Whether the reader's position (the one it saved when it let go of the
// source, else the current one) has reached the end of a file of size total.
// The writers move the source's own position to the end, so only the
// reader's saved one tells whether the reader is done.
bool readerAtEnd(BaseIO* source, int64_t total)
{
    int64_t position = source->savedPositionValue();
    if (position < 0 && !source->tell(&position))
        return true;
    return total > 0 && position >= total;
}

}  // namespace

bool FileStream::drainDownloadQueue(bool callerHoldsLock)
{
    if (!callerHoldsLock)
        lock.enter();
    if (!source || !source->isOpen()) {
        const bool remain = downloadHead != nullptr;
        if (!callerHoldsLock)
            lock.leave();
        return remain;
    }
    const int32_t budget = std::max<int32_t>(1, freeMessageSlots());
    for (int32_t k = 0; k < budget && downloadHead && !closing; ++k) {
        DownloadNode* node = downloadHead;
        downloadHead = node->next;
        if (!downloadHead)
            downloadTail = nullptr;
        BaseIO* target = source;
        // The source's lock is never requested while lock is held.
        lock.leave();
        target->lock(false);
        bool ended = false;
        int64_t size = -1;
        bool sized = false;
        if (node->bytes) {
            sized = target->seekTo(0, BaseIO::kFromEnd) &&
                    target->write(node->bytes, static_cast<int32_t>(node->length)) && target->getSize(&size);
            target->unlock(false);
        } else {
            target->getSize(&size);
            int64_t before;
            {
                SectionScope hold(lock);
                before = totalSize;
            }
            ended = size != before && readerAtEnd(target, size);
            target->unlock(false);
        }
        lock.enter();
        if (node->bytes && sized)
            available = size;
        if (!node->bytes) {
            totalSize = size;
            downloadComplete = true;
        }
        if (ended)
            flags |= endOfData;
        delete[] node->bytes;
        delete node;
    }
    const bool remain = downloadHead != nullptr;
    if (!callerHoldsLock)
        lock.leave();
    return remain;
}

// ---- Downloads

BaseIO* FileStream::newDownloadSource(bool temporary)
{
    if (makeDownloadSource)
        return makeDownloadSource(temporary);
    if (!temporary)
        return new (std::nothrow) MemIO();
    CoreFileManager* manager = services ? services->fileSourceFileManager() : nullptr;
    if (!manager) {
        if (!ownFileManager)
            ownFileManager = new (std::nothrow) CTFileManager(2);
        manager = ownFileManager;
    }
    return manager ? new (std::nothrow) TempFileIO(manager) : nullptr;
}

BaseIO* FileStream::openDownloadSource(bool* queued)
{
    if (BaseIO* temp = newDownloadSource(true)) {
        if (temp->open()) {
            *queued = true;
            return temp;
        }
        delete temp;
    }
    if (BaseIO* memory = newDownloadSource(false)) {
        if (memory->open()) {
            *queued = false;
            return memory;
        }
        delete memory;
    }
    return nullptr;
}

bool FileStream::makeDownloadSourceLocked()
{
    if (source)
        return true;
    // The candidate is made and opened outside lock: a source's lock is
    // never taken under this object's.
    lock.leave();
    bool queued = false;
    BaseIO* made = openDownloadSource(&queued);
    lock.enter();
    if (made && !source) {
        source = made;
        queuedMode = queued;
        made = nullptr;
    }
    if (made) {
        lock.leave();
        delete made;
        lock.enter();
    }
    return source != nullptr;
}

void FileStream::pushData(const uint8_t* bytes, uint32_t length, int64_t total)
{
    if (bytes) {
        if (total > 0) {
            SectionScope hold(lock);
            totalSize = total;
        }
        bool made = true;
        bool writeFailed = false;
        lock.enter();
        made = makeDownloadSourceLocked();
        if (made && source->isOpen()) {
            if (queuedMode && length < kQueuedBlockLimit &&
                static_cast<uint32_t>(queuedDownloadBytes()) + length < kQueuedBlockLimit) {
                auto* node = new (std::nothrow) DownloadNode{new (std::nothrow) uint8_t[length ? length : 1], length,
                                                             nullptr};
                if (node && node->bytes) {
                    std::memcpy(node->bytes, bytes, length);
                    if (downloadTail)
                        downloadTail->next = node;
                    else
                        downloadHead = node;
                    downloadTail = node;
                } else {
                    if (node)
                        delete[] node->bytes;
                    delete node;
                    writeFailed = true;
                }
            } else {
                // Drain all that waits first so that the bytes stay in order.
                while (drainDownloadQueue(true) && !closing) {
                }
                BaseIO* target = source;
                lock.leave();
                target->lock(false);
                int64_t size = 0;
                const bool written = target->seekTo(0, BaseIO::kFromEnd) &&
                                     target->write(bytes, static_cast<int32_t>(length)) && target->getSize(&size);
                target->unlock(false);
                lock.enter();
                if (written)
                    available = size;
                else
                    writeFailed = true;
            }
        }
        lock.leave();
        wakeWorker();
        if (!made) {
            post("NetStream.Play.Failed", "error");
            return;
        }
        // A write into the source that failed ends the stream (this object
        // may go with it: nothing is touched after the close).
        if (writeFailed && owner)
            owner->close();
        return;
    }
    lock.enter();
    BaseIO* target = source;
    if (!target) {
        lock.leave();
        post("NetStream.Play.StreamNotFound", "error");
        return;
    }
    if (queuedMode) {
        auto* node = new (std::nothrow) DownloadNode{nullptr, 0, nullptr};
        if (node) {
            if (downloadTail)
                downloadTail->next = node;
            else
                downloadHead = node;
            downloadTail = node;
        }
        lock.leave();
        wakeWorker();
        return;
    }
    lock.leave();
    target->lock(false);
    int64_t size = -1;
    const bool sized = target->getSize(&size);
    bool ended = false;
    {
        SectionScope hold(lock);
        downloadComplete = true;
        const int64_t before = totalSize;
        if (sized)
            totalSize = size;
        ended = sized && size != before && readerAtEnd(target, size);
    }
    target->unlock(false);
    if (ended)
        setFlags(endOfData);
    wakeWorker();
    if (!sized && owner)
        owner->close();
}

// ---- Service and pump

void FileStream::post(const char* code, const char* level, const char* details)
{
    if (owner)
        owner->postStatusEvent(code, level, "", details);
}

void FileStream::reportStatus(uint32_t taken, bool stopped)
{
    if (taken & playStarted)
        post("NetStream.Play.Start", "status");
    if (taken & streamNotFound)
        post("NetStream.Play.StreamNotFound", "error");
    if (taken & seekInvalidTime) {
        // The valid time in seconds as the classic number rules write it:
        // at most three decimals of a 32-bit millisecond count, never an
        // exponent.
        char details[32];
        std::snprintf(details, sizeof details, "%.15g", validSeekTime / 1000.0);
        post("NetStream.Seek.InvalidTime", "error", details);
    }
    if (taken & seekNotified) {
        if (owner) {
            SectionScope hold(owner->playback.lock());
            owner->playback.dataWhilePaused = 1;
        }
        post("NetStream.Seek.Notify", "status");
    }
    if (stopped) {
        if (contentVersion < 11)
            post("NetStream.Buffer.Flush", "status");
        post("NetStream.Play.Stop", "status");
    }
    if (taken & fileStructureInvalid)
        post("NetStream.Play.FileStructureInvalid", "status");
    if (taken & noSupportedTrack)
        post("NetStream.Play.NoSupportedTrackFound", "status");
}

void FileStream::service()
{
    uint32_t taken = 0;
    if (flags.load() == 0) {
        if (!hasQueuedMessages())
            return;
    } else {
        lock.enter();
        taken = flags & kReportBits;
        flags &= ~kReportBits;
        if (flags & seekPending) {
            // No message moves while a seek is pending.
            lock.leave();
            reportStatus(taken, false);
            wakeWorker();
            return;
        }
        lock.leave();
    }
    bool stopped = false;
    if (owner && owner->playback.bufferTimeMs != 0) {
        pump();
        // The worker sets a report bit before it writes the messages that
        // follow it (the play's start before the file's first tags): bits
        // that came while this pass ran are taken with the messages the
        // pump just queued, so that the start is heard before them.
        {
            SectionScope hold(lock);
            taken |= flags & kReportBits;
            flags &= ~kReportBits;
        }
        if (flags.load() != 0) {
            bool complete = false;
            {
                SectionScope hold(lock);
                if (flags & endOfData) {
                    if (owner->playback.bufferedDuration() == 0) {
                        flags &= ~endOfData;
                        stopped = true;
                    } else {
                        // The data is complete once the ring gave the
                        // queue its last message: while the ring still
                        // holds some, each pump would clear the queue's
                        // complete mark and the next service announce a
                        // new flush.
                        complete = ringWrite == ringRead;
                    }
                }
            }
            if (complete) {
                owner->playback.markDataComplete();
                owner->playback.markFullIfReady(nullptr);
            }
        }
    }
    reportStatus(taken, stopped);
}

bool FileStream::playbackWantsMore()
{
    StreamPlaybackQueue& queue = owner->playback;
    if (queue.playedAudioMark != -1 && queue.soundChannel) {
        const StreamMessageList& audio = queue.lists[WKMessage::kKindAudio];
        const uint32_t span = audio.head && audio.tail && audio.tail->timestamp() > audio.head->timestamp()
                                  ? audio.tail->timestamp() - audio.head->timestamp()
                                  : 0;
        if (!audio.head || span < queue.bufferTimeMs)
            return true;
    }
    const uint32_t duration = queue.bufferedDuration();
    if (duration == StreamPlaybackQueue::kNone || duration <= std::max(queue.bufferTimeMs, owner->localMinBufferTimeMs))
        return true;
    return queue.buffering && !queue.bufferFull;
}

void FileStream::pump()
{
    if (!owner || owner->playback.bufferTimeMs == 0)
        return;
    for (uint32_t moved = 0;;) {
        // The queue's lock is not held while the ring's is taken: a play
        // holds the ring's lock while it resets the queue.
        bool wanted;
        {
            SectionScope hold(owner->playback.lock());
            wanted = playbackWantsMore();
        }
        if (!wanted)
            return;
        WKMessage* message = popMessage();
        if (!message)
            return;
        const int8_t type = message->type();
        // The queue is given the message outside its lock: its intake may
        // announce a full buffer, which is never done under a queue lock.
        if (type == 8 || type == 9 || type == 15 || type == 18) {
            owner->playback.append(message, false);
            wakeWorker();
        } else {
            deleteMessage(message);
        }
        if (++moved == kRingSlots) {
            wakeWorker();
            return;
        }
    }
}

}  // namespace filesource
