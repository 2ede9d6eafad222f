// The File natives about paths: the separator and the character set, the
// standard directories below the player's application root (2014 when one
// cannot be made), file URLs and native paths both ways (spaces, '?', '%',
// non-ASCII names, the escaped ".." that decodes literally), the flags,
// redline and access checks of any FileReference, the root directories and
// the canonical path (letter case taken from the disk, a link loop given up
// after 30 passes).
#include "tests/api/desktop/DesktopFixture.h"

#include "player/foundation/text/CharsetTable.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace tolvane {
namespace file_path_natives_test {

class FilePathNativesTest : public DesktopFixture {
protected:
    std::string call(const std::function<String*()>& native, Thrown* raised = nullptr)
    {
        String* result = nullptr;
        const Thrown thrown = run([&] { result = native(); });
        if (raised)
            *raised = thrown;
        else
            EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        return thrown.raised ? "<raised>" : text(result);
    }
};

TEST_F(FilePathNativesTest, SeparatorAndCharacterSet)
{
    FileClass* cls = fileClass();
    EXPECT_EQ(call([&] { return cls->initSeparator(); }), "/");
    EXPECT_EQ(call([&] { return cls->initSeparator(); }), "/");
    const char* saved = std::getenv("LC_ALL");
    const std::optional<std::string> kept = saved ? std::optional<std::string>(saved) : std::nullopt;
    const struct {
        const char* locale;
        const char* charset;
    } rows[] = {{"en_US.UTF-8", "utf-8"}, {"de_DE.ISO-8859-1@euro", "iso-8859-1"}, {"C", "macintosh"},
                {"xx_XX.NOSUCHSET", "macintosh"}};
    for (const auto& row : rows) {
        ::setenv("LC_ALL", row.locale, 1);
        const std::string charset = call([&] { return cls->initSystemCharset(); });
        // The first name of the code page in the player's table.
        EXPECT_EQ(charset, row.charset) << row.locale;
        EXPECT_EQ(charsetTableLookup(player.get(), charset.c_str()), charsetTableLookup(player.get(), row.charset))
            << row.locale << " " << charset;
    }
    if (kept)
        ::setenv("LC_ALL", kept->c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

TEST_F(FilePathNativesTest, StandardDirectoriesLieBelowTheApplicationsRoot)
{
    FileClass* cls = fileClass();
    const std::string root = folder + "/home";
    EXPECT_EQ(call([&] { return cls->initUserDir(); }), root);
    EXPECT_EQ(call([&] { return cls->initDocumentsDir(); }), root + "/Documents");
    EXPECT_EQ(call([&] { return cls->initDesktopDir(); }), root + "/Desktop");
    EXPECT_EQ(call([&] { return cls->initAppDataDirRoot(); }), root + "/Library/Application Support");
    EXPECT_TRUE(exists("home/Documents"));
    // A root below a plain file cannot hold them: 2014.
    writeFile("blocker", "x");
    player->getApiFileManager()->setRootFolder(path("blocker/home").c_str());
    for (const auto& native : std::vector<std::function<String*()>>{[&] { return cls->initDocumentsDir(); },
                                                                    [&] { return cls->initDesktopDir(); },
                                                                    [&] { return cls->initAppDataDirRoot(); }}) {
        Thrown raised;
        call(native, &raised);
        EXPECT_EQ(raised.id, 2014);
        EXPECT_EQ(raised.className, "IllegalOperationError");
    }
}

TEST_F(FilePathNativesTest, UrlsAndPathsRoundTrip)
{
    FileClass* cls = fileClass();
    const struct Row {
        const char* path;
        const char* url;
    } rows[] = {
        {"/tmp/plain.txt", "file:///tmp/plain.txt"},
        {"/tmp/with space/a b.txt", "file:///tmp/with%20space/a%20b.txt"},
        {"/tmp/what?.txt", "file:///tmp/what%3F.txt"},
        {"/tmp/100%.txt", "file:///tmp/100%25.txt"},
        {"/tmp/caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC.txt", "file:///tmp/caf%C3%A9/%E6%97%A5%E6%9C%AC.txt"},
        {"/tmp/hash#1", "file:///tmp/hash%231"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(call([&] { return cls->urlFromPath(str(row.path)); }), row.url) << row.path;
        EXPECT_EQ(call([&] { return cls->pathFromUrl(str(row.url)); }), row.path) << row.url;
    }
    // A directory's URL loses its final '/', the root's too.
    EXPECT_EQ(call([&] { return cls->urlFromPath(str("/tmp/dir/")); }), "file:///tmp/dir");
    EXPECT_EQ(call([&] { return cls->urlFromPath(str("/")); }), "file://");
    EXPECT_EQ(call([&] { return cls->pathFromUrl(str("file://localhost/x/y")); }), "/x/y");
    // A literal '#' ends the path at its fragment.
    EXPECT_EQ(call([&] { return cls->pathFromUrl(str("file:///tmp/frag#ment")); }), "/tmp/frag");
    // An escape and a literal '?': the escape decoded, the '?' kept.
    EXPECT_EQ(call([&] { return cls->pathFromUrl(str("file:///tmp/a%20b?c")); }), "/tmp/a b?c");
    // Escaped dots decode to a literal "..": the path is what the URL names.
    EXPECT_EQ(call([&] { return cls->pathFromUrl(str("file:///a/%2e%2e/%2e%2e/etc")); }), "/a/../../etc");
    // A zero byte would cut the path: refused.
    Thrown raised;
    call([&] { return cls->pathFromUrl(str("file:///tmp/a%00/etc/passwd")); }, &raised);
    EXPECT_EQ(raised.id, 2037);
}

TEST_F(FilePathNativesTest, NativePathsFlagsRedlinesAndChecks)
{
    FileClass* cls = fileClass();
    FileObject* none = emptyFile();
    FileObject* stored = file("/tmp/stored", kLocalStore, 11);
    EXPECT_EQ(call([&] { return cls->_getNativePathFor(nullptr); }), "null");
    EXPECT_EQ(call([&] { return cls->_getNativePathFor(none); }), "null");
    EXPECT_EQ(call([&] { return cls->_getNativePath(nullptr); }), "null");
    EXPECT_EQ(call([&] { return cls->_getNativePathFor(stored); }), "/tmp/stored");
    EXPECT_EQ(call([&] { return cls->_getNativePath(stored); }), "/tmp/stored");
    uint32_t flags = 0;
    uint32_t redline = 0;
    EXPECT_FALSE(run([&] {
        flags = cls->_getFlagsFor(stored);
        redline = cls->_getRedlineFor(stored);
    }).raised);
    EXPECT_EQ(flags, kLocalStore | 0x0Fu);
    EXPECT_EQ(redline, 11u);
    // Null file references: TypeError 2007 naming the argument.
    const std::vector<std::function<void()>> nullChecks = {
        [&] { cls->_getRedlineFor(nullptr); }, [&] { cls->_getFlagsFor(nullptr); },
        [&] { cls->_checkPathAccessFor(nullptr); }, [&] { cls->_checkUpdateFor(nullptr); }};
    for (const auto& check : nullChecks) {
        const Thrown thrown = run(check);
        EXPECT_EQ(thrown.id, 2007);
        EXPECT_EQ(thrown.className, "TypeError");
        EXPECT_NE(thrown.message.find("fileReference"), std::string::npos) << thrown.message;
    }
    // Without a path every check is 2037; with a null argument the access
    // check is the read privilege (granted here).
    for (const auto& check : std::vector<std::function<void()>>{[&] { cls->_checkAccessFor(none); },
                                                                 [&] { cls->_checkPathAccessFor(none); },
                                                                 [&] { cls->_checkUpdateFor(none); },
                                                                 [&] { none->_getCanonicalPath(); }}) {
        const Thrown thrown = run(check);
        EXPECT_EQ(thrown.id, 2037);
        EXPECT_EQ(thrown.className, "IllegalOperationError");
    }
    EXPECT_FALSE(run([&] { cls->_checkAccessFor(nullptr); }).raised);
    EXPECT_FALSE(run([&] { cls->_checkUpdateFor(stored); }).raised);
}

TEST_F(FilePathNativesTest, TheRootDirectoryListIsOneFileForSlash)
{
    ArrayObject* roots = nullptr;
    EXPECT_FALSE(run([&] { roots = fileClass()->getRootDirectories(); }).raised);
    ASSERT_NE(roots, nullptr);
    ASSERT_EQ(roots->getLength(), 1u);
    auto* root = dynamic_cast<FileObject*>(atomToObject(roots->getUintProperty(0)));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->nativePath(), "/");
}

TEST_F(FilePathNativesTest, CanonicalPathsTakeTheDisksLetterCaseAndFollowLinks)
{
    writeFile("Dir/Inner/File.TXT", "x");
    ASSERT_EQ(::symlink(path("Dir").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(::symlink(path("loopB").c_str(), path("loopA").c_str()), 0);
    ASSERT_EQ(::symlink(path("loopA").c_str(), path("loopB").c_str()), 0);
    const struct Row {
        std::string asked;
        std::string canonical;
    } rows[] = {
        {path("dir/inner/file.txt"), path("Dir/Inner/File.TXT")},
        {path("DIR/INNER"), path("Dir/Inner")},
        {path("link"), path("Dir")},
        {path("Dir/./Inner/../Inner/File.TXT"), path("Dir/Inner/File.TXT")},
        // Nothing of that name in any case: unchanged.
        {path("nowhere/at/all"), path("nowhere/at/all")},
        // A loop never settles: unchanged after the passes run out.
        {path("loopA"), path("loopA")},
    };
    for (const Row& row : rows) {
        FileObject* f = file(row.asked);
        EXPECT_EQ(call([&] { return f->_getCanonicalPath(); }), row.canonical) << row.asked;
    }
}

TEST_F(FilePathNativesTest, TheApplicationDirectoryComesFromTheApplicationObject)
{
    FileClass* cls = fileClass();
    Thrown raised;
    call([&] { return cls->initAppResourceDir(); }, &raised);
    EXPECT_EQ(raised.id, 2007) << "no application object, no directory";
    ApplicationObject* application = makeApplication();
    ASSERT_NE(application, nullptr);
    application->setApplicationDirectory(file(path("bundle")));
    EXPECT_EQ(call([&] { return cls->initAppResourceDir(); }), path("bundle"));
    core->setApplicationID(str("com.example.desk"));
    core->setPublisherID(str(""));
    EXPECT_EQ(call([&] { return cls->_getAppId(); }), "com.example.desk");
    EXPECT_EQ(call([&] { return cls->_getPubId(); }), "");
}

}  // namespace file_path_natives_test
}  // namespace tolvane
