// The compiled members of File that name files: the constructor's path or
// URL, the normalised native path, the three URL forms both ways (an
// authority other than localhost refused; "app:" and "app-storage:" bounded
// by their directory: a ".." above it stops at its root, a link out of it is
// refused), the
// directories and their kinds, resolution against a file with its redline,
// and relative paths between files.
#include "tests/library/api/FileContentFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace tolvane {
namespace file_class_test {

// Builds File objects as application content and checks the path, URL, flags and file info value
// each one ends up with. Most tests walk a table: a row's text goes through newFile or a property
// set, the outcome lands in lastError, and the stored path is compared with the row. Since
// newFile, get, set and callOn each replace lastError, an error has to be checked before the next
// of these calls. nativePathOf reads the object directly and leaves lastError alone.
class FileClassTest : public FileContentFixture {};

TEST_F(FileClassTest, TheConstructorNormalisesNativePaths)
{
    // A null nativePath marks a refused row, and error 0 means that nothing was raised.
    const struct Row {
        const char* given;
        const char* nativePath;  // null: refused
        int32_t error;
    } rows[] = {
        {"/a//b/./c/../d", "/a/b/d", 0}, {"/", "/", 0}, {"/..", "/", 0}, {"/x/y/", "/x/y", 0},
        {"", nullptr, 2004},             {"a/b", nullptr, 2004},          {"~/x", nullptr, 2004},
    };
    for (const Row& row : rows) {
        FileObject* f = newFile(text(row.given));
        EXPECT_EQ(lastError.id, row.error) << row.given;
        if (row.nativePath) {
            ASSERT_NE(f, nullptr) << row.given;
            EXPECT_EQ(nativePathOf(f), row.nativePath);
            EXPECT_EQ(utf8(get(f, "nativePath")), row.nativePath);
            // 0x0F holds none of the bits kLocalStore (16), kTemp (32) or kAppResource (64), which
            // is how a File without a special directory is told apart.
            EXPECT_EQ(f->getSelectionFlags(), 0x0Fu) << "a path set by content carries no kind";
        } else {
            EXPECT_EQ(lastError.className, "ArgumentError") << row.given;
        }
    }
    // Null differs from the empty string of the table: "" is refused with 2004, while null gives a
    // File that has no path yet. Setting nativePath to null afterwards is refused with 2007.
    FileObject* none = newFile(kNullStringAtom);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->hasPath());
    set(none, "nativePath", kNullStringAtom);
    EXPECT_EQ(lastError.id, 2007);
    EXPECT_EQ(get(fileClass, "separator"), str("/"));
    EXPECT_EQ(utf8(get(fileClass, "lineEnding")), "\n");
}

TEST_F(FileClassTest, FileUrlsNameTheirPaths)
{
    const struct Row {
        const char* url;
        const char* nativePath;  // null: refused with 2004
    } rows[] = {
        {"file:///x", "/x"},
        {"file://localhost/x", "/x"},
        {"FILE:///tmp/a%20b", "/tmp/a b"},
        {"file:///tmp/caf%C3%A9", "/tmp/caf\xC3\xA9"},
        {"file://server/x", nullptr},
        {"file:relative", nullptr},
        {"http://example.com/x", nullptr},
        {"nothing", nullptr},
    };
    for (const Row& row : rows) {
        // Each row starts from a File without a path, so hasPath() staying false shows that a
        // refused URL stored nothing.
        FileObject* f = newFile(kNullStringAtom);
        ASSERT_NE(f, nullptr);
        set(f, "url", text(row.url));
        if (!row.nativePath) {
            EXPECT_EQ(lastError.id, 2004) << row.url;
            EXPECT_FALSE(f->hasPath()) << row.url;
            continue;
        }
        EXPECT_FALSE(lastError.raised) << row.url << " " << lastError.className << " " << lastError.id;
        EXPECT_EQ(nativePathOf(f), row.nativePath) << row.url;
    }
    FileObject* spaced = newFile(text("/tmp/a b/c#1"));
    // The space and the "#" are escaped on the way out, but the slashes between components stay as
    // they are.
    EXPECT_EQ(utf8(get(spaced, "url")), "file:///tmp/a%20b/c%231");
    // The escaped dots of a file URL name what they say.
    FileObject* dots = newFile(text("file:///a/%2e%2e/%2e%2e/etc"));
    // The text decodes to /a/../../etc. The first ".." removes "a", the second is already at the
    // root and stays there, which leaves /etc.
    EXPECT_EQ(nativePathOf(dots), "/etc") << "decoded, then normalised as any native path";
}

TEST_F(FileClassTest, AppUrlsStayInsideTheApplicationDirectory)
{
    const struct Row {
        const char* url;
        std::string nativePath;  // empty: refused with 2004
    } rows[] = {
        {"app:/assets/logo.png", path("bundle/assets/logo.png")},
        {"APP:/assets/new.txt", path("bundle/assets/new.txt")},
        {"app:/", path("bundle")},
        {"app:/a%20b/c", path("bundle/a b/c")},
        {"app:/assets/../assets/logo.png", path("bundle/assets/logo.png")},
        // A ".." above the directory stops at its root, escaped or not.
        {"app:/../../etc", path("bundle/etc")},
        {"app:/a/%2e%2e/%2e%2e/etc", path("bundle/etc")},
        {"app:/assets%2F..%2F..%2Fetc", path("bundle/etc")},
        {"app:/escape/secret", ""},
        {"app:/escape", ""},
        {"app://localhost/assets/logo.png", path("bundle/assets/logo.png")},
        {"app://elsewhere/assets/logo.png", ""},
    };
    // Escapes are decoded before the components are walked. "assets%2F..%2F..%2Fetc" becomes
    // assets/../../etc: the first ".." returns to the bundle, the second stops there, and "etc" is
    // appended, giving bundle/etc.
    for (const Row& row : rows) {
        FileObject* f = newFile(text(row.url));
        // The "escape" rows are refused although their text never leaves the bundle, because the
        // link made in SetUp leads to "outside". Comparing path text alone would accept them.
        if (row.nativePath.empty()) {
            EXPECT_EQ(lastError.id, 2004) << row.url << " " << nativePathOf(f);
            EXPECT_EQ(lastError.className, "ArgumentError") << row.url;
            continue;
        }
        ASSERT_NE(f, nullptr) << row.url << " " << lastError.className << " " << lastError.id;
        EXPECT_EQ(nativePathOf(f), row.nativePath) << row.url;
        // 0x40 is kAppResource, added to the 0x0F that a plain path carries.
        EXPECT_EQ(f->getSelectionFlags(), 0x40u | 0x0Fu) << row.url;
        // The value is the length of the directory's own path, marking where the part below it
        // begins. For a bundle at /tmp/q/bundle it would be 13, whichever file below it is named.
        EXPECT_EQ(f->getFileInfoValue(), static_cast<uint32_t>(path("bundle").size())) << row.url;
    }
    // An existing File keeps what it had when a URL is refused.
    FileObject* kept = newFile(text("app:/assets/logo.png"));
    set(kept, "url", text("app:/escape/secret"));
    EXPECT_EQ(lastError.id, 2004);
    EXPECT_EQ(nativePathOf(kept), path("bundle/assets/logo.png"));
    // The URL is read last because get replaces the lastError checked above.
    EXPECT_EQ(utf8(get(kept, "url")), "app:/assets/logo.png");
}

TEST_F(FileClassTest, StorageUrlsAndTheStorageDirectory)
{
    FileObject* directory = fileOf(get(fileClass, "applicationStorageDirectory"));
    ASSERT_NE(directory, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(nativePathOf(directory), storage);
    // SetUp only composes the storage path as a string and does not create the directory.
    EXPECT_TRUE(std::filesystem::is_directory(storage)) << "made on the first read";
    EXPECT_EQ(utf8(get(directory, "url")), "app-storage:/");
    FileObject* spaced = newFile(text("app-storage:/a b.txt"));
    ASSERT_NE(spaced, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(nativePathOf(spaced), storage + "/a b.txt");
    EXPECT_EQ(utf8(get(spaced, "url")), "app-storage:/a%20b.txt");
    // 0x10 is kLocalStore, the storage counterpart of the application directory's 0x40.
    EXPECT_EQ(spaced->getSelectionFlags(), 0x10u | 0x0Fu);
    FileObject* upper = newFile(text("APP-STORAGE:/x"));
    EXPECT_EQ(nativePathOf(upper), storage + "/x");
    FileObject* climbing = newFile(text("app-storage:/../../etc"));
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(nativePathOf(climbing), storage + "/etc") << "the \"..\" components stop at the root";
    // Resolution below the directory stops at its root.
    FileObject* clamped = fileOf(callOn(directory, "resolvePath", {text("../../etc")}));
    // resolvePath and the URL form treat a climb differently: "../../etc" resolves to the
    // directory itself, while app-storage:/../../etc above keeps the last name and gives
    // storage/etc.
    EXPECT_EQ(nativePathOf(clamped), storage);
    // The clamped File keeps the kind and the boundary, so it is still a storage File and not a
    // plain path to the same place.
    EXPECT_EQ(clamped->getSelectionFlags(), directory->getSelectionFlags());
    EXPECT_EQ(clamped->getFileInfoValue(), directory->getFileInfoValue());
    FileObject* child = fileOf(callOn(directory, "resolvePath", {text("notes/today.txt")}));
    EXPECT_EQ(nativePathOf(child), storage + "/notes/today.txt");
    EXPECT_EQ(utf8(callOn(directory, "getRelativePath", {child->toAtom()})), "notes/today.txt");
    // Going upwards needs the second argument. Without it the answer is null; with true, the two
    // components notes/today.txt become "../..".
    EXPECT_EQ(callOn(child, "getRelativePath", {directory->toAtom()}), kNullStringAtom);
    EXPECT_EQ(utf8(callOn(child, "getRelativePath", {directory->toAtom(), kTrueAtom})), "../..");
    FileObject* outsider = newFile(text("/tmp"));
    // Even with true the answer is null, since /tmp carries 0x0F and the directory carries 0x10 as
    // well.
    EXPECT_EQ(callOn(directory, "getRelativePath", {outsider->toAtom(), kTrueAtom}), kNullStringAtom)
        << "files of different kinds are unrelated";
}

TEST_F(FileClassTest, TheDirectoriesCarryTheirKinds)
{
    FileObject* app = fileOf(get(fileClass, "applicationDirectory"));
    ASSERT_NE(app, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(nativePathOf(app), path("bundle"));
    EXPECT_EQ(utf8(get(app, "url")), "app:/");
    // The two pointers are compared, not the paths, which would be equal.
    EXPECT_NE(fileOf(get(fileClass, "applicationDirectory")), app) << "a new File on every read";
    const struct {
        const char* getter;
        std::string expected;
    } rows[] = {{"userDirectory", folder + "/home"},
                {"documentsDirectory", folder + "/home/Documents"},
                {"desktopDirectory", folder + "/home/Desktop"}};
    // These directories are plain paths without a boundary, so ".." from home/Documents really
    // reaches home, where the storage directory above would have stopped at itself.
    for (const auto& row : rows) {
        FileObject* f = fileOf(get(fileClass, row.getter));
        ASSERT_NE(f, nullptr) << row.getter;
        EXPECT_EQ(nativePathOf(f), row.expected) << row.getter;
        EXPECT_EQ(f->getSelectionFlags(), 0x0Fu) << row.getter;
        // Climbing out is free for these.
        EXPECT_EQ(nativePathOf(fileOf(callOn(f, "resolvePath", {text("..")}))),
                  row.expected.substr(0, row.expected.find_last_of('/')))
            << row.getter;
    }
    FileObject* absolute = fileOf(callOn(app, "resolvePath", {text("/etc/hosts")}));
    EXPECT_EQ(nativePathOf(absolute), "/etc/hosts");
    EXPECT_EQ(absolute->getSelectionFlags(), 0x0Fu) << "an absolute path leaves the kind behind";
    callOn(newFile(kNullStringAtom), "resolvePath", {text("x")});
    // Resolving against a File without a path raises 2037, not the 2004 of a malformed path.
    EXPECT_EQ(lastError.id, 2037);
}

}  // namespace file_class_test
}  // namespace tolvane
