// Paths at their edges, one table each: names holding "..", NUL bytes,
// 4,096-byte paths, bytes that are not UTF-8, decomposed (NFD) names handed
// back composed (NFC); and the conversions between paths, file URLs and
// colon-separated paths.
#include "platform/files/CTFileManager.h"
#include "tests/support/foundation/HostPathsForTests.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace file_path_test {

using Folder = OSXFileManager::Folder;

// "é" composed and decomposed.
const std::string kComposed = "caf\xC3\xA9";
// The plain letter e followed by the combining accent U+0301: six bytes against the five of the
// composed form. The two look the same but differ as byte strings, so the comparisons below can
// tell which form came back.
const std::string kDecomposed = "cafe\xCC\x81";

std::map<std::string, uint32_t> listNames(CoreFileManager& files, const std::string& folder)
{
    std::map<std::string, uint32_t> names;
    FileIteratorEntry entry;
    // The first entry arrives with the open call and the others through iteratorNext. When no
    // iterator is given the map is empty, and there is nothing to close.
    IFileIterator* iterator = files.openDirectoryIterator(ZinthFileString(folder.c_str()), entry);
    if (!iterator)
        return names;
    do {
        names[entry.path.utf8()] = entry.kind;
    } while (files.iteratorNext(iterator, entry));
    files.iteratorClose(iterator);
    return names;
}

TEST(FilePaths, NormalisationComposesValidTextAndKeepsOtherBytes)
{
    // The function works on strings with a length, so a NUL in the middle has to survive. That row
    // passes the length 3 itself, as the bare literal would end at the NUL and test only "a".
    // Composing can shorten the text: A with its ring goes from three bytes to two.
    struct Row {
        std::string in;
        std::string out;
    } rows[] = {
        {"plain/ascii", "plain/ascii"},
        {kDecomposed, kComposed},
        {kComposed, kComposed},
        {"A\xCC\x8A", "\xC3\x85"},            // A + ring above -> Å
        {"\xFF\xFE name", "\xFF\xFE name"},   // not UTF-8: kept byte for byte
        {"\xC3", "\xC3"},                     // cut sequence
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(OSXFileManager::normalizedNFC(row.in), row.out);
}

TEST(FilePaths, ListingsGiveComposedNamesAndKeepNamesThatAreNotUtf8)
{
    HostPathsForTests paths;
    CTFileManager files(0);
    const std::string folder = paths.root() + "/names";
    // The folder and its entries are made with the standard library, so the decomposed names go to
    // the file system without passing through the manager first.
    std::filesystem::create_directories(folder);
    const std::string raw = "\xFF\xFEraw.bin";
    // Each file holds its own name as content; reading the raw-named one below thus shows that the
    // right file was opened. The stream is a temporary, so the file is closed before the next one
    // is made.
    for (const std::string& name : {kDecomposed, raw, std::string("plain.txt"), std::string("..dots..")})
        std::ofstream(folder + "/" + name) << name;
    std::filesystem::create_directories(folder + "/sub" + kDecomposed);
    // Composition applies to folder names as well as file names, and the raw name is expected byte
    // for byte. "..dots.." is an ordinary name: dots have a meaning only when they are the whole
    // component.
    const std::map<std::string, uint32_t> expected = {
        {kComposed, 0}, {raw, 0}, {"plain.txt", 0}, {"..dots..", 0}, {"sub" + kComposed, 1}};
    EXPECT_EQ(listNames(files, folder), expected);
    // The name that is not UTF-8 still opens as listed.
    std::unique_ptr<IZinthFileReadOnly> file(files.openForReading(ZinthFileString((folder + "/" + raw).c_str())));
    ASSERT_NE(file, nullptr);
    char buffer[32];
    int32_t got = 0;
    ASSERT_TRUE(file->read(buffer, sizeof buffer, &got));
    // The buffer is not terminated by the read, so the text is cut to the count returned, here the
    // nine bytes of the raw name.
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), raw);
    // A canonical path of a decomposed name is stored composed.
    ZinthFileString canonical((folder + "/" + kDecomposed).c_str());
    // The path is rewritten in place: the argument is both input and result.
    ASSERT_TRUE(files.getCanonicalPath(canonical));
    EXPECT_EQ(std::string(canonical.utf8()), folder + "/" + kComposed);
    // The home directory of a decomposed home is handed back composed.
    CTFileManager rooted(0, (paths.root() + "/" + kDecomposed).c_str());
    ZinthFileString home;
    ASSERT_TRUE(rooted.getHomeDirectory(home));
    EXPECT_EQ(std::string(home.utf8()), paths.root() + "/" + kComposed);
}

// Names with "..", NUL and over-long paths: the system answers, the
// manager maps the answer and stays inside what it was given.
TEST(FilePaths, DotsNulsAndLongPathsFailCleanly)
{
    HostPathsForTests paths;
    CTFileManager files(0);
    const std::string base = paths.root() + "/base";
    std::filesystem::create_directories(base + "/inner");
    std::ofstream(base + "/inner/file") << "f";
    // Two different ways to be too long. This is one component of 4,096 bytes, while the path
    // built below has eight-letter components and exceeds the limit only as a whole. That path
    // grows by nine bytes a turn and so ends between 4,096 and 4,104 bytes.
    std::string longName(4096, 'a');
    std::string longPath = base;
    while (longPath.size() < 4096)
        longPath += "/abcdefgh";
    // In the second row the extra ".." components at the top stay at "/", since the root is its
    // own parent, so the path still reaches the file. "..." is a plain name that does not exist,
    // and its error differs from the one for over-long paths.
    struct Row {
        const char* name;
        std::string path;
        bool exists;
        int32_t openError;
    } rows[] = {
        {"dots inside", base + "/inner/../inner/file", true, 0},
        {"dots above the root", "/../../" + base.substr(1) + "/inner/file", true, 0},
        {"a name of dots", base + "/...", false, 3003},
        {"a 4,096-byte name", base + "/" + longName, false, 3000},
        {"a 4,096-byte path", longPath, false, 3000},
    };
    for (const Row& row : rows) {
        ZinthFileString path(row.path.c_str());
        EXPECT_EQ(files.exists(path), row.exists) << row.name;
        // Cleared after the exists call, so the code compared below belongs to the open alone. For
        // the rows that open, it also shows that success leaves the last error at 0.
        files.setLastError(0);
        std::unique_ptr<IZinthFileReadOnly> file(files.openForReading(path));
        EXPECT_EQ(file != nullptr, row.exists) << row.name;
        EXPECT_EQ(files.getLastError(), row.openError) << row.name;
    }
    files.setLastError(0);
    // Missing parents are made on the way down and are not taken back on failure: the call answers
    // false, yet the first "abcdefgh" level is there afterwards.
    EXPECT_FALSE(files.createDirectory(ZinthFileString(longPath.c_str())));
    EXPECT_EQ(files.getLastError(), 3000);
    // The deepest level that fits was made, nothing outside the base.
    EXPECT_TRUE(std::filesystem::is_directory(base + "/abcdefgh"));
    // A NUL that a URL's escape would put into a path is refused; a path
    // text ends at its first NUL.
    ZinthFileString out("unchanged");
    // A refused URL leaves the output as it was. The colon path conversion differs here: it
    // empties its output when it refuses.
    EXPECT_FALSE(files.fileURLToPath(ZinthFileString(("file://" + base + "/inner/file%00.txt").c_str()), out));
    EXPECT_STREQ(out.utf8(), "unchanged");
    ZinthFileString canonical((base + "/inner/../inner/./file").c_str());
    ASSERT_TRUE(files.getCanonicalPath(canonical));
    EXPECT_EQ(std::string(canonical.utf8()), base + "/inner/file");
    // Worked from the left: the ".." at the root is dropped, "a" is kept, "." is dropped, "b" is
    // kept, the empty component is dropped, "c" is taken away by the "..", and the trailing slash
    // goes.
    EXPECT_EQ(CTFileManager::standardizedPath("/../a/./b//c/../", ""), "/a/b");
    // A relative path has no root to stop at, so a ".." with no name before it is kept: the second
    // one cancels "a", while the first and the third remain.
    EXPECT_EQ(CTFileManager::standardizedPath("../a/../../b", ""), "../../b");
    // A "~" standing alone as the first component becomes the home given as second argument;
    // "~user" in the next check is left as text.
    EXPECT_EQ(CTFileManager::standardizedPath("~/x", "/home/u"), "/home/u/x");
    EXPECT_EQ(CTFileManager::standardizedPath("~user/x", "/home/u"), "~user/x");
}

TEST(FilePaths, PathsBecomeFileUrlsWithoutATrailingSlash)
{
    HostPathsForTests paths;
    CTFileManager files(0);
    struct Row {
        std::string path;
        std::string url;
    } rows[] = {
        {"/", "file://"},
        {"/a/b/", "file:///a/b"},
        {"/a b/c#d?e%f", "file:///a%20b/c%23d%3Fe%25f"},
        {"/x/" + kComposed, "file:///x/caf%C3%A9"},
        {"/keep/:@!$&'()*+,;=-._~", "file:///keep/:@!$&'()*+,;=-._~"},
        {"~/docs", "file://" + paths.path(Folder::Home) + "/docs"},
    };
    for (const Row& row : rows) {
        ZinthFileString url;
        ASSERT_TRUE(files.pathToFileURL(ZinthFileString(row.path.c_str()), url)) << row.path;
        EXPECT_EQ(std::string(url.utf8()), row.url) << row.path;
    }
}

TEST(FilePaths, FileUrlsBecomePathsWithTheirQuestionMarksKept)
{
    CTFileManager files(0);
    // This is not a strict inverse of the table above: a host is dropped, a "#" ends the path, and
    // a "%" without two hex digits after it stays as it is. A "?" is part of the name whether
    // written plainly or as "%3F", and text without the scheme passes through.
    struct Row {
        std::string url;
        std::string path;
    } rows[] = {
        {"file:///a/b.txt", "/a/b.txt"},
        {"file://host/a/b.txt", "/a/b.txt"},
        {"file:///what?.txt", "/what?.txt"},
        {"file:///a%20b/c%3Fd", "/a b/c?d"},
        {"file:///caf%C3%A9", "/" + kComposed},
        {"file:///space in name", "/space in name"},
        {"file:///frag#ment", "/frag"},
        {"/plain/path", "/plain/path"},
        {"file:///100%", "/100%"},
    };
    for (const Row& row : rows) {
        ZinthFileString path;
        ASSERT_TRUE(files.fileURLToPath(ZinthFileString(row.url.c_str()), path)) << row.url;
        EXPECT_EQ(std::string(path.utf8()), row.path) << row.url;
    }
}

TEST(FilePaths, ColonPathsBecomePosixPaths)
{
    // The part before the first colon is the volume and is dropped. A slash inside a component
    // becomes a colon, so "Volume:a/b:c" gives "/a:b/c" and the name does not split in two. Text
    // whose slash comes before its colon is taken as POSIX already. An empty component between
    // colons, "." and ".." are refused.
    struct Row {
        std::string in;
        bool ok;
        std::string out;
    } rows[] = {
        {"/already/posix", true, "/already/posix"},
        {"relative/posix:name", true, "relative/posix:name"},
        {"Volume:Users:me:file.txt", true, "/Users/me/file.txt"},
        {"Volume:folder:", true, "/folder"},
        {"Volume:", true, "/"},
        {"Volume:a/b:c", true, "/a:b/c"},
        {"Volume:cafe\xCC\x81", true, "/" + kComposed},
        {"Volume::up", false, ""},
        {"Volume:..:etc", false, ""},
        {"Volume:.:x", false, ""},
    };
    for (const Row& row : rows) {
        // Filled beforehand so that the refused rows, which expect an empty text, show that the
        // old value is cleared.
        ZinthFileString out("previous");
        EXPECT_EQ(OSXFileManager::colonPathToPosixPath(ZinthFileString(row.in.c_str()), out), row.ok) << row.in;
        EXPECT_EQ(std::string(out.utf8()), row.out) << row.in;
    }
    ZinthFileString out;
    ASSERT_TRUE(OSXFileManager::colonPathToPosixPath(ZinthFileString(":here:file"), out));
    char* cwd = ::getcwd(nullptr, 0);
    std::string current = cwd;
    std::free(cwd);
    // Checked outside the table because the result depends on where the process runs. A current
    // directory of "/" is replaced by nothing, otherwise the expected text would start with two
    // slashes.
    EXPECT_EQ(std::string(out.utf8()), (current == "/" ? std::string() : current) + "/here/file")
            << "a leading colon is the current directory";
}

}  // namespace file_path_test
