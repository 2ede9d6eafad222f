// FileStream: the source that lets a NetStream on a connection made to null
// play a media file without a media server: a local file, or a file that
// arrives as a progressive download. (The script file API has a class of
// the same name; this one lives in its own namespace.)
//
// A worker thread opens the file, recognises FLV or MP4 and turns it into
// messages as a server would send them: audio (8), video (9) and data (18,
// or 15 for a stream of the script API). The worker never talks to the
// stream: it fills a ring of 256 message slots and raises status flags; the
// stream's per-tick service (FileStream::service) reports the flags and
// pumps messages from the ring into the playback queue for as long as that
// queue wants more. That is the only pacing.
//
// Locks: `lock` (recursive) guards the flags, the ring, the download queue,
// the source's creation, the URL and the sizes. The byte source has its own
// lock; it may be held while `lock` is taken, never the other way round, so
// every path that writes into the source leaves `lock` first.
#pragma once

#include "media/streams/files/StreamFileInput.h"
#include "player/foundation/platform/TSafeThread.h"
#include "player/security/UrlResolution.h"
#include "vm/gc/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class BaseIO;
class CoreFileManager;
class FileSourceServices;
class NetStream;
class PlatformAutoResetEvent;
class SecurityContext;
class WKMessage;

namespace filesource {

class FileStreamReader;

class FileStream {
public:
    // The hand-over bits of flags.
    static constexpr uint32_t openRequested = 0x1;
    static constexpr uint32_t stopRequested = 0x2;
    static constexpr uint32_t seekPending = 0x4;
    static constexpr uint32_t playStarted = 0x8;
    static constexpr uint32_t endOfData = 0x10;
    static constexpr uint32_t streamNotFound = 0x20;
    static constexpr uint32_t seekInvalidTime = 0x40;
    static constexpr uint32_t seekNotified = 0x80;
    static constexpr uint32_t fileStructureInvalid = 0x100;
    static constexpr uint32_t noSupportedTrack = 0x200;
    static constexpr uint32_t kReportBits = playStarted | streamNotFound | seekInvalidTime | seekNotified |
                                            fileStructureInvalid | noSupportedTrack;

    static constexpr uint32_t kRingSlots = 256;
    // A block this large, or a queue holding this much, is written at once.
    static constexpr uint32_t kQueuedBlockLimit = 0x4000000;
    // The worker's polling interval: its waits on the wake event end after
    // this long even without a signal.
    static constexpr int kWaitMs = 50;
    // How long destruction waits for the worker.
    static constexpr int kStopWaitMs = 10000;
    // The bytes the produced but unconsumed messages of the ring may hold:
    // with tags of up to 16 MB each, 255 slots alone would let one hostile
    // file take 4 GB. Production waits below this; one message always fits.
    static constexpr uint64_t kRingByteBudget = 64u * 1024 * 1024;
    static constexpr int32_t kThreadOwnerWord = 102;

    // One block of the download queue; bytes null for the end-of-download mark.
    struct DownloadNode {
        uint8_t* bytes;
        uint32_t length;
        DownloadNode* next;
    };

    // startWorker false: no thread is made; the owner of the object drives
    // the worker's passes with runPass (tests of the reader do).
    FileStream(NetStream* owner, int32_t contentVersion, FileSourceServices* services, bool startWorker = true);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // ---- Main thread
    // Starts a play of the URL (always true).
    bool play(const UrlResolution& url);
    // The stream's seek: empties the ring and asks the worker to reposition.
    void requestSeek(int32_t timeMs);
    // Downloaded bytes (null: the download ended). total: the file's size
    // when the loader knows it (0 or below: unknown).
    void pushData(const uint8_t* bytes, uint32_t length, int64_t total);
    // The per-tick service: status reports and message pumping.
    void service();
    // Moves messages from the ring into the owner's playback queue while it
    // wants more (also called from the stream's sound-channel fill).
    void pump();

    // ---- The ring
    void clearQueue();
    WKMessage* popMessage();
    // Worker side: stores the message at ringWrite (the caller checked room).
    void postMessage(WKMessage* message);
    int32_t freeMessageSlots();
    bool hasQueuedMessages();

    // ---- Helpers around the worker
    void wakeWorker();
    // Waits on the wake event without a time-out.
    void waitForWorker();
    // The same with a time-out in ms; true when it ended by the time-out.
    bool waitForWorker(int milliseconds);
    bool isInputExhausted();
    int32_t queuedDownloadBytes();
    // Writes queued download blocks into the source; true when nodes remain.
    // The caller holds lock (the function leaves it around the source work).
    bool drainDownloadQueue(bool callerHoldsLock);

    // ---- The worker
    static void run(void* fileStream);
    // One pass of the worker's loop; false once it was asked to stop (the
    // worker's state is then gone). Produced: whether the pass produced a
    // message (or had download nodes left), i.e. whether the next pass
    // should come at once.
    bool runPass(bool* produced = nullptr);
    // The worker's production of the FLV and MP4 configurations after a seek.
    void resendFlvConfigs(int32_t time);
    void resendMp4Configs(int32_t time);

    // Flags and fields read under lock.
    uint32_t currentFlags();
    void setFlags(uint32_t bits);
    void clearFlags(uint32_t bits);

    // ---- Seams for the owner and tests
    // Makes the byte source of a download: temporary true for the temporary
    // file, false for memory. Null by default (the real sources are made).
    std::function<BaseIO*(bool temporary)> makeDownloadSource;
    // Called by the worker, without any lock, each time it waits for ring
    // room before the end-of-sequence message it adds.
    std::function<void()> beforeRingRoomWait;

    // ---- Fields
    bool queuedMode = false;
    DownloadNode* downloadHead = nullptr;
    DownloadNode* downloadTail = nullptr;
    TSafeThread thread;
    PlatformAutoResetEvent* wakeEvent = nullptr;
    NetStream* owner;
    bool amf3Data = false;
    std::atomic<bool> closing{false};
    WKMessage* ring[kRingSlots] = {};
    uint32_t ringWrite = 0;
    uint32_t ringRead = 0;
    // Payload bytes of the messages in the ring.
    uint64_t ringBytes = 0;
    UrlResolution url;
    // Positions of the index that hold decoder configurations (newest first)
    // and the count of index entries already searched for them.
    std::vector<int32_t> configEntries;
    int32_t configScanned = 0;
    CriticalSection lock;
    BaseIO* source = nullptr;
    std::atomic<uint32_t> flags{0};
    int32_t seekTime = 0;
    int64_t totalSize = -1;
    int64_t available = 0;
    bool downloadComplete = false;
    std::atomic<uint8_t> seekClockPending{0};
    std::atomic<uint8_t> seekFramePending{0};
    int32_t contentVersion;
    uint32_t validSeekTime = 0;
    SecurityContext* securityContext = nullptr;
    FileSourceServices* services;
    // Counts the plays started (FileStream::play), so that the worker tells
    // a new play from its own retries.
    uint64_t playCount = 0;
    // Whether the worker's passes wait on the wake event when they poll (a
    // worker thread's do; passes the owner drives on its own thread skip the
    // waits unless it asks for them).
    bool pollingWaits() const { return waitsInPasses; }
    void setPollingWaits(bool waits) { waitsInPasses = waits; }

private:
    friend class FileStreamReader;
    // The source of a download, made on its first bytes (lock held).
    bool makeDownloadSourceLocked();
    BaseIO* newDownloadSource(bool temporary);
    // A temporary file, else memory, made and opened (no lock held).
    BaseIO* openDownloadSource(bool* queued);
    void freeDownloadQueue();
    // The worker's end: the source is destroyed.
    void releaseSource();
    void reportStatus(uint32_t taken, bool stopped);
    void post(const char* code, const char* level, const char* details = nullptr);
    // Whether the owner's playback queue wants more messages (its lock held).
    bool playbackWantsMore();

    FileStreamReader* reader = nullptr;
    CoreFileManager* ownFileManager = nullptr;
    bool workerStarted = false;
    bool waitsInPasses = false;
};

}  // namespace filesource
