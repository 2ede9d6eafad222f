// The file manager's rules at their edges, one table each where the cases
// are alike: the system error numbers and the player error ids they become,
// open flags, the file object's position, size and free-space rules, unique
// names, copies onto existing destinations, links, the tree delete that
// never follows a link, and the device rows (hidden names, canonical paths,
// temporary files).
#include "platform/files/CTFileManager.h"
#include "player/security/FILEWrapper.h"
#include "tests/support/foundation/HostPathsForTests.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace file_manager_edge_test {

using Folder = OSXFileManager::Folder;

// A path that cannot be opened also gives an empty string, so comparing with "" does not prove
// that the file exists. The binary mode and the std::string keep embedded zero bytes, which the
// gap check in the seek test compares.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Missing parent folders are made first, and a file already there is replaced. The stream is a
// temporary, closed at the end of its statement, so the bytes are readable by the next line of the
// test.
void writeAll(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Google Test builds a new fixture for each test, so no last error carries over from one test to
// the next. The host paths are declared before the manager and are therefore built before it and
// destroyed after it.
class FileEdges : public ::testing::Test {
protected:
    // The plain string goes to the standard library and the system calls, while path() wraps the
    // same location for the manager. A test can thus prepare or check a file without going through
    // the code under test.
    std::string at(const std::string& relative) const { return paths.root() + "/" + relative; }
    ZinthFileString path(const std::string& relative) const { return ZinthFileString(at(relative).c_str()); }

    HostPathsForTests paths;
    CTFileManager files{0};
};

// Several numbers share one id: EINVAL, ELOOP and ENAMETOOLONG all give 3000. 2038 is the general
// answer, and 0 gets it too, so converting an errno of 0 does not mean "no error".
TEST(FileErrors, EverySystemErrorNumberMapsToItsPlayerErrorId)
{
    struct Row {
        int error;
        int32_t id;
    } rows[] = {
        {EPERM, 3006},   {ENOENT, 3003}, {EACCES, 3001},      {EBUSY, 3013},   {EEXIST, 3011},
        {ENOTDIR, 3007}, {EINVAL, 3000}, {ELOOP, 3000},       {ENAMETOOLONG, 3000}, {ENOSPC, 3004},
        {EDQUOT, 3004},  {EROFS, 3008},  {ENOTEMPTY, 3010},   {EISDIR, 2038},  {EIO, 2038},
        {EXDEV, 2038},   {0, 2038},
    };
    for (const Row& row : rows)
        EXPECT_EQ(OSXFileManager::errorFromErrno(row.error), row.id) << row.error;
}

// Real failures carry those ids out of the operations.
TEST_F(FileEdges, FailedOperationsReportTheirErrorIds)
{
    // The three fixtures serve different rows: "full" cannot be removed as an empty folder,
    // "plain" is both a name already taken and a file wrongly used as a folder, and "empty" is a
    // directory handed to the file delete.
    writeAll(at("full/file"), "x");
    writeAll(at("plain"), "p");
    std::filesystem::create_directories(at("empty"));
    // The operations are stored as lambdas so that none runs before the loop has cleared the last
    // error. Argument order matters when adding rows: createSymbolicLink takes the link's path
    // first and its target second, and renameFile takes the new name before the existing file.
    struct Row {
        const char* name;
        std::function<bool()> operation;
        int32_t id;
    } rows[] = {
        {"delete a missing file", [&] { return files.deleteFile(path("missing")); }, 3003},
        {"delete a directory as a file", [&] { return files.deleteFile(path("empty")); }, 2038},
        {"remove a folder that is not empty", [&] { return files.deleteEmptyDirectory(path("full")); }, 3010},
        {"link over an existing name", [&] { return files.createSymbolicLink(path("plain"), path("full")); }, 3011},
        {"a file used as a folder", [&] { return files.deleteFile(path("plain/inside")); }, 3007},
        {"a name too long", [&] { return files.deleteFile(path(std::string(300, 'n'))); }, 3000},
        {"times of a missing file", [&] { double c, m; return files.getFileTimes(path("missing"), &c, &m); }, 3003},
        {"hidden asked of a missing file", [&] { return files.isHidden(path("missing")); }, 3003},
        {"rename a missing file", [&] { return files.renameFile(ZinthFileString("other"), path("missing")); }, 3003},
        {"copy a missing source", [&] { return files.copyPath(path("missing"), path("copy"), false); }, 3003},
        {"delete a missing tree", [&] { return files.deleteDirectoryTree(path("missing")); }, 3003},
    };
    for (const Row& row : rows) {
        // Many rows expect 3003, so without this reset an operation that failed without reporting
        // anything could pass on the id left by the row before it.
        files.setLastError(0);
        EXPECT_FALSE(row.operation()) << row.name;
        EXPECT_EQ(files.getLastError(), row.id) << row.name;
    }
    // This call has no success flag. Zero is also the answer for a file that carries no creator
    // attribute, so a caller needs the last error to tell the two apart.
    EXPECT_EQ(files.getCreatorCode(path("missing")), 0u);
    EXPECT_EQ(files.getLastError(), 3003);
}

TEST_F(FileEdges, InvalidOpenFlagsOpenNothingAndLeaveTheLastErrorAlone)
{
    writeAll(at("file"), "abc");
    // The first three sets have neither of the two low bits. Each of 0x10 to 0x80 is refused
    // beside 0x01 alone. The last two contain a low bit that would be valid by itself, but add
    // 0x100 or 0x0C.
    for (int flags : {0x00, 0x04, 0x08, 0x10 | 0x01, 0x20 | 0x01, 0x40 | 0x01, 0x80 | 0x01, 0x100 | 0x03, 0x0C | 0x02}) {
        // 1234 is only a marker that no expected id uses. Finding it unchanged shows that a
        // refused flag set does not touch the error state, so a null result here comes without an
        // explanation in getLastError.
        files.setLastError(1234);
        EXPECT_EQ(files.openWithFlags(path("file"), flags), nullptr) << flags;
        EXPECT_EQ(files.getLastError(), 1234) << flags;
        EXPECT_FALSE(CoreFileManager::isFlagSetValid(flags)) << flags;
    }
    // The high bits are accepted once 0x02 is present: 0x72 is 0x40, 0x20, 0x10 and 0x02 together,
    // and 0xF3 is all four high bits with both low ones.
    for (int flags : {0x01, 0x02, 0x03, 0x12, 0x72, 0x93, 0xF3})
        EXPECT_TRUE(CoreFileManager::isFlagSetValid(flags)) << flags;

    EXPECT_EQ(files.openForReading(path("missing")), nullptr);
    EXPECT_EQ(files.getLastError(), 3003);
    std::filesystem::create_directories(at("folder"));
    // A folder is refused with 3006, the id EPERM has in the error table, and not with the 2038
    // listed there for EISDIR.
    EXPECT_EQ(files.openFile(path("folder"), 0x03), nullptr);
    EXPECT_EQ(files.getLastError(), 3006);
    // Starting from 7 makes the later 0 meaningful: the call has to write the size, not merely
    // return true.
    uint64_t size = 7;
    EXPECT_TRUE(files.getSizeByOpening(path("folder"), &size)) << "a directory measures 0";
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(files.getSizeByOpening(path("missing"), &size));
    ASSERT_TRUE(files.getSizeByOpening(path("file"), &size));
    EXPECT_EQ(size, 3u);
}

TEST_F(FileEdges, WritingModesReplaceOrKeepAndAppendingStartsAtPositionZero)
{
    writeAll(at("kept"), "old");
    writeAll(at("replaced"), "old");
    {
        // The second argument chooses between keeping the old bytes (0) and replacing them (1).
        // Both files live in this inner block so that they are closed before their contents are
        // read back.
        std::unique_ptr<IZinthFileAppendOnly> keep(files.openForWriting(path("kept"), 0));
        std::unique_ptr<IZinthFileAppendOnly> replace(files.openForWriting(path("replaced"), 1));
        ASSERT_NE(keep, nullptr);
        ASSERT_NE(replace, nullptr);
        auto* file = dynamic_cast<FILEWrapper*>(keep.get());
        ASSERT_NE(file, nullptr);
        int64_t position = -1;
        ASSERT_TRUE(file->getPosition(&position));
        EXPECT_EQ(position, 0) << "an appending open stands at 0 until written";
        // The logical position and the handle's position differ here: the object says 0 while the
        // handle already stands behind the 3 bytes of "old". After the first append they have met,
        // and the position is 3 + 3 = 6.
        EXPECT_EQ(file->handlePosition(), 3u);
        EXPECT_TRUE(keep->append("new", 3));
        EXPECT_TRUE(replace->append("new", 3));
        ASSERT_TRUE(file->getPosition(&position));
        EXPECT_EQ(position, 6);
    }
    EXPECT_EQ(readAll(at("kept")), "oldnew");
    EXPECT_EQ(readAll(at("replaced")), "new");
    // Writing creates a missing file (and a missing folder is an error).
    std::unique_ptr<IZinthFileAppendOnly> fresh(files.openForWriting(path("fresh"), 0));
    EXPECT_NE(fresh, nullptr);
    // A missing folder gives 2038 when opening for writing, although opening a missing file for
    // reading gives 3003. Callers cannot rely on 3003 for every absent path.
    EXPECT_EQ(files.openForWriting(path("no/such/folder/file"), 1), nullptr);
    EXPECT_EQ(files.getLastError(), 2038);
}

TEST_F(FileEdges, SeekingReadingAndWritingFollowTheLogicalPosition)
{
    // Nothing has created "data" yet, so this flag set must create the file as well as allow the
    // writing, seeking and reading that follow.
    std::unique_ptr<FILEWrapper> file(files.openWithFlags(path("data"), 0x13));
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("abcdef", 6));
    // Rows run in order on one file of 6 bytes, and an origin of 0 counts from where the previous
    // row ended. Origin 1 is the start and 0 the position, the reverse of SEEK_SET and SEEK_CUR.
    // For example, {-7, 2} aims at 6 - 7 = -1 and fails, {10, 2} reaches 16, and INT64_MAX from
    // the end would overflow and is refused.
    struct Row {
        int64_t offset;
        int origin;
        bool ok;
        int64_t position;
    } rows[] = {
        {2, 1, true, 2},      // from the start
        {1, 0, true, 3},      // from the position
        {-1, 2, true, 5},     // from the end
        {-7, 2, false, 0},    // before the start: 2038, position 0
        {4, 1, true, 4},      //
        {-5, 0, false, 0},    //
        {10, 2, true, 16},    // past the end is allowed
        {INT64_MAX, 2, false, 0},
        {3, 9, true, 3},      // an unknown origin counts from the position (0 after the failure)
    };
    for (const Row& row : rows) {
        int64_t now = -1;
        EXPECT_EQ(file->seek(row.offset, row.origin, &now), row.ok) << row.offset << " " << row.origin;
        EXPECT_EQ(now, row.position) << row.offset << " " << row.origin;
        // The file object keeps its own last error, and a successful seek clears it: the row after
        // the first failure expects 0 again, not the earlier 2038.
        EXPECT_EQ(file->getLastError(), row.ok ? 0 : 2038);
    }
    // A write past the end first fills the gap with zeros.
    int64_t now = 0;
    ASSERT_TRUE(file->seek(10, 1, &now));
    // The file ends at 6 and the position is 10, so 4 zero bytes go in before the "Z", making 11
    // in all. The content is read back while the file is still open, so the write must already
    // have reached it.
    ASSERT_TRUE(file->write("Z", 1));
    EXPECT_EQ(readAll(at("data")), std::string("abcdef") + std::string(4, '\0') + "Z");
    int64_t size = 0;
    ASSERT_TRUE(file->getSize(&size));
    EXPECT_EQ(size, 11);
    // Reading at the end answers true with nothing.
    char buffer[8];
    int32_t got = -1;
    EXPECT_TRUE(file->read(buffer, 8, &got));
    EXPECT_EQ(got, 0);
    // Reading 3 bytes from offset 1 leaves the position at 4. The truncation below cuts exactly
    // there, which is why "abcd" remains.
    ASSERT_TRUE(file->seek(1, 1, &now));
    ASSERT_TRUE(file->read(buffer, 3, &got));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), "bcd");
    // Cutting at the position.
    ASSERT_TRUE(file->truncateAtPosition());
    ASSERT_TRUE(file->getSize(&size));
    EXPECT_EQ(size, 4);
    EXPECT_EQ(readAll(at("data")), "abcd");
    EXPECT_TRUE(file->flush());
}

// A file manager whose volume reports the free space the test sets.
class SpaceFiles final : public OSXFileManager {
public:
    // Replacing this one query lets the test control the free-space rule without filling a disk.
    // With a total of 100000 bytes, one per cent is exactly 1000, so the limit falls on a whole
    // number.
    bool getVolumeSpace(const ZinthFileString&, double* freeBytes, double* totalBytes) override
    {
        *freeBytes = freeSpace;
        *totalBytes = 100000.0;
        return true;
    }
    double freeSpace = 0;
};

// The comparison is strict: 1000 free bytes out of 100000 are still refused and 1001 are enough.
// The rule covers write and append alike.
TEST_F(FileEdges, WritesNeedMoreThanOnePerCentOfTheVolumeFree)
{
    struct Row {
        double freeBytes;
        bool written;
    } rows[] = {{1000.0, false}, {999.0, false}, {1001.0, true}, {0.0, false}};
    for (const Row& row : rows) {
        SpaceFiles space;
        space.freeSpace = row.freeBytes;
        writeAll(at("guarded"), "keep");
        std::unique_ptr<FILEWrapper> file(space.openWithFlags(path("guarded"), 0x03));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->write("data", 4), row.written) << row.freeBytes;
        EXPECT_EQ(file->append("more", 4), row.written) << row.freeBytes;
        // Closing comes before the read. An allowed row overwrites "keep" with "data" from
        // position 0 and then adds "more"; a refused row must leave the old bytes whole, with
        // nothing cut or partly written.
        file.reset();
        EXPECT_EQ(readAll(at("guarded")), row.written ? "datamore" : "keep") << row.freeBytes;
    }
}

TEST_F(FileEdges, TheTemporaryFileGoesWhenItIsClosed)
{
    std::string name;
    {
        std::unique_ptr<IZinthFileReadWriteTemp> file(files.openTemporaryFile());
        ASSERT_NE(file, nullptr);
        name = file->getPath().utf8();
        // rfind with a start of 0 can match only at the beginning, so this is a prefix check; the
        // rest of the name is left open.
        EXPECT_EQ(name.rfind(paths.path(Folder::Temporary) + "/temp.", 0), 0u) << name;
        EXPECT_TRUE(file->write("scratch", 7));
        EXPECT_TRUE(std::filesystem::exists(name));
    }
    EXPECT_FALSE(std::filesystem::exists(name));
    ZinthFileString made;
    // Unlike the temporary file above, this one stays on disk: creating it is what reserves the
    // name, and the caller has to remove it.
    ASSERT_TRUE(files.makeTemporaryFileName(made));
    EXPECT_TRUE(std::filesystem::is_regular_file(made.utf8())) << "the name is taken by an empty file";
}

TEST_F(FileEdges, IteratingListsOneLevelAndAnEmptyFolderGivesNoIterator)
{
    std::filesystem::create_directories(at("empty"));
    std::filesystem::create_directories(at("one/sub/deeper"));
    FileIteratorEntry entry;
    // Opening already delivers the first entry, so a null iterator means there was nothing to
    // deliver. An empty folder and a missing one look the same by the return value.
    EXPECT_EQ(files.openDirectoryIterator(path("empty"), entry), nullptr);
    EXPECT_EQ(files.openDirectoryIterator(path("missing"), entry), nullptr);
    IFileIterator* iterator = files.openDirectoryIterator(path("one"), entry);
    ASSERT_NE(iterator, nullptr);
    // The entry holds the bare name and not the full path, so a caller has to join it to the
    // folder it listed.
    EXPECT_STREQ(entry.path.utf8(), "sub");
    EXPECT_EQ(entry.kind, 1u);
    EXPECT_FALSE(files.iteratorNext(iterator, entry)) << "the listing does not descend";
    // The iterator is a raw pointer and goes back to the manager through iteratorClose, even after
    // iteratorNext has answered false.
    files.iteratorClose(iterator);
}

TEST_F(FileEdges, UniqueNamesTakeTheFirstFreeNumber)
{
    std::filesystem::create_directories(at("unique"));
    // Files and directories share one series of numbers. Here 0 is taken by a file and 1 by a
    // directory, so the new file gets 2 and the directory made after it gets 3.
    writeAll(at("unique/ZinthTmp0"), "");
    std::filesystem::create_directories(at("unique/ZinthTmp1"));
    ZinthFileString made;
    ASSERT_TRUE(files.createUniqueFileIn(path("unique"), made));
    EXPECT_EQ(std::string(made.utf8()), at("unique/ZinthTmp2"));
    EXPECT_TRUE(std::filesystem::is_regular_file(made.utf8()));
    ASSERT_TRUE(files.createUniqueDirectoryIn(path("unique"), made));
    EXPECT_EQ(std::string(made.utf8()), at("unique/ZinthTmp3"));
    EXPECT_TRUE(std::filesystem::is_directory(made.utf8()));
    ASSERT_TRUE(files.createTempFile(made));
    EXPECT_EQ(std::string(made.utf8()), paths.path(Folder::Temporary) + "/ZinthTmp0");
    ASSERT_TRUE(files.createTempDirectory(made));
    EXPECT_EQ(std::string(made.utf8()), paths.path(Folder::Temporary) + "/ZinthTmp1");
    EXPECT_FALSE(files.createUniqueFileIn(path("missing"), made));
}

TEST_F(FileEdges, CopiesAndMovesNeverLandOnAnExistingDestination)
{
    struct Row {
        const char* name;
        bool move;
        bool overwrite;
        bool ok;
        int32_t id;
        std::string destination;
    } rows[] = {
        {"copy without overwrite", false, false, false, 3012, "old"},
        {"copy with overwrite", false, true, true, 0, "new"},
        {"move without overwrite", true, false, false, 3012, "old"},
        {"move with overwrite", true, true, true, 0, "new"},
    };
    // A refusal gives 3012, which is not in the errno table and differs from the 3011 of a rename
    // onto an existing name. Both files are rewritten for each row, because a successful move
    // takes the source away.
    for (const Row& row : rows) {
        writeAll(at("source"), "new");
        writeAll(at("target/file"), "old");
        files.setLastError(0);
        ZinthFileString target(path("target/file"));
        bool ok = row.move ? files.movePath(path("source"), target, row.overwrite)
                           : files.copyPath(path("source"), target, row.overwrite);
        EXPECT_EQ(ok, row.ok) << row.name;
        EXPECT_EQ(files.getLastError(), row.id) << row.name;
        EXPECT_EQ(readAll(at("target/file")), row.destination) << row.name;
        // The source may vanish only after a move that succeeded; a refused move must leave it
        // where it was.
        EXPECT_EQ(std::filesystem::exists(at("source")), !(row.move && row.ok)) << row.name;
        std::filesystem::remove_all(at("target"));
        std::filesystem::remove_all(at("source"));
    }
    // A whole folder is copied with its links as links; never into itself.
    writeAll(at("tree/a/b/file"), "deep");
    ASSERT_EQ(::symlink("a/b/file", at("tree/link").c_str()), 0);
    // The folder "copied" does not exist beforehand, so the copy also has to make the missing
    // parent of its destination.
    ASSERT_TRUE(files.copyPath(path("tree"), path("copied/tree"), false)) << files.getLastError();
    EXPECT_EQ(readAll(at("copied/tree/a/b/file")), "deep");
    EXPECT_TRUE(std::filesystem::is_symlink(at("copied/tree/link")));
    // The destination lies inside the source, where a recursive copy would meet its own output.
    // The refusal must come before the destination folder is created, as the next check shows.
    EXPECT_FALSE(files.copyPath(path("tree"), path("tree/a/inside"), false));
    EXPECT_FALSE(std::filesystem::exists(at("tree/a/inside"))) << "nothing is left half copied";
}

TEST_F(FileEdges, RenamingWithABareNameStaysInTheFilesFolder)
{
    writeAll(at("folder/old.txt"), "r");
    // A new name without a slash is taken relative to the folder of the file being renamed, not to
    // the working directory. A full path, as used further down, can move the file to another
    // folder.
    ASSERT_TRUE(files.renameFile(ZinthFileString("new.txt"), path("folder/old.txt")));
    EXPECT_EQ(readAll(at("folder/new.txt")), "r");
    writeAll(at("folder/other.txt"), "o");
    EXPECT_FALSE(files.renameFile(ZinthFileString("new.txt"), path("folder/other.txt"))) << "never over a file";
    EXPECT_EQ(files.getLastError(), 3011);
    EXPECT_EQ(readAll(at("folder/new.txt")), "r");
    ASSERT_TRUE(files.renameFile(path("moved.txt"), path("folder/other.txt"))) << "a path is the destination";
    EXPECT_EQ(readAll(at("moved.txt")), "o");
    EXPECT_FALSE(files.renameFile(ZinthFileString(), path("moved.txt")));
}

// The tree delete removes links, never what they point at.
TEST_F(FileEdges, DeletingATreeNeverFollowsALinkOutOfIt)
{
    writeAll(at("sibling/keep.txt"), "kept");
    writeAll(at("sibling/inner/deeper.txt"), "kept too");
    writeAll(at("tree/own.txt"), "gone");
    // One link is absolute and leads to a directory, the other is relative and leads to a file. A
    // delete that descended by following links would empty "sibling" through the first one.
    ASSERT_EQ(::symlink(at("sibling").c_str(), at("tree/to-sibling").c_str()), 0);
    ASSERT_EQ(::symlink("../sibling/keep.txt", at("tree/to-file").c_str()), 0);
    ASSERT_TRUE(files.deleteDirectoryTree(path("tree"))) << files.getLastError();
    EXPECT_FALSE(std::filesystem::exists(at("tree")));
    EXPECT_EQ(readAll(at("sibling/keep.txt")), "kept");
    EXPECT_EQ(readAll(at("sibling/inner/deeper.txt")), "kept too");
    // A link named as the tree goes itself; its target stays.
    ASSERT_EQ(::symlink(at("sibling").c_str(), at("alias").c_str()), 0);
    // The rule also holds for the path passed in: when it is itself a link to a directory, only
    // the link is removed.
    ASSERT_TRUE(files.deleteDirectoryTree(path("alias")));
    EXPECT_FALSE(std::filesystem::is_symlink(at("alias")));
    EXPECT_EQ(readAll(at("sibling/keep.txt")), "kept");
    ASSERT_TRUE(files.moveToTrash(path("sibling")));
    EXPECT_FALSE(std::filesystem::exists(at("sibling")));
}

TEST_F(FileEdges, LinksQuestionsAndTimes)
{
    writeAll(at("target.txt"), "t");
    // The target text is stored as given and read back unchanged, still relative; it is not turned
    // into a full path.
    ASSERT_TRUE(files.createSymbolicLink(path("link"), ZinthFileString("target.txt")));
    EXPECT_TRUE(files.isSymbolicLink(path("link")));
    EXPECT_FALSE(files.isSymbolicLink(path("target.txt")));
    ZinthFileString target;
    ASSERT_TRUE(files.readSymbolicLink(path("link"), target));
    EXPECT_STREQ(target.utf8(), "target.txt");
    // 1100 bytes exceed the 1,024 that readSymbolicLink accepts. The link is made by the system
    // call directly, and reading it must fail with 3000 and not return a shortened target.
    std::string longTarget(1100, 'x');
    ASSERT_EQ(::symlink(longTarget.c_str(), at("long").c_str()), 0);
    EXPECT_FALSE(files.readSymbolicLink(path("long"), target)) << "above 1,024 bytes";
    EXPECT_EQ(files.getLastError(), 3000);
    ASSERT_TRUE(files.deleteEmptyDirectory(path("link"))) << "a link goes with unlink";
    EXPECT_TRUE(std::filesystem::exists(at("target.txt")));

    EXPECT_EQ(files.getAccess(path("missing")), 0);
    EXPECT_EQ(files.getAccess(path("target.txt")), 3);
    writeAll(at(".hidden"), "h");
    EXPECT_TRUE(files.isHidden(path(".hidden")));
    EXPECT_FALSE(files.isHidden(path("target.txt")));
    double created = 0;
    double modified = 0;
    // The first element is the access time and the second the modification time. 1234567890 s and
    // 250000000 ns become 1234567890250 ms, which a double holds exactly, so the comparison below
    // can be for equality.
    struct timespec times[2] = {{1000000000, 0}, {1234567890, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("target.txt").c_str(), times, 0), 0);
    ASSERT_TRUE(files.getFileTimes(path("target.txt"), &created, &modified));
    EXPECT_EQ(modified, 1234567890250.0);
    EXPECT_GT(created, 0.0);
    double freeBytes = 0;
    double totalBytes = 0;
    ASSERT_TRUE(files.getVolumeSpace(path("target.txt"), &freeBytes, &totalBytes));
    EXPECT_GT(totalBytes, 0.0);
    double freeOnly = 0;
    ASSERT_TRUE(files.getFreeSpace(path("target.txt"), &freeOnly));
    EXPECT_GT(freeOnly, 0.0);
    EXPECT_FALSE(files.isPackage(path("target.txt")));
    EXPECT_FALSE(files.isBlackListed(path("target.txt")));
    EXPECT_FALSE(files.openWithDefaultApplication(path("target.txt")));
    EXPECT_TRUE(files.getNativePath(path("target.txt")).equals(path("target.txt")));
}

// The creator code and the downloaded mark are extended attributes; a file
// system without them keeps no mark.
TEST_F(FileEdges, CreatorCodesAndDownloadedMarksLiveInExtendedAttributes)
{
    writeAll(at("saved.bin"), "s");
    // Writing the attribute directly doubles as a probe for user attributes on this file system.
    // The four characters are read with the first as the highest byte: Z, N, T, H are 5A, 4E, 54,
    // 48, giving 0x5A4E5448.
    bool attributes = ::setxattr(at("saved.bin").c_str(), "user.zinth.creator", "ZNTH", 4, 0) == 0;
    std::string source;
    // Marking reports success even where the attribute cannot be kept, since this assertion runs
    // before the check for support. A true result therefore does not prove that a mark can be read
    // back; a missing file does give false.
    ASSERT_TRUE(files.setDownloadedStatus(path("saved.bin"), "", "https://example.test/x", true));
    if (!attributes) {
        EXPECT_EQ(files.getCreatorCode(path("saved.bin")), 0u);
        EXPECT_FALSE(files.getDownloadedStatus(path("saved.bin"), &source));
        GTEST_SKIP() << "the temporary file system keeps no user attributes";
    }
    EXPECT_EQ(files.getCreatorCode(path("saved.bin")), 0x5A4E5448u);
    ASSERT_TRUE(files.getDownloadedStatus(path("saved.bin"), &source));
    EXPECT_EQ(source, "https://example.test/x");
    ASSERT_TRUE(files.setDownloadedStatus(path("saved.bin"), "", "", false));
    EXPECT_FALSE(files.getDownloadedStatus(path("saved.bin"), &source));
    EXPECT_FALSE(files.setDownloadedStatus(path("missing"), "", "u", true));
}

TEST_F(FileEdges, CanonicalPathsTakeStoredNamesAndFollowOneLinkAStep)
{
    writeAll(at("Stored/Name.TXT"), "c");
    ASSERT_EQ(::symlink("Stored", at("relative-link").c_str()), 0);
    // Names match without regard to case and come back as stored on disk. In the second row the
    // doubled slash and "." drop out and "x/.." cancels, although no "x" exists. When a part is
    // missing, the call fails and the caller's path stays exactly as it was.
    struct Row {
        std::string path;
        bool ok;
        std::string result;
    } rows[] = {
        {at("stored/name.txt"), true, at("Stored/Name.TXT")},
        {at("STORED//./x/../Name.txt"), true, at("Stored/Name.TXT")},
        {at("Stored/Name.TXT/"), true, at("Stored/Name.TXT")},
        {at("stored/missing.txt"), false, at("stored/missing.txt")},
        {at("relative-link"), true, at("Stored")},
    };
    for (const Row& row : rows) {
        ZinthFileString canonical(row.path.c_str());
        EXPECT_EQ(files.getCanonicalPath(canonical), row.ok) << row.path;
        EXPECT_EQ(std::string(canonical.utf8()), row.result) << row.path;
    }
    ZinthFileString tilde("~/x/..");
    // The tilde becomes the home folder and "x/.." cancels, so the home folder itself is left,
    // with no trailing slash.
    ASSERT_TRUE(files.getCanonicalPath(tilde));
    EXPECT_EQ(std::string(tilde.utf8()), paths.path(Folder::Home));
    // The player's resolution repeats the step until it settles.
    ZinthFileString settled(at("relative-link/name.txt").c_str());
    // The link stands in the middle of this path, and it is kept: only the last name changes to
    // its stored spelling. A settled path can therefore still pass through a link.
    ASSERT_TRUE(resolvePathFully(&files, settled));
    EXPECT_EQ(std::string(settled.utf8()), at("relative-link/Name.TXT"));
}

}  // namespace file_manager_edge_test
