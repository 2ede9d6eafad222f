// The file manager's whole-file helpers over real files in a temporary
// folder: whole reads with their two zero bytes, text files in their three
// encodings, log files, path resolution with its step limit and its
// containment check, the free-space guard of writes, and the clamps.
#include "player/foundation/platform/CoreFileManager.h"
#include "player/security/OSXFileManager.h"
#include "tests/player/core/TempFolder.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

namespace core_file_manager_test {

using core_test_files::TempFolder;

// Buffers returned by the file helpers belong to the caller and come from the system allocator of
// Krgc, so they have to go back through systemFree and not through delete.
struct FreeBuffer {
    void operator()(void* p) const { Krgc::systemFree(p); }
};

// A file whose reported size differs from what it delivers: it shrank (or
// grew) between the size query and the read.
class MisreportingFile final : public IZinthFileReadOnly {
public:
    // Takes over the file it wraps: destroying the wrapper destroys the real file too. A positive
    // delta makes the file look longer than it is, a negative one shorter.
    MisreportingFile(IZinthFileReadOnly* real, int64_t sizeDelta) : m_real(real), m_delta(sizeDelta) {}
    bool getPosition(int64_t* position) override { return m_real->getPosition(position); }
    bool getSize(int64_t* size) override
    {
        // A failed query is passed on before the delta is added, so the wrapper changes sizes only
        // and makes up no success.
        if (!m_real->getSize(size))
            return false;
        *size += m_delta;
        return true;
    }
    bool seek(int64_t offset, int origin, int64_t* at) override { return m_real->seek(offset, origin, at); }
    // Delivers the real bytes and the real count, which is what makes the reported size disagree
    // with the content.
    bool read(void* buffer, int32_t count, int32_t* got) override { return m_real->read(buffer, count, got); }
    const ZinthFileString& getPath() const override { return m_real->getPath(); }
    int32_t getLastError() const override { return m_real->getLastError(); }
    bool truncateAtPosition() override { return false; }

private:
    std::unique_ptr<IZinthFileReadOnly> m_real;
    int64_t m_delta;
};

// The real file manager with three points where a test can step in: the reported file size, the
// free space of the volume and the steps of path resolution. Each is off by default, so an object
// without settings behaves as OSXFileManager does.
class TestFiles : public OSXFileManager {
public:
    using OSXFileManager::OSXFileManager;
    IZinthFileReadOnly* openForRead(const ZinthFileString& path) override
    {
        IZinthFileReadOnly* file = OSXFileManager::openForRead(path);
        // A file that failed to open is returned as null and not wrapped, so callers still see the
        // failure.
        if (!file || sizeDelta == 0)
            return file;
        return new MisreportingFile(file, sizeDelta);
    }
    // Replaces both numbers together, so the ratio a test sets up does not depend on the disk it
    // runs on.
    bool getVolumeSpace(const ZinthFileString& path, double* freeBytes, double* totalBytes) override
    {
        if (!injectSpace)
            return OSXFileManager::getVolumeSpace(path, freeBytes, totalBytes);
        *freeBytes = freeSpace;
        *totalBytes = totalSpace;
        return true;
    }
    // Plays a path that needs a chosen number of steps to settle. The first stepsBeforeSettling
    // calls append a component, and the later ones leave the path as it is, which a caller sees as
    // the fixed point. It touches no files in this mode and reports success for each step.
    bool resolvePathStep(ZinthFileString& path, bool flag) override
    {
        if (stepsBeforeSettling < 0)
            return OSXFileManager::resolvePathStep(path, flag);
        ++steps;
        if (steps <= stepsBeforeSettling)
            path.appendPathCString("x");
        return true;
    }

    int64_t sizeDelta = 0;
    bool injectSpace = false;
    double freeSpace = 0;
    double totalSpace = 0;
    // A negative value means the real resolution; 0 is a path that is settled from the start.
    int stepsBeforeSettling = -1;
    // Counts over the whole life of the object and is not reset, so each resolution under test
    // needs a new TestFiles.
    int steps = 0;
};

// The returned size does not count the two zero bytes. Two are needed so that the buffer is also
// terminated when its content is read as 16-bit characters.
TEST(CoreFileManagerWholeFile, ReadsTheBytesWithTwoZeroBytesAfterThem)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The binary row passes its length, because its first byte is zero and the string would
    // otherwise be empty.
    const Case cases[] = {{"empty", ""}, {"text", "abc"}, {"binary", std::string("\0\xff\x01", 3)}};
    TempFolder folder;
    TestFiles files(folder.path().c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write(c.name, c.bytes);
        int32_t size = -1;
        std::unique_ptr<uint8_t, FreeBuffer> data(CoreFileManager::readWholeFile(&files, ZinthFileString(folder.file(c.name).c_str()), &size));
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(size, static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), c.bytes.size()), c.bytes);
        EXPECT_EQ(data.get()[size], 0);
        EXPECT_EQ(data.get()[size + 1], 0);
    }
    int32_t size = -1;
    EXPECT_EQ(CoreFileManager::readWholeFile(&files, ZinthFileString(folder.file("missing").c_str()), &size), nullptr);
    EXPECT_EQ(CoreFileManager::readWholeFile(&files, ZinthFileString(folder.path().c_str()), &size), nullptr)
            << "a folder is not a file";
}

// With ten bytes in the file, a delta of 5 promises 15 and the read comes up short, while -3
// promises 7 and leaves bytes over. Both must fail, so a caller gets neither a partly filled
// buffer nor a cut-off file.
TEST(CoreFileManagerWholeFile, AFileThatChangesSizeBetweenTheQueryAndTheReadFails)
{
    TempFolder folder;
    folder.write("data", "0123456789");
    for (int64_t delta : {int64_t{5}, int64_t{-3}}) {
        SCOPED_TRACE(delta);
        TestFiles files(folder.path().c_str());
        files.sizeDelta = delta;
        // Set to a value that is no size, so the check below can tell an untouched output from a
        // stored 0.
        int32_t size = -1;
        EXPECT_EQ(CoreFileManager::readWholeFile(&files, ZinthFileString(folder.file("data").c_str()), &size), nullptr);
        EXPECT_EQ(size, -1) << "no size is stored on failure";
    }
}

// The exactness is about the bytes asked for and not the file: 4 of the 6 bytes may be read,
// unlike with readWholeFile, where leftover bytes are a failure. Asking for 7 fails.
TEST(CoreFileManagerWholeFile, ReadExactlyNeedsEveryByte)
{
    TempFolder folder;
    folder.write("data", "abcdef");
    TestFiles files(folder.path().c_str());
    ZinthFileString path(folder.file("data").c_str());
    char buffer[16] = {};
    EXPECT_TRUE(CoreFileManager::readExactly(&files, path, buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_TRUE(CoreFileManager::readExactly(&files, path, buffer, 6));
    EXPECT_FALSE(CoreFileManager::readExactly(&files, path, buffer, 7)) << "a short read fails";
    EXPECT_FALSE(CoreFileManager::readExactly(&files, ZinthFileString(folder.file("none").c_str()), buffer, 1));
}

TEST(CoreFileManagerText, TextFilesOfEachEncodingArriveAsUtf8)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string utf8;
    };
    // The UTF-16 rows give their length because they contain zero bytes. Their mark decides the
    // byte order and is not part of the result. Without a mark the bytes are ASCII or the system
    // code page: 8E is an accented e in Mac Roman and gives the same two UTF-8 bytes as E9 does in
    // UTF-16.
    const Case cases[] = {
            {"utf8 mark", "\xEF\xBB\xBFhi", "hi"},
            {"utf16 little-endian", std::string("\xFF\xFEh\0i\0", 6), "hi"},
            {"utf16 big-endian", std::string("\xFE\xFF\0h\0i", 6), "hi"},
            {"utf16 beyond ascii", std::string("\xFF\xFE\xE9\0", 4), "\xC3\xA9"},
            {"plain ascii", "plain=1\n", "plain=1\n"},
            {"system code page", "\x8E", "\xC3\xA9"},
            {"empty", "", ""},
    };
    TempFolder folder;
    TestFiles files(folder.path().c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("text", c.bytes);
        // The text is compared as a C string, so the returned buffer must end in a zero byte, for
        // the empty file too.
        std::unique_ptr<char, FreeBuffer> text(readTextFileUtf8(&files, ZinthFileString(folder.file("text").c_str())));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text.get()), c.utf8);
    }
    EXPECT_EQ(readTextFileUtf8(&files, ZinthFileString(folder.file("missing").c_str())), nullptr);
}

// The steps build on each other in one folder: the refused write has to come first, while no log
// exists, and the appends follow on the empty file that mode 1 has created.
TEST(CoreFileManagerLogs, LogFilesGoToTheLogsFolderOfTheDocuments)
{
    TempFolder folder;
    TestFiles files(folder.path().c_str());
    const std::string log = "Documents/Logs/player.txt";

    EXPECT_FALSE(writeLogFile(&files, "player.txt", "", 0)) << "an empty text with mode 0 writes nothing";
    EXPECT_FALSE(folder.exists(log));
    EXPECT_TRUE(writeLogFile(&files, "player.txt", "", 1)) << "mode 1 creates the file";
    EXPECT_TRUE(folder.exists(log));
    EXPECT_EQ(folder.read(log), "");
    // Mode 0 appends: the two calls have to leave both texts in order, where mode 1 would keep
    // only the second.
    EXPECT_TRUE(writeLogFile(&files, "player.txt", "one ", 0));
    EXPECT_TRUE(writeLogFile(&files, "player.txt", "two", 0));
    EXPECT_EQ(folder.read(log), "one two");
    EXPECT_TRUE(writeLogFile(&files, "player.txt", "fresh", 1));
    EXPECT_EQ(folder.read(log), "fresh") << "mode 1 replaces";

    // A log name must be one plain file name. These climb out of the folder, name a folder,
    // contain a separator or are empty. Text and mode would both allow a write, so only the name
    // can be the reason for the refusal.
    for (const char* escape : {"../escaped.txt", "..", ".", "sub/file.txt", ""}) {
        SCOPED_TRACE(escape);
        EXPECT_FALSE(writeLogFile(&files, escape, "x", 1));
    }
    // The place the first name would reach from Documents/Logs if it were simply appended to the
    // folder.
    EXPECT_FALSE(folder.exists("Documents/escaped.txt"));

    OSXFileManager rootless;
    ZinthFileString path;
    EXPECT_FALSE(rootless.getLogsDirectory(path)) << "no documents directory without a root";
    EXPECT_FALSE(writeLogFile(&rootless, "player.txt", "x", 1));
}

TEST(CoreFileManagerSpace, WritesNeedMoreThanOnePerCentOfTheVolumeFree)
{
    struct Case {
        double freeBytes;
        bool written;
    };
    // One per cent of the 100000 bytes set below is 1000. Exactly 1000 free is refused and 1001 is
    // enough, so the comparison is strict.
    const Case cases[] = {{1000.0, false}, {1001.0, true}, {0.0, false}, {50000.0, true}};
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeBytes);
        TestFiles files(folder.path().c_str());
        files.injectSpace = true;
        files.freeSpace = c.freeBytes;
        files.totalSpace = 100000.0;
        ZinthFileString path(folder.file("guarded").c_str());
        EXPECT_EQ(appendToFile(&files, path, "data", 4, 1), c.written);
        EXPECT_EQ(folder.read("guarded"), c.written ? "data" : "") << "a refused write leaves the file untouched";
    }
}

TEST(CoreFileManagerPaths, ResolvingStopsAtAFixedPointOrAfterThirtySteps)
{
    struct Case {
        int changingSteps;
        bool resolved;
    };
    // The limit counts calls, and the last one is needed to see that nothing changes any more. 29
    // changing steps and one quiet step make 30 and succeed; after 30 changing steps no call is
    // left to confirm the fixed point.
    const Case cases[] = {{0, true}, {29, true}, {30, false}, {40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changingSteps);
        // A new object for each row, as the step counter starts at 0 only then. The root is not
        // used, because the replaced step works on the text alone.
        TestFiles files("/unused");
        files.stepsBeforeSettling = c.changingSteps;
        ZinthFileString path("/start");
        EXPECT_EQ(resolvePathFully(&files, path), c.resolved);
        std::string expected = "/start";
        // On success the path holds one added component for each changing step. On failure the
        // intermediate results must not reach the caller.
        if (c.resolved) {
            for (int i = 0; i < c.changingSteps; ++i)
                expected += "/x";
        }
        EXPECT_STREQ(path.utf8(), expected.c_str()) << "a path that never settles is left unchanged";
    }
}

TEST(CoreFileManagerPaths, PathsResolveThroughDotsAndLinksAndStayInsideTheirBase)
{
    TempFolder folder;
    OSXFileManager files(folder.path().c_str());
    std::filesystem::create_directories(folder.file("base/sub"));
    folder.write("outside/secret", "s");
    ASSERT_EQ(symlink(folder.file("outside").c_str(), folder.file("base/link").c_str()), 0);
    // The target is relative, so it has to be resolved against the folder holding the link, which
    // gives base/sub and not a path from the working directory.
    ASSERT_EQ(symlink("sub", folder.file("base/relative").c_str()), 0);
    ZinthFileString base(folder.file("base").c_str());

    struct Case {
        std::string path;
        bool inside;
        std::string resolved;
    };
    // The base counts as inside itself. The basement row begins with the same letters as the base
    // but is a sibling, so the containment check has to compare whole components and not a text
    // prefix. The components x and y do not exist, so dots are resolved without the file having to
    // be there.
    const Case cases[] = {
            {folder.file("base/sub/./x/../y"), true, folder.file("base/sub/y")},
            {folder.file("base//sub"), true, folder.file("base/sub")},
            {folder.file("base/relative"), true, folder.file("base/sub")},
            {folder.file("base"), true, folder.file("base")},
            {folder.file("base/sub/../../outside/secret"), false, ""},
            {folder.file("base/link/secret"), true, folder.file("base/link/secret")},
            {folder.file("base/link"), false, ""},
            {folder.file("basement"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ZinthFileString path(c.path.c_str());
        EXPECT_EQ(resolvePathWithin(&files, base, path), c.inside);
        // The path is both input and output: it holds the resolved form on success and exactly the
        // given text on a refusal.
        EXPECT_STREQ(path.utf8(), c.inside ? c.resolved.c_str() : c.path.c_str());
    }
    ZinthFileString relative("relative/path");
    EXPECT_FALSE(resolvePathFully(&files, relative)) << "only absolute paths resolve";
}

// Creates each missing level above the last component, here a and then a/b. A bare file name has
// no parent to create, and that is reported as false.
TEST(CoreFileManagerPaths, ParentDirectoriesAreCreatedWhenThePathHasOne)
{
    TempFolder folder;
    OSXFileManager files(folder.path().c_str());
    EXPECT_TRUE(createParentDirectory(&files, ZinthFileString(folder.file("a/b/c.txt").c_str())));
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("a/b")));
    EXPECT_FALSE(createParentDirectory(&files, ZinthFileString("file.txt")));
}

// Each clamp stores the nearest value in its range and returns true when it had to change the
// input. The ranges start at 0 for both, so negative values become 0 even where the output is
// signed. They differ at the top: 0x80000000 passes the first clamp unchanged and is cut to
// 0x7FFFFFFF by the second.
TEST(CoreFileManagerClamps, SizesNarrowOnlyThroughTheClamps)
{
    struct Case {
        int64_t value;
        uint32_t clamped32;
        bool flag32;
        int32_t saturated;
        bool flagSaturated;
    };
    const Case cases[] = {
            {-1, 0, true, 0, true},
            {0, 0, false, 0, false},
            {0x7FFFFFFF, 0x7FFFFFFF, false, 0x7FFFFFFF, false},
            {0x80000000, 0x80000000, false, 0x7FFFFFFF, true},
            {0xFFFFFFFF, 0xFFFFFFFF, false, 0x7FFFFFFF, true},
            {0x100000000, 0xFFFFFFFF, true, 0x7FFFFFFF, true},
            {INT64_MIN, 0, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Starts at 7, which no row expects, so a clamp that returns its flag but stores nothing
        // is noticed.
        uint32_t out32 = 7;
        int32_t out = 7;
        EXPECT_EQ(int64ToInt32Clamped(c.value, &out32), c.flag32);
        EXPECT_EQ(out32, c.clamped32);
        EXPECT_EQ(int64ToIntSaturated(c.value, &out), c.flagSaturated);
        EXPECT_EQ(out, c.saturated);
    }
}

}  // namespace core_file_manager_test
