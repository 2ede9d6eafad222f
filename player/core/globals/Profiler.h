// The player's profiler: a binary trace of frames, rendering, script
// sections, names and loaded movies, delivered in chunks to a file in the
// logs directory (or to a connected debugger). Off unless the globals'
// profiling switches turn it on; then it records into a buffer of 65536
// bytes and sends it as one chunk when it fills or on a forced flush.
//
// A chunk: the payload length (32-bit little-endian), the byte 0x1B, three
// zero bytes, then the records. A record starts with its tag; a value of n
// bytes (1 below 256, 2 below 65536, 3 below 2^24, else 4) is written least
// significant byte first and raises its tag by n; a time is 8 bytes.
#pragma once

#include "player/foundation/platform/CoreFileManager.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CoreGlobals;
class CorePlayer;

// The record buffer.
class DataRecorder {
public:
    static constexpr size_t kCapacity = 65536;
    void write(const void* data, size_t n);
    void writeByte(uint8_t byte) { write(&byte, 1); }
    void clear() { m_buffer.clear(); }
    const std::vector<uint8_t>& bytes() const { return m_buffer; }
    size_t length() const { return m_buffer.size(); }
    int32_t count() const { return m_count; }

private:
    std::vector<uint8_t> m_buffer;
    int32_t m_count = 0;
};

class Profiler {
public:
    // Frame timing: the play step, the end of a tick's work (idle play step
    // or view update), and the frame runner before and after the actions.
    static constexpr uint8_t kTagPlayStep = 39;
    static constexpr uint8_t kTagIdle = 40;
    static constexpr uint8_t kTagBeforeActions = 41;
    static constexpr uint8_t kTagAfterActions = 42;
    static constexpr uint8_t kTagNamePairFlush = 49;
    static constexpr uint8_t kTagMark = 50;
    static constexpr uint8_t kTagValue = 54;
    static constexpr uint8_t kTagSectionsOn = 59;
    static constexpr uint8_t kTagSectionsOff = 60;
    static constexpr uint8_t kTagName = 60;
    static constexpr uint8_t kTagMovie = 64;
    static constexpr uint8_t kTagMovieChange = 68;
    static constexpr uint8_t kTagFirstMark = 77;
    static constexpr uint8_t kTagSecondMark = 78;
    static constexpr uint8_t kTagTimedValue = 79;
    static constexpr uint8_t kTagNamePair = 80;
    static constexpr uint8_t kChunkMarker = 0x1B;

    explicit Profiler(CoreGlobals* globals);
    ~Profiler();
    Profiler(const Profiler&) = delete;
    Profiler& operator=(const Profiler&) = delete;

    void attachPlayer(CorePlayer* player);
    // The name's index; a new name is defined by a tag 60 + n record.
    uint32_t internName(const char* name);
    void flush(bool force);
    void close();
    void sendChunk(const uint8_t* data, uint32_t length);
    void switchScriptSections(bool on);

    // Record writers.
    void recordTime(uint8_t tag);
    void recordSample(uint8_t tag) { recordTime(tag); }
    void recordMark();
    void recordFirstMark() { recordTime(kTagFirstMark); }
    void recordSecondMark() { recordTime(kTagSecondMark); }
    void recordMovieName(const char* name);
    void recordValue(uint32_t value);
    void recordTimedValue(uint32_t value);
    void recordNamePair(const char* first, const char* second);
    void recordNamePairAndFlush(const char* first, const char* second);
    void recordMovieChange(const char* name);
    void recordMovie(const char* name, const uint8_t* bytes, int32_t length);

    bool wantsMovies() const { return mProfilingDataWanted && !mSentSWF; }
    bool profilingWanted() const { return mProfilingDataWanted; }
    int32_t deliveryMode() const { return mProfilerDeliveryMode; }
    const DataRecorder& recorder() const { return pr; }
    const ZinthFileString& filePath() const { return m_filePath; }
    // The time stamps' source; tests replace it.
    virtual uint64_t nowMilliseconds() const;

    bool mProfilingDataWanted = false;
    bool mProfileSwitch = true;
    bool mFrameProfilingOn = false;
    bool mRendererProfilingOn = false;
    bool mSentSWF = false;
    bool mHeapProfilingTolvaneOn = false;
    uint64_t mPlayerStartTimeMS = 0;
    uint64_t mProfilingTime = 0;

private:
    static int valueBytes(uint32_t value);
    void writeValue(uint32_t value, int n);
    void writeTime(bool sincePlayerStart);
    void writeCodePoint(uint32_t value);
    void writeNamePair(uint8_t tag, const char* first, const char* second);
    // The name's index in as few bytes as it needs, after the tag raised by
    // that count.
    void writeNameIndexRecord(uint8_t baseTag, const char* name);
    uint32_t internLocked(const char* name);
    bool openFile();

    DataRecorder pr;
    CoreGlobals* globClass;
    std::string mProfilerCurrentMovie;
    bool mHasCurrentMovie = false;
    int32_t mProfilerDeliveryMode = 0;
    bool mFileOnlyProfileASSections = false;
    bool mSocketOnlyProfileASSections = false;
    std::recursive_mutex prLock;
    IZinthFileAppendOnly* m_file = nullptr;
    ZinthFileString m_filePath;
    CorePlayer* mPlayer = nullptr;
    std::unordered_map<std::string, uint32_t> stringTable;
    uint32_t stringTableIndex = 0;
};
