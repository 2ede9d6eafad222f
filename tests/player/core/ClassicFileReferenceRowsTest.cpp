// The classic FileReference and FileReferenceList rows (2204, 2205) on the
// core player: classic content reaches the natives through "ASnative", the
// player answers them (its own file reference manager, the user-interaction
// rule), a browse through the player's dialogs reaches the owner as a
// broadcast once the player ticks, and a player that goes withdraws its
// answers.
#include "platform/filereference/ClassicFileReferenceNatives.h"
#include "tests/player/core/ClassicNativesMovie.h"

#include "host/ui/FileDialogs.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace classic_fileref_rows_test {

// The class id is the first argument given to "ASnative"; the method index, such as
// kClassicBrowse, is the second.
constexpr int32_t kFileReference = 2204;
constexpr int32_t kFileReferenceList = 2205;

// Adds scripted dialogs, a scratch folder and a log of broadcasts to the movie fixture. A test
// queues a dialog answer, browses with the user-action flag set, ticks the player and then reads
// the log.
class ClassicFileReferenceRowsTest : public ClassicNativesMovieTest {
protected:
    void SetUp() override
    {
        ClassicNativesMovieTest::SetUp();
        // The player receives the address of a fixture member, so each test can script answers and
        // count dialogs on the same object the player uses.
        player->setFileDialogs(&dialogs);
        // The process id and the test name keep test programs running side by side, and tests
        // within one program, out of each other's files.
        folder = std::filesystem::temp_directory_path()
                 / ("classic-fileref-" + std::to_string(::getpid()) + "-"
                    + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder of the same name may remain from an earlier run; its
        // files must not mix with this test's.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        ClassicNativesMovieTest::TearDown();
        std::error_code ignored;
        // The overload with an error code does not throw for a file system error, so a folder that
        // cannot be removed does not fail the test.
        std::filesystem::remove_all(folder, ignored);
    }
    std::string file(const char* name, size_t size)
    {
        const std::string path = (folder / name).string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file has its full size before the path is handed out.
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path;
    }
    // An owner object whose broadcastMessage records "event arg0==owner ...".
    ScriptObject* newOwner()
    {
        ScriptObject* owner = newObject();
        // The lambda captures the owner as a plain pointer; newObject() has put the object in the
        // fixture's held values, which are released in TearDown.
        ScriptObject* broadcast = function([this, owner](NativeCallInfo& c) {
            std::string line = c.argc ? text(c.argv[0]) : "";
            for (uint32_t k = 1; k < c.argc; ++k) {
                // The owner is recognized by identity, not by its text: a call with "onSelect" and
                // the owner itself is logged as "onSelect owner".
                const bool isOwner = c.argv[k].isObject() && c.argv[k].objectValue() == owner;
                line += " " + (isOwner ? std::string("owner") : text(c.argv[k]));
            }
            heard.push_back(line);
            return ScriptAtom::undefined();
        });
        set(owner, "broadcastMessage", ScriptAtom::object(broadcast));
        return owner;
    }
    // Ticks the player until the condition holds. The condition is tested before the first tick,
    // so one that is already true costs no tick; false means that 30 seconds of real time ran out.
    template <typename Condition>
    bool playUntil(Condition done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The test clock moves 10 ms a turn, independent of the real time that the deadline
            // measures.
            clock.advanceMilliseconds(10);
            player->doPlay(true);
            std::this_thread::yield();
        }
        return true;
    }
    bool heardStartingWith(const std::string& prefix) const
    {
        for (const std::string& line : heard) {
            // A search limited to position 0 matches only at the start of the line.
            if (line.rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }

    host::ScriptedFileDialogs dialogs;
    std::filesystem::path folder;
    // One line per broadcast, in order of arrival. A test that browses twice must clear it in
    // between, or a wait for a non-empty log ends at once.
    std::vector<std::string> heard;
};

TEST_F(ClassicFileReferenceRowsTest, ABrowseThroughThePlayersDialogReachesTheOwnerAsItTicks)
{
    ScriptObject* owner = newOwner();
    native(kFileReference, kClassicConstructor, owner, {});
    EXPECT_NE(classicFileReferenceServices(player.get()), nullptr) << "the first call registers the answers";
    EXPECT_EQ(native(kFileReference, kClassicGetName, owner, {}), ScriptAtom::undefined()) << "nothing chosen yet";

    // Outside a user action the player allows no dialog.
    player->m_userActionFlag = 0;
    EXPECT_EQ(native(kFileReference, kClassicBrowse, owner, {}), ScriptAtom::boolean(false));
    EXPECT_EQ(dialogs.shownCount(), 0);

    const std::string path = file("picked.txt", 1234);
    // The answer is queued before the browse, so it is in place whenever the dialog asks for it.
    dialogs.answerPaths({path});
    player->m_userActionFlag = 1;
    EXPECT_EQ(native(kFileReference, kClassicBrowse, owner, {}), ScriptAtom::boolean(true));
    // The flag is needed only for the call itself: the choice is delivered in later ticks with the
    // flag back at 0.
    player->m_userActionFlag = 0;
    ASSERT_TRUE(dialogs.waitForDialogs(1, 30000));
    // Waiting for either event lets a wrong "onCancel" fail at the comparison below instead of
    // using up the deadline.
    ASSERT_TRUE(playUntil([&] { return heardStartingWith("onSelect") || heardStartingWith("onCancel"); }));
    EXPECT_EQ(heard, (std::vector<std::string>{"onSelect owner"}));
    EXPECT_EQ(text(native(kFileReference, kClassicGetName, owner, {})), "picked.txt");
    EXPECT_EQ(number(native(kFileReference, kClassicGetSize, owner, {})), 1234.0);

    // A cancelled dialog reaches the owner as "onCancel".
    heard.clear();
    dialogs.answerCancel();
    player->m_userActionFlag = 1;
    EXPECT_EQ(native(kFileReference, kClassicBrowse, owner, {}), ScriptAtom::boolean(true));
    player->m_userActionFlag = 0;
    ASSERT_TRUE(playUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, (std::vector<std::string>{"onCancel owner"}));
}

TEST_F(ClassicFileReferenceRowsTest, AListBrowseFillsItsFileListWithOneObjectPerFile)
{
    ScriptObject* owner = newOwner();
    set(owner, "fileList", ScriptAtom::object(arrayOf({})));
    dialogs.answerPaths({file("a.bin", 10), file("b.bin", 20)});
    player->m_userActionFlag = 1;
    EXPECT_EQ(native(kFileReferenceList, 0, owner, {}), ScriptAtom::boolean(true));
    player->m_userActionFlag = 0;
    ASSERT_TRUE(playUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, (std::vector<std::string>{"onSelect owner"}));
    // The property is read again after the broadcast, so the check holds whether the native filled
    // the given array or stored another one.
    ScriptAtom list = get(owner, "fileList");
    ASSERT_TRUE(list.isObject());
    std::vector<std::string> names;
    for (const char* index : {"0", "1"}) {
        ScriptAtom element = get(list.objectValue(), index);
        ASSERT_TRUE(element.isObject()) << index;
        // Calling the single-file getter on each element shows that it is a file reference in its
        // own right, with its own name.
        names.push_back(text(native(kFileReference, kClassicGetName, element.objectValue(), {})));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST_F(ClassicFileReferenceRowsTest, APlayerThatShutsDownWithdrawsItsAnswers)
{
    native(kFileReference, kClassicConstructor, newOwner(), {});
    // Without this precondition the null answer below would prove nothing, since the answers are
    // registered only by a first call.
    ASSERT_NE(classicFileReferenceServices(player.get()), nullptr);
    // Only the manager is destroyed; the player still exists and can serve as the key of the
    // lookup that follows.
    player->destroyFileReferenceManager();
    EXPECT_EQ(classicFileReferenceServices(player.get()), nullptr);
}

}  // namespace classic_fileref_rows_test
