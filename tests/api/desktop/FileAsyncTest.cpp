// The asynchronous File operations on the player's background worker: one
// pending work per File (a second call is 2037, a call from the first's
// listener is accepted), the events of each outcome (3014 onto an ancestor,
// 3003 for a missing folder, an empty listing of a plain file), a File that
// script let go still hearing its event, cancellation before, during and
// after the work (never an event after it), and eight Files running two
// hundred copies and listings each with random cancels.
#include "tests/api/desktop/DesktopFixture.h"

#include "api/filesystem/FileBackgroundWork.h"
#include "vm/gc/GC.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tolvane {
namespace file_async_test {

// Starts asynchronous File calls inside run(), pumps the player's messages with
// finishBackgroundWork(), then compares the recorded events and the disk with what each case
// expects. hear() puts one listener on a File and appends a Heard for each event, in the order of
// delivery, to a log the test owns. Tests that need a work to stay pending call holdWorker()
// before starting it and releaseWorker() before pumping, since a held work would keep
// finishBackgroundWork() waiting until its time limit. The last two tests leave the worker free
// and use random cancels to vary the moment at which a work is dropped.
struct Heard {
    std::string type;
    // Filled for ioError alone, so 0 in a table row means that no error event is expected.
    int32_t errorId = 0;
    // File names in the order the listing gave them; a test sorts them before comparing.
    std::vector<std::string> names;
};

class FileAsyncTest : public DesktopFixture {
protected:
    // Listens to the three outcomes of a File, recording each event.
    void hear(FileObject* f, std::vector<Heard>* log, std::function<void()> after = {})
    {
        // The log is captured as a pointer and must outlive every event of the File, while the
        // callback is copied because the listener lives on after hear() returns.
        TestListener* l = listener([this, log, after](EventObject* e) {
            Heard h;
            h.type = text(e->get_type());
            if (h.type == "ioError")
                h.errorId = intOf(toplevel->getPublicProperty(e, "errorID"));
            if (h.type == "directoryListing") {
                auto* files = static_cast<ArrayObject*>(atomToObject(toplevel->getPublicProperty(e, "files")));
                for (uint32_t i = 0; files && i < files->getLength(); ++i)
                    h.names.push_back(static_cast<FileObject*>(atomToObject(files->getUintProperty(i)))->fileName());
            }
            // Recorded before the callback runs, so the callback already finds this event counted
            // in the log.
            log->push_back(h);
            if (after)
                after();
        });
        // The same listener takes all three types, so an event of the wrong kind also lands in the
        // log and breaks the size checks instead of passing unseen.
        for (const char* type : {"complete", "ioError", "directoryListing"})
            listen(f, type, l);
    }
    int32_t intOf(Atom value) { return static_cast<int32_t>(core->atomToNumber(value)); }
    BackgroundWorkManager* manager() { return player->backgroundWork(); }
};

// The rows share one source file and depend on their order: the copies leave it in place, the
// fourth row moves it away, and the fifth then finds it missing and expects 3003.
TEST_F(FileAsyncTest, EachOutcomeArrivesAsItsEvent)
{
    writeFile("tree/sub/leaf", "leaf");
    writeFile("plain", "p");
    struct Row {
        const char* name;
        std::function<void(FileObject*)> start;
        const char* type;
        int32_t errorId;
    };
    // Both 3014 rows pass true for overwrite, which shows that permission to replace the
    // destination does not lift the containment rule.
    const std::vector<Row> rows = {
        {"copy", [&](FileObject* f) { f->copyToAsync(fileIn("copied/leaf"), false); }, "complete", 0},
        {"copy onto its parent", [&](FileObject* f) { f->copyToAsync(fileIn("tree/sub"), true); }, "ioError", 3014},
        {"copy onto itself", [&](FileObject* f) { f->copyToAsync(fileIn("tree/sub/leaf"), true); }, "ioError", 3014},
        {"move", [&](FileObject* f) { f->moveToAsync(fileIn("moved/leaf"), false); }, "complete", 0},
        {"move of a missing source", [&](FileObject* f) { f->moveToAsync(fileIn("x"), false); }, "ioError", 3003},
    };
    for (const Row& row : rows) {
        // A fresh log for each row, so that a size of 1 means exactly one event for this row's
        // operation.
        std::vector<Heard> log;
        FileObject* f = fileIn("tree/sub/leaf");
        if (std::string(row.name) == "move of a missing source")
            f = fileIn("tree/sub/leaf");
        hear(f, &log);
        const Thrown thrown = run([&] { row.start(f); });
        ASSERT_FALSE(thrown.raised) << row.name << ": " << thrown.message;
        ASSERT_TRUE(finishBackgroundWork()) << row.name;
        // Must stop the test on failure, because the checks below read log[0].
        ASSERT_EQ(log.size(), 1u) << row.name << consoleText();
        EXPECT_EQ(log[0].type, row.type) << row.name;
        EXPECT_EQ(log[0].errorId, row.errorId) << row.name;
        EXPECT_EQ(f->pendingWork(), nullptr);
    }
    EXPECT_EQ(readFile("copied/leaf"), "leaf");
    EXPECT_EQ(readFile("moved/leaf"), "leaf");
    EXPECT_FALSE(exists("tree/sub/leaf"));
}

// Later rows build on earlier ones: the refused removal leaves "doomed" for the recursive one, and
// once "plain" is in the trash the final delete finds nothing and expects 3003.
TEST_F(FileAsyncTest, ListingsAndRemovals)
{
    writeFile("dir/a", "1");
    writeFile("dir/b", "2");
    writeFile("plain", "p");
    writeFile("doomed/inside", "x");
    struct Row {
        const char* name;
        std::function<void(FileObject*)> start;
        const char* type;
        int32_t errorId;
        std::vector<std::string> names;
    };
    const std::vector<Row> rows = {
        {"dir", [](FileObject* f) { f->getDirectoryListingAsync(); }, "directoryListing", 0, {"a", "b"}},
        {"plain", [](FileObject* f) { f->getDirectoryListingAsync(); }, "directoryListing", 0, {}},
        {"missing", [](FileObject* f) { f->getDirectoryListingAsync(); }, "ioError", 3003, {}},
        {"doomed", [](FileObject* f) { f->deleteDirectoryAsync(false); }, "ioError", 3010, {}},
        {"doomed", [](FileObject* f) { f->deleteDirectoryAsync(true); }, "complete", 0, {}},
        {"plain", [](FileObject* f) { f->moveToTrashAsync(); }, "complete", 0, {}},
        {"plain", [](FileObject* f) { f->deleteFileAsync(); }, "ioError", 3003, {}},
    };
    for (const Row& row : rows) {
        std::vector<Heard> log;
        FileObject* f = fileIn(row.name, kLocalStore);
        hear(f, &log);
        ASSERT_FALSE(run([&] { row.start(f); }).raised) << row.name;
        ASSERT_TRUE(finishBackgroundWork());
        ASSERT_EQ(log.size(), 1u) << row.name;
        EXPECT_EQ(log[0].type, row.type) << row.name;
        EXPECT_EQ(log[0].errorId, row.errorId) << row.name;
        std::vector<std::string> names = log[0].names;
        // A folder's entries come in no fixed order, so the names are sorted to match the rows,
        // which are written in sorted order.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, row.names) << row.name;
    }
    EXPECT_FALSE(exists("doomed"));
    // SetUp() points XDG_DATA_HOME at the "data" folder inside the temporary folder, which is why
    // the trash can be read from there.
    EXPECT_EQ(readFile("data/Trash/files/plain"), "p");
}

TEST_F(FileAsyncTest, OneWorkAtATimeAndTheNextFromTheListener)
{
    writeFile("dir/a", "1");
    FileObject* f = fileIn("dir");
    std::vector<Heard> log;
    bool secondAccepted = false;
    // Starts another listing from the first event only. Without the size check each listing's
    // event would start one more, and the pumping would not come to an end.
    hear(f, &log, [&] {
        if (log.size() == 1)
            secondAccepted = !run([&] { f->getDirectoryListingAsync(); }).raised;
    });
    // Keeps the first listing from running, so the second call surely meets a File whose work is
    // still pending.
    manager()->holdWorker();
    ASSERT_FALSE(run([&] { f->getDirectoryListingAsync(); }).raised);
    // The refusal is thrown by the call itself; it does not arrive later as an ioError event, so
    // it adds nothing to the log.
    const Thrown second = run([&] { f->deleteDirectoryAsync(true); });
    EXPECT_EQ(second.id, 2037);
    EXPECT_EQ(second.className, "IllegalOperationError");
    manager()->releaseWorker();
    ASSERT_TRUE(finishBackgroundWork());
    EXPECT_TRUE(secondAccepted) << "the work is detached before its event";
    // One wait covers both listings, since finishBackgroundWork() returns only when the queue, the
    // running works and the pending completions are all at zero.
    EXPECT_EQ(log.size(), 2u);
    EXPECT_TRUE(exists("dir/a")) << "the refused delete never ran";
}

TEST_F(FileAsyncTest, AFileScriptLetGoStillHearsItsEvent)
{
    writeFile("kept", "k");
    std::vector<Heard> log;
    {
        // Constructed directly, because fileIn() passes its File through the fixture's keep(), and
        // this test needs one that the fixture does not hold.
        FileObject* f = nullptr;
        run([&] { f = static_cast<FileObject*>(toplevel->constructWithSignature(fileClassObject(), "s", path("kept").c_str())); });
        ASSERT_NE(f, nullptr);
        hear(f, &log);
        // The work has to remain pending through both collections below, otherwise they would not
        // test what it holds.
        manager()->holdWorker();
        ASSERT_FALSE(run([&] { f->copyToAsync(fileIn("copy"), false); }).raised);
    }
    // Nothing but the pending work holds the File now.
    gc->collect(false);
    gc->collect(false);
    manager()->releaseWorker();
    ASSERT_TRUE(finishBackgroundWork());
    // Exactly one event shows that the listener lived through the collections together with its
    // File.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, "complete");
    EXPECT_EQ(readFile("copy"), "k");
}

TEST_F(FileAsyncTest, AnUnheardErrorIsReportedAndAnUnheardCompletionIsNot)
{
    writeFile("present", "p");
    // Earlier output is dropped so that the emptiness check speaks for this delete alone.
    consoleText().clear();
    ASSERT_FALSE(run([&] { fileIn("present")->deleteFileAsync(); }).raised);
    ASSERT_TRUE(finishBackgroundWork());
    EXPECT_EQ(consoleText(), "");
    // No second clearing is needed: the console was just found empty, so whatever is there
    // afterwards comes from this delete.
    ASSERT_FALSE(run([&] { fileIn("absent")->deleteFileAsync(); }).raised);
    ASSERT_TRUE(finishBackgroundWork());
    EXPECT_NE(consoleText().find("IOErrorEvent"), std::string::npos) << consoleText();
    EXPECT_NE(consoleText().find("3003"), std::string::npos) << consoleText();
}

// Three phases share one File and one log. The log must stay empty through the two cancelled
// deletes, so the single entry at the end belongs to the third.
TEST_F(FileAsyncTest, ACancelledWorkNeverSendsAnEvent)
{
    // Held before the worker takes it: the work does nothing.
    writeFile("first", "1");
    std::vector<Heard> log;
    FileObject* f = fileIn("first");
    hear(f, &log);
    manager()->holdWorker();
    ASSERT_FALSE(run([&] { f->deleteFileAsync(); }).raised);
    run([&] { f->_cancel(); });
    // The cancel detaches the work at once, while the worker is still held, and this is what lets
    // the File accept a new operation.
    EXPECT_EQ(f->pendingWork(), nullptr);
    manager()->releaseWorker();
    ASSERT_TRUE(finishBackgroundWork());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(exists("first")) << "a work cancelled before it started does nothing";
    // Finished on the worker, its completion not yet delivered: the file
    // is gone, and still no event.
    ASSERT_FALSE(run([&] { f->deleteFileAsync(); }).raised);
    // Waits for the completion without pumping messages, which places the cancel exactly between
    // the deletion on disk and the delivery of its event.
    ASSERT_TRUE(manager()->waitForPendingCompletions(1, 60000));
    run([&] { f->_cancel(); });
    ASSERT_TRUE(finishBackgroundWork());
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(exists("first"));
    // A new work after a cancel is accepted and heard.
    writeFile("first", "again");
    ASSERT_FALSE(run([&] { f->deleteFileAsync(); }).raised);
    ASSERT_TRUE(finishBackgroundWork());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, "complete");
}

TEST_F(FileAsyncTest, AThousandCancelsRaceTheWorker)
{
    // The worker runs freely while the player's thread cancels right after
    // queueing, after a short pause, or not at all: a cancelled work never
    // sends its event, every other one sends exactly one.
    writeFile("source", "s");
    FileObject* f = fileIn("source");
    FileObject* target = fileIn("target");
    std::vector<Heard> log;
    hear(f, &log);
    // The fixed seed repeats the same sequence of choices in every run; only the timing between
    // the threads varies.
    std::mt19937 random(131);
    int expected = 0;
    for (int i = 0; i < 1000; ++i) {
        const size_t before = log.size();
        ASSERT_FALSE(run([&] { f->copyToAsync(target, true); }).raised) << i;
        // 0 cancels at once, 1 cancels after a pause of 0 to 199 microseconds, 2 lets the copy
        // finish.
        const int choice = static_cast<int>(random() % 3);
        if (choice == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
        if (choice != 2) {
            run([&] { f->_cancel(); });
            // Drained in every round, so a stray event is counted against the round that caused
            // it. With 12 events before, a cancelled round must still show 12 and an uncancelled
            // one 13.
            ASSERT_TRUE(finishBackgroundWork()) << i;
            EXPECT_EQ(log.size(), before) << i;
        } else {
            ++expected;
            ASSERT_TRUE(finishBackgroundWork()) << i;
            EXPECT_EQ(log.size(), before + 1) << i;
        }
    }
    EXPECT_EQ(static_cast<int>(log.size()), expected);
}

TEST_F(FileAsyncTest, EightFilesRunTwoHundredWorksEach)
{
    constexpr int kFiles = 8;
    constexpr int kWorks = 200;
    // The counters of one File. Cancelled works are included in started, and each work must end up
    // in either events or cancelled.
    struct Lane {
        FileObject* file = nullptr;
        FileObject* copy = nullptr;
        int started = 0;
        int cancelled = 0;
        int events = 0;
        int errors = 0;
    };
    // A fixed array, since the listeners refer to its elements and these must not move while works
    // are running.
    std::array<Lane, kFiles> lanes;
    std::mt19937 random(8);
    // Each lane starts its next work from the event of the last one; a
    // random cancel starts the next at once.
    std::function<void(Lane&)> startNext = [&](Lane& lane) {
        // The loop goes round only after a cancel, because no event will then come to start the
        // next work. Otherwise it returns and the listener calls it again.
        while (lane.started < kWorks) {
            // Even numbers copy and odd ones list, 100 of each per lane. The source is a plain
            // file, whose listing is empty but no error, so the error count can be held to 0.
            const int n = lane.started++;
            const Thrown thrown = run([&] {
                if (n % 2 == 0)
                    lane.file->copyToAsync(lane.copy, true);
                else
                    lane.file->getDirectoryListingAsync();
            });
            ASSERT_FALSE(thrown.raised) << thrown.message;
            // About one work in five falls through to the cancel below.
            if (random() % 5 != 0)
                return;
            run([&] { lane.file->_cancel(); });
            ++lane.cancelled;
        }
    };
    for (int i = 0; i < kFiles; ++i) {
        // Each source has its own length, for example 1003 bytes in lane 3, so a copy that came
        // from another lane would show by its size.
        writeFile("lanes/source" + std::to_string(i), std::string(1000 + i, 'x'));
        lanes[i].file = fileIn("lanes/source" + std::to_string(i));
        lanes[i].copy = fileIn("lanes/copy" + std::to_string(i));
        Lane& lane = lanes[i];
        // The index is captured by value because the loop variable is gone by the time events
        // arrive.
        TestListener* heard = listener([&, i](EventObject* e) {
            Lane& l = lanes[i];
            ++l.events;
            if (text(e->get_type()) == "ioError")
                ++l.errors;
            startNext(l);
        });
        for (const char* type : {"complete", "ioError", "directoryListing"})
            listen(lane.file, type, heard);
    }
    for (Lane& lane : lanes)
        startNext(lane);
    // Each next work is started while the last event is being delivered, so the wait does not take
    // a lane for finished between two works.
    ASSERT_TRUE(finishBackgroundWork(300));
    for (int i = 0; i < kFiles; ++i) {
        const Lane& lane = lanes[i];
        EXPECT_EQ(lane.started, kWorks) << i;
        // A cancelled work that still sent its event, or one that ended silently, would upset this
        // sum: 40 cancels must go with exactly 160 events.
        EXPECT_EQ(lane.events + lane.cancelled, kWorks) << i;
        EXPECT_EQ(lane.errors, 0) << i;
        EXPECT_EQ(lane.file->pendingWork(), nullptr) << i;
        // Work 198 is the last copy and may be cancelled; a copy left cut short by that would be
        // found here.
        EXPECT_EQ(readFile("lanes/copy" + std::to_string(i)).size(), 1000u + i) << i;
    }
}

}  // namespace file_async_test
}  // namespace tolvane
