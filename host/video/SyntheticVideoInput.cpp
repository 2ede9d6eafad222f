/*
 * Paces and draws the numbered test frames of a software camera. start resets the schedule under
 * m_lock, then either runs threadLoop, which sleeps until the next deadline and calls deliverDue,
 * or leaves deliverDue to the owner. deliverDue claims a frame number under m_lock and passes it
 * to deliverFrame, which draws, fills the slot and calls the listener with m_lock released.
 * m_deliverLock covers the whole delivery and is taken before m_lock; keep that order to avoid a
 * deadlock. The listener must not call start, stop or deliverDue, since its thread already holds
 * m_deliverLock.
 */
#include "host/video/SyntheticVideoInput.h"

#include <chrono>

namespace host {

namespace {

constexpr int32_t kCounterBits = 16;
constexpr int32_t kCellSide = 8;

uint64_t steadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

SyntheticVideoInput::SyntheticVideoInput() : SyntheticVideoInput(Options {}) {}

SyntheticVideoInput::SyntheticVideoInput(Options options) : m_options(std::move(options)) {}

SyntheticVideoInput::~SyntheticVideoInput() { stop(); }

std::vector<VideoMode> SyntheticVideoInput::defaultModes()
{
    return {{194, 144, 30}, {480, 360, 30}, {640, 480, 30}, {1280, 720, 30}};
}

// Deadlines are compared with this clock while m_lock is held, so an owner's clock must not call
// currentMode, start or stop.
uint64_t SyntheticVideoInput::now() const { return m_options.clock ? m_options.clock() : steadyMilliseconds(); }

VideoMode SyntheticVideoInput::currentMode() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_mode;
}

bool SyntheticVideoInput::start(const VideoMode& mode, FrameListener listener)
{
    stop();
    if (m_failStart.load() || mode.width <= 0 || mode.height <= 0 || mode.width > 16384 || mode.height > 16384)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_mode = mode;
        // The deadline formula divides by fps, so a missing rate must become a positive one.
        if (m_mode.fps <= 0)
            m_mode.fps = 30;
        m_listener = std::move(listener);
        m_startedAt = now();
        m_nextFrame = 0;
        m_stopRequested = false;
    }
    clearFrame();
    // Set before the thread exists: deliverDue delivers nothing while this is false, and
    // threadLoop would spin on a due frame.
    m_running.store(true);
    if (m_options.ownThread)
        m_thread = std::thread([this] { threadLoop(); });
    return true;
}

void SyntheticVideoInput::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Changed under m_lock so that threadLoop cannot miss the wake-up between testing the flag
        // and starting to wait.
        m_stopRequested = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // A delivery in progress on another thread finishes before stop returns.
    std::lock_guard<std::mutex> deliver(m_deliverLock);
    m_running.store(false);
    std::lock_guard<std::mutex> guard(m_lock);
    m_listener = nullptr;
}

int SyntheticVideoInput::deliverDue()
{
    std::lock_guard<std::mutex> deliver(m_deliverLock);
    int count = 0;
    for (;;) {
        VideoMode mode;
        uint64_t number;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_running.load() || m_stopRequested)
                return count;
            // Frame n is due at start + n * 1000 / fps (rounded down).
            uint64_t due = m_startedAt + m_nextFrame * 1000 / static_cast<uint64_t>(m_mode.fps);
            // Deadlines are computed from the start time, so rounding does not add up: at 30 fps
            // frames 0 to 3 fall due at 0, 33, 66 and 100 ms. A clock that jumps straight to 100
            // gets all four in one call.
            if (now() < due)
                return count;
            mode = m_mode;
            number = m_nextFrame++;
        }
        deliverFrame(mode, number);
        ++count;
    }
}

void SyntheticVideoInput::deliverFrame(const VideoMode& mode, uint64_t number)
{
    auto frame = std::make_shared<VideoFrame>();
    int32_t forcedWidth = m_forcedWidth.load();
    int32_t forcedHeight = m_forcedHeight.load();
    frame->width = forcedWidth > 0 ? forcedWidth : mode.width;
    frame->height = forcedHeight > 0 ? forcedHeight : mode.height;
    frame->bytesPerRow = frame->width * 4;
    frame->format = m_format.load();
    frame->sequence = number;
    frame->bytes.resize(static_cast<size_t>(frame->bytesPerRow) * static_cast<size_t>(frame->height));
    // The phase carries over a restart, while frame numbers begin again at 0.
    if (m_moving.load())
        m_phase += kPhaseStep;
    drawPattern(frame->bytes.data(), frame->width, frame->height, frame->bytesPerRow, static_cast<uint32_t>(number),
                m_phase);
    // Only the bytes shrink; width, height and bytesPerRow still describe the full picture.
    if (m_short.load())
        frame->bytes.resize(frame->bytes.size() / 2);
    FrameListener listener;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        listener = m_listener;
    }
    std::shared_ptr<const VideoFrame> kept = std::move(frame);
    keepFrame(kept);
    m_delivered.fetch_add(1);
    if (listener)
        listener(kept);
}

void SyntheticVideoInput::threadLoop()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopRequested) {
        uint64_t due = m_startedAt + m_nextFrame * 1000 / static_cast<uint64_t>(m_mode.fps);
        uint64_t current = now();
        if (current < due) {
            // A virtual clock does not wake a sleeper: poll it every
            // millisecond; the real one is waited on until the deadline.
            auto wait = m_options.clock ? std::chrono::milliseconds(1) : std::chrono::milliseconds(due - current);
            m_wake.wait_for(lock, wait);
            continue;
        }
        lock.unlock();
        deliverDue();
        lock.lock();
    }
}

void SyntheticVideoInput::drawPattern(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerRow,
                                      uint32_t counter, uint32_t phase)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * bytesPerRow;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = row + x * 4;
            p[0] = static_cast<uint8_t>(x + phase);
            p[1] = static_cast<uint8_t>((x + y) / 2 + phase);
            p[2] = static_cast<uint8_t>(y + phase / 2);
            p[3] = 0xFF;
        }
    }
    // The counter needs 16 x 8 = 128 pixels across and 8 down; a smaller picture carries the ramps
    // alone.
    if (width < kCounterBits * kCellSide || height < kCellSide)
        return;
    for (int32_t bit = 0; bit < kCounterBits; ++bit) {
        // Bit 0 is the leftmost cell: counter 5 turns cells 0 and 2 white, columns 0 to 7 and 16
        // to 23. Bits above the sixteenth are not drawn, so frame 65536 shows 0.
        uint8_t value = (counter >> bit) & 1 ? 0xFF : 0x00;
        for (int32_t y = 0; y < kCellSide; ++y) {
            uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * bytesPerRow + bit * kCellSide * 4;
            for (int32_t x = 0; x < kCellSide; ++x, p += 4) {
                p[0] = p[1] = p[2] = value;
                p[3] = 0xFF;
            }
        }
    }
}

int32_t SyntheticVideoInput::readCounter(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerRow)
{
    if (!pixels || width < kCounterBits * kCellSide || height < kCellSide)
        return -1;
    int32_t counter = 0;
    for (int32_t bit = 0; bit < kCounterBits; ++bit) {
        // Samples row 4 at column bit x 8 + 4, so bit 2 is read at column 20. The caller must make
        // sure the buffer reaches that far, which a short frame may not.
        const uint8_t* p = pixels + static_cast<ptrdiff_t>(kCellSide / 2) * bytesPerRow +
                           (bit * kCellSide + kCellSide / 2) * 4;
        if (p[1] >= 0x80)
            counter |= 1 << bit;
    }
    return counter;
}

}  // namespace host
