// The structure of an ISO base media file (MP4, F4V, 3GP and QuickTime-style
// files with the same layout): movie and track headers, sample descriptions
// with their decoder configurations, the six sample tables of each track,
// metadata tags, chapters and progressive-download hints. parse walks the
// boxes (again and again while a file downloads); nextSample then hands out
// the samples of the usable tracks in decode order; the builders turn what
// was collected into "onMetaData", "onTextData" and "onImageData" objects.
//
// parse has three outcomes: true (the movie box is complete and counted),
// false with stopped clear (not enough data yet: try again with more), and
// false with stopped set (the file is invalid; every later parse answers
// false at once).
#pragma once

#include "media/streams/files/ISOFile.h"

#include <cstdint>
#include <vector>

class MP4File final : public ISOFile {
public:
    static constexpr uint32_t kMaxTracks = 64;
    static constexpr uint32_t kMaxTags = 256;
    static constexpr uint32_t kMaxTagValues = 64;
    static constexpr uint32_t kMaxDescriptions = 155344;
    static constexpr uint32_t kTableCountLimit = 1398102;   // entry counts stay below
    static constexpr uint32_t kMaxSampleSizes = 4194304;
    static constexpr uint32_t kSampleSizeLimit = 16777216;  // sizes stay below
    static constexpr uint32_t kMaxPdinEntries = 2097151;
    static constexpr uint64_t kMessageLimit = 16777216;     // totals stay below
    // Container boxes open at once; a deeper container is skipped whole.
    static constexpr int kMaxContainerDepth = 16;
    static constexpr uint32_t kNoSyncSample = 0;

    // Message kinds of the sample descriptors.
    enum Kind : uint8_t {
        kNone = 0,
        kDataAmf0 = 1,
        kDataAmf3 = 2,
        kVP6 = 3,
        kVP6Alpha = 4,
        kAVC = 5,
        kAVCConfig = 6,
        kAVCEndOfSequence = 7,
        kMP3 = 8,
        kAACConfig = 9,
        kAAC = 10,
        kText = 11,
        kImage = 12,
    };

    struct FontRecord {
        uint32_t fontId = 0;
        char name[256] = {};
    };

    struct SampleDescription {
        uint32_t format = 0;
        uint32_t dataReference = 0;
        uint32_t channels = 0;
        uint32_t sampleBits = 0;
        double sampleRate = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint64_t configOffset = 0;
        uint32_t configLength = 0;
        uint32_t displayFlags = 0;
        uint32_t horizontalJustification = 0;
        uint32_t verticalJustification = 0;
        uint32_t backgroundColor = 0;
        uint32_t top = 0, left = 0, right = 0, bottom = 0;
        uint32_t startChar = 0, endChar = 0, fontId = 0;
        uint32_t faceStyleFlags = 0, fontSize = 0;
        uint32_t textColor = 0;
        uint32_t fontCount = 0;
        std::vector<FontRecord> fonts;
    };

    struct ChunkMapEntry {
        uint32_t firstChunk;  // zero-based
        uint32_t samplesPerChunk;
        uint32_t descriptionIndex;
    };
    struct TimeToSampleEntry {
        uint32_t count;
        uint32_t delta;
    };
    struct CompositionEntry {
        uint32_t count;
        uint32_t offset;
    };
    struct SyncRecord {
        uint32_t sampleNumber;  // 1-based
        uint64_t time;          // track time-scale units
        uint64_t offset;        // file position
    };

    struct Track {
        bool isVideo = false, isAudio = false, isText = false, isSupported = false;
        int32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
        uint32_t tableCount = 0;
        uint32_t descriptionCount = 0;
        std::vector<SampleDescription> descriptions;
        uint32_t chunkMapCount = 0;  // without the sentinel
        std::vector<ChunkMapEntry> chunkMap;
        uint32_t sizeCount = 0;
        std::vector<uint32_t> sizes;
        uint32_t chunkCount = 0;
        std::vector<uint64_t> chunkOffsets;
        uint32_t timeToSampleCount = 0;
        std::vector<TimeToSampleEntry> timeToSample;
        uint32_t compositionCount = 0;
        std::vector<CompositionEntry> composition;
        uint32_t syncCount = 0;
        std::vector<SyncRecord> syncSamples;
        bool hasSyncTable = false;
        uint32_t timescale = 0;
        uint64_t duration = 0;
        uint16_t language = 0;
        // The sequencing cursor.
        uint64_t currentTime = 0;
        uint64_t currentOffset = 0;
        uint32_t chunkIndex = 0;
        uint32_t sampleInChunk = 0;
        uint32_t sampleIndex = 0;
        uint32_t chunkMapIndex = 0;
        uint32_t compositionIndex = 0;
        uint32_t compositionRun = 0;
        uint32_t syncIndex = 0;
        uint32_t timeToSampleRun = 0;
        uint32_t timeToSampleIndex = 0;
        uint32_t samplesInChunk = 0;
        int32_t descriptionIndex = 0;
        uint8_t kind = kNone;
        bool keyFrameCodec = false;

        bool usable() const { return isSupported && tableCount == 6; }
    };

    struct Tag {
        uint32_t key = 0;
        uint32_t dataType = 0;
        uint32_t valueCount = 0;
        uint32_t values[kMaxTagValues] = {};
        std::vector<char> text;  // NUL-terminated when present (type 1)
        uint64_t binaryLength = 0;
        std::vector<uint8_t> binaryData;  // types 13 and 14
        uint16_t language = 0;
    };

    struct PdinEntry {
        uint32_t rate;
        uint32_t initialDelay;
    };
    struct Chapter {
        uint64_t startTime = 0;
        char title[256] = {};
    };

    // One message of the sequence.
    struct SampleDescriptor {
        uint64_t offset = 0;
        uint32_t size = 0;
        int32_t time = 0;               // decode time, ms
        int32_t compositionOffset = 0;  // ms
        uint8_t kind = kNone;
        uint8_t track = 0;
        uint8_t sync = 0;  // 1 key-frame codec sync, 2 other sync, 0 none
    };

    MP4File();
    ~MP4File() override;

    void reset();
    bool parse(BaseIO* source, int64_t limit, int64_t end) override;
    // The next message in decode order; false when none is left.
    bool nextSample(SampleDescriptor* descriptor);
    void countMessages();

    // The metadata objects (the caller frees them with Krgc::systemFree).
    uint8_t* buildMetaData(bool amf3, uint32_t* length);
    uint8_t* buildTextData(uint32_t track, bool amf3, const uint8_t* sample, uint32_t sampleLength, uint32_t* length);
    uint8_t* buildImageData(uint32_t track, bool amf3, const uint8_t* sample, uint32_t sampleLength,
                            uint32_t* length);

    // ---- What the walk collected
    uint32_t pdinCount = 0;
    std::vector<PdinEntry> pdinEntries;
    uint32_t chapterCount = 0;
    std::vector<Chapter> chapters;
    bool stopped = false, complete = false, aacSeen = false, avcSeen = false, videoSeen = false,
         audioSeen = false, dataSeen = false, textSeen = false, imageSeen = false;
    uint32_t avcProfile = 0, avcLevel = 0;
    uint32_t aacObjectType = 0;
    uint32_t videoWidth = 0, videoHeight = 0;
    Tag tags[kMaxTags];
    Track tracks[kMaxTracks];
    uint32_t tagCount = 0, trackCount = 0;
    uint32_t movieTimescale = 0;
    uint64_t movieDuration = 0;
    uint64_t messageTotal = 0;
    uint64_t moovPosition = 0;
    int64_t limit = 0;
    SampleDescription* currentDescription = nullptr;

private:
    struct Walk;
    enum class Step { Next, Finish, Fail };
    bool walk(BaseIO* source, int64_t end, bool topLevel);
    Step handleBox(Walk& walk, uint32_t type);
    Step readDescriptions(Walk& walk);
    Step readDescription(Walk& walk, Track& track, SampleDescription& description, uint64_t entryStart,
                         uint64_t entrySize);
    void scanDescriptionChild(Walk& walk, uint32_t wanted, uint64_t rest);
    Step readAvcConfig(Walk& walk);
    Step readAacConfig(Walk& walk);
    Step readTable(Walk& walk, uint32_t type);
    Step readSizes(Walk& walk);
    Step readItems(Walk& walk);
    Step readAssetText(Walk& walk, uint32_t type);
    Step readPdin(Walk& walk);
    Step readChapters(Walk& walk);
    Track* currentTrack() { return trackCount ? &tracks[trackCount - 1] : nullptr; }
    uint32_t sizeCap() const;
    void finishTrack(Track& track);
    void writeTextModifiers(const uint8_t* sample, uint32_t sampleLength, uint32_t at, uint32_t timescale);
};
