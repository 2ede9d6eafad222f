// The file source's worker: opens the file of the current play, recognises
// FLV or MP4 and turns it into messages in the ring. FLV tags go as they
// are; MP4 samples are wrapped into FLV-style audio and video bodies and
// metadata objects. It keeps an index of the messages it produced with their
// times and positions, serves seeks from it, sends decoder configurations
// again after a seek, notices the end of the data and raises the status
// flags the main thread reports. It reads only under the source's lock and
// waits on its wake event whenever it has nothing to do; every read is
// bounded by the file and every tag or sample by its 24-bit size.
#include "media/streams/FileStream.h"

#include "media/streams/FileStreamServices.h"
#include "media/streams/NetStream.h"
#include "media/streams/files/BaseIO.h"
#include "media/streams/files/MP4File.h"
#include "media/streams/files/XMPFile.h"
#include "net/rtmp/ChunkWire.h"
#include "platform/files/CTFileManager.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/foundation/text/ZinthFileString.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

using rtmpwire::SectionScope;

namespace filesource {

namespace {

constexpr int32_t kFirstIndexCapacity = 8192;
constexpr int kMaxResendTracks = 64;
constexpr uint32_t kFlvTagHeaderBytes = 11;
// Room the production step keeps in the ring beyond its own message: the
// configurations, metadata and XMP objects a pass may add before it.
constexpr int32_t kExtraMessagesPerPass = 4;

enum State { kUnrecognised = 0, kFlv = 1, kMp4 = 2 };

uint32_t tagTime(const uint8_t* header)
{
    return (uint32_t(header[7]) << 24) | (uint32_t(header[4]) << 16) | (uint32_t(header[5]) << 8) | header[6];
}

uint32_t tagDataSize(const uint8_t* header)
{
    return (uint32_t(header[1]) << 16) | (uint32_t(header[2]) << 8) | header[3];
}

// A message of the tag's header and capacity for its body; null when it
// cannot be made.
WKMessage* messageForTag(const uint8_t* header)
{
    const uint32_t size = tagDataSize(header);
    WKMessage* message = WKMessage::create(size);
    if (!message)
        return nullptr;
    message->setType(static_cast<int8_t>(header[0]));
    message->setTimestamp(tagTime(header));
    message->setStreamId((uint32_t(header[8]) << 16) | (uint32_t(header[9]) << 8) | header[10]);
    return message;
}

bool sameTag(const char* bytes, const char* code)
{
    return std::memcmp(bytes, code, 4) == 0;
}

}  // namespace

// The worker's own state, kept for the thread's life.
class FileStreamReader {
public:
    explicit FileStreamReader(FileStream& owner) : fs(owner), fileManager(new (std::nothrow) CTFileManager(2)) {}
    ~FileStreamReader() { delete fileManager; }

    bool pass(bool* producedOut);

    FileStream& fs;
    CTFileManager* fileManager;
    std::unique_ptr<MP4File> mp4;
    std::unique_ptr<XMPFile> xmp;
    int state = kUnrecognised;
    bool failed = false;
    bool isFlv = false;
    bool isMp4 = false;
    bool hasVideo = false;
    bool justSeeked = false;
    std::vector<FlvIndexEntry> flvIndex;
    std::vector<Mp4IndexRecord> mp4Index;
    int32_t indexCount = 0;
    int32_t indexPosition = 0;
    int32_t resendRecords[kMaxResendTracks] = {};
    int32_t resendCount = 0;
    bool xmpPending = true;
    bool xmpFirst = true;
    int eosState = -1;
    int32_t eosTime = 0;
    int32_t lastVideoCodec = -1;
    std::vector<uint8_t> window;
    // The end of the data was noted for the current read position: it is
    // noted once (a play at its end would otherwise stop again and again),
    // and again only after a seek or a new play.
    bool endNoted = false;
    // The play whose open the worker last served: a new play clears
    // `failed`, the worker's own retries within one play do not.
    uint64_t servedPlay = 0;

    // What a pass did, applied at its end.
    struct PassResult {
        bool produced = false;
        bool endOfData = false;
        bool seekFailed = false;
        bool seekDone = false;
        // The seek indexed tags itself (the pass appends nothing).
        bool indexed = false;
        FlvIndexEntry entry{};
    };

    BaseIO* currentSource()
    {
        SectionScope hold(fs.lock);
        return fs.source;
    }
    int32_t playerVersion() { return fs.services ? fs.services->fileSourceVersion() : fs.contentVersion; }
    // The input is complete: its whole size is known and present.
    bool inputComplete(BaseIO* source);
    void resetPlayState();
    void freeIndex();
    // The opening steps; false when the pass ends here.
    bool open(PassResult& result, bool* again);
    void recognise(BaseIO* source);
    void buildMp4Index();
    void seekFlv(BaseIO* source, int32_t target, PassResult& result);
    void seekMp4(BaseIO* source, int32_t target, PassResult& result);
    // Indexes the tags from *position on until one at or after target; the
    // position moves past them. False when no tag could be read.
    bool indexAhead(BaseIO* source, int32_t target, int64_t* position);
    void produceFlv(BaseIO* source, PassResult& result);
    void produceMp4(BaseIO* source, PassResult& result);
    void appendFlvEntry(const FlvIndexEntry& entry);
    // Classifies a tag from its type and first two body bytes.
    uint16_t classify(uint8_t type, const uint8_t* body, uint32_t bodyLength, uint16_t* keyFrame);
    int32_t firstWithTime(int32_t at) const;
    int32_t firstMp4WithTime(int32_t at) const;
    uint32_t lastKeyFrameTime() const;
    void postData(const uint8_t* bytes, uint32_t length, int32_t time);
    void postEndOfSequence();
    // A read found nothing: the end is noted when the position has reached
    // the known end of the input, once.
    void noteEndAfterShortRead(bool exhausted, PassResult& result)
    {
        if (exhausted && !endNoted) {
            result.endOfData = true;
            endNoted = true;
        }
    }
    void scanConfigs();
    // Sends again the configurations in force at time, each read by read
    // (the entry's index position and its kind; null when it fails) under
    // the source's lock and stamped with time.
    void resendConfigs(int32_t time, const std::function<WKMessage*(int32_t at, uint16_t kind)>& read);
    // The worker's polling interval: a wait on the wake event that a signal
    // ends early (none when the owner drives the passes).
    void pollWait()
    {
        if (fs.pollingWaits())
            fs.waitForWorker(FileStream::kWaitMs);
    }
};

void FileStream::run(void* argument)
{
    auto* self = static_cast<FileStream*>(argument);
    for (;;) {
        bool produced = false;
        if (!self->runPass(&produced))
            return;
        if (!produced) {
            if (self->thread.isStopRequested())
                break;
            self->waitForWorker(kWaitMs);
        }
    }
    // Stopped between passes: the last pass ends the worker's state.
    self->setFlags(stopRequested);
    self->runPass();
}

void FileStream::releaseSource()
{
    // The source's lock is never taken under this object's: the pointer is
    // taken under it, the source destroyed after.
    BaseIO* ending;
    {
        SectionScope hold(lock);
        ending = source;
        source = nullptr;
    }
    delete ending;
}

bool FileStream::runPass(bool* produced)
{
    if (produced)
        *produced = false;
    if (!reader) {
        if (currentFlags() & stopRequested) {
            releaseSource();
            return false;
        }
        reader = new (std::nothrow) FileStreamReader(*this);
        if (!reader || !reader->fileManager) {
            delete reader;
            reader = nullptr;
            return false;
        }
    }
    if (reader->pass(produced))
        return true;
    // Stopped: the source and the worker's state go.
    releaseSource();
    delete reader;
    reader = nullptr;
    return false;
}

bool FileStreamReader::inputComplete(BaseIO* source)
{
    int64_t total;
    bool complete;
    {
        SectionScope hold(fs.lock);
        total = fs.totalSize;
        complete = fs.downloadComplete;
    }
    int64_t size = -1;
    return complete && total >= 0 && source && source->getSize(&size) && size >= total;
}

void FileStreamReader::resetPlayState()
{
    endNoted = false;
    state = kUnrecognised;
    hasVideo = false;
    indexPosition = indexCount = 0;
    eosState = -1;
}

void FileStreamReader::freeIndex()
{
    flvIndex.clear();
    flvIndex.shrink_to_fit();
    mp4Index.clear();
    mp4Index.shrink_to_fit();
    indexCount = indexPosition = 0;
    resendCount = 0;
    fs.configEntries.clear();
    fs.configScanned = 0;
    justSeeked = false;
}

bool FileStreamReader::open(PassResult&, bool* again)
{
    // fs.lock is held on entry; every path leaves it.
    fs.flags &= ~FileStream::openRequested;
    freeIndex();
    const bool newPlay = servedPlay != fs.playCount;
    servedPlay = fs.playCount;
    if (newPlay)
        failed = false;
    const int32_t kind = fs.url.m_protocol;
    if (kind == UrlResolution::kProtocolFile || kind == UrlResolution::kProtocolShare) {
        ZinthString native;
        fileManager->urlToPath(fs.url.url(), native, false, true);
        const char* pathText = native.buffer();
        if (!pathText || !fileManager->exists(ZinthFileString(pathText)))
            pathText = fs.url.m_path.buffer();
        // A new play's file replaces the previous play's source.
        if (newPlay && fs.source) {
            BaseIO* previous = fs.source;
            fs.source = nullptr;
            fs.lock.leave();
            delete previous;
            fs.lock.enter();
        }
        if (!fs.source)
            fs.source = new (std::nothrow) ReadFileIO(ZinthFileString(pathText ? pathText : ""), fileManager);
        BaseIO* source = fs.source;
        fs.lock.leave();
        int64_t size = -1;
        if (source && source->open() && source->getSize(&size)) {
            SectionScope hold(fs.lock);
            fs.totalSize = fs.available = size;
            fs.downloadComplete = true;
            resetPlayState();
            return true;
        }
        fs.setFlags(FileStream::streamNotFound);
        pollWait();
        resetPlayState();
        *again = false;
        return false;
    }
    if (kind == UrlResolution::kProtocolWeb || kind == UrlResolution::kProtocolFtp) {
        if (fs.source && fs.source->isOpen()) {
            resetPlayState();
            fs.lock.leave();
            return true;
        }
        // Polls until the first downloaded bytes have made the source.
        fs.flags |= FileStream::openRequested;
        fs.lock.leave();
        pollWait();
        resetPlayState();
        *again = true;
        return false;
    }
    resetPlayState();
    fs.lock.leave();
    return true;
}

void FileStreamReader::buildMp4Index()
{
    mp4Index.clear();
    const uint64_t total = mp4->messageTotal;
    mp4Index.reserve(static_cast<size_t>(std::min<uint64_t>(total, MP4File::kMessageLimit)));
    MP4File::SampleDescriptor descriptor;
    for (uint64_t k = 0; k < total; ++k) {
        if (!mp4->nextSample(&descriptor))
            break;
        mp4Index.push_back(Mp4IndexRecord{descriptor.time, descriptor.offset, descriptor.size,
                                          descriptor.compositionOffset, descriptor.kind, descriptor.track,
                                          static_cast<uint8_t>(descriptor.sync & 3)});
    }
    indexCount = static_cast<int32_t>(mp4Index.size());
}

void FileStreamReader::recognise(BaseIO* source)
{
    source->lock(false);
    int64_t size = -1;
    if (failed || !source->getSize(&size) || size < 8) {
        source->unlock(false);
        return;
    }
    char probe[8];
    bool bad = false;
    if (!source->seekTo(0, BaseIO::kFromStart))
        bad = true;
    readExact(source, probe, 8, &bad);
    if (bad) {
        source->unlock(false);
        return;
    }
    if (std::memcmp(probe, "FLV", 3) == 0) {
        isFlv = true;
        source->seekTo(0, BaseIO::kFromStart);
        readBigEndianFrom(source, 4, &bad);
        readBigEndianFrom(source, 1, &bad);
        const uint32_t dataOffset = readBigEndianFrom(source, 4, &bad);
        if (!bad && !source->seekTo(dataOffset, BaseIO::kFromStart))
            bad = true;
        readBigEndianFrom(source, 4, &bad);
        if (!bad) {
            source->unlock(true);
            fs.setFlags(FileStream::playStarted);
            state = kFlv;
            return;
        }
        source->unlock(false);
        // Tried again when more data comes; a complete file that cannot
        // hold its header is no stream.
        if (inputComplete(source)) {
            fs.setFlags(FileStream::streamNotFound);
            failed = true;
        }
        return;
    }
    if (sameTag(probe + 4, "ftyp") || sameTag(probe + 4, "moov") || sameTag(probe + 4, "wide")) {
        isMp4 = true;
        if (!mp4)
            mp4 = std::make_unique<MP4File>();
        if (!xmp)
            xmp = std::make_unique<XMPFile>();
        int64_t total;
        {
            SectionScope hold(fs.lock);
            total = fs.totalSize;
        }
        if (!mp4->parse(source, total, -1)) {
            source->unlock(true);
            // An invalid file, or one that is complete and still has no
            // whole movie: no later data can mend either.
            if (mp4->stopped || inputComplete(source)) {
                fs.setFlags(FileStream::fileStructureInvalid);
                failed = true;
            }
            return;
        }
        if (mp4->messageTotal == 0) {
            source->unlock(true);
            fs.setFlags(FileStream::noSupportedTrack);
            failed = true;
            state = kMp4;
            return;
        }
        buildMp4Index();
        source->unlock(true);
        {
            SectionScope hold(fs.lock);
            fs.flags &= ~FileStream::seekPending;
            fs.flags |= FileStream::playStarted;
        }
        state = kMp4;
        indexPosition = 0;
        isFlv = false;
        return;
    }
    source->unlock(true);
    fs.setFlags(FileStream::streamNotFound);
    failed = true;
}

uint16_t FileStreamReader::classify(uint8_t type, const uint8_t* body, uint32_t bodyLength, uint16_t* keyFrame)
{
    *keyFrame = 0;
    if (type == WKMessage::kTypeVideo && bodyLength >= 1) {
        lastVideoCodec = body[0] & 0x0F;
        *keyFrame = (body[0] >> 4) == 1 ? 1 : 0;
    }
    if (bodyLength < 2)
        return 0;
    if (type == WKMessage::kTypeAudio && (body[0] >> 4) == 0xA && body[1] == 0)
        return MP4File::kAACConfig;
    if (type == WKMessage::kTypeVideo && (body[0] & 0x0F) == 7 && body[1] == 0)
        return MP4File::kAVCConfig;
    return 0;
}

void FileStreamReader::appendFlvEntry(const FlvIndexEntry& entry)
{
    if (flvIndex.capacity() == 0)
        flvIndex.reserve(kFirstIndexCapacity);
    flvIndex.push_back(entry);
    indexCount = static_cast<int32_t>(flvIndex.size());
}

int32_t FileStreamReader::firstWithTime(int32_t at) const
{
    while (at > 0 && flvIndex[at - 1].time == flvIndex[at].time)
        --at;
    return at;
}

int32_t FileStreamReader::firstMp4WithTime(int32_t at) const
{
    while (at > 0 && mp4Index[at - 1].time == mp4Index[at].time)
        --at;
    return at;
}

uint32_t FileStreamReader::lastKeyFrameTime() const
{
    if (indexCount == 0)
        return 0;
    if (!hasVideo)
        return static_cast<uint32_t>(flvIndex[indexCount - 1].time);
    for (int32_t k = indexCount - 1; k >= 0; --k) {
        if (flvIndex[k].keyFrame)
            return static_cast<uint32_t>(flvIndex[k].time);
    }
    return static_cast<uint32_t>(flvIndex[0].time);
}

void FileStreamReader::seekFlv(BaseIO* source, int32_t target, PassResult& result)
{
    const int32_t version = fs.contentVersion;
    if (indexCount > 0 && target <= flvIndex[indexCount - 1].time) {
        int32_t at = findSeekPoint(flvIndex.data(), 0, indexCount, target);
        if (version >= 8)
            at = firstWithTime(at);
        bool found = true;
        if (hasVideo && !flvIndex[at].keyFrame) {
            int32_t next = at + 1;
            while (next < indexCount && !flvIndex[next].keyFrame)
                ++next;
            if (next < indexCount)
                at = next;
            else
                found = false;
        }
        if (found) {
            if (version >= 8)
                at = firstWithTime(at);
            source->lock(false);
            source->seekTo(static_cast<int64_t>(flvIndex[at].offset), BaseIO::kFromStart);
            source->unlock(true);
            fs.clearFlags(FileStream::seekPending);
            indexPosition = at;
            justSeeked = true;
            endNoted = false;
            if (version >= 8)
                result.seekDone = true;
            return;
        }
    }
    // The target lies beyond the indexed part: index the tags that follow
    // without producing them, until the index covers the target (the next
    // pass then seeks from it) or no whole tag header is left.
    source->lock(true);
    int64_t position = 0;
    bool indexed = false;
    if (source->tell(&position))
        indexed = indexAhead(source, target, &position);
    if (indexed) {
        source->seekTo(position, BaseIO::kFromStart);
        int64_t total;
        {
            SectionScope hold(fs.lock);
            total = fs.totalSize;
        }
        source->unlock(true);
        if (total > 0 && position >= total) {
            result.endOfData = true;
            endNoted = true;
        }
        result.produced = true;
        result.indexed = true;
        if (version == 8)
            result.seekDone = true;
        return;
    }
    const bool exhausted = fs.isInputExhausted();
    source->unlock(false);
    noteEndAfterShortRead(exhausted, result);
    if (version >= 8) {
        fs.validSeekTime = lastKeyFrameTime();
        result.seekFailed = true;
    }
}

bool FileStreamReader::indexAhead(BaseIO* source, int32_t target, int64_t* position)
{
    // The tag headers are read through a window of the file: a tag costs no
    // read of its own, and its body is never read beyond the two bytes that
    // classify it.
    constexpr int32_t kWindowBytes = 65536;
    constexpr int kMostTagsAtOnce = 1 << 20;
    if (window.size() != size_t(kWindowBytes))
        window.resize(kWindowBytes);
    int64_t windowStart = 0;
    int32_t windowLength = 0;
    int64_t at = *position;
    bool any = false;
    for (int count = 0; count < kMostTagsAtOnce; ++count) {
        // The header and up to two body bytes must lie in the window.
        const auto held = [&](int64_t from, int64_t bytes) {
            return from >= windowStart && from + bytes <= windowStart + windowLength;
        };
        if (!held(at, kFlvTagHeaderBytes + 2)) {
            int32_t got = 0;
            if (!source->seekTo(at, BaseIO::kFromStart) || !source->read(window.data(), kWindowBytes, &got))
                got = 0;
            windowStart = at;
            windowLength = got;
        }
        if (!held(at, kFlvTagHeaderBytes))
            break;
        const uint8_t* header = window.data() + (at - windowStart);
        const uint32_t size = tagDataSize(header);
        const uint32_t probe = std::min<uint32_t>(size, 2);
        if (!held(at, kFlvTagHeaderBytes + probe))
            break;
        uint16_t keyFrame = 0;
        const uint16_t configKind = classify(header[0], header + kFlvTagHeaderBytes, probe, &keyFrame);
        if (header[0] == WKMessage::kTypeVideo)
            hasVideo = true;
        const int32_t time = static_cast<int32_t>(tagTime(header));
        if (indexPosition == indexCount)
            appendFlvEntry(FlvIndexEntry{time, static_cast<uint64_t>(at), keyFrame, configKind});
        indexPosition += 1;
        any = true;
        at += int64_t(kFlvTagHeaderBytes) + size + 4;
        if (time >= target)
            break;
    }
    *position = at;
    return any;
}

void FileStreamReader::seekMp4(BaseIO* source, int32_t target, PassResult& result)
{
    if (indexCount == 0 || target > mp4Index[indexCount - 1].time) {
        result.seekFailed = true;
        result.endOfData = true;
        return;
    }
    int32_t at = firstMp4WithTime(findSampleIndex(mp4Index.data(), 0, indexCount, target));
    if (hasVideo && mp4Index[at].frameType != 1) {
        int32_t back = at;
        while (back >= 0 && mp4Index[back].frameType != 1)
            --back;
        at = firstMp4WithTime(back < 0 ? 0 : back);
    }
    source->lock(true);
    const bool moved = source->seekTo(static_cast<int64_t>(mp4Index[at].offset), BaseIO::kFromStart);
    source->unlock(true);
    if (moved)
        result.seekDone = true;
    else
        result.endOfData = true;
    fs.clearFlags(FileStream::seekPending);
    indexPosition = at;
    justSeeked = true;
    endNoted = false;
    resendCount = 0;
    if (mp4->textSeen || mp4->imageSeen) {
        const uint32_t tracks = std::min<uint32_t>(mp4->trackCount, kMaxResendTracks);
        for (uint32_t t = 0; t < tracks; ++t) {
            for (int32_t k = at; k >= 0; --k) {
                const Mp4IndexRecord& record = mp4Index[k];
                if (record.track == t && (record.kind == MP4File::kText || record.kind == MP4File::kImage)) {
                    resendRecords[resendCount++] = k;
                    break;
                }
            }
        }
    }
}

void FileStreamReader::postData(const uint8_t* bytes, uint32_t length, int32_t time)
{
    WKMessage* message = WKMessage::create(length);
    if (!message)
        return;
    message->setType(fs.amf3Data ? 15 : 18);
    message->setTimestamp(static_cast<uint32_t>(time));
    message->setStreamId(0);
    std::memcpy(message->data(), bytes, length);
    message->setDataSize(length);
    fs.postMessage(message);
}

void FileStreamReader::postEndOfSequence()
{
    static const uint8_t kBody[5] = {0x17, 0x02, 0x00, 0x00, 0x00};
    WKMessage* message = WKMessage::create(sizeof kBody);
    if (!message)
        return;
    message->setType(WKMessage::kTypeVideo);
    message->setTimestamp(static_cast<uint32_t>(eosTime));
    message->setStreamId(0);
    std::memcpy(message->data(), kBody, sizeof kBody);
    message->setDataSize(sizeof kBody);
    fs.postMessage(message);
}

void FileStreamReader::produceFlv(BaseIO* source, PassResult& result)
{
    source->lock(true);
    uint8_t header[kFlvTagHeaderBytes];
    bool bad = false;
    readExact(source, header, kFlvTagHeaderBytes, &bad);
    WKMessage* message = bad ? nullptr : messageForTag(header);
    const uint32_t size = bad ? 0 : tagDataSize(header);
    if (message)
        readExact(source, message->data(), static_cast<int32_t>(size), &bad);
    if (message && !bad)
        readBigEndianFrom(source, 4, &bad);
    if (!message || bad) {
        deleteMessage(message);
        const bool exhausted = fs.isInputExhausted();
        source->unlock(false);
        noteEndAfterShortRead(exhausted, result);
        return;
    }
    message->setDataSize(size);
    uint16_t keyFrame = 0;
    const uint16_t configKind = classify(header[0], message->data(), size, &keyFrame);
    if (fs.isInputExhausted()) {
        if (lastVideoCodec == 7 && eosState == -1)
            eosState = 1;
        result.endOfData = true;
        endNoted = true;
    }
    source->unlock(true);
    const int32_t time = static_cast<int32_t>(tagTime(header));
    if (header[0] == WKMessage::kTypeVideo) {
        const uint8_t* body = message->data();
        if ((body[0] & 0x0F) == 7 && size >= 2) {
            if (body[1] == 2)
                eosState = 0;
            else
                eosTime = time + 1;
        }
        if (justSeeked && keyFrame) {
            if ((body[0] & 0x0F) == 7 && size >= 2 && body[1] == 1)
                fs.resendFlvConfigs(time);
            justSeeked = false;
        }
        hasVideo = true;
    }
    fs.postMessage(message);
    result.produced = true;
    result.entry = FlvIndexEntry{time, 0, keyFrame, configKind};
}

void FileStreamReader::produceMp4(BaseIO* source, PassResult& result)
{
    source->lock(true);
    if (indexPosition == 0) {
        uint32_t length = 0;
        if (uint8_t* meta = mp4->buildMetaData(fs.amf3Data, &length)) {
            postData(meta, length, 0);
            Krgc::systemFree(meta);
        }
    }
    if (xmp && xmp->found && (indexPosition == 0 || xmpFirst)) {
        uint32_t length = 0;
        if (uint8_t* packet = xmp->buildXMPData(fs.amf3Data, &length)) {
            postData(packet, length, 0);
            Krgc::systemFree(packet);
        }
        xmpFirst = false;
    }
    const Mp4IndexRecord& r = mp4Index[indexPosition];
    for (int32_t k = 0; k < resendCount; ++k) {
        const Mp4IndexRecord& kept = mp4Index[resendRecords[k]];
        std::vector<uint8_t> bytes(kept.size);
        bool bad = !source->seekTo(static_cast<int64_t>(kept.offset), BaseIO::kFromStart);
        readExact(source, bytes.data(), static_cast<int32_t>(bytes.size()), &bad);
        if (bad)
            continue;
        uint32_t length = 0;
        uint8_t* object = kept.kind == MP4File::kImage
                              ? mp4->buildImageData(kept.track, fs.amf3Data, bytes.data(), kept.size, &length)
                              : mp4->buildTextData(kept.track, fs.amf3Data, bytes.data(), kept.size, &length);
        if (object) {
            postData(object, length, r.time);
            Krgc::systemFree(object);
        }
    }
    resendCount = 0;
    if ((r.kind == MP4File::kAVC || r.kind == MP4File::kAVCConfig || r.kind == MP4File::kAVCEndOfSequence) &&
        justSeeked && r.frameType != 0) {
        if (r.kind == MP4File::kAVC)
            fs.resendMp4Configs(r.time);
        justSeeked = false;
    }
    const bool isLast = indexPosition + 1 >= indexCount;
    uint8_t prefix[5] = {};
    uint32_t prefixLength = 0;
    int8_t type = 0;
    bool buildObject = false;
    switch (r.kind) {
    case MP4File::kVP6:
    case MP4File::kVP6Alpha:
        type = WKMessage::kTypeVideo;
        prefix[0] = static_cast<uint8_t>((r.frameType != 0 ? 0x10 : 0x20) | (r.kind == MP4File::kVP6Alpha ? 5 : 4));
        prefix[1] = static_cast<uint8_t>(~(((mp4->videoWidth & 15) << 4) | (mp4->videoHeight & 15)));
        prefixLength = 2;
        break;
    case MP4File::kAVC:
    case MP4File::kAVCConfig:
    case MP4File::kAVCEndOfSequence:
        type = WKMessage::kTypeVideo;
        prefix[0] = r.frameType != 0 ? 0x17 : 0x27;
        prefix[1] = r.kind == MP4File::kAVC ? 1 : (r.kind == MP4File::kAVCConfig ? 0 : 2);
        if (r.kind == MP4File::kAVC)
            streammedia::writeBigEndian(prefix + 2, static_cast<uint32_t>(r.compositionOffset) & 0xFFFFFF, 3);
        prefixLength = 5;
        break;
    case MP4File::kMP3:
        type = WKMessage::kTypeAudio;
        prefix[0] = 0x2F;
        prefixLength = 1;
        break;
    case MP4File::kAACConfig:
    case MP4File::kAAC:
        type = WKMessage::kTypeAudio;
        prefix[0] = 0xAF;
        prefix[1] = r.kind == MP4File::kAAC ? 1 : 0;
        prefixLength = 2;
        break;
    case MP4File::kDataAmf0:
        type = 18;
        break;
    case MP4File::kDataAmf3:
        type = 15;
        break;
    case MP4File::kText:
    case MP4File::kImage:
        type = fs.amf3Data ? 15 : 18;
        buildObject = true;
        break;
    default:
        // Not a message: the record counts as produced.
        source->unlock(true);
        result.produced = true;
        if (isLast)
            result.endOfData = true;
        return;
    }
    const uint32_t sampleSize = r.kind == MP4File::kAVCEndOfSequence ? 0 : r.size;
    WKMessage* message = nullptr;
    bool bad = !source->seekTo(static_cast<int64_t>(r.offset), BaseIO::kFromStart);
    if (!bad && buildObject) {
        std::vector<uint8_t> sample(sampleSize);
        readExact(source, sample.data(), static_cast<int32_t>(sampleSize), &bad);
        uint32_t length = 0;
        uint8_t* object = nullptr;
        if (!bad)
            object = r.kind == MP4File::kImage
                         ? mp4->buildImageData(r.track, fs.amf3Data, sample.data(), sampleSize, &length)
                         : mp4->buildTextData(r.track, fs.amf3Data, sample.data(), sampleSize, &length);
        if (object) {
            message = WKMessage::create(length);
            if (message) {
                std::memcpy(message->data(), object, length);
                message->setDataSize(length);
            }
            Krgc::systemFree(object);
        }
        bad = bad || !message;
    } else if (!bad) {
        message = WKMessage::create(prefixLength + sampleSize);
        if (message) {
            std::memcpy(message->data(), prefix, prefixLength);
            readExact(source, message->data() + prefixLength, static_cast<int32_t>(sampleSize), &bad);
            message->setDataSize(prefixLength + sampleSize);
        } else {
            bad = true;
        }
    }
    if (bad) {
        deleteMessage(message);
        const bool exhausted = fs.isInputExhausted();
        const bool complete = inputComplete(source);
        source->unlock(false);
        if (complete) {
            // A record whose bytes lie outside a complete file can never be
            // read: it is passed over instead of being tried for ever.
            result.produced = true;
            if (isLast)
                result.endOfData = true;
        } else {
            noteEndAfterShortRead(exhausted, result);
        }
        return;
    }
    message->setType(type);
    message->setTimestamp(static_cast<uint32_t>(r.time));
    message->setStreamId(0);
    source->unlock(true);
    fs.postMessage(message);
    result.produced = true;
    if (isLast)
        result.endOfData = true;
    if (type == WKMessage::kTypeVideo)
        hasVideo = true;
}

void FileStreamReader::scanConfigs()
{
    // New entries are searched every time, so that a configuration that
    // changes later in the file is found too.
    for (int32_t k = fs.configScanned; k < indexCount; ++k) {
        const uint16_t kind = state == kFlv ? flvIndex[k].configKind : mp4Index[k].kind;
        if (kind == MP4File::kAVCConfig || kind == MP4File::kAACConfig)
            fs.configEntries.push_back(k);
    }
    fs.configScanned = indexCount;
}

void FileStreamReader::resendConfigs(int32_t time, const std::function<WKMessage*(int32_t at, uint16_t kind)>& read)
{
    BaseIO* source = fs.source;
    if (!source)
        return;
    scanConfigs();
    // First the AVC, then the AAC configuration: the newest of each kind at
    // or before the time, at most one message per kind.
    for (const uint16_t wanted : {uint16_t(MP4File::kAVCConfig), uint16_t(MP4File::kAACConfig)}) {
        for (auto it = fs.configEntries.rbegin(); it != fs.configEntries.rend(); ++it) {
            const bool flv = state == kFlv;
            const uint16_t kind = flv ? flvIndex[*it].configKind : mp4Index[*it].kind;
            const int32_t at = flv ? flvIndex[*it].time : mp4Index[*it].time;
            if (kind != wanted || at > time)
                continue;
            source->lock(false);
            WKMessage* message = read(*it, wanted);
            source->unlock(false);
            if (message) {
                message->setTimestamp(static_cast<uint32_t>(time));
                fs.postMessage(message);
            }
            break;
        }
    }
}

void FileStream::resendFlvConfigs(int32_t time)
{
    if (!reader)
        return;
    FileStreamReader& r = *reader;
    r.resendConfigs(time, [&](int32_t at, uint16_t) -> WKMessage* {
        // The tag as the file holds it.
        uint8_t header[kFlvTagHeaderBytes];
        bool bad = !source->seekTo(static_cast<int64_t>(r.flvIndex[at].offset), BaseIO::kFromStart);
        readExact(source, header, kFlvTagHeaderBytes, &bad);
        WKMessage* message = bad ? nullptr : messageForTag(header);
        if (message) {
            readExact(source, message->data(), static_cast<int32_t>(tagDataSize(header)), &bad);
            message->setDataSize(tagDataSize(header));
        }
        if (bad) {
            deleteMessage(message);
            return nullptr;
        }
        return message;
    });
}

void FileStream::resendMp4Configs(int32_t time)
{
    if (!reader)
        return;
    FileStreamReader& r = *reader;
    r.resendConfigs(time, [&](int32_t at, uint16_t kind) -> WKMessage* {
        // The configuration record behind its FLV-style prefix.
        const Mp4IndexRecord& record = r.mp4Index[at];
        const bool avc = kind == MP4File::kAVCConfig;
        const uint8_t prefix[5] = {avc ? uint8_t(record.frameType == 0 ? 0x27 : 0x17) : uint8_t(0xAF), 0, 0, 0, 0};
        const uint32_t prefixLength = avc ? 5 : 2;
        WKMessage* message = WKMessage::create(prefixLength + record.size);
        bool bad = !message || !source->seekTo(static_cast<int64_t>(record.offset), BaseIO::kFromStart);
        if (message) {
            std::memcpy(message->data(), prefix, prefixLength);
            readExact(source, message->data() + prefixLength, static_cast<int32_t>(record.size), &bad);
            message->setType(avc ? WKMessage::kTypeVideo : WKMessage::kTypeAudio);
            message->setStreamId(0);
            message->setDataSize(prefixLength + record.size);
        }
        if (bad) {
            deleteMessage(message);
            return nullptr;
        }
        return message;
    });
}

bool FileStreamReader::pass(bool* producedOut)
{
    PassResult result;
    fs.lock.enter();
    const bool nodesRemain = fs.drainDownloadQueue(true);
    if (fs.flags & FileStream::stopRequested) {
        fs.lock.leave();
        return false;
    }
    if ((fs.flags & FileStream::endOfData) && eosState == 1) {
        if (playerVersion() >= 11) {
            // Waits for room without holding the lock: the main thread takes
            // it to drain the ring.
            while (fs.freeMessageSlots() < 2) {
                fs.lock.leave();
                if (fs.beforeRingRoomWait)
                    fs.beforeRingRoomWait();
                if (!fs.pollingWaits()) {
                    // Driven passes come back to the message later.
                    if (producedOut)
                        *producedOut = false;
                    return true;
                }
                fs.waitForWorker(FileStream::kWaitMs);
                fs.lock.enter();
                if (fs.flags & FileStream::stopRequested) {
                    fs.lock.leave();
                    return false;
                }
            }
            postEndOfSequence();
        }
        eosState = -1;
    }
    if (fs.flags & FileStream::openRequested) {
        bool again = false;
        if (!open(result, &again)) {
            // The open waited already; the next pass comes at once.
            if (producedOut)
                *producedOut = true;
            return true;
        }
    } else if (!fs.source || !fs.source->isOpen()) {
        fs.lock.leave();
        if (producedOut)
            *producedOut = nodesRemain;
        return true;
    } else {
        fs.lock.leave();
    }
    BaseIO* source = currentSource();
    if (!source) {
        if (producedOut)
            *producedOut = nodesRemain;
        return true;
    }
    if (state == kUnrecognised)
        recognise(source);
    if (isMp4 && xmpPending && xmp) {
        int64_t total;
        {
            SectionScope hold(fs.lock);
            total = fs.totalSize;
        }
        source->lock(true);
        const bool done = xmp->parse(source, total, -1);
        source->unlock(true);
        if (done || xmp->found || xmp->stopped || inputComplete(source))
            xmpPending = false;
    }
    const int64_t tagStart = source->savedPositionValue();
    fs.lock.enter();
    if ((fs.flags & FileStream::seekPending) && (state == kFlv || state == kMp4)) {
        const int32_t target = fs.seekTime;
        fs.lock.leave();
        fs.clearQueue();
        if (state == kFlv)
            seekFlv(source, target, result);
        else
            seekMp4(source, target, result);
        fs.lock.enter();
    }
    eosState = -1;
    const bool mayProduce = fs.freeMessageSlots() > resendCount + 1 + kExtraMessagesPerPass &&
                            !(fs.flags & FileStream::seekPending) &&
                            (fs.ringBytes < FileStream::kRingByteBudget || fs.ringWrite == fs.ringRead);
    fs.lock.leave();
    if (mayProduce && !result.produced) {
        if (state == kFlv) {
            produceFlv(source, result);
            result.entry.offset = static_cast<uint64_t>(tagStart < 0 ? 0 : tagStart);
        } else if (state == kMp4 && indexPosition < indexCount) {
            produceMp4(source, result);
        }
    }
    {
        SectionScope hold(fs.lock);
        if (result.endOfData)
            fs.flags |= FileStream::endOfData;
        if (result.seekFailed) {
            fs.flags &= ~FileStream::seekPending;
            fs.flags |= FileStream::seekInvalidTime;
        }
        if (result.seekDone)
            fs.flags |= FileStream::seekNotified;
    }
    if (result.produced && !result.indexed) {
        if (state == kFlv && indexPosition == indexCount)
            appendFlvEntry(result.entry);
        indexPosition += 1;
    }
    if (producedOut)
        *producedOut = result.produced || nodesRemain;
    return true;
}

}  // namespace filesource
