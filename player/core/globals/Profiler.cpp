/*
 * Appends tagged binary records to a memory buffer and hands that buffer over in framed chunks.
 * The record methods do nothing unless profiling is wanted; otherwise they append under prLock,
 * and nothing leaves the buffer until flush() or close() runs. A name is written out once, in a
 * definition record, and is referred to by its index afterwards, so it has to be interned before
 * the record that uses it is begun. The output file is opened when the first chunk is sent.
 */
#include "player/core/globals/Profiler.h"

#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/platform/WallClock.h"
#include "player/security/OSXFileManager.h"

#include <cmath>
#include <cstring>

// m_count goes up once per call, not per byte, and clear() leaves it alone: a tag byte followed by
// a 2-byte value adds 2 to the count and 3 to the length.
void DataRecorder::write(const void* data, size_t n)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + n);
    ++m_count;
}

// Null globals, or globals that do not want profiling, leave the in-class defaults, with recording
// off. Otherwise mode 2, the file, is chosen, and the switch starts off when only script sections
// are to be profiled.
Profiler::Profiler(CoreGlobals* globals) : globClass(globals)
{
    if (globals && globals->profiling().wanted) {
        CoreGlobals::ProfilingFlags& flags = globals->profiling();
        mProfilingDataWanted = true;
        mProfilerDeliveryMode = 2;
        mFrameProfilingOn = flags.frames;
        mRendererProfilingOn = flags.renderer;
        mHeapProfilingTolvaneOn = flags.heap;
        mFileOnlyProfileASSections = flags.fileOnly;
        if (flags.fileOnly)
            mProfileSwitch = false;
    }
}

// Frees the file without flushing; records still in the buffer reach it only if close() or a
// forced flush ran first.
Profiler::~Profiler()
{
    delete m_file;
}

// Forgets the known names, so each is defined again at its next use. stringTableIndex runs on, so
// a redefined name gets a new number instead of one already written for another name.
void Profiler::attachPlayer(CorePlayer* player)
{
    mPlayer = player;
    stringTable.clear();
    stringTable.reserve(16);
}

uint64_t Profiler::nowMilliseconds() const
{
    return static_cast<uint64_t>(std::llround(getEpochMilliseconds()));
}

// The result is both the width given to writeValue() and the amount added to the tag: 300 needs 2
// bytes, so the definition record of name 300 has tag 62.
int Profiler::valueBytes(uint32_t value)
{
    return value < 0x100 ? 1 : value < 0x10000 ? 2 : value < 0x1000000 ? 3 : 4;
}

// n must be 1 to 4, the size of the local array, and wide enough for the value, or its high bytes
// are lost. 300 in 2 bytes is 0x2C, 0x01.
void Profiler::writeValue(uint32_t value, int n)
{
    uint8_t bytes[4];
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    pr.write(bytes, static_cast<size_t>(n));
}

// Both bases are subtracted, so mPlayerStartTimeMS has to be counted from mProfilingTime: now
// 1000500, base 1000000 and start 200 give 300. The arithmetic is unsigned, so a base later than
// now wraps to a huge number.
void Profiler::writeTime(bool sincePlayerStart)
{
    uint64_t time = nowMilliseconds() - mProfilingTime;
    if (sincePlayerStart)
        time -= mPlayerStartTimeMS;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(time >> (8 * i));
    pr.write(bytes, sizeof bytes);
}

// A name index as a UTF-8 encoded code point.
void Profiler::writeCodePoint(uint32_t value)
{
    uint8_t bytes[4];
    size_t n = 0;
    if (value < 0x80) {
        bytes[n++] = static_cast<uint8_t>(value);
    } else if (value < 0x800) {
        // Index 300 (0x12C) becomes 0xC4, 0xAC.
        bytes[n++] = static_cast<uint8_t>(0xC0 | value >> 6);
        bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        bytes[n++] = static_cast<uint8_t>(0xE0 | value >> 12);
        bytes[n++] = static_cast<uint8_t>(0x80 | (value >> 6 & 0x3F));
        bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x3F));
    } else {
        bytes[n++] = static_cast<uint8_t>(0xF0 | (value >> 18 & 0x07));
        bytes[n++] = static_cast<uint8_t>(0x80 | (value >> 12 & 0x3F));
        bytes[n++] = static_cast<uint8_t>(0x80 | (value >> 6 & 0x3F));
        bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x3F));
    }
    pr.write(bytes, n);
}

// The caller must hold prLock and must not have begun its own record, because a new name writes
// its definition record into the buffer here. Null counts as the empty name.
uint32_t Profiler::internLocked(const char* name)
{
    std::string key = name ? name : "";
    auto found = stringTable.find(key);
    if (found != stringTable.end())
        return found->second;
    uint32_t index = stringTableIndex++;
    stringTable.emplace(key, index);
    int n = valueBytes(index);
    pr.writeByte(static_cast<uint8_t>(kTagName + n));
    writeValue(index, n);
    pr.write(key.c_str(), key.size() + 1);
    return index;
}

uint32_t Profiler::internName(const char* name)
{
    std::lock_guard<std::recursive_mutex> hold(prLock);
    return internLocked(name);
}

void Profiler::recordTime(uint8_t tag)
{
    if (!mProfilingDataWanted)
        return;
    std::lock_guard<std::recursive_mutex> hold(prLock);
    pr.writeByte(tag);
    // The four frame-timing tags, 39 to 42, count from the player's start; other tags count from
    // mProfilingTime.
    writeTime(tag >= 39 && tag <= 42);
}

void Profiler::recordMark()
{
    recordTime(kTagMark);
}

void Profiler::writeNameIndexRecord(uint8_t baseTag, const char* name)
{
    uint32_t index = internLocked(name);
    int n = valueBytes(index);
    pr.writeByte(static_cast<uint8_t>(baseTag + n));
    writeValue(index, n);
}

void Profiler::recordMovieName(const char* name)
{
    if (!mProfilingDataWanted)
        return;
    std::lock_guard<std::recursive_mutex> hold(prLock);
    // The raised tag is 51 to 54, which keeps it apart from the bare mark, 50, and from the 55 to
    // 58 of recordValue().
    writeNameIndexRecord(kTagMark, name);
}

void Profiler::recordValue(uint32_t value)
{
    if (!mProfilingDataWanted)
        return;
    std::lock_guard<std::recursive_mutex> hold(prLock);
    int n = valueBytes(value);
    // The tag already tells the value's width, so the 8-byte time can stand between them.
    pr.writeByte(static_cast<uint8_t>(kTagValue + n));
    writeTime(false);
    writeValue(value, n);
}

void Profiler::recordTimedValue(uint32_t value)
{
    if (!mProfilingDataWanted)
        return;
    std::lock_guard<std::recursive_mutex> hold(prLock);
    pr.writeByte(kTagTimedValue);
    writeTime(false);
    writeValue(value, 4);
}

void Profiler::writeNamePair(uint8_t tag, const char* first, const char* second)
{
    std::lock_guard<std::recursive_mutex> hold(prLock);
    uint32_t a = internLocked(first);
    uint32_t b = internLocked(second);
    pr.writeByte(tag);
    writeTime(false);
    writeCodePoint(a);
    writeCodePoint(b);
}

void Profiler::recordNamePair(const char* first, const char* second)
{
    if (mProfilingDataWanted)
        writeNamePair(kTagNamePair, first, second);
}

void Profiler::recordNamePairAndFlush(const char* first, const char* second)
{
    if (!mProfilingDataWanted)
        return;
    writeNamePair(kTagNamePairFlush, first, second);
    flush(false);
}

void Profiler::recordMovieChange(const char* name)
{
    if (!mProfilingDataWanted || !name)
        return;
    std::lock_guard<std::recursive_mutex> hold(prLock);
    // The flag tells "no movie yet" from a movie with an empty name, so a first empty name is
    // still recorded.
    if (mHasCurrentMovie && mProfilerCurrentMovie == name)
        return;
    mProfilerCurrentMovie = name;
    mHasCurrentMovie = true;
    writeNameIndexRecord(kTagMovieChange, name);
}

void Profiler::recordMovie(const char* name, const uint8_t* bytes, int32_t length)
{
    if (!mProfilingDataWanted || length < 0)
        return;
    std::lock_guard<std::recursive_mutex> hold(prLock);
    writeNameIndexRecord(kTagMovie, name);
    writeValue(static_cast<uint32_t>(length), 4);
    if (length > 0)
        pr.write(bytes, static_cast<size_t>(length));
    // wantsMovies() now answers false until close() resets this.
    mSentSWF = true;
}

// Works only in a delivery mode limited to script sections. A marker is written even when the
// state does not change.
void Profiler::switchScriptSections(bool on)
{
    bool allowed = (mProfilerDeliveryMode == 2 && mFileOnlyProfileASSections) ||
                   (mProfilerDeliveryMode == 1 && mSocketOnlyProfileASSections);
    if (!allowed)
        return;
    std::lock_guard<std::recursive_mutex> hold(prLock);
    if (on != mProfileSwitch)
        mProfileSwitch = on;
    pr.writeByte(on ? kTagSectionsOn : kTagSectionsOff);
    writeTime(false);
}

// An empty buffer is not sent, even with force. While no delivery is possible the buffer is kept
// and goes on growing, since kCapacity is a threshold and not a limit.
void Profiler::flush(bool force)
{
    std::lock_guard<std::recursive_mutex> hold(prLock);
    bool due = (force && pr.length() > 0) || pr.length() > DataRecorder::kCapacity;
    bool deliverable = mProfilerDeliveryMode == 2 || (mProfilerDeliveryMode == 1 && mPlayer && mPlayer->debuggerConnected());
    if (!due || !deliverable)
        return;
    sendChunk(pr.bytes().data(), static_cast<uint32_t>(pr.length()));
    pr.clear();
}

// A failed attempt leaves m_file null, so the next chunk tries again. The name takes the wall
// clock directly, so replacing nowMilliseconds() does not change it.
bool Profiler::openFile()
{
    if (m_file)
        return true;
    if (!mProfilingDataWanted || !mPlayer || !mPlayer->platformFileManager())
        return false;
    CoreFileManager* files = mPlayer->platformFileManager();
    ZinthFileString path;
    if (!files->getLogsDirectory(path))
        return false;
    std::string name = "zinthprof_" + std::to_string(static_cast<long long>(std::llround(getEpochMilliseconds()))) + ".dat";
    path.appendPathCString(name.c_str());
    m_file = files->openForAppend(path, 0);
    if (m_file)
        m_filePath = path;
    return m_file != nullptr;
}

void Profiler::sendChunk(const uint8_t* data, uint32_t length)
{
    uint8_t header[8] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                         static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24), kChunkMarker, 0, 0, 0};
    if (mProfilerDeliveryMode == 2) {
        if (!openFile())
            return;
        m_file->append(header, sizeof header);
        m_file->append(data, static_cast<int32_t>(length));
    }
    // Debugger delivery: no debugger channel exists on this platform.
}

// The forced flush must come before the delete, as it writes to the file and may first have to
// create it. A chunk sent later opens a new file.
void Profiler::close()
{
    flush(true);
    std::lock_guard<std::recursive_mutex> hold(prLock);
    delete m_file;
    m_file = nullptr;
    mHasCurrentMovie = false;
    mProfilerCurrentMovie.clear();
    mSentSWF = false;
}
