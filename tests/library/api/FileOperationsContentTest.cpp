// The operations of File as application content runs them: a day's notes
// in the storage directory end to end (a megabyte written through
// FileStream, an asynchronous copy, an asynchronous listing whose entries
// keep the storage kind, a refused move, the tree deleted); the containment
// rule of copies and moves in both forms (never into the source's own
// subtree); the operations' edge rows; and a thousand cancels against the
// background worker, held by its gate so that half of them come before the
// work starts.
#include "tests/library/api/FileContentFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tolvane {
namespace file_operations_content_test {

// Runs the operations of File as application content and checks both what is reported and what is
// on disk afterwards. Synchronous operations report through the Raised value of asApplication.
// Asynchronous ones report through events, which hear() turns into Heard entries in a log owned by
// the test. Those events arrive while finishBackgroundWork pumps completions, so a test attaches
// its listener, starts the operation, finishes the work and only then reads the log.
struct Heard {
    std::string type;
    int32_t errorId = 0;
    std::vector<std::string> urls;
};

class FileOperationsContentTest : public FileContentFixture {
protected:
    // Records every outcome event of the file (one listener for them all).
    void hear(FileObject* f, std::vector<Heard>* log, std::function<void()> after = {})
    {
        // The listener keeps the bare log pointer, so the caller's vector must outlive every event
        // the file may still deliver. The after callback is copied, but whatever it captured by
        // reference must live as long.
        TestListener* listener = scriptListener([this, log, after](EventObject* e) {
                Heard h;
                h.type = EventClassesFixture::text(e->get_type());
                // Other event types leave errorId at 0, which lets a table row with error 0 be
                // compared with a "complete" event directly.
                if (h.type == "ioError")
                    h.errorId = static_cast<int32_t>(core->atomToNumber(toplevel->getPublicProperty(e, "errorID")));
                if (h.type == "directoryListing") {
                    auto* list = static_cast<ArrayObject*>(atomToObject(toplevel->getPublicProperty(e, "files")));
                    // A missing list leaves urls empty instead of being dereferenced. Reading each
                    // url goes through get, so delivering a listing also replaces lastError.
                    for (uint32_t i = 0; list && i < list->getLength(); ++i)
                        h.urls.push_back(utf8(get(atomToObject(list->getUintProperty(i)), "url")));
                }
                // The entry is stored before the callback runs, so a callback that starts more
                // work finds the current event already logged.
                log->push_back(h);
                if (after)
                    after();
        });
        // addEventListener is called directly here and not through asApplication, so the guard
        // supplies a method frame with the toplevel's code context until the function returns.
        MethodFrameGuard running(core, toplevel->codeContext());
        // Only these five types reach the log. An event of another type would go unnoticed, so an
        // empty log says nothing about it.
        for (const char* type : {"complete", "ioError", "directoryListing", "select", "cancel"}) {
            const Raised r = raised([&] { f->addEventListener(core->internConstantCString(type), listener, false, 0, false); });
            EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        }
    }
    std::string fileText(const std::string& at)
    {
        // Binary mode keeps the bytes exact for the comparisons. A file that cannot be opened
        // reads as an empty string, the same as an empty file.
        std::ifstream in(at, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

TEST_F(FileOperationsContentTest, ADaysNotesInTheStorageDirectory)
{
    // These three only name places in the storage directory. No step creates the notes folder by
    // itself; it is there once the stream has written into it.
    FileObject* today = inStorage("notes/today.txt");
    FileObject* copy = inStorage("notes/copy.txt");
    FileObject* notes = inStorage("notes");
    ASSERT_TRUE(today && copy && notes);
    // A megabyte of UTF-8 text, two- and three-byte characters among it.
    std::string line = "Tuesday: caf\xC3\xA9, \xE2\x82\xAC" "12, notes and more notes.\n";
    std::string megabyte;
    // Only whole lines are added, so no multi-byte character is cut. A line is 45 bytes, and 23301
    // of them make 1048545 bytes, the most that fits in 1048576.
    while (megabyte.size() + line.size() <= (1u << 20))
        megabyte += line;
    ScriptObject* stream = constructNamed("zinth.filesystem.FileStream", {});
    ASSERT_NE(stream, nullptr);
    // The three calls share one run, so an error from any of them shows up in r.
    Raised r = asApplication([&] {
        invoke(stream, "open", {today->toAtom(), str("write")});
        invoke(stream, "writeUTFBytes", {text(megabyte)});
        invoke(stream, "close");
    });
    ASSERT_FALSE(r.raised) << r.className << " " << r.id;
    // Comparing the whole content also shows that writeUTFBytes put no length in front of the
    // text.
    EXPECT_EQ(fileText(storage + "/notes/today.txt"), megabyte);

    std::vector<Heard> log;
    // The listener is attached before the copy starts, so its outcome cannot be missed.
    hear(today, &log);
    r = asApplication([&] { invoke(today, "copyToAsync", {copy->toAtom()}); });
    ASSERT_FALSE(r.raised) << r.className << " " << r.id;
    ASSERT_TRUE(finishBackgroundWork());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, "complete");
    EXPECT_EQ(fileText(storage + "/notes/copy.txt"), megabyte);

    std::vector<Heard> listing;
    hear(notes, &listing);
    r = asApplication([&] { invoke(notes, "getDirectoryListingAsync"); });
    ASSERT_FALSE(r.raised) << r.className << " " << r.id;
    ASSERT_TRUE(finishBackgroundWork());
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].type, "directoryListing");
    std::vector<std::string> urls = listing[0].urls;
    // Sorting makes the comparison independent of the order in which the directory is listed.
    std::sort(urls.begin(), urls.end());
    // The app-storage: scheme is the point here: entries that had lost the directory's kind would
    // show file: URLs.
    EXPECT_EQ(urls, (std::vector<std::string>{"app-storage:/notes/copy.txt", "app-storage:/notes/today.txt"}));

    // A move over an existing file without overwrite is the manager's error.
    const Raised refused = asApplication([&] { invoke(copy, "moveTo", {today->toAtom()}); });
    EXPECT_EQ(refused.className, "IOError");
    // Only the range is checked, so the test does not depend on which of these errors the manager
    // picks.
    EXPECT_GE(refused.id, 3000);
    EXPECT_LE(refused.id, 3014);
    EXPECT_EQ(fileText(storage + "/notes/copy.txt"), megabyte) << "the source stays";
    // True removes the folder with its contents; with false a full folder is refused, as the edge
    // rows show.
    r = asApplication([&] { invoke(notes, "deleteDirectory", {kTrueAtom}); });
    ASSERT_FALSE(r.raised) << r.className << " " << r.id;
    EXPECT_FALSE(std::filesystem::exists(storage + "/notes"));

    FileObject* climbing = newFile(text("app-storage:/../../etc"));
    ASSERT_NE(climbing, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(climbing->nativePath(), storage + "/etc");
    FileObject* made = fileOf(callOn(fileClass, "createTempFile", {}));
    ASSERT_NE(made, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(utf8(get(made, "url")).rfind("file:///", 0), 0u) << utf8(get(made, "url"));
    // A temporary file made this way is a plain File: not even kTemp is set, and the boundary
    // value below is 0.
    EXPECT_EQ(made->getSelectionFlags() & (kLocalStore | kTemp | kAppResource), 0u);
    EXPECT_EQ(made->getFileInfoValue(), 0u);
    EXPECT_TRUE(std::filesystem::is_regular_file(made->nativePath()));
    FileObject* folderMade = fileOf(callOn(fileClass, "createTempDirectory", {}));
    ASSERT_NE(folderMade, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_TRUE(std::filesystem::is_directory(folderMade->nativePath()));
    std::filesystem::remove(made->nativePath());
    std::filesystem::remove_all(folderMade->nativePath());
}

TEST_F(FileOperationsContentTest, CopiesAndMovesNeverReachIntoTheirOwnSubtree)
{
    writeFile("t/a/leaf", "leaf");
    writeFile("t/a/deep/more", "more");
    writeFile("t/file", "f");
    // The link gives t/a a second name, so t/link/b is really t/a/b. A check on path text alone
    // would miss that row.
    ASSERT_EQ(::symlink(path("t/a").c_str(), path("t/link").c_str()), 0);
    const struct Row {
        const char* name;
        const char* source;
        const char* destination;
        int32_t error;  // 0: done
    } rows[] = {
        {"into its own subfolder", "t/a", "t/a/b", 3014},
        {"into a deeper new folder", "t/a", "t/a/deep/x/y", 3014},
        {"through a link into itself", "t/a", "t/link/b", 3014},
        {"onto itself", "t/a", "t/a", 3014},
        {"onto its parent", "t/a/leaf", "t/a", 3014},
        {"a file below itself", "t/file", "t/file/x", 3014},
        {"a sibling that shares the name's start", "t/a", "t/ab", 0},
    };
    // All four operations run the same rows, so the rule has to hold alike for copies and moves,
    // synchronous or not.
    for (const char* operation : {"copyTo", "moveTo", "copyToAsync", "moveToAsync"}) {
        const bool async = std::string(operation).find("Async") != std::string::npos;
        // The last row guards the opposite mistake: "t/ab" begins with the characters of "t/a" but
        // is a sibling, so the comparison must go by whole components.
        for (const Row& row : rows) {
            const std::string what = std::string(operation) + " " + row.name;
            FileObject* source = newFile(text(path(row.source)));
            FileObject* destination = newFile(text(path(row.destination)));
            ASSERT_TRUE(source && destination) << what;
            // Each row has its own source, listener and log, so an event from an earlier row
            // cannot be counted here.
            std::vector<Heard> log;
            hear(source, &log);
            const Raised r = asApplication([&] { invoke(source, operation, {destination->toAtom()}); });
            if (async) {
                // The asynchronous form does not raise for a forbidden destination. The call
                // succeeds and 3014 arrives later as an "ioError" event, while the synchronous
                // form raises the same id as an IOError.
                ASSERT_FALSE(r.raised) << what << ": " << r.className << " " << r.id;
                ASSERT_TRUE(finishBackgroundWork()) << what;
                ASSERT_EQ(log.size(), 1u) << what;
                EXPECT_EQ(log[0].type, row.error ? "ioError" : "complete") << what;
                EXPECT_EQ(log[0].errorId, row.error) << what;
            } else {
                EXPECT_EQ(r.className, row.error ? "IOError" : "") << what;
                EXPECT_EQ(r.id, row.error) << what;
            }
            if (row.error) {
                // This path also covers the row through the link, since t/link/b would have been
                // written here.
                EXPECT_FALSE(std::filesystem::exists(path("t/a/b"))) << what << ": nothing written";
                EXPECT_FALSE(std::filesystem::exists(path("t/a/deep/x"))) << what;
                EXPECT_EQ(fileText(path("t/a/leaf")), "leaf") << what;
            } else {
                // Put back for the next operation.
                std::filesystem::remove_all(path("t/a"));
                // After a copy both folders exist, after a move only t/ab does; remove_all accepts
                // a missing path, so the same clean-up serves both. A t/ab left behind would make
                // the next operation meet an existing destination. The link needs no repair
                // because it holds the path and works again once t/a is back.
                std::filesystem::remove_all(path("t/ab"));
                writeFile("t/a/leaf", "leaf");
                writeFile("t/a/deep/more", "more");
            }
        }
    }
}

TEST_F(FileOperationsContentTest, TheOperationsEdgeRows)
{
    writeFile("edge/doomed", "d");
    writeFile("edge/full/inside", "i");
    writeFile("edge/plain", "p");
    FileObject* doomed = newFile(text(path("edge/doomed")));
    // Two deletions in a row: the second is refused; one from the first's
    // "complete" is accepted.
    std::vector<Heard> log;
    // Lets the listener start one more deletion only. Without it every "complete" would recreate
    // the file and delete it again without end.
    bool again = true;
    hear(doomed, &log, [&] {
        if (!again)
            return;
        again = false;
        // The first deletion has already removed the file, so the second needs a new one to work
        // on.
        writeFile("edge/doomed", "back");
        const Raised fromListener = asApplication([&] { invoke(doomed, "deleteFileAsync"); });
        EXPECT_FALSE(fromListener.raised) << fromListener.className << " " << fromListener.id;
    });
    ASSERT_FALSE(asApplication([&] { invoke(doomed, "deleteFileAsync"); }).raised);
    // No completion has been delivered between the two calls, so the first deletion still counts
    // as pending, even if the worker has already finished it.
    const Raised second = asApplication([&] { invoke(doomed, "deleteFileAsync"); });
    EXPECT_EQ(second.className, "IllegalOperationError");
    EXPECT_EQ(second.id, 2037);
    ASSERT_TRUE(finishBackgroundWork());
    // Returns at once when the first call has already drained the deletion started by the
    // listener.
    ASSERT_TRUE(finishBackgroundWork());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].type, "complete");
    EXPECT_EQ(log[1].type, "complete");
    EXPECT_FALSE(std::filesystem::exists(path("edge/doomed")));

    const struct Row {
        const char* name;
        // The bodies run later, inside asApplication, so the Files they need are made at that
        // point. newFile replaces lastError there, which is why the loop looks at the returned
        // Raised value instead.
        std::function<void()> body;
        const char* className;
        int32_t id;
    } rows[] = {
        {"deleteDirectory(false) of a full folder",
         [&] { invoke(newFile(text(path("edge/full"))), "deleteDirectory", {kFalseAtom}); }, "IOError", 3010},
        {"getDirectoryListing of a file", [&] { invoke(newFile(text(path("edge/plain"))), "getDirectoryListing"); },
         "IOError", 3007},
        {"getDirectoryListing of nothing",
         [&] { invoke(newFile(text(path("edge/missing"))), "getDirectoryListing"); }, "IOError", 3003},
        {"openWithDefaultApplication in the application directory",
         [&] { invoke(newFile(text("app:/assets/logo.png")), "openWithDefaultApplication"); },
         "IllegalOperationError", 3000},
        {"openWithDefaultApplication of the application directory itself",
         [&] { invoke(atomToObject(toplevel->getPublicProperty(fileClass, "applicationDirectory")),
                      "openWithDefaultApplication"); },
         "IllegalOperationError", 3000},
        {"openWithDefaultApplication of a missing file",
         [&] { invoke(newFile(text(path("edge/missing"))), "openWithDefaultApplication"); }, "IOError", 3003},
        {"openWithDefaultApplication without a path",
         [&] { invoke(newFile(kNullStringAtom), "openWithDefaultApplication"); }, "IllegalOperationError", 2037},
        {"copyTo a null destination", [&] { invoke(newFile(text(path("edge/plain"))), "copyTo", {kNullObjectAtom}); },
         "TypeError", 2007},
        {"copyToAsync without a path",
         [&] { invoke(newFile(kNullStringAtom), "copyToAsync", {newFile(text(path("x")))->toAtom()}); },
         "IllegalOperationError", 2037},
    };
    for (const Row& row : rows) {
        const Raised r = asApplication(row.body);
        EXPECT_EQ(r.className, row.className) << row.name;
        EXPECT_EQ(r.id, row.id) << row.name;
    }
    // The refused deleteDirectory(false) must leave the contents in place, and the deletion below
    // needs them there.
    EXPECT_TRUE(std::filesystem::exists(path("edge/full/inside")));
    ASSERT_FALSE(asApplication([&] { invoke(newFile(text(path("edge/full"))), "deleteDirectory", {kTrueAtom}); }).raised);
    EXPECT_FALSE(std::filesystem::exists(path("edge/full")));

    // The browse dialogs: "ioError" 3230 during the call, nothing after.
    for (const char* browse : {"browseForOpen", "browseForOpenMultiple", "browseForSave", "browseForDirectory"}) {
        FileObject* f = newFile(text(path("edge")));
        std::vector<Heard> heard;
        hear(f, &heard);
        const Raised r = asApplication([&] { invoke(f, browse, {str("Pick")}); });
        EXPECT_FALSE(r.raised) << browse;
        // Checked before anything is pumped, which shows that the event came from inside the call
        // itself.
        ASSERT_EQ(heard.size(), 1u) << browse;
        EXPECT_EQ(heard[0].type, "ioError") << browse;
        EXPECT_EQ(heard[0].errorId, 3230) << browse;
        ASSERT_TRUE(finishBackgroundWork());
        // One more pump gives a late "select" or "cancel" the chance to arrive before the log is
        // counted again.
        player->asyncManager()->pump(50);
        EXPECT_EQ(heard.size(), 1u) << browse << ": no select or cancel follows";
    }
}

TEST_F(FileOperationsContentTest, AThousandCancelsHeldByTheGate)
{
    // Even rounds cancel while the worker is held, before the work starts:
    // no event, and no copy. Odd rounds cancel after the worker finished
    // the work but before its completion is delivered: the copy is there,
    // still no event. The cancel is the compiled one over _cancel.
    writeFile("gate/source", "s");
    // The same two Files serve every round. If a cancel left work pending, the next copyToAsync
    // would be refused with 2037, as in the double deletion above.
    FileObject* source = newFile(text(path("gate/source")));
    FileObject* target = newFile(text(path("gate/target")));
    std::vector<Heard> log;
    hear(source, &log);
    BackgroundWorkManager* manager = workManager();
    for (int round = 0; round < 1000; ++round) {
        // Clears what an odd round copied, so that the check at the end of the round speaks for
        // this round alone. Removing a missing file is not an error.
        std::filesystem::remove(path("gate/target"));
        const bool beforeStart = round % 2 == 0;
        // The worker has to be held before the copy is queued, or it could start the work before
        // the cancel.
        if (beforeStart)
            manager->holdWorker();
        ASSERT_FALSE(asApplication([&] { invoke(source, "copyToAsync", {target->toAtom(), kTrueAtom}); }).raised)
            << round;
        if (!beforeStart) {
            // Waits for the worker without pumping, so the completion stays undelivered and the
            // cancel falls between the finished copy and its event.
            ASSERT_TRUE(manager->waitForPendingCompletions(1, 60000)) << round;
        }
        ASSERT_FALSE(asApplication([&] { invoke(source, "cancel"); }).raised) << round;
        // The File lets go of its work during the cancel itself, in even rounds while the worker
        // is still held.
        EXPECT_EQ(source->pendingWork(), nullptr) << round;
        // Releasing only after the cancel means the worker never sees this copy as wanted. The
        // release must come before finishBackgroundWork, which waits for the queue to empty.
        if (beforeStart)
            manager->releaseWorker();
        ASSERT_TRUE(finishBackgroundWork()) << round;
        // The log is never cleared, so one stray event from any round stops the test at the first
        // check that follows it.
        ASSERT_TRUE(log.empty()) << round << ": an event after cancel";
        // Round 0 is held and must leave no target; round 1 finished its copy before the cancel
        // and must leave one.
        ASSERT_EQ(std::filesystem::exists(path("gate/target")), !beforeStart) << round;
    }
    // The next work after all those cancels is heard once.
    ASSERT_FALSE(asApplication([&] { invoke(source, "copyToAsync", {target->toAtom(), kTrueAtom}); }).raised);
    // Round 999 is odd and leaves its target behind, so this last copy depends on the true passed
    // for overwriting.
    ASSERT_TRUE(finishBackgroundWork());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, "complete");
}

}  // namespace file_operations_content_test
}  // namespace tolvane
