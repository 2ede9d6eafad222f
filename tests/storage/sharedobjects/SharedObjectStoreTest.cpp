// The store: data written by one player and read by the next, the file of an
// emptied object, migration from the legacy folder, the lookup, the storage
// limit (one table), the atomic replace under failing steps and a killed
// writer, folders that cannot be made, and the registry's service: per frame,
// at shut-down beside a worker writing other files, and 1,000 objects for
// 100 frames.
#include "SharedObjectTest.h"

#include "player/classic/serialize/WKScriptVariableParser.h"
#include "player/foundation/text/StringRep16.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;

// Fixture for the round trip through the disk. A test changes an object's data, sets m_dirty and
// flushes, directly or through the registry's service; a fresh registry over the same services
// then reads the file back, so a value seen there cannot come from the live object. The storage
// limit, the failing file steps and the aborting heap are switches on the shared services, which a
// test must set back before it goes on.
class SharedObjectStoreTest : public SharedObjectTest {
protected:
    // A saved object "game" with level = value, then the object.
    SharedObject* saved(double level) {
        // Asking again for a live object returns that same object, so a second call within a test
        // would overwrite its level and not make a new object.
        SharedObject* so = getLocal("game");
        set(dataOf(so), "level", num(level));
        so->m_dirty = true;
        EXPECT_TRUE(so->flush(0, false));
        return so;
    }
    // The level a new player reads back.
    double levelInNextPlayer() {
        SharedObjectRegistry next(services.get());
        // The address and name must be those of the object that was saved, because the file's path
        // is built from them.
        SharedObjectPaths p = paths(web("http://example.com/games/game.swf", "example.com"), "game");
        SharedObject* so = next.createLocal(p, web("http://example.com/games/game.swf", "example.com"), "game",
                                            newObject(), false);
        ScriptVariable* level = dataOf(so)->findVariableByCString("level");
        // -1 stands for a missing level, which is how a test sees that no data was found; saved
        // levels are therefore never negative.
        return level ? level->m_value.atom().numberValue() : -1;
    }
};

TEST_F(SharedObjectStoreTest, DataOutlivesThePlayer) {
    SharedObject* so = getLocal("game");
    ScriptObject* data = dataOf(so);
    set(data, "level", num(3));
    ScriptObject* list = player->keep(player->newArrayObject(0));
    for (int i = 0; i < 12800; ++i) {  // 12,800 numbers: 100 KB of values
        list->setVariable(player->internIndexName(i), num(i * 0.5), 0);
    }
    set(data, "list", atomOf(list));
    so->m_dirty = true;
    ASSERT_TRUE(so->flush(0, false));
    EXPECT_FALSE(so->m_dirty);
    // A successful flush records the file it wrote as the existing one; before that the field says
    // whether there was anything to load.
    EXPECT_EQ(so->m_existingFile, so->m_file);
    registry->service(SharedObjectRegistry::kServiceFlush);
    // The live object must be gone, or the next getLocal would return it and the file would never
    // be read.
    registry->destroyAll();

    SharedObject* again = getLocal("game");
    EXPECT_EQ(get(dataOf(again), "level").numberValue(), 3);
    ScriptObject* back = get(dataOf(again), "list").objectValue();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind(), ScriptObject::kKindArray);
    // Both ends, a neighbour and the middle are sampled. Halves are exact in binary, so 12799 must
    // give exactly 6399.5 and no tolerance is needed.
    for (int i : {0, 1, 6400, 12799}) {
        ScriptVariable* v = back->findVariable(player->internIndexName(i));
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->m_value.atom().numberValue(), i * 0.5);
    }
}

// Each flush sizes its image from the last one: data that grows well past
// it, shrinks, or grows by just past the room taken is still written whole,
// the file equal to an image built from nothing and read back by the next
// player.
TEST_F(SharedObjectStoreTest, ImagesLargerOrSmallerThanTheLastAreWrittenWhole) {
    SharedObject* so = getLocal("game");
    ScriptObject* data = dataOf(so);
    // The steps grow far past the last size, fall far below it, grow a little from 80,000 to
    // 90,100, repeat the same size and end with an empty string.
    const size_t textLengths[] = {10, 200000, 50, 80000, 90100, 90100, 0};
    int step = 0;
    for (size_t n : textLengths) {
        SCOPED_TRACE(n);
        // The letter changes with each step, so the two texts of 90,100 characters differ ("e",
        // then "f") and a file left over from the step before would be noticed.
        const std::string text(n, static_cast<char>('a' + step % 26));
        set(data, "text", player->string(text.c_str()));
        set(data, "level", num(++step));
        so->m_dirty = true;
        ASSERT_TRUE(so->flush(0, false));

        // A new writer knows nothing of earlier sizes, so its image is the reference for the one
        // flush wrote with a size guess.
        std::unique_ptr<WKScriptVariableParser> fresh(so->newWriter());
        bool empty = true;
        const uint32_t length = so->serialize(*fresh, &empty);
        ASSERT_FALSE(fresh->error());
        // Only the first length bytes belong to the image; the writer's buffer is not compared
        // beyond them.
        EXPECT_EQ(readBytes(so->m_file), Bytes(fresh->buffer(), fresh->buffer() + length));

        SharedObjectRegistry next(services.get());
        const SharedObjectContext c = web("http://example.com/games/game.swf", "example.com");
        SharedObject* back = next.createLocal(paths(c, "game"), c, "game", newObject(), false);
        EXPECT_EQ(get(dataOf(back), "level").numberValue(), step);
        const ScriptAtom readText = get(dataOf(back), "text");
        ASSERT_TRUE(readText.isStringType());
        // An empty string may come back with a null string pointer, which counts as length 0 in
        // the last step.
        EXPECT_EQ(static_cast<size_t>(readText.stringValue() ? readText.stringValue()->length() : 0), n);
        next.destroyAll();
    }
}

TEST_F(SharedObjectStoreTest, EmptiedObjectLosesItsFile) {
    SharedObject* so = saved(1);
    ASSERT_TRUE(std::filesystem::exists(so->m_file));
    // This was the only variable. An object without data is stored as no file at all, so the flush
    // below succeeds by deleting instead of writing.
    dataOf(so)->deleteVariable(name("level"));
    so->m_dirty = true;
    ASSERT_TRUE(so->flush(0, false));
    EXPECT_FALSE(std::filesystem::exists(so->m_file));
    EXPECT_EQ(so->m_existingFile, "");
    EXPECT_EQ(levelInNextPlayer(), -1);
}

TEST_F(SharedObjectStoreTest, LegacyFileIsMigrated) {
    // Under its raw (unescaped) legacy path only: read, rewritten at the new
    // place, deleted.
    const SharedObjectContext c = web("http://example.com/games/game.swf", "example.com");
    const std::string name = "caf\xC3\xA9";
    SharedObjectPaths p = paths(c, name);
    // The test needs a name whose raw and escaped paths differ, hence the accented letter;
    // otherwise the file would lie at both legacy places at once.
    ASSERT_NE(p.rawLegacyPath, p.legacyFile);
    const Bytes body = ImageBuilder().u32(0).str("level").u8(0).dbl(8).u8(0).out;
    writeBytes(p.rawLegacyPath, fileImage(3, name, body));
    SharedObject* so = getLocal(name, false, c);
    EXPECT_EQ(get(dataOf(so), "level").numberValue(), 8);
    EXPECT_FALSE(std::filesystem::exists(p.rawLegacyPath)) << "the legacy file goes";
    ASSERT_TRUE(std::filesystem::exists(so->m_file));
    // Migration writes the new file while the object is being created, so nothing is left for a
    // later flush.
    EXPECT_FALSE(so->m_dirty);
    // The image was built with 3, so a 4 here shows that the file was written afresh and not just
    // moved.
    EXPECT_EQ(readBytes(so->m_file)[11], 4) << "rewritten as version 4";
    registry->destroyAll();
    SharedObject* again = getLocal(name, false, c);
    EXPECT_EQ(get(dataOf(again), "level").numberValue(), 8);
    // A file at the legacy place under root 0 is the existing file; the
    // next flush writes under root 1.
    registry->destroyAll();
    // The migrated copy has to go first, so that the legacy place is the only one with a file.
    std::filesystem::remove(p.file);
    writeBytes(p.legacyFile, fileImage(4, name, body));
    SharedObject* legacy = getLocal(name, false, c);
    // Unlike the raw path, this file is used where it lies and not moved on opening; the object
    // keeps pointing at it until a flush succeeds.
    EXPECT_EQ(legacy->m_existingFile, p.legacyFile);
    EXPECT_EQ(get(dataOf(legacy), "level").numberValue(), 8);
    legacy->m_dirty = true;
    ASSERT_TRUE(legacy->flush(0, false));
    EXPECT_EQ(legacy->m_existingFile, p.file);
}

TEST_F(SharedObjectStoreTest, LookupBySecureFlag) {
    const SharedObjectContext secureMovie = web("https://example.com/g.swf", "example.com");
    SharedObject* plain = getLocal("x", false, secureMovie);
    EXPECT_EQ(getLocal("x", false, secureMovie), plain);
    EXPECT_EQ(getLocal("X", false, secureMovie), plain) << "keys compare without letter case";
    // The key has no mark for secure objects, so the plain and the secure "x" share one key and
    // only the flag keeps them apart.
    SharedObject* secure = getLocal("x", true, secureMovie);
    EXPECT_NE(secure, plain);
    EXPECT_EQ(secure->m_flags, SharedObject::kLocalCopy | SharedObject::kLocalOnly | SharedObject::kSecure);
    EXPECT_EQ(plain->m_flags, SharedObject::kLocalCopy | SharedObject::kLocalOnly);
    // Three of the four requests gave the same plain object, so only two are registered.
    EXPECT_EQ(registry->size(), 2u);
    EXPECT_EQ(registry->find(plain->m_key, nullptr, false, false), plain);
    const std::string uri = "rtmp://h/a";
    EXPECT_EQ(registry->find(plain->m_key, &uri, false, false), nullptr) << "a local object is no remote one";
    // An empty key matches nothing, even with objects registered.
    EXPECT_EQ(registry->find("", nullptr, false, false), nullptr);
    EXPECT_GT(secure->m_serial, plain->m_serial);
}

TEST_F(SharedObjectStoreTest, StorageLimit) {
    // -2 lets any size through and -1 refuses; other values are a limit in bytes, which the 400
    // characters exceed at 100 but not at 1 << 20 (1,048,576). Force writes past the limit. In the
    // last row the requested minimum of 2,000,000 is over the limit, so the flush is refused
    // although the data itself would fit.
    const struct {
        int32_t limit;
        double minimum;
        bool force;
        bool written;
    } cases[] = {
        {-2, 0, false, true},  {100, 0, false, false}, {-1, 0, false, false},
        {100, 0, true, true},  {1 << 20, 0, false, true}, {1 << 20, 2e6, false, false},
    };
    for (const auto& c : cases) {
        // The registry still holds the object from the round before, so each round gets the same
        // one and must leave it as if never saved.
        SharedObject* so = getLocal("limit");
        set(dataOf(so), "text", str(std::string(400, 'x').c_str()));
        so->m_dirty = true;
        services->storageLimit = c.limit;
        EXPECT_EQ(so->flush(c.minimum, c.force), c.written) << c.limit << " " << c.minimum;
        EXPECT_EQ(so->m_dirty, !c.written) << c.limit;
        EXPECT_EQ(std::filesystem::exists(so->m_file), c.written) << c.limit;
        // The expected limit request is checked only where the limit decides; a forced flush goes
        // ahead whatever the answer.
        if (!c.force) {
            EXPECT_EQ(services->limitAskedFor, "example.com");
        }
        services->storageLimit = -2;
        so->m_dirty = false;
        std::filesystem::remove(so->m_file);
        // The file was removed behind the object's back, so its record of an existing file is
        // cleared by hand. Removing a file that a refused round never wrote is no error.
        so->m_existingFile.clear();
    }
}

TEST_F(SharedObjectStoreTest, FailedStepsLeaveThePreviousFile) {
    SharedObject* so = saved(1);
    const Bytes before = readBytes(so->m_file);
    // Pointers to members let one loop switch on each failure in turn, in the order the steps run:
    // write, sync the file, rename, sync the folder.
    bool SwitchableFiles::*steps[] = {&SwitchableFiles::failWrite, &SwitchableFiles::failSyncFile,
                                      &SwitchableFiles::failRename, &SwitchableFiles::failSyncFolder};
    for (auto step : steps) {
        services->files.*step = true;
        set(dataOf(so), "level", num(2));
        so->m_dirty = true;
        EXPECT_FALSE(so->flush(0, false));
        EXPECT_TRUE(so->m_dirty) << "the data is still to be written";
        services->files.*step = false;
        // The temporary file sits beside the target with the last two letters replaced, so
        // "game.sol" is written as "game.sxx". A failed flush must not leave it behind.
        EXPECT_FALSE(std::filesystem::exists(so->m_file.substr(0, so->m_file.size() - 2) + "xx"));
        // The folder is synced after the rename, so when that step fails the new file is already
        // in place. The flush still reports failure, because the rename may not outlast a crash.
        if (step != &SwitchableFiles::failSyncFolder) {
            EXPECT_EQ(readBytes(so->m_file), before) << "the old file is whole";
            EXPECT_EQ(levelInNextPlayer(), 1);
        }
        set(dataOf(so), "level", num(1));
        // The failed flush left m_dirty set, so no new mark is needed. Writing level 1 again
        // restores the bytes in before, which the next step compares against.
        ASSERT_TRUE(so->flush(0, false));
    }
}

// A writer killed before or after its rename leaves the old or the new file.
TEST_F(SharedObjectStoreTest, KilledWriterLeavesOldOrNewFile) {
    SharedObject* so = saved(1);
    const Bytes before = readBytes(so->m_file);
    // Built by hand with level 2, so the file after the rename is compared with known bytes and
    // not with the output of the code under test.
    const Bytes after = fileImage(4, "game", ImageBuilder().u32(0).str("level").u8(0).dbl(2).u8(0).out);
    // Ends its own process with SIGKILL right before or right after the real rename. That signal
    // cannot be caught, so no destructor or clean-up code runs, much as in a sudden kill.
    class DyingFiles final : public SharedObjectFiles {
    public:
        explicit DyingFiles(bool beforeRename) : m_beforeRename(beforeRename) {}
        bool rename(const std::string& from, const std::string& to) override {
            if (m_beforeRename) {
                ::raise(SIGKILL);
            }
            const bool done = SharedObjectFiles::rename(from, to);
            ::raise(SIGKILL);
            return done;
        }

    private:
        bool m_beforeRename;
    };
    // The order matters: the first child must leave the old file, because the second one replaces
    // it for good.
    for (bool beforeRename : {true, false}) {
        const std::string target = so->m_file;
        // The child does the write and dies, while the parent lives on to look at the file.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            DyingFiles files(beforeRename);
            replaceFileAtomically(files, target, target + ".tmp", after.data(), after.size());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that got past the rename unharmed would leave through _exit with status 0 and
        // fail here, so a kill that never happened cannot pass unnoticed.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(readBytes(target), beforeRename ? before : after);
        // Killed before its rename, the child leaves its temporary file behind; after the rename
        // there is none, and removing a missing file is no error.
        std::filesystem::remove(target + ".tmp");
    }
    EXPECT_EQ(levelInNextPlayer(), 2);
}

TEST_F(SharedObjectStoreTest, FolderThatCannotBeMadeIsAFailedFlush) {
    SharedObject* so = getLocal("game");
    set(dataOf(so), "level", num(5));
    so->m_dirty = true;
    // A file where the domain folder should be: no user can make the folder.
    const std::string domainFolder = parentFolderOf(parentFolderOf(so->m_file));
    std::filesystem::create_directories(parentFolderOf(domainFolder));
    writeBytes(domainFolder, {1});
    EXPECT_FALSE(so->flush(0, false));
    // A failed flush keeps the mark, so a later flush tries again and the data is not forgotten.
    EXPECT_TRUE(so->m_dirty);
    std::filesystem::remove(domainFolder);
    // The superuser is not held back by permission bits, so this part would prove nothing when run
    // as root.
    if (::geteuid() != 0) {
        // A read-only storage root.
        std::filesystem::permissions(registry->root1(), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
        EXPECT_FALSE(so->flush(0, false));
        EXPECT_TRUE(so->m_dirty);
        // Write permission has to return before the last flush, which needs to create files below
        // this root.
        std::filesystem::permissions(registry->root1(), std::filesystem::perms::owner_all);
    }
    EXPECT_TRUE(so->flush(0, false));
    EXPECT_FALSE(so->m_dirty);
}

TEST_F(SharedObjectStoreTest, ServiceModes) {
    SharedObject* so = getLocal("game");
    set(dataOf(so), "level", num(6));
    so->m_dirty = true;
    registry->service(SharedObjectRegistry::kServiceFrame);
    EXPECT_TRUE(so->m_dirty) << "the frame service does not flush";
    services->aborting = true;
    registry->service(SharedObjectRegistry::kServiceFlush);
    EXPECT_TRUE(so->m_dirty) << "nothing is flushed while the heap aborts";
    services->aborting = false;
    registry->service(SharedObjectRegistry::kServiceFlush);
    EXPECT_FALSE(so->m_dirty);
    EXPECT_EQ(levelInNextPlayer(), 6);
    // A deferred close runs in the next service (closing flushes).
    set(dataOf(so), "level", num(7));
    so->m_dirty = true;
    so->m_deferredClose = true;
    registry->service(SharedObjectRegistry::kServiceFrame);
    EXPECT_FALSE(so->m_deferredClose);
    // The frame service left a dirty object alone above; here the close does the flush, so the
    // data is written without a flush service.
    EXPECT_FALSE(so->m_dirty);
    EXPECT_EQ(levelInNextPlayer(), 7);
    // Destroying the player's objects flushes what is left.
    set(dataOf(so), "level", num(9));
    so->m_dirty = true;
    // The object is gone after this call, so the last check goes through a fresh registry and no
    // longer touches so.
    registry->destroyAll();
    EXPECT_EQ(registry->size(), 0u);
    EXPECT_EQ(levelInNextPlayer(), 9);
}

TEST_F(SharedObjectStoreTest, ShutDownFlushBesideAWorkerWritingFiles) {
    for (int i = 0; i < 50; ++i) {
        SharedObject* so = getLocal("o" + std::to_string(i));
        set(dataOf(so), "i", num(i));
        so->m_dirty = true;
    }
    // Both counters are read by one thread while the other may write them, hence the atomics.
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    const std::string workerFolder = temp + "/worker";
    std::filesystem::create_directories(workerFolder);
    std::thread worker([&] {
        // The worker has its own file object and its own folder and never touches the registry,
        // which stays with the main thread.
        SharedObjectFiles files;
        const std::vector<uint8_t> bytes(4096, 7);
        // The second condition keeps the worker going until it has written once; without it a
        // quick shut-down could set stop before the first write, and the count check would fail.
        while (!stop.load() || written.load() == 0) {
            // Eight paths are used in turn, so from the ninth write on the worker replaces
            // existing files.
            const std::string path = workerFolder + "/f" + std::to_string(written.load() % 8);
            if (replaceFileAtomically(files, path, path + ".tmp", bytes.data(), bytes.size())) {
                ++written;
            }
        }
    });
    registry->service(SharedObjectRegistry::kServiceFlush);
    registry->destroyAll();
    // Set only after the flush and the destroy, so that the worker is free to write during the
    // whole shut-down.
    stop = true;
    worker.join();
    EXPECT_GT(written.load(), 0);
    SharedObjectRegistry next(services.get());
    for (int i = 0; i < 50; ++i) {
        const SharedObjectContext c = web("http://example.com/games/game.swf", "example.com");
        SharedObject* so = next.createLocal(paths(c, "o" + std::to_string(i)), c, "o" + std::to_string(i),
                                            newObject(), false);
        EXPECT_EQ(get(dataOf(so), "i").numberValue(), i);
    }
}

TEST_F(SharedObjectStoreTest, ThousandObjectsFlushedEachFrame) {
    std::vector<SharedObject*> objects;
    for (int i = 0; i < 1000; ++i) {
        objects.push_back(getLocal("o" + std::to_string(i)));
    }
    const double start = threadCpuSeconds();
    for (int frame = 0; frame < 100; ++frame) {
        // Ten objects change each frame.
        for (int k = 0; k < 10; ++k) {
            // Frame 0 changes objects 0 to 9 and frame 99 changes 990 to 999, so over the 100
            // frames each object changes exactly once.
            SharedObject* so = objects[static_cast<size_t>((frame * 10 + k) % 1000)];
            set(dataOf(so), "frame", num(frame));
            so->m_dirty = true;
        }
        registry->service(SharedObjectRegistry::kServiceFlush);
    }
    // CPU time of this thread is measured, not elapsed time, so a busy machine or a slow disk does
    // not fail the test. Creating the objects is left out, and the factor makes room for slower
    // sanitizer builds.
    EXPECT_LT(threadCpuSeconds() - start, 20.0 * kSanitizerSlowdown);
    for (SharedObject* so : objects) {
        EXPECT_FALSE(so->m_dirty);
    }
    registry->destroyAll();
    SharedObjectRegistry next(services.get());
    const SharedObjectContext c = web("http://example.com/games/game.swf", "example.com");
    SharedObject* last = next.createLocal(paths(c, "o999"), c, "o999", newObject(), false);
    // Object 999 is changed only in the last frame, so 99 shows that the final round of writes
    // reached the disk too.
    EXPECT_EQ(get(dataOf(last), "frame").numberValue(), 99);
}

}  // namespace
