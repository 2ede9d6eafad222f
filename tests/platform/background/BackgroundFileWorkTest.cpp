// Eight players, each with its own background worker, copy and delete
// 1,000 files through the file manager their worker's services give; each
// job's completion queues the next job, so the work goes on from the
// players' thread while the workers run side by side.
#include "platform/background/BackgroundWorkManager.h"
#include "platform/background/PlatformPlayerServices.h"
#include "player/foundation/platform/ASyncManager.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/foundation/HostPathsForTests.h"
#include "tests/support/foundation/PageHeapScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace background_file_work_test {

// The job size must divide the file count evenly. With 1000 and 100, jobs start at 0, 100, up to
// 900, and the test waits for 1000 / 100 = 10 of them per player. An uneven size would send the
// last job past the files that exist and round the awaited number down.
constexpr int kPlayers = 8;
constexpr int kFilesPerPlayer = 1000;
constexpr int kFilesPerJob = 100;

class FilePlayer final : public PlatformPlayerServices {
public:
    explicit FilePlayer(ASyncManager* hub) : messages(hub) {}
    CorePlayerServices* backgroundMessagePlayer() override { return &messages; }
    // Null is enough here because CopyJob::complete ignores its argument and reaches the player
    // through m_player.
    CorePlayer* backgroundCompletionPlayer() override { return nullptr; }
    BackgroundWorkManager*& backgroundWorkManagerSlot() override { return slot; }
    bool acceptsBackgroundWork() const override { return true; }

    FakeCorePlayerServices messages;
    BackgroundWorkManager* slot = nullptr;
    // These totals need no lock: they change only in CopyJob::complete, which runs on the thread
    // that pumps the hub and later reads them.
    int jobsDone = 0;
    int copied = 0;
    int failures = 0;
    std::vector<CoreFileManager*> managersSeen;
};

// Copies its share of the player's files into the player's copy folder,
// checks each copy and deletes the original; its completion queues the next
// share.
class CopyJob final : public BackgroundWork {
public:
    CopyJob(FilePlayer* player, std::string from, std::string to, int first)
        : m_player(player), m_from(std::move(from)), m_to(std::move(to)), m_first(first)
    {
    }
    void run(BackgroundServices& services) override
    {
        CoreFileManager* files = services.getFileManager();
        m_manager = files;
        for (int i = m_first; i < m_first + kFilesPerJob; ++i) {
            std::string name = "/f" + std::to_string(i);
            ZinthFileString source((m_from + name).c_str());
            ZinthFileString destination((m_to + name).c_str());
            uint64_t size = 0;
            // The order matters: the source is deleted only after the copy succeeded and its size
            // matched. Each file holds its own name, so "/f12" must give 4 bytes. A file that
            // fails a check before the deletion stays in the source folder, where the final
            // emptiness check finds it too.
            if (!files->copyPath(source, destination, false) || !files->getSize(destination, &size) ||
                size != name.size() || !files->deleteFile(source)) {
                ++m_failures;
                continue;
            }
            ++m_copied;
        }
    }
    void complete(CorePlayer*) override
    {
        // The worker counts in the job's own fields, and they reach the player only here, so run
        // never touches the shared totals.
        m_player->copied += m_copied;
        m_player->failures += m_failures;
        m_player->managersSeen.push_back(m_manager);
        ++m_player->jobsDone;
        int next = m_first + kFilesPerJob;
        // The job starting at 800 queues one at 900; that one computes 1000 and ends the chain.
        if (next < kFilesPerPlayer)
            queueBackgroundWork(new CopyJob(m_player, m_from, m_to, next), m_player);
    }

private:
    FilePlayer* m_player;
    std::string m_from;
    std::string m_to;
    int m_first;
    int m_copied = 0;
    int m_failures = 0;
    CoreFileManager* m_manager = nullptr;
};

TEST(BackgroundFileWork, EightWorkersCopyAndDeleteAThousandFilesEachThroughTheirOwnFileManagers)
{
    // Declaration order sets lifetimes: the players hold pointers to the hub, so they are declared
    // after it and destroyed before it.
    PageHeapScope heap;
    HostPathsForTests paths;
    ASyncManager hub;
    std::vector<std::unique_ptr<FilePlayer>> players;
    for (int p = 0; p < kPlayers; ++p) {
        std::string from = paths.root() + "/from" + std::to_string(p);
        std::filesystem::create_directories(from);
        for (int i = 0; i < kFilesPerPlayer; ++i) {
            std::string name = "/f" + std::to_string(i);
            // The temporary stream closes at the end of the statement, so the contents are written
            // out before any job can read them.
            std::ofstream(from + name) << name;
        }
        // Jobs keep raw player pointers, which stay valid because each player has its own heap
        // allocation.
        players.push_back(std::make_unique<FilePlayer>(&hub));
    }
    for (int p = 0; p < kPlayers; ++p) {
        std::string from = paths.root() + "/from" + std::to_string(p);
        std::string to = paths.root() + "/to" + std::to_string(p);
        queueBackgroundWork(new CopyJob(players[p].get(), from, to, 0), players[p].get());
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto allDone = [&] {
        for (const auto& player : players) {
            if (player->jobsDone < kFilesPerPlayer / kFilesPerJob)
                return false;
        }
        return true;
    };
    // Completions are delivered inside this pump, and each one queues the next job, so without it
    // every player would stop after its first 100 files. The time limit turns a stuck worker into
    // a failed assertion instead of a hang.
    while (!allDone() && std::chrono::steady_clock::now() < limit) {
        hub.processMessagesFromCore(3600000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Going on only when all jobs are done also guarantees that managersSeen is not empty, which
    // the front() calls below rely on.
    ASSERT_TRUE(allDone());
    for (int p = 0; p < kPlayers; ++p) {
        FilePlayer& player = *players[p];
        EXPECT_EQ(player.copied, kFilesPerPlayer) << p;
        EXPECT_EQ(player.failures, 0) << p;
        // One worker's manager served every job of the player, and no two
        // players shared one.
        for (CoreFileManager* seen : player.managersSeen)
            EXPECT_EQ(seen, player.managersSeen.front()) << p;
        // Comparing only with earlier players covers each pair once.
        for (int q = 0; q < p; ++q)
            EXPECT_NE(players[q]->managersSeen.front(), player.managersSeen.front()) << p << " " << q;
        std::string from = paths.root() + "/from" + std::to_string(p);
        std::string to = paths.root() + "/to" + std::to_string(p);
        EXPECT_TRUE(std::filesystem::is_empty(from)) << p;
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(to)) {
            std::ifstream in(entry.path());
            std::string text;
            in >> text;
            // The file name comes without its slash, so "f12" becomes "/f12" to match the text
            // written at the start.
            EXPECT_EQ("/" + entry.path().filename().string(), text);
            ++count;
        }
        EXPECT_EQ(count, static_cast<size_t>(kFilesPerPlayer)) << p;
    }
    // The shutdown comes while the players still exist, since each manager is reached through a
    // slot inside its player.
    for (const auto& player : players)
        hub.shutdownPlayer(&player->messages);
}

}  // namespace background_file_work_test
