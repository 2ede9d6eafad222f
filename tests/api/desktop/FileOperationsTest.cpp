// The File queries and synchronous operations on real files in a temporary
// folder: what exists and what it is, the listing with the parent's flags
// and redline, copy and move with their containment test (3014) and
// overwrite rules (3012), the removals and their ids (3003, 3006, 3007,
// 3010), the trash of the XDG rules, temporary files and the free space.
#include "tests/api/desktop/DesktopFixture.h"

#include "api/filesystem/FileTrash.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tolvane {
namespace file_operations_test {

// Sets up real files, runs File operations inside run(), and checks both the error each raises and
// what is left on disk. ioErrorOf() turns an operation into a number that can be compared, and
// listed() turns a listing into sorted paths. The results on disk are read through the fixture's
// own helpers and the standard library, not through the File under test. Nothing here needs
// pumping, as the outcome is known when run() returns. Within a test the steps often build on the
// files left by earlier ones, so their order matters.
class FileOperationsTest : public DesktopFixture {
protected:
    // The IOError id an operation raises (0: none).
    int32_t ioErrorOf(const std::function<void()>& operation)
    {
        const Thrown thrown = run(operation);
        if (!thrown.raised)
            return 0;
        // Another error class fails the test here, yet its id is still returned, so the caller's
        // comparison reports it as well.
        EXPECT_EQ(thrown.className, "IOError") << thrown.message;
        return thrown.id;
    }
    // Returns full paths, sorted because a folder's entries come in no fixed order. A null listing
    // gives an empty result, so the caller's comparison fails without a crash.
    std::vector<std::string> listed(ArrayObject* files)
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; files && i < files->getLength(); ++i)
            names.push_back(static_cast<FileObject*>(atomToObject(files->getUintProperty(i)))->nativePath());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileOperationsTest, QueriesAnswerWhatIsAtThePath)
{
    writeFile("plain.txt", "x");
    writeFile(".hidden", "x");
    writeFile("dir/child", "x");
    ASSERT_EQ(::symlink(path("plain.txt").c_str(), path("link").c_str()), 0);
    // The target is never created, which separates questions about the link itself from those
    // about what it points to.
    ASSERT_EQ(::symlink(path("missing").c_str(), path("dangling").c_str()), 0);
    const struct Row {
        const char* name;
        // For "dangling" the first is false and the last true: existence follows the link to its
        // missing target, while the link question looks at the path itself.
        bool exists, directory, hidden, link;
    } rows[] = {
        {"plain.txt", true, false, false, false}, {".hidden", true, false, true, false},
        {"dir", true, true, false, false},        {"link", true, false, false, true},
        {"dangling", false, false, false, true},  {"missing", false, false, false, false},
    };
    for (const Row& row : rows) {
        FileObject* f = fileIn(row.name);
        // The package flag starts as true and is expected false, so the answer has to come from
        // the call and not from the initial value.
        bool exists = false, directory = false, hidden = false, link = false, package = true;
        const Thrown thrown = run([&] {
            exists = f->_exists();
            directory = f->_isDirectory();
            hidden = f->_isHidden();
            link = f->_isSymbolicLink();
            package = f->_isPackage();
            EXPECT_EQ(f->get_icon(), nullptr);
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(exists, row.exists) << row.name;
        EXPECT_EQ(directory, row.directory) << row.name;
        EXPECT_EQ(hidden, row.hidden) << row.name;
        EXPECT_EQ(link, row.link) << row.name;
        EXPECT_FALSE(package) << row.name;
    }
    // Starts below zero, so a call that returned without a value would not pass the check for free
    // space.
    double space = -1;
    EXPECT_FALSE(run([&] { space = fileIn("plain.txt")->get_spaceAvailable(); }).raised);
    EXPECT_GT(space, 0);
    // A path whose volume cannot be asked: 0, not an error.
    EXPECT_FALSE(run([&] { space = file("/proc/nonexistent/deeper")->get_spaceAvailable(); }).raised);
    EXPECT_GE(space, 0);
    // Without a path: 2037 from the guard.
    FileObject* none = emptyFile();
    // Called through run() because the test looks at the id alone; ioErrorOf() would also demand
    // the class IOError.
    const Thrown noPath = run([&] { none->_exists(); });
    EXPECT_EQ(noPath.id, 2037);
}

TEST_F(FileOperationsTest, ListingsCarryTheParentsFlagsAndRedline)
{
    writeFile("store/a", "1");
    writeFile("store/b", "2");
    writeFile("store/sub/c", "3");
    // The flags and the redline of 7 both differ from the defaults of file(), so children made
    // with default values would be noticed.
    FileObject* directory = file(path("store"), kLocalStore, 7);
    ArrayObject* listing = nullptr;
    EXPECT_FALSE(run([&] { listing = directory->getDirectoryListing(); }).raised);
    // "store/sub" is listed but "store/sub/c" is not: a listing goes one level deep.
    EXPECT_EQ(listed(listing), (std::vector<std::string>{path("store/a"), path("store/b"), path("store/sub")}));
    for (uint32_t i = 0; listing && i < listing->getLength(); ++i) {
        auto* child = static_cast<FileObject*>(atomToObject(listing->getUintProperty(i)));
        // Works out as 0x10 | 0x0F = 0x1F, the parent's flag together with the low four bits that
        // every File path carries.
        EXPECT_EQ(child->getSelectionFlags(), kLocalStore | 0x0Fu);
        EXPECT_EQ(child->getFileInfoValue(), 7u);
    }
    // A trailing '/' is not doubled.
    EXPECT_FALSE(run([&] { listing = file(path("store") + "/")->getDirectoryListing(); }).raised);
    // Compares the whole path, so a doubled separator such as "store//a" would fail.
    EXPECT_EQ(listed(listing).front(), path("store/a"));
    // writeFile() creates the parent folders, so writing a file and unlinking it again leaves an
    // empty folder behind.
    writeFile("empty/.keep", "");
    ASSERT_EQ(::unlink(path("empty/.keep").c_str()), 0);
    EXPECT_FALSE(run([&] { listing = fileIn("empty")->getDirectoryListing(); }).raised);
    EXPECT_TRUE(listed(listing).empty());
    // The synchronous call raises 3007 for a plain file, whereas the asynchronous one answers with
    // an empty listing.
    EXPECT_EQ(ioErrorOf([&] { fileIn("store/a")->getDirectoryListing(); }), 3007);
    EXPECT_EQ(ioErrorOf([&] { fileIn("missing")->getDirectoryListing(); }), 3003);
}

TEST_F(FileOperationsTest, CopyAndMoveRefuseTheirOwnFolders)
{
    // The rows cover a source that is its own destination, a direct parent, a parent spelled with
    // "." and "..", and, for the empty name, the temporary folder several levels up.
    // "tree/./sub/../sub" resolves to "tree/sub", so comparing the paths as written would miss it.
    writeFile("tree/sub/leaf.txt", "leaf");
    const struct Row {
        const char* source;
        const char* destination;
    } rows[] = {{"tree", "tree"}, {"tree/sub", "tree"}, {"tree/sub/leaf.txt", "tree/sub"},
                {"tree/sub/leaf.txt", "tree/./sub/../sub"}, {"tree/sub/leaf.txt", ""}};
    for (const Row& row : rows) {
        FileObject* source = fileIn(row.source);
        FileObject* destination = *row.destination ? fileIn(row.destination) : file(folder);
        // Overwriting is allowed on purpose. The containment test has to come before the
        // destination is removed, since removing a folder that holds the source would destroy the
        // source too.
        EXPECT_EQ(ioErrorOf([&] { source->copyTo(destination, true); }), 3014) << row.source << " " << row.destination;
        EXPECT_EQ(ioErrorOf([&] { source->moveTo(destination, true); }), 3014) << row.source << " " << row.destination;
    }
    EXPECT_EQ(readFile("tree/sub/leaf.txt"), "leaf") << "nothing was touched";
    // A sibling whose name only begins like the source is no ancestor.
    EXPECT_EQ(ioErrorOf([&] { fileIn("tree/sub/leaf.txt")->copyTo(fileIn("tree/su"), false); }), 0);
    // As plain text "tree/su" is a prefix of "tree/sub/leaf.txt", so this copy succeeds only if
    // whole path components are compared.
    EXPECT_EQ(readFile("tree/su"), "leaf");
}

TEST_F(FileOperationsTest, OverwriteDecidesWhetherTheDestinationGoes)
{
    writeFile("a.txt", "new");
    writeFile("b.txt", "old");
    // The refused move must leave both files as they were, because the copies below still need
    // "a.txt" with its content "new".
    EXPECT_EQ(ioErrorOf([&] { fileIn("a.txt")->moveTo(fileIn("b.txt"), false); }), 3012);
    EXPECT_EQ(readFile("b.txt"), "old");
    EXPECT_EQ(ioErrorOf([&] { fileIn("a.txt")->copyTo(fileIn("b.txt"), false); }), 3012);
    EXPECT_EQ(ioErrorOf([&] { fileIn("a.txt")->copyTo(fileIn("b.txt"), true); }), 0);
    EXPECT_EQ(readFile("b.txt"), "new");
    // Takes "a.txt" away for good, which the later copy relies on to get 3003 for a missing
    // source.
    EXPECT_EQ(ioErrorOf([&] { fileIn("a.txt")->moveTo(fileIn("deep/er/c.txt"), false); }), 0);
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_EQ(readFile("deep/er/c.txt"), "new") << "the destination's folders are made";
    EXPECT_EQ(ioErrorOf([&] { fileIn("a.txt")->copyTo(fileIn("x.txt"), false); }), 3003);
    // Null and path-less destinations are refused before anything happens.
    const Thrown nullDestination = run([&] { fileIn("b.txt")->copyTo(nullptr, false); });
    // Not checked with ioErrorOf(), which accepts only IOError; here the id and the parameter's
    // name in the message are what count.
    EXPECT_EQ(nullDestination.id, 2007);
    EXPECT_NE(nullDestination.message.find("destination"), std::string::npos);
    const Thrown noPath = run([&] { fileIn("b.txt")->moveTo(emptyFile(), false); });
    EXPECT_EQ(noPath.id, 2037);
}

TEST_F(FileOperationsTest, RemovalsAnswerWithTheirIds)
{
    writeFile("full/one", "1");
    writeFile("plain", "p");
    writeFile("folder/.keep", "");
    ASSERT_EQ(::unlink(path("folder/.keep").c_str()), 0);
    // A folder with content is refused without the recursive flag, and the file inside must
    // survive the attempt.
    EXPECT_EQ(ioErrorOf([&] { fileIn("full")->deleteDirectory(false); }), 3010);
    EXPECT_TRUE(exists("full/one"));
    // The two kinds of mismatch have separate ids: 3006 for deleting a folder as a file, 3007 for
    // deleting a file as a folder.
    EXPECT_EQ(ioErrorOf([&] { fileIn("full")->deleteFile(); }), 3006);
    EXPECT_EQ(ioErrorOf([&] { fileIn("plain")->deleteDirectory(false); }), 3007);
    EXPECT_EQ(ioErrorOf([&] { fileIn("full")->deleteDirectory(true); }), 0);
    EXPECT_FALSE(exists("full"));
    // With the recursive flag a plain file is removed without error, while the same call with
    // false gave 3007 above.
    EXPECT_EQ(ioErrorOf([&] { fileIn("plain")->deleteDirectory(true); }), 0);
    EXPECT_FALSE(exists("plain"));
    EXPECT_EQ(ioErrorOf([&] { fileIn("folder")->deleteDirectory(false); }), 0);
    EXPECT_EQ(ioErrorOf([&] { fileIn("gone")->deleteFile(); }), 3003);
    // The recursive flag does not turn a missing path into a success.
    EXPECT_EQ(ioErrorOf([&] { fileIn("gone")->deleteDirectory(true); }), 3003);
    // createDirectory makes the missing folders; an existing one is fine.
    EXPECT_EQ(ioErrorOf([&] { fileIn("made/a/b")->createDirectory(); }), 0);
    // Repeating the call on the folder just made must raise nothing, so callers need not ask first
    // whether it exists.
    EXPECT_EQ(ioErrorOf([&] { fileIn("made/a/b")->createDirectory(); }), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path("made/a/b")));
}

TEST_F(FileOperationsTest, TheTrashKeepsTheItemAndItsDescription)
{
    writeFile("doomed.txt", "bytes");
    // Has the same file name as the first item but another folder, which forces a name collision
    // inside the trash.
    writeFile("again/doomed.txt", "more");
    writeFile("tree/x", "x");
    EXPECT_EQ(ioErrorOf([&] { fileIn("doomed.txt")->moveToTrash(); }), 0);
    EXPECT_FALSE(exists("doomed.txt"));
    EXPECT_EQ(ioErrorOf([&] { fileIn("doomed.txt")->moveToTrash(); }), 3003) << "a second call finds nothing";
    EXPECT_EQ(ioErrorOf([&] { fileIn("again/doomed.txt")->moveToTrash(); }), 0);
    EXPECT_EQ(ioErrorOf([&] { fileIn("tree")->moveToTrash(); }), 0);
    const std::string trash = FileTrash::trashFolder();
    EXPECT_EQ(trash, folder + "/data/Trash");
    EXPECT_EQ(readFile("data/Trash/files/doomed.txt"), "bytes");
    // The number follows the whole name, extension included, and begins at 2: "doomed.txt" becomes
    // "doomed.txt.2", and its description is "doomed.txt.2.trashinfo".
    EXPECT_EQ(readFile("data/Trash/files/doomed.txt.2"), "more") << "a taken name gets a number";
    EXPECT_EQ(readFile("data/Trash/files/tree/x"), "x");
    const std::string info = readFile("data/Trash/info/doomed.txt.trashinfo");
    // rfind() with position 0 returns 0 only if the text begins with the given string. The date
    // after it changes with each run and is left out of the comparison.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + path("doomed.txt") + "\nDeletionDate=", 0), 0u) << info;
    const std::string second = readFile("data/Trash/info/doomed.txt.2.trashinfo");
    // The description records where the item came from, not the numbered name it was given in the
    // trash.
    EXPECT_NE(second.find("Path=" + path("again/doomed.txt")), std::string::npos) << second;
    // The root is no item.
    EXPECT_NE(ioErrorOf([&] { file("/")->moveToTrash(); }), 0);
}

TEST_F(FileOperationsTest, TemporaryFilesAndFolders)
{
    String* first = nullptr;
    String* second = nullptr;
    String* directory = nullptr;
    EXPECT_FALSE(run([&] {
        first = fileClass()->_createTempFile();
        second = fileClass()->_createTempFile();
        directory = fileClass()->_createTempDirectory();
    }).raised);
    ASSERT_NE(first, nullptr);
    // Two calls in a row must not return the same path.
    EXPECT_NE(text(first), text(second));
    EXPECT_NE(text(first).find("ZinthTmp"), std::string::npos) << text(first);
    EXPECT_TRUE(std::filesystem::is_regular_file(text(first)));
    // The file is already created on disk, with no content, when its path is returned.
    EXPECT_EQ(std::filesystem::file_size(text(first)), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(text(directory)));
    // Removed by the test itself. std::filesystem::remove() deletes a folder only when it is
    // empty, which holds here because nothing was written into it.
    for (String* made : {first, second, directory})
        std::filesystem::remove(text(made));
}

TEST_F(FileOperationsTest, APathWithAZeroByteIsRefused)
{
    writeFile("a", "x");
    FileObject* f = emptyFile();
    // Read as a C string this path ends at the zero byte and names the existing file "a", so a
    // delete that ignored the rest would hit that file.
    const std::string withZero = path("a") + std::string(1, '\0') + "/etc/passwd";
    // Built with an explicit length, because file() goes through c_str() and would drop everything
    // from the zero byte on.
    f->setFileInfo(core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(withZero.data()),
                                           static_cast<int32_t>(withZero.size()), false),
                   kProgrammatic, 0);
    EXPECT_EQ(ioErrorOf([&] { f->deleteFile(); }), 3000);
    // The id alone would not show that the shortened path was left untouched, so the file is
    // checked as well.
    EXPECT_TRUE(exists("a"));
}

}  // namespace file_operations_test
}  // namespace tolvane
