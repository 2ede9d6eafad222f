/*
 * Plays queued buffers without a sound device, moving a virtual clock forward by the length of
 * what was played. Buffers go from enqueue into a bounded queue, and playOne takes them out,
 * optionally records their samples and reports each tag to the owner. Playback is driven either by
 * the caller through playBuffers or by a thread from startThread. The mutex guards the queue and
 * the recording, while the clock is shared by all instances.
 */
#include "host/audio/NullAudioOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<uint64_t> s_virtualNanoseconds{0};

// Shifting makes the byte order independent of the host: 44100 (0xAC44) in 2 bytes is written as
// 44 AC.
void putLittle(std::FILE* file, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), file);
}

}  // namespace

NullAudioOutput::~NullAudioOutput()
{
    // The playing thread uses this object, so it must be joined before the members are destroyed.
    close();
}

uint64_t NullAudioOutput::virtualNanoseconds()
{
    return s_virtualNanoseconds.load(std::memory_order_acquire);
}

void NullAudioOutput::advanceVirtualClock(uint64_t nanoseconds)
{
    s_virtualNanoseconds.fetch_add(nanoseconds, std::memory_order_acq_rel);
}

bool NullAudioOutput::open(const AudioFormat& format, BufferDone done, void* context)
{
    if (m_failOpen || m_open.load() || (m_refuse && m_refuse(format)))
        return false;
    m_format = format;
    m_done = done;
    m_context = context;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_queue.clear();
    }
    m_open = true;
    return true;
}

bool NullAudioOutput::start()
{
    if (!m_open.load() || m_failStart)
        return false;
    m_running = true;
    return true;
}

int32_t NullAudioOutput::enqueue(const void* bytes, int32_t length, int32_t tag)
{
    if (!m_open.load() || length < 0)
        return -1;
    std::lock_guard<std::mutex> guard(m_mutex);
    if (static_cast<int32_t>(m_queue.size()) >= m_format.bufferCount)
        return -1;
    // The delay is the playing time of the buffers already queued: one of 8192 bytes at 4 bytes a
    // frame is 2048 frames, or 46 ms at 44100 Hz. An empty queue gives 0.
    int64_t framesAhead = 0;
    for (const Queued& queued : m_queue)
        framesAhead += static_cast<int64_t>(queued.bytes.size()) / m_format.bytesPerFrame();
    // Bytes beyond the size of one buffer are dropped.
    const int32_t kept = std::min(length, m_format.bufferBytes);
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    m_queue.push_back(Queued{std::vector<uint8_t>(begin, begin + kept), tag});
    return static_cast<int32_t>(framesAhead * 1000 / m_format.sampleRate);
}

bool NullAudioOutput::playOne()
{
    if (!m_running.load())
        return false;
    Queued played{{}, -1};
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_queue.empty()) {
            played = std::move(m_queue.front());
            m_queue.pop_front();
            found = true;
        }
        // 8-bit samples (unsigned around 0x80) are recorded widened to 16.
        const bool narrow = m_format.bitsPerSample == 8;
        const size_t sampleBytes = narrow ? 1 : sizeof(int16_t);
        // With nothing queued, a whole buffer of silence is played instead, so the clock and the
        // recording still advance.
        const size_t samples = found ? played.bytes.size() / sampleBytes
                                     : static_cast<size_t>(m_format.bufferBytes) / sampleBytes;
        if (m_recordingOn.load(std::memory_order_relaxed)) {
            const size_t at = m_recording.size();
            m_recording.resize(at + samples, 0);
            if (found && narrow) {
                // Maps 0x00 to -32768, 0x80 to 0 and 0xFF to 32512.
                for (size_t i = 0; i < samples; ++i)
                    m_recording[at + i] = static_cast<int16_t>((played.bytes[i] - 0x80) * 256);
            } else if (found) {
                std::memcpy(m_recording.data() + at, played.bytes.data(), samples * sizeof(int16_t));
            }
        }
        // For example, 4096 stereo samples are 2048 frames, which move the clock by 46439909 ns at
        // 44100 Hz.
        const int64_t frames = static_cast<int64_t>(samples) / m_format.channels;
        m_framesPlayed.fetch_add(frames);
        advanceVirtualClock(static_cast<uint64_t>(frames * 1000000000LL / m_format.sampleRate));
    }
    // A late buffer counts as played too, but there is no tag to report, so the callback is not
    // run.
    if (!found) {
        m_late.fetch_add(1);
        m_played.fetch_add(1);
        return true;
    }
    m_played.fetch_add(1);
    // Called after the lock is released, because the callback may enqueue the next buffer, and
    // enqueue locks the same mutex.
    if (m_done)
        m_done(m_context, played.tag);
    return true;
}

void NullAudioOutput::playBuffers(int count)
{
    for (int i = 0; i < count; ++i) {
        if (!playOne())
            return;
    }
}

void NullAudioOutput::startThread(std::chrono::microseconds pace)
{
    // Any earlier thread must be joined first: assigning to a joinable std::thread terminates the
    // program, and clearing the stop flag early could keep the old loop running.
    stopThread();
    m_threadStop = false;
    m_thread = std::thread([this, pace] {
        while (!m_threadStop.load()) {
            if (!playOne())
                std::this_thread::yield();
            if (pace.count() > 0)
                std::this_thread::sleep_for(pace);
        }
    });
}

void NullAudioOutput::stopThread()
{
    if (!m_thread.joinable())
        return;
    m_threadStop = true;
    m_thread.join();
}

void NullAudioOutput::close()
{
    // Joining first ensures that this thread makes no callback after close returns. The recording
    // is left intact and can still be read or written out.
    stopThread();
    m_running = false;
    m_open = false;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_queue.clear();
}

std::vector<int16_t> NullAudioOutput::recording() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_recording;
}

void NullAudioOutput::clearRecording()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_recording.clear();
}

int32_t NullAudioOutput::queuedBuffers() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<int32_t>(m_queue.size());
}

bool NullAudioOutput::writeWav(const std::string& path) const
{
    // Works on a copy, so the lock is not held during file output.
    const std::vector<int16_t> samples = recording();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    const uint32_t channels = static_cast<uint32_t>(m_format.channels);
    const uint32_t rate = static_cast<uint32_t>(m_format.sampleRate);
    std::fwrite("RIFF", 1, 4, file);
    // The RIFF size leaves out its first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
    // the data header make 36, plus the samples.
    putLittle(file, 36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, file);
    putLittle(file, 16, 4);
    putLittle(file, 1, 2);  // linear PCM
    putLittle(file, channels, 2);
    putLittle(file, rate, 4);
    // Bytes per second and per frame use 2 bytes a sample whatever the device format, since
    // recordings are always 16-bit.
    putLittle(file, rate * channels * 2, 4);
    putLittle(file, channels * 2, 2);
    putLittle(file, 16, 2);
    std::fwrite("data", 1, 4, file);
    putLittle(file, dataBytes, 4);
    const size_t written = std::fwrite(samples.data(), sizeof(int16_t), samples.size(), file);
    const bool ok = written == samples.size();
    // fclose comes first in the test so that the file is closed even after a short write; it also
    // reports errors from flushing buffered data.
    return std::fclose(file) == 0 && ok;
}
