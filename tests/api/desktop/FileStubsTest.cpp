// The File operations without a service on this device: every browse dialog
// answers with "ioError" 3230 at once (a File without a path too), and with
// nobody listening the unhandled report; the downloaded mark follows the
// file manager's answer; no path is black-listed; opening with the default
// application is an IOError.
#include "tests/api/desktop/DesktopFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tolvane {
namespace file_stubs_test {

using FileStubsTest = DesktopFixture;

// Runs each of the four browse calls twice, once on a File without a path and once with one, so
// eight rounds in all. The log of events is checked straight after the call with no message
// pumping between, which is what proves the answer is synchronous.
TEST_F(FileStubsTest, EveryBrowseAnswersUnsupportedAtOnce)
{
    const std::vector<std::pair<const char*, std::function<void(FileObject*)>>> browses = {
        {"browseForOpen", [&](FileObject* f) { f->browseForOpen(str("Open"), nullptr); }},
        {"browseForOpenMultiple", [&](FileObject* f) { f->browseForOpenMultiple(str("Open"), nullptr); }},
        {"browseForSave", [&](FileObject* f) { f->browseForSave(str("Save")); }},
        {"browseForDirectory", [&](FileObject* f) { f->browseForDirectory(nullptr); }},
    };
    for (const auto& browse : browses) {
        for (bool withPath : {false, true}) {
            FileObject* f = withPath ? fileIn("kept") : emptyFile();
            // Declared inside the loop, so the count of exactly one event belongs to this browse
            // alone.
            std::vector<std::string> seen;
            TestListener* l = listener([&](EventObject* e) {
                seen.push_back(text(e->get_type()) + " " +
                               text(toplevel->getPublicProperty(e, "errorID")) + " " +
                               text(toplevel->getPublicProperty(e, "text")));
            });
            listen(f, "ioError", l);
            const Thrown thrown = run([&] { browse.second(f); });
            EXPECT_FALSE(thrown.raised) << browse.first;
            ASSERT_EQ(seen.size(), 1u) << browse.first << " (the listener ran inside the call)";
            // rfind with position 0 matches at the start of the text and nowhere else, and the
            // space after 3230 keeps a longer number with the same digits from passing.
            EXPECT_EQ(seen[0].rfind("ioError 3230 ", 0), 0u) << seen[0];
            EXPECT_NE(seen[0].find("The browse operation is unsupported."), std::string::npos) << seen[0];
            EXPECT_EQ(f->hasPath(), withPath) << "the File keeps what it had";
        }
    }
    // Nobody listens: the unhandled report.
    consoleText().clear();
    // The console was emptied just before, so the text found next can come from this call alone.
    EXPECT_FALSE(run([&] { emptyFile()->browseForSave(str("Save")); }).raised);
    EXPECT_NE(consoleText().find("IOErrorEvent"), std::string::npos) << consoleText();
}

TEST_F(FileStubsTest, MarksBlackListsAndDefaultApplications)
{
    writeFile("downloaded.bin", "x");
    FileObject* f = fileIn("downloaded.bin");
    // Starts as the opposite of the expected answer, so a native that left it unassigned would
    // fail the check.
    bool before = true;
    EXPECT_FALSE(run([&] { before = f->_getDownloadedStatus(); }).raised);
    EXPECT_FALSE(before) << "a fresh file carries no mark";
    EXPECT_FALSE(run([&] { f->_setDownloadedStatus(true); }).raised);
    std::string source;
    // The mark is not assumed to have stuck: the manager is asked directly, and its answer, true
    // or false, becomes the expected value.
    const bool managerSays =
        player->getApiFileManager()->getDownloadedStatus(ZinthFileString(path("downloaded.bin").c_str()), &source);
    // Seeded with the wrong answer, so the comparison below passes once the native has really
    // assigned it.
    bool after = !managerSays;
    EXPECT_FALSE(run([&] { after = f->_getDownloadedStatus(); }).raised);
    EXPECT_EQ(after, managerSays) << "the native reports the file manager's mark";
    // Two of the three names are never created here, so the answer must not depend on the file
    // existing.
    for (const char* name : {"downloaded.bin", "missing", "dir/deeper"}) {
        bool listed = true;
        EXPECT_FALSE(run([&] { listed = fileIn(name)->_isBlackListed(); }).raised);
        EXPECT_FALSE(listed) << name;
    }
    const Thrown opened = run([&] { f->_openWithDefaultApplication(); });
    EXPECT_TRUE(opened.raised);
    EXPECT_EQ(opened.className, "IOError");
    EXPECT_NE(opened.id, 0);
}

}  // namespace file_stubs_test
}  // namespace tolvane
