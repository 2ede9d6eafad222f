// Local load and save on the reference's workers: a user's whole session,
// the events of each size of transfer, the failures, the save dialog's gate
// at shut-down, and many references at once.
#include "tests/platform/filereference/FileReferenceFixture.h"

#include "player/foundation/text/ZinthFileString.h"
#include "player/security/OSXFileManager.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>
#include <tuple>

namespace fileref {
namespace {

constexpr uint32_t kChunk = TransferChunk::kCapacity;

int threadCount()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir))
            count += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}

// Waits (bounded) until the process is back to a number of threads: a
// worker that returned still takes a moment to leave the system.
bool threadsBackTo(int count, std::chrono::milliseconds within)
{
    auto deadline = std::chrono::steady_clock::now() + within;
    while (threadCount() > count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The immutable attribute of a folder for the scope (set only when the
// file system and the user allow it).
struct ImmutableFolder {
    explicit ImmutableFolder(const std::filesystem::path& path) : fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY))
    {
        int attributes = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0) {
            attributes |= FS_IMMUTABLE_FL;
            set = ::ioctl(fd, FS_IOC_SETFLAGS, &attributes) == 0;
        }
    }
    ~ImmutableFolder()
    {
        int attributes = 0;
        if (set && ::ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0) {
            attributes &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &attributes);
        }
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
    bool set = false;
};

// A byte array that lends its storage to a load: the storage is made by
// reserve and freed by endLend (the bytes kept aside), so that a worker's
// write after the lend ended is a use after free under the sanitizer, and
// the order of events is counted on a shared sequence.
class LendingBytes final : public FileReferenceBytes {
public:
    explicit LendingBytes(std::atomic<int>* sequence = nullptr) : m_sequence(sequence) {}
    void retainBytes() override { ++references; }
    void releaseBytes() override
    {
        --references;
        if (references == 0 && m_sequence)
            lastReleaseAt = ++*m_sequence;
    }
    uint32_t length() const override { return m_length; }
    uint32_t position() const override { return positionValue; }
    void setPosition(uint32_t position) override { positionValue = position; }
    bool reserve(uint32_t count, std::string*) override
    {
        storage = std::make_unique<uint8_t[]>(count);
        capacity = count;
        m_length = 0;
        return true;
    }
    void writeAt(uint32_t position, const uint8_t* data, uint32_t count) override
    {
        EXPECT_LE(uint64_t{position} + count, capacity);
        std::copy(data, data + count, storage.get() + position);
        copied += count;
        m_length = std::max(m_length, position + count);
    }
    uint32_t readAt(uint32_t, uint8_t*, uint32_t) const override { return 0; }
    uint8_t* lendStorage(uint32_t count) override
    {
        if (!storage || capacity < count)
            return nullptr;
        ++lends;
        lent = true;
        lentBegin = reinterpret_cast<uintptr_t>(storage.get());
        lentEnd = lentBegin + capacity;
        return storage.get();
    }
    void setLentLength(uint32_t length) override
    {
        EXPECT_TRUE(lent);
        EXPECT_GE(length, m_length);
        m_length = length;
    }
    void endLend() override
    {
        EXPECT_TRUE(lent);
        lent = false;
        ++ends;
        if (m_sequence)
            endedAt = ++*m_sequence;
        kept.assign(storage.get(), storage.get() + m_length);
        storage.reset();
    }
    // What the array holds: its storage, or what the lend's end kept.
    std::vector<uint8_t> bytes() const
    {
        return storage ? std::vector<uint8_t>(storage.get(), storage.get() + m_length) : kept;
    }
    uint64_t inPlace() const { return m_length - copied; }
    void collect() {}

    std::unique_ptr<uint8_t[]> storage;
    uint32_t capacity = 0;
    std::vector<uint8_t> kept;
    uint64_t copied = 0;
    int references = 0;
    int lends = 0;
    int ends = 0;
    bool lent = false;
    uintptr_t lentBegin = 0;
    uintptr_t lentEnd = 0;
    int endedAt = 0;
    int lastReleaseAt = 0;
    uint32_t positionValue = 0;

private:
    std::atomic<int>* m_sequence;
    uint32_t m_length = 0;
};

// The worker's reads, numbered from 1: the one at holdAt tells it began
// (with where it writes) and waits until open() answers true before it
// reads; the one at failAt fails.
struct ReadGate {
    int holdAt = 0;
    int failAt = 0;
    std::function<bool()> open;
    std::atomic<int>* sequence = nullptr;
    std::atomic<int> reads{0};
    std::atomic<bool> entered{false};
    std::atomic<uintptr_t> heldDestination{0};
    std::atomic<int> heldFinishedAt{0};
    // When set, the file's close waits until it answers true.
    std::function<bool()> closeOpen;
    std::atomic<bool> closing{false};
};

class GatedFile final : public ForwardingFile {
public:
    GatedFile(IZinthFileReadOnly* file, ReadGate& gate) : ForwardingFile(file), m_gate(gate) {}
    ~GatedFile() override
    {
        if (!m_gate.closeOpen)
            return;
        m_gate.closing = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_gate.closeOpen() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    bool read(void* buffer, int32_t count, int32_t* countRead) override
    {
        const int n = ++m_gate.reads;
        if (n == m_gate.failAt)
            return false;
        if (n == m_gate.holdAt) {
            m_gate.heldDestination = reinterpret_cast<uintptr_t>(buffer);
            m_gate.entered = true;
            // Bounded: a fault that never opens the gate fails the test
            // instead of hanging it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!m_gate.open() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool read = ForwardingFile::read(buffer, count, countRead);
        if (n == m_gate.holdAt && m_gate.sequence)
            m_gate.heldFinishedAt = ++*m_gate.sequence;
        return read;
    }

private:
    ReadGate& m_gate;
};

class GatedFiles final : public OSXFileManager {
public:
    explicit GatedFiles(ReadGate& gate) : m_gate(gate) {}
    IZinthFileReadOnly* openForReading(const ZinthFileString& path) override
    {
        IZinthFileReadOnly* file = OSXFileManager::openForReading(path);
        return file ? new GatedFile(file, m_gate) : nullptr;
    }

private:
    ReadGate& m_gate;
};

// The device's manager whose workers read through the gate.
class GatedManager final : public PlatformFileReferenceManager {
public:
    GatedManager(FileReferencePlayerServices* player, ReadGate& gate) : PlatformFileReferenceManager(player), m_gate(gate)
    {
    }
    CoreFileManager* createWorkerFileManager() override { return new GatedFiles(m_gate); }

private:
    ReadGate& m_gate;
};

class LocalTransferTest : public FileReferenceTest {
protected:
    // The manager becomes one whose workers read through the gate.
    void gateReads(ReadGate& gate)
    {
        manager.reset();
        manager = std::make_unique<GatedManager>(&player, gate);
        player.manager = manager.get();
    }

    // Starts a load as the natives do and ticks until it ends.
    bool load(FileReference* ref, RecordingOwner& owner, FileReferenceBytes& bytes)
    {
        owner.heard.clear();
        ref->rememberCallerContext();
        if (!ref->beginOperation(3) || !ref->startLoad(&bytes))
            return false;
        manager->activate(ref);
        return tickUntil([&] { return owner.has("complete") || owner.has("ioError"); });
    }
    // Starts a save as the natives do (the worker first, then the dialog)
    // and ticks until it ends.
    bool save(FileReference* ref, RecordingOwner& owner, VectorBytes& bytes, const std::string& target)
    {
        owner.heard.clear();
        player.dialogs.answerPaths({target});
        if (!ref->beginOperation(4) || !ref->startSave(&bytes) || manager->save(ref, &player, "data.bin", &bytes) != 1)
            return false;
        return tickUntil([&] { return owner.has("complete") || owner.has("ioError") || owner.has("cancel"); });
    }
    bool xattrsWork()
    {
        const std::string probe = file("probe", 0);
        return ::setxattr(probe.c_str(), "user.zinth.probe", "1", 1, 0) == 0;
    }
};

TEST_F(LocalTransferTest, AUserPicksThreeFilesLoadsEachThenSavesFiftyMegabytes)
{
    const std::vector<std::pair<std::string, size_t>> files = {
        {"empty.bin", 0}, {"ten.bin", 10u << 20}, {"donn\xc3\xa9" "es-\xe6\x97\xa5\xe6\x9c\xac.txt", 1000}};
    RecordingOwner& owner = keep<RecordingOwner>(&ticks);
    FileReference* ref = newReference(owner);
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first);
        const std::string path = file(files[i].first, files[i].second, static_cast<uint8_t>(i + 3));
        ASSERT_TRUE(pick(ref, owner, path));
        EXPECT_EQ(ref->name.value_or(""), files[i].first);
        VectorBytes& bytes = keep<VectorBytes>();
        ASSERT_TRUE(load(ref, owner, bytes));
        EXPECT_EQ(owner.count("open"), 1);
        EXPECT_EQ(owner.count("complete"), 1);
        ASSERT_EQ(ref->loadedData(), &bytes);
        EXPECT_EQ(bytes.bytes, pattern(files[i].second, static_cast<uint8_t>(i + 3)));
        EXPECT_EQ(bytes.position(), 0u);
        EXPECT_EQ(ref->activeOperation, 0);
    }

    VectorBytes& data = keep<VectorBytes>(pattern(50u << 20, 9));
    const std::string target = (folder / "saved.bin").string();
    ASSERT_TRUE(save(ref, owner, data, target));
    ASSERT_TRUE(owner.has("complete"));
    EXPECT_EQ(owner.types().front(), "select");
    EXPECT_EQ(owner.count("open"), 1);
    EXPECT_EQ(owner.count("progress"), int((50u << 20) / kChunk));
    EXPECT_EQ(owner.heard.back().type, "complete");
    EXPECT_EQ(owner.heard[owner.heard.size() - 2].loaded, double(50u << 20));
    EXPECT_EQ(contents(target), data.bytes);
    EXPECT_EQ(ref->saveToken, 0);
    EXPECT_EQ(owner.references, 0);
    if (xattrsWork()) {
        std::string source;
        EXPECT_TRUE(player.files.getDownloadedStatus(ZinthFileString(target.c_str()), &source));
        EXPECT_EQ(source, context->urlText());
    }
}

// The events of loads and saves of 0, 1 and several chunks.
TEST_F(LocalTransferTest, ProgressCountsFollowTheChunksAndOpenComesOnce)
{
    const size_t sizes[] = {0, 1, kChunk, 2 * kChunk, 2 * kChunk + kChunk / 2};
    for (size_t size : sizes) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        RecordingOwner& owner = keep<RecordingOwner>(&ticks);
        FileReference* ref = newReference(owner);
        ref->securityContext = context;
        ref->setPath(file("in.bin", size));
        VectorBytes& loaded = keep<VectorBytes>();
        ASSERT_TRUE(load(ref, owner, loaded));
        const size_t chunks = (size + kChunk - 1) / kChunk;
        std::vector<std::string> expected = {"open"};
        for (size_t i = 0; size && i <= chunks; ++i)
            expected.push_back("progress");
        expected.push_back("complete");
        EXPECT_EQ(owner.types(), expected);
        // "open" and the first progress (0 bytes) on one tick; the last
        // progress and "complete" on the tick of the last chunk.
        EXPECT_EQ(owner.heard.front().tick, owner.heard[1].tick);
        EXPECT_EQ(owner.heard.back().tick, owner.heard[owner.heard.size() - 2].tick);
        for (size_t i = 0; size && i <= chunks; ++i) {
            EXPECT_EQ(owner.heard[1 + i].loaded, double(std::min(size, i * kChunk)));
            EXPECT_EQ(owner.heard[1 + i].total, double(size));
        }
        for (size_t i = 2; size && i <= chunks; ++i)
            EXPECT_LT(owner.heard[i].tick, owner.heard[i + 1].tick);

        VectorBytes& source = keep<VectorBytes>(pattern(size, 5));
        const std::string target = (folder / "out.bin").string();
        ASSERT_TRUE(save(ref, owner, source, target));
        std::vector<std::string> saved = {"select"};
        if (size)
            saved.push_back("open");
        for (size_t i = 0; i < chunks; ++i)
            saved.push_back("progress");
        saved.push_back("complete");
        EXPECT_EQ(owner.types(), saved);
        EXPECT_EQ(contents(target), source.bytes);
        manager->removeReference(ref);
        manager->deactivate(ref);
        delete ref;
    }
}

TEST_F(LocalTransferTest, LoadsThatCannotReadTheFileEndInOneIOError)
{
    enum class Fault { kNoSelection, kVanished, kFolder, kNoRoom };
    for (Fault fault : {Fault::kNoSelection, Fault::kVanished, Fault::kFolder, Fault::kNoRoom}) {
        SCOPED_TRACE(int(fault));
        RecordingOwner& owner = keep<RecordingOwner>();
        FileReference* ref = newReference(owner);
        const std::string path = file("there.bin", 3000);
        if (fault != Fault::kNoSelection) {
            ASSERT_TRUE(pick(ref, owner, path));
        }
        if (fault == Fault::kVanished)
            std::filesystem::remove(path);
        if (fault == Fault::kFolder)
            ref->setPath(folder.string());
        VectorBytes& bytes = keep<VectorBytes>();
        bytes.refuseReserve = fault == Fault::kNoRoom;
        player.uncaught.clear();
        ASSERT_TRUE(load(ref, owner, bytes));
        ASSERT_EQ(owner.types(), std::vector<std::string>{"ioError"});
        EXPECT_EQ(owner.heard[0].errorId, 2038);
        EXPECT_EQ(ref->activeOperation, 0);
        EXPECT_EQ(ref->loadedData(), nullptr);
        EXPECT_EQ(player.uncaught, fault == Fault::kNoRoom ? std::vector<std::string>{"Error #1000"}
                                                           : std::vector<std::string>{});
        tick();
        EXPECT_EQ(owner.heard.size(), 1u);
    }
}

TEST_F(LocalTransferTest, ASecondLoadWhileTheWorkerRunsIsRefused)
{
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = newReference(owner);
    ref->securityContext = context;
    ref->setPath(file("in.bin", 3 * kChunk));
    VectorBytes& first = keep<VectorBytes>();
    VectorBytes& second = keep<VectorBytes>();
    ASSERT_TRUE(ref->startLoad(&first));
    manager->activate(ref);
    // The worker waits for the main thread to take its first chunk, so it
    // is still running here.
    EXPECT_FALSE(ref->startLoad(&second));
    EXPECT_EQ(ref->loadState(), FileReference::kRunning);
    ASSERT_TRUE(tickUntil([&] { return owner.has("complete"); }));
    EXPECT_EQ(first.bytes.size(), 3 * kChunk);
    EXPECT_TRUE(second.bytes.empty());
    // Loading again right after "complete" (as a handler would) is taken,
    // whether or not the finished worker has left yet.
    owner.heard.clear();
    ASSERT_TRUE(ref->startLoad(&second));
    ASSERT_TRUE(tickUntil([&] { return owner.has("complete"); }));
    EXPECT_EQ(second.bytes, first.bytes);
}

// A load started again right after "complete" while the finished worker is
// still on its way out (held in the file's close, after its last read went
// into lent storage) goes ahead as soon as that worker has left: the thread
// object's own wait looks in steps of 20 ms, which used to cost a sleep of
// most of a step on nearly every load run back to back.
TEST_F(LocalTransferTest, ALoadAgainAfterCompleteStartsAsSoonAsTheLeavingWorkerHasLeft)
{
    ReadGate gate;
    std::atomic<bool> closeOpened{false};
    gate.closeOpen = [&] { return closeOpened.load(); };
    gateReads(gate);
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = newReference(owner);
    ref->securityContext = context;
    ref->setPath(file("in.bin", 3 * kChunk, 5));
    std::atomic<int> sequence{0};
    LendingBytes& first = keep<LendingBytes>(&sequence);
    ASSERT_TRUE(load(ref, owner, first));
    ASSERT_TRUE(owner.has("complete"));
    EXPECT_TRUE(gate.closing) << "the worker is held in its close";
    EXPECT_TRUE(ref->loadThread && ref->loadThread->isRunning());

    // The opener lets the first worker's close go (and the second's is not
    // held) a moment after the second load has begun to wait.
    std::chrono::steady_clock::time_point openedAt;
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        openedAt = std::chrono::steady_clock::now();
        closeOpened = true;
    });
    VectorBytes& second = keep<VectorBytes>();
    owner.heard.clear();
    ASSERT_TRUE(ref->startLoad(&second));
    const auto startedAt = std::chrono::steady_clock::now();
    opener.join();
    EXPECT_LT(std::chrono::duration<double>(startedAt - openedAt).count(), 0.01 * testsupport::kSanitizerSlowdown);
    manager->activate(ref);
    ASSERT_TRUE(tickUntil([&] { return owner.has("complete"); }));
    EXPECT_EQ(second.bytes, pattern(3 * kChunk, 5));
}

TEST_F(LocalTransferTest, TransfersAreServedOnlyForActionScriptContentAboveVersionNine)
{
    SecurityContext* classic = security->securityContextTable().contextForUrl("http://old.example/a.swf", 8);
    ASSERT_NE(classic, nullptr);
    for (SecurityContext* refused : {classic, static_cast<SecurityContext*>(nullptr)}) {
        RecordingOwner& owner = keep<RecordingOwner>();
        FileReference* ref = newReference(owner);
        ref->setPath(file("in.bin", 10));
        VectorBytes& bytes = keep<VectorBytes>();
        ASSERT_TRUE(ref->startLoad(&bytes));
        manager->activate(ref);
        ref->securityContext = refused;
        for (int i = 0; i < 20; ++i)
            tick();
        EXPECT_TRUE(owner.heard.empty());
        ref->securityContext = context;
        ASSERT_TRUE(tickUntil([&] { return owner.has("complete"); }));
    }
}

TEST_F(LocalTransferTest, SavesOfNothingOntoNothingAndOntoALockedFolderEndAsTheirCasesSay)
{
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = newReference(owner);

    // An empty array truncates an existing file and completes quietly.
    const std::string existing = file("old.bin", 100);
    VectorBytes& empty = keep<VectorBytes>();
    ASSERT_TRUE(save(ref, owner, empty, existing));
    EXPECT_EQ(owner.types(), (std::vector<std::string>{"select", "complete"}));
    EXPECT_TRUE(std::filesystem::exists(existing));
    EXPECT_EQ(std::filesystem::file_size(existing), 0u);

    // A cancelled dialog leaves no file and no "complete".
    VectorBytes& data = keep<VectorBytes>(pattern(1000));
    owner.heard.clear();
    player.dialogs.answerCancel();
    ASSERT_TRUE(ref->beginOperation(4));
    ASSERT_TRUE(ref->startSave(&data));
    ASSERT_EQ(manager->save(ref, &player, "never.bin", &data), 1);
    ASSERT_TRUE(tickUntil([&] { return owner.has("cancel"); }));
    for (int i = 0; i < 20; ++i)
        tick();
    EXPECT_EQ(owner.types(), std::vector<std::string>{"cancel"});
    EXPECT_FALSE(std::filesystem::exists(folder / "never.bin"));

    // A folder nobody may write into: read-only by its mode, or immutable
    // where the tests run as the superuser (whom modes do not bind).
    const std::filesystem::path locked = folder / "locked";
    std::filesystem::create_directories(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    ImmutableFolder immutable(locked);
    if (::geteuid() == 0 && !immutable.set)
        GTEST_SKIP() << "no way to make a folder read-only for the superuser here";
    ASSERT_TRUE(save(ref, owner, data, (locked / "x.bin").string()));
    EXPECT_EQ(owner.types(), (std::vector<std::string>{"select", "ioError"}));
    EXPECT_EQ(owner.heard.back().errorId, 2038);
    EXPECT_EQ(ref->activeOperation, 0);
    EXPECT_EQ(owner.references, 0);
}

// The bytes are taken from the start of the data whatever its position, and
// data that shrinks while it is saved ends the save at its new length
// instead of leaving the worker waiting for bytes that never come.
TEST_F(LocalTransferTest, ASaveTakesTheDataFromItsStartAndEndsWhereShrunkenDataEnds)
{
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = newReference(owner);
    VectorBytes& data = keep<VectorBytes>(pattern(3 * kChunk, 4));
    data.setPosition(kChunk + 5);
    const std::string target = (folder / "shrunk.bin").string();
    player.dialogs.answerPaths({target});
    ASSERT_TRUE(ref->beginOperation(4));
    ASSERT_TRUE(ref->startSave(&data));
    ASSERT_EQ(manager->save(ref, &player, "shrunk.bin", &data), 1);
    ASSERT_TRUE(tickUntil([&] { return owner.has("open"); }));
    data.bytes.resize(kChunk + 10);
    ASSERT_TRUE(tickUntil([&] { return owner.has("complete") || owner.has("ioError"); }));
    EXPECT_TRUE(owner.has("complete"));
    EXPECT_EQ(contents(target), data.bytes);
    EXPECT_EQ(owner.heard[owner.heard.size() - 2].loaded, double(kChunk + 10));
}

// Shut-down while a save dialog waits for the user: the dialog is answered
// as cancelled and the save gate given back, so neither thread is left.
TEST_F(LocalTransferTest, ShutDownWithAnUnansweredSaveDialogEndsWithinASecond)
{
    for (bool ownerLives : {false, true}) {
        SCOPED_TRACE(ownerLives ? "owner lives on" : "owner gone");
        manager = std::make_unique<PlatformFileReferenceManager>(&player);
        const int baseline = threadCount();
        RecordingOwner& owner = keep<RecordingOwner>();
        FileReference* ref = newReference(owner);
        VectorBytes& data = keep<VectorBytes>(pattern(5000));
        player.dialogs.answerHeld({(folder / "late.bin").string()});
        ASSERT_TRUE(ref->beginOperation(4));
        ASSERT_TRUE(ref->startSave(&data));
        ASSERT_EQ(manager->save(ref, &player, "late.bin", &data), 1);
        ASSERT_TRUE(player.dialogs.waitForHolding(60000));
        ASSERT_TRUE(ref->saveGateHeld());
        owner.alive = ownerLives;

        const auto start = std::chrono::steady_clock::now();
        manager.reset();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(1));
        EXPECT_FALSE(player.dialogs.holding());
        EXPECT_TRUE(threadsBackTo(baseline, std::chrono::seconds(1)));
        EXPECT_FALSE(std::filesystem::exists(folder / "late.bin"));
        if (ownerLives) {
            EXPECT_TRUE(owner.managerForgotten);
            delete ref;
        }
    }
    manager = std::make_unique<PlatformFileReferenceManager>(&player);
}

TEST_F(LocalTransferTest, ThirtyTwoReferencesLoadAndSaveAtOnceWithCancelsAndAShutDown)
{
    std::mt19937 random(32);
    const int baseline = threadCount();
    struct Slot {
        RecordingOwner* owner;
        FileReference* ref;
        std::vector<uint8_t> expected;
        std::unique_ptr<VectorBytes> in;
        std::unique_ptr<VectorBytes> out;
        std::string target;
        bool dropped = false;
    };
    std::vector<Slot> slots(32);
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        s.owner = &keep<RecordingOwner>();
        s.ref = newReference(*s.owner);
        s.ref->securityContext = context;
        const size_t size = random() % (3 * kChunk);
        s.ref->setPath(file("in" + std::to_string(i), size, static_cast<uint8_t>(i)));
        s.expected = pattern(size, static_cast<uint8_t>(i));
        s.in = std::make_unique<VectorBytes>();
        s.out = std::make_unique<VectorBytes>(pattern(random() % (3 * kChunk), static_cast<uint8_t>(i + 1)));
        s.target = (folder / ("out" + std::to_string(i))).string();
        ASSERT_TRUE(s.ref->startLoad(s.in.get()));
        // The save as the tick runs it once its dialog chose the target.
        s.ref->startSave(s.out.get());
        s.ref->setPath(s.target);
        s.ref->releaseSaveGate(true);
        manager->activate(s.ref);
    }
    for (int round = 0; round < 40; ++round) {
        tick();
        Slot& s = slots[random() % slots.size()];
        if (s.dropped)
            continue;
        switch (random() % 4) {
        case 0:
            // The owner is collected: the tick destroys the reference.
            s.owner->alive = false;
            s.dropped = true;
            break;
        case 1:
            s.ref->stopLoad();
            break;
        case 2:
            s.ref->stopSave();
            break;
        default:
            break;
        }
    }
    for (int i = 0; i < 3; ++i)
        tick();
    int completed = 0;
    for (Slot& s : slots) {
        if (s.dropped || s.owner->count("complete") != 2)
            continue;
        ++completed;
        EXPECT_EQ(s.in->bytes, s.expected);
        EXPECT_EQ(contents(s.target), s.out->bytes);
    }
    RecordProperty("completed", completed);
    // Shut-down with transfers still under way.
    for (Slot& s : slots)
        s.owner->alive = false;
    manager.reset();
    EXPECT_TRUE(threadsBackTo(baseline, std::chrono::seconds(10)));
    manager = std::make_unique<PlatformFileReferenceManager>(&player);
}

// A byte array that lends its storage gets the file's bytes with at most the
// first chunk copied, and its owner hears exactly what the owner of a
// copying array hears.
TEST_F(LocalTransferTest, ALendingByteArrayGetsTheBytesInPlaceAndHearsWhatACopyingOneHears)
{
    const size_t sizes[] = {kChunk + 1, 2 * kChunk, 3 * kChunk + 5, 9 * kChunk};
    for (size_t size : sizes) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        const std::string path = file("in.bin", size, 3);
        const auto heardOf = [](const RecordingOwner& owner) {
            std::vector<std::tuple<std::string, double, double>> heard;
            for (const Heard& h : owner.heard)
                heard.emplace_back(h.type, h.loaded, h.total);
            return heard;
        };
        RecordingOwner& copyingOwner = keep<RecordingOwner>(&ticks);
        FileReference* copying = newReference(copyingOwner);
        copying->securityContext = context;
        copying->setPath(path);
        VectorBytes& copied = keep<VectorBytes>();
        ASSERT_TRUE(load(copying, copyingOwner, copied));

        RecordingOwner& lendingOwner = keep<RecordingOwner>(&ticks);
        FileReference* lending = newReference(lendingOwner);
        lending->securityContext = context;
        lending->setPath(path);
        std::atomic<int> sequence{0};
        LendingBytes& lent = keep<LendingBytes>(&sequence);
        ASSERT_TRUE(load(lending, lendingOwner, lent));

        EXPECT_EQ(heardOf(lendingOwner), heardOf(copyingOwner));
        EXPECT_EQ(lent.bytes(), pattern(size, 3));
        EXPECT_EQ(copied.bytes, pattern(size, 3));
        EXPECT_EQ(lending->loadedData(), &lent);
        EXPECT_EQ(lent.lends, 1);
        EXPECT_EQ(lent.ends, 1);
        EXPECT_FALSE(lent.lent);
        // The chunk under way when the room was made may be copied; every
        // later one is read straight to its place.
        EXPECT_LE(lent.copied, kChunk);
        EXPECT_GE(lent.inPlace(), size - kChunk);
        EXPECT_EQ(lent.positionValue, 0u);
        for (FileReference* ref : {copying, lending}) {
            manager->removeReference(ref);
            manager->deactivate(ref);
            delete ref;
        }
        EXPECT_EQ(lent.references, 0);
        EXPECT_LT(lent.endedAt, lent.lastReleaseAt);
    }
}

// A load stopped while its worker is inside a read into lent storage: the
// read ends (and writes) before the lend ends, and the lend ends before the
// array is let go, whether the load is stopped, its reference destroyed, or
// the manager shut down. The held read is released by the stop request
// itself, so nothing here depends on timing.
TEST_F(LocalTransferTest, AStopWhileTheWorkerWritesIntoLentStorageEndsTheLendOnlyAfterTheWrite)
{
    enum class Stop { kStopLoad, kDestroyReference, kShutDown };
    for (Stop stop : {Stop::kStopLoad, Stop::kDestroyReference, Stop::kShutDown}) {
        SCOPED_TRACE(int(stop));
        std::atomic<int> sequence{0};
        ReadGate gate;
        // The first read may still go into the worker's chunk; the second
        // is always in place.
        gate.holdAt = 2;
        gate.sequence = &sequence;
        TSafeThread* worker = nullptr;
        std::atomic<TSafeThread*> stopped{nullptr};
        gate.open = [&] {
            TSafeThread* thread = stopped.load();
            return thread && thread->isStopRequested();
        };
        gateReads(gate);
        RecordingOwner& owner = keep<RecordingOwner>(&ticks);
        FileReference* ref = newReference(owner);
        ref->securityContext = context;
        ref->setPath(file("in.bin", 6 * kChunk, 9));
        LendingBytes& bytes = keep<LendingBytes>(&sequence);
        ref->rememberCallerContext();
        ASSERT_TRUE(ref->beginOperation(3));
        ASSERT_TRUE(ref->startLoad(&bytes));
        worker = ref->loadThread.get();
        stopped = worker;
        manager->activate(ref);
        ASSERT_TRUE(tickUntil([&] { return gate.entered.load(); }, 10));
        EXPECT_GE(gate.heldDestination.load(), bytes.lentBegin);
        EXPECT_LT(gate.heldDestination.load(), bytes.lentEnd);

        const auto began = std::chrono::steady_clock::now();
        switch (stop) {
        case Stop::kStopLoad:
            ref->stopLoad();
            EXPECT_EQ(ref->loadedData(), nullptr);
            for (int i = 0; i < 3; ++i)
                tick();
            EXPECT_FALSE(owner.has("complete"));
            manager->removeReference(ref);
            manager->deactivate(ref);
            delete ref;
            break;
        case Stop::kDestroyReference:
            manager->removeReference(ref);
            manager->deactivate(ref);
            delete ref;
            break;
        case Stop::kShutDown:
            owner.alive = false;
            manager.reset();
            gateReads(gate);
            break;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
        EXPECT_FALSE(owner.has("complete"));
        EXPECT_EQ(bytes.lends, 1);
        EXPECT_EQ(bytes.ends, 1);
        EXPECT_EQ(bytes.references, 0);
        ASSERT_GT(gate.heldFinishedAt.load(), 0);
        EXPECT_LT(gate.heldFinishedAt.load(), bytes.endedAt);
        EXPECT_LT(bytes.endedAt, bytes.lastReleaseAt);
    }
    // The gate outlives no manager that reads through it.
    manager.reset();
    manager = std::make_unique<PlatformFileReferenceManager>(&player);
    player.manager = manager.get();
}

// A read into lent storage that fails ends the load in one ioError, after
// the chunks read before it; the lend ends and the array holds no data.
TEST_F(LocalTransferTest, AReadThatFailsIntoLentStorageEndsInOneIOErrorAndEndsTheLend)
{
    ReadGate gate;
    gate.failAt = 4;
    gateReads(gate);
    RecordingOwner& owner = keep<RecordingOwner>(&ticks);
    FileReference* ref = newReference(owner);
    ref->securityContext = context;
    ref->setPath(file("in.bin", 5 * kChunk));
    LendingBytes& bytes = keep<LendingBytes>();
    ASSERT_TRUE(load(ref, owner, bytes));
    std::vector<std::string> expected = {"open", "progress", "progress", "progress", "progress", "ioError"};
    EXPECT_EQ(owner.types(), expected);
    EXPECT_EQ(owner.heard[4].loaded, double(3 * kChunk));
    EXPECT_EQ(owner.heard.back().errorId, 2038);
    EXPECT_EQ(ref->loadedData(), nullptr);
    EXPECT_EQ(ref->activeOperation, 0);
    EXPECT_EQ(bytes.lends, 1);
    EXPECT_EQ(bytes.ends, 1);
    tick();
    EXPECT_EQ(owner.heard.size(), expected.size());
    manager->removeReference(ref);
    manager->deactivate(ref);
    delete ref;
    manager.reset();
    manager = std::make_unique<PlatformFileReferenceManager>(&player);
    player.manager = manager.get();
}

}  // namespace
}  // namespace fileref
