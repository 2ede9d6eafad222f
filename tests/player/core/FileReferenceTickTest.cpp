// The core player's own file reference manager: made on first use, served
// by the play step (a browse and a load complete only as the player ticks),
// and torn down with its threads at shut-down, even with a save dialog up.
#include "tests/player/core/CoreTest.h"

#include "tests/platform/filereference/FileReferenceFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using fileref::RecordingOwner;
using fileref::VectorBytes;

std::vector<uint8_t> pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 31 + seed) & 0xFF);
    return bytes;
}

class FileReferenceTickTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        player->setFileDialogs(&dialogs);
        rootWithPeriod(10);
        context = player->securityContextTable().contextForUrlWithOptions(
            "http://content.example/movie.swf", 10, true, 1, SecurityMovie{}, false, nullptr, false);
        ASSERT_NE(context, nullptr);
        player->m_activeSecurityContext = context;
        folder = std::filesystem::temp_directory_path() /
                 ("core-fileref-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // The owner is collected before the player goes, so the manager's
        // shut-down destroys the references itself.
        owner.collect();
        player->m_activeSecurityContext = nullptr;
        CoreTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Play steps (10 ms apart on the manual clock) until the condition
    // holds; false after the time bound.
    template <typename Condition>
    bool playUntil(Condition done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            clock.advanceMilliseconds(10);
            player->doPlay(true);
            ++steps;
            std::this_thread::yield();
        }
        return true;
    }

    host::ScriptedFileDialogs dialogs;
    RecordingOwner owner;
    // The byte arrays outlive the player: its shut-down lets go of them.
    VectorBytes bytes;
    SecurityContext* context = nullptr;
    std::filesystem::path folder;
    int steps = 0;
};

TEST_F(FileReferenceTickTest, ABrowseAndALoadThroughThePlayersManagerCompleteAsThePlayerTicks)
{
    FileReferenceManager* manager = player->fileReferenceManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(player->fileReferenceManager(), manager) << "one manager per player";
    EXPECT_EQ(player->fileReferenceServices().fileReferenceManager(), manager);
    EXPECT_NE(dynamic_cast<PlatformFileReferenceManager*>(manager), nullptr);

    const std::string path = (folder / "picked.bin").string();
    const size_t size = 3 * TransferChunk::kCapacity + 77;
    const std::vector<uint8_t> expected = pattern(size, 5);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(expected.data()),
                                                static_cast<std::streamsize>(expected.size()));

    FileReference* ref = manager->createReference(&owner);
    ASSERT_NE(ref, nullptr);
    dialogs.answerPaths({path});
    ASSERT_TRUE(manager->browse(ref, nullptr));
    // The dialog answers on its own thread; the owner hears of it only in
    // a play step.
    ASSERT_TRUE(dialogs.waitForDialogs(1, 60000));
    EXPECT_TRUE(owner.heard.empty());
    ASSERT_TRUE(playUntil([&] { return owner.has("select") || owner.has("cancel"); }));
    ASSERT_TRUE(owner.has("select"));
    EXPECT_EQ(ref->name.value_or(""), "picked.bin");

    owner.heard.clear();
    ref->rememberCallerContext();
    ASSERT_TRUE(ref->beginOperation(3));
    ASSERT_TRUE(ref->startLoad(&bytes));
    manager->activate(ref);
    const int before = steps;
    ASSERT_TRUE(playUntil([&] { return owner.has("complete") || owner.has("ioError"); }));
    EXPECT_FALSE(owner.has("ioError"));
    EXPECT_EQ(owner.count("open"), 1);
    const int chunks = int((size + TransferChunk::kCapacity - 1) / TransferChunk::kCapacity);
    EXPECT_EQ(owner.count("progress"), chunks + 1) << "one at 0 bytes, then one per chunk";
    EXPECT_GE(steps - before, chunks) << "a chunk a play step";
    EXPECT_EQ(bytes.bytes, expected);
    EXPECT_EQ(ref->activeOperation, 0);
}

TEST_F(FileReferenceTickTest, ShutDownWithAnUnansweredSaveDialogEndsWithinASecondAndMakesNoNewManager)
{
    FileReferenceManager* manager = player->fileReferenceManager();
    ASSERT_NE(manager, nullptr);
    FileReference* ref = manager->createReference(&owner);
    VectorBytes data(pattern(5000, 1));
    dialogs.answerHeld({(folder / "late.bin").string()});
    ASSERT_TRUE(ref->beginOperation(4));
    ASSERT_TRUE(ref->startSave(&data));
    ASSERT_EQ(manager->save(ref, &player->fileReferenceServices(), "late.bin", &data), 1);
    ASSERT_TRUE(dialogs.waitForHolding(60000));

    const auto start = std::chrono::steady_clock::now();
    player->shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(dialogs.holding());
    EXPECT_TRUE(owner.managerForgotten) << "the living owner is told the manager went";
    EXPECT_FALSE(std::filesystem::exists(folder / "late.bin"));
    EXPECT_EQ(player->fileReferenceManager(), nullptr);
    // The owner outlived the manager: it destroys its reference itself.
    delete ref;
}

// This player sends no uploads: the check is refused, but only on the next
// play step, so the content that asked hears of it from the player's tick
// and not from inside its own call.
// An upload's URL goes through the player's security decision, which
// reaches the reference on the next play step: a URL the sandbox refuses
// ends the operation with "securityError"; an allowed one starts the
// platform's transfer (without one installed, it ends as an I/O failure).
TEST_F(FileReferenceTickTest, AnUploadCheckIsThePlayersSecurityDecisionOnTheNextPlayStep)
{
    FileReferenceManager* manager = player->fileReferenceManager();
    ASSERT_NE(manager, nullptr);
    const struct {
        const char* url;
        std::vector<std::string> heard;
    } rows[] = {
        // Network content may not reach the local file system.
        {"file:///tmp/form", {"securityError"}},
        // Its own domain needs no policy file: allowed, and with no transfer
        // installed the upload fails at once.
        {"http://content.example/form", {"ioError"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        owner.heard.clear();
        FileReference* ref = manager->createReference(&owner);
        ref->url.set(row.url, nullptr, false);
        ASSERT_TRUE(ref->beginOperation(2));
        // The upload natives note the calling content first.
        ref->rememberCallerContext();
        ref->requestUploadPermission();
        EXPECT_NE(ref->requestId, 0u);
        EXPECT_TRUE(owner.heard.empty()) << "nothing before the play step";
        EXPECT_NE(ref->activeOperation, 0);

        clock.advanceMilliseconds(10);
        player->doPlay(true);
        EXPECT_EQ(owner.types(), row.heard);
        EXPECT_EQ(ref->activeOperation, 0);
    }
}

// A dialog run on the main thread holds the player's frames, nested; a
// leave without its entry lifts no other holder's hold.
TEST_F(FileReferenceTickTest, TheModalSectionHoldsFramesNestedAndIgnoresAnUnmatchedLeave)
{
    FileReferencePlayerServices& services = player->fileReferenceServices();
    player->holdFrames();  // another holder, for the whole case
    enum Op { kEnter, kLeave };
    const struct {
        Op op;
        int32_t holds;
    } steps[] = {{kEnter, 2}, {kEnter, 3}, {kLeave, 2}, {kLeave, 1}, {kLeave, 1}, {kEnter, 2}, {kLeave, 1}};
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << index++);
        if (step.op == kEnter)
            services.enterModal();
        else
            services.leaveModal();
        EXPECT_EQ(player->m_holdCount, step.holds);
    }
    player->releaseFrames();
    EXPECT_EQ(player->m_holdCount, 0);
}

}  // namespace
