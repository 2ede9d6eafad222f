// Storage paths: the name rules (one table), normalisation, the storage
// roots, keys and files of web, local and application content, escaped
// bytes, cut components, hashed folders for long paths, the remote URI form,
// and the folder-wide usage and delete-all.
#include "SharedObjectTest.h"

#include "storage/sharedobjects/SharedObjectFile.h"

namespace {

using namespace sharedobjectpaths;

// Fixture for the tests that need a registry and a storage root on disk; the name tests below use
// plain TEST because they only call string functions. The fixture's tests follow one chain: a
// movie's context and an object name go into SharedObject::buildPaths, which yields the key for
// finding live objects and the file on disk. A second registry over the same services stands in
// for a later player, so whatever it finds must have come from the disk.
class SharedObjectPathsTest : public SharedObjectTest {
protected:
    // The folder name is a literal, so these tests count on the registry drawing the same name in
    // each run. The expected files of web and local movies start with this path.
    std::string root1() { return documents + "/#SharedObjects/DLT29GPW"; }
};

TEST(SharedObjectNames, ValidityTable) {
    // The dot rules are the subtle part: ".." is refused as a whole path component, yet "a..b" and
    // "x.." pass because the dots belong to a longer name. A double slash inside a name is
    // refused, a single leading one is not. The control character's literal is split in two
    // because the hex escape would otherwise swallow the "b" after it.
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"", false},           {"a//b", false},      {"../x", false},     {"a/../x", false},
        {"a/../../x", false},  {"a b", false},       {"a#b", false},      {"a?b", false},
        {"a~b", false},        {"a&b", false},       {"a\\b", false},     {"a;b", false},
        {"a:b", false},        {"a\"b", false},      {"a'b", false},      {"a,b", false},
        {"a<b", false},        {"a>b", false},       {"a\x1f" "b", false}, {"a..b", true},
        {"./x", true},         {"a/b", true},        {"x..", true},       {"\xC3\xA9t\xC3\xA9", true},
        {"/lead", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidSharedObjectName(c.name), c.valid) << c.name;
    }
}

TEST(SharedObjectNames, Normalisation) {
    // The leading run of dots and slashes goes first; a name that still holds a slash then gets a
    // "#" in front. So "/a/b" turns into "a/b" and then "#a/b", while "/x" ends as plain "x".
    const std::pair<std::string, std::string> cases[] = {
        {"x", "x"}, {"./x", "x"}, {"/x", "x"}, {"//./../x", "x"}, {"a/b", "#a/b"}, {"/a/b", "#a/b"}, {"a..b", "a..b"},
    };
    for (const auto& [name, normal] : cases) {
        EXPECT_EQ(normalizeSharedObjectName(name), normal) << name;
    }
}

TEST(SharedObjectNames, PathPieces) {
    // 70 characters: 9 + "#", 30 + "#", 31.
    const std::string seventy = std::string(9, 'a') + std::string(30, 'b') + std::string(31, 'c');
    // Cutting counts from the end of a component: the last piece keeps 31 characters and the ones
    // before it take 30 plus the "#", so no piece is longer than 31. Here 70 - 31 = 39 and 39 - 30
    // leaves 9 for the first piece. The short neighbours "x" and "y" are untouched.
    EXPECT_EQ(splitLongComponents("x/" + seventy + "/y"),
              "x/" + std::string(9, 'a') + "#/" + std::string(30, 'b') + "#/" + std::string(31, 'c') + "/y");
    EXPECT_EQ(splitLongComponents(std::string(31, 'q')), std::string(31, 'q'));
    // 32 is the shortest length that is cut: the last 31 characters stay together and the one left
    // over becomes "q#".
    EXPECT_EQ(splitLongComponents(std::string(32, 'q')), "q#/" + std::string(31, 'q'));
    // A byte above 0x7F becomes its two hex digits with a "#" between them, so 0xC3 gives "C#3"
    // and 0xA9 gives "A#9". 0x7F itself is the highest byte left alone.
    EXPECT_EQ(escapeHighBytes("\xC3\xA9t\x7F"), "C#3A#9t\x7F");
    // The two hashes of "Ab", worked by hand: h1 = 98 + (97 << 5), h2 = 98 + (97 << 6).
    EXPECT_EQ(hashedFolderName("Ab"), "##00000C82000018A2");
    // Folding is why the sum above uses 97, the code of "a", for the capital "A": 98 + 3104 = 3202
    // = 0xC82 and 98 + 6208 = 6306 = 0x18A2.
    EXPECT_EQ(hashedFolderName("aB"), hashedFolderName("ab")) << "letters are folded";
    EXPECT_EQ(joinPath("a/", "/b"), "a/b");
    EXPECT_TRUE(pathLiesUnder("/Games/x.swf", "/games"));
    // A shared prefix is not enough: the match must end at a slash, or "/gamesx" would count as
    // part of "/games".
    EXPECT_FALSE(pathLiesUnder("/gamesx/x.swf", "/games"));
}

TEST(SharedObjectNames, RemoteUriForm) {
    // The query is dropped unless it starts with "rtmp:", in which case it replaces the whole
    // address. An address of another scheme comes back unchanged, since refusing it is the job of
    // isValidRemoteUri.
    const std::pair<std::string, std::string> cases[] = {
        {"rtmp://host/app/inst", "rtmp://host/app/inst"},
        {"rtmp://host/app?x=1", "rtmp://host/app"},
        {"rtmpt://a/b?rtmp://c/d", "rtmp://c/d"},
        {"rtmps://a/b?rtmp:/c", "rtmp:/c"},
        {"http://x/y", "http://x/y"},
    };
    for (const auto& [uri, form] : cases) {
        EXPECT_EQ(remoteUriForSharedObject(uri), form) << uri;
    }
    EXPECT_TRUE(isValidRemoteUri("rtmp://host/app", "http://example.com/m.swf"));
    EXPECT_FALSE(isValidRemoteUri("http://host/app", "http://example.com/m.swf"));
    EXPECT_FALSE(isValidRemoteUri("", "http://example.com/m.swf"));
}

TEST_F(SharedObjectPathsTest, RootsAreMadeOnceAndFoundAgain) {
    EXPECT_EQ(registry->root0(), documents);
    EXPECT_EQ(registry->root1(), root1());
    EXPECT_TRUE(std::filesystem::is_directory(root1()));
    // Another player finds the folder instead of drawing a new one.
    services->randomSeed = 9;
    // Same services, so the same documents folder: the changed seed would show up as a different
    // name if the folder were drawn again.
    SharedObjectRegistry second(services.get());
    EXPECT_EQ(second.root1(), root1());
    // No random bytes, no folder: root 1 is empty and creating fails.
    std::filesystem::remove_all(documents + "/#SharedObjects");
    // The folder had to be removed first; an existing one would be found without any random bytes
    // and the failure would not show.
    services->randomWorks = false;
    SharedObjectRegistry third(services.get());
    EXPECT_EQ(third.root1(), "");
    SharedObjectPaths p;
    EXPECT_FALSE(SharedObject::buildPaths(third, web("http://example.com/m.swf", "example.com"), nullptr, nullptr,
                                          nullptr, "x", true, false, &p));
}

TEST_F(SharedObjectPathsTest, KeysAndFiles) {
    SharedObjectContext fileMovie;
    fileMovie.url = fileMovie.rootUrl = "file:///home/user/movies/m.swf";
    fileMovie.sandboxType = 1;
    SharedObjectContext withNet = fileMovie;
    withNet.sandboxType = 2;
    SharedObjectContext app;
    app.url = app.rootUrl = "app:/main.swf";
    // The sandbox type picks the domain part of a local path: the rows below expect "localhost"
    // for 1 and "#localWithNet" for 2, while the application with 5 takes its folder from the
    // callout fields.
    app.sandboxType = 5;
    app.hasCallout = true;
    app.calloutRoot = temp + "/Local Store";
    app.calloutDomain = "#SharedObjects";
    app.calloutKeyPrefix = "#appid/com.example.game";
    const std::string seventy(70, 'n');
    // The key puts the name between domain and movie path, the file puts it last:
    // "/example.com/scores/games/game.swf" against ".../example.com/games/game.swf/scores.sol".
    // Keys keep the name's raw bytes and full length; escaping and cutting touch the file only.
    // The extension counts when cutting, so 70 characters plus ".sol" make 74, cut as 13, 30 and
    // 31.
    const struct {
        const char* what;
        SharedObjectContext context;
        std::string name;
        bool secure;
        std::string key;
        std::string file;
    } cases[] = {
        {"web", web("http://example.com/games/game.swf?x=1", "example.com"), "scores", false,
         "/example.com/scores/games/game.swf", root1() + "/example.com/games/game.swf/scores.sol"},
        {"secure", web("https://example.com/g.swf", "example.com"), "s", true, "/example.com/s/g.swf",
         root1() + "/example.com/g.swf/s.ssl"},
        {"slash in the name", web("http://example.com/g.swf", "example.com"), "a/b", false,
         "/example.com/#a/b/g.swf", root1() + "/example.com/g.swf/#a/b.sol"},
        {"localhost server", web("http://localhost/g.swf", "localhost"), "x", false, "/#localhost/x/g.swf",
         root1() + "/#localhost/g.swf/x.sol"},
        {"local file", fileMovie, "x", false, "/localhost/x/user/movies/m.swf",
         root1() + "/localhost/user/movies/m.swf/x.sol"},
        {"local file with network", withNet, "x", false, "/#localWithNet/x/user/movies/m.swf",
         root1() + "/#localWithNet/user/movies/m.swf/x.sol"},
        {"application", app, "a/b", false, "/#appid/com.example.game/#a/b/main.swf",
         temp + "/Local Store/#SharedObjects/main.swf/#a/b.sol"},
        {"bytes above 0x7F", web("http://example.com/g.swf", "example.com"), "\xC3\xA9t\xC3\xA9", false,
         "/example.com/\xC3\xA9t\xC3\xA9/g.swf", root1() + "/example.com/g.swf/C#3A#9tC#3A#9.sol"},
        {"a 70-character name", web("http://example.com/g.swf", "example.com"), seventy, false,
         "/example.com/" + seventy + "/g.swf",
         root1() + "/example.com/g.swf/" + std::string(13, 'n') + "#/" + std::string(30, 'n') + "#/" +
             std::string(27, 'n') + ".sol"},
    };
    for (const auto& c : cases) {
        SharedObjectPaths p;
        ASSERT_TRUE(SharedObject::buildPaths(*registry, c.context, nullptr, nullptr, nullptr, c.name, true, c.secure,
                                             &p))
            << c.what;
        EXPECT_EQ(p.key, c.key) << c.what;
        EXPECT_EQ(p.file, c.file) << c.what;
        // A long name is filled in only for paths that need a hashed folder, and an existing file
        // only when one is on disk; neither holds for these rows.
        EXPECT_EQ(p.longName, "") << c.what;
        EXPECT_EQ(p.existingFile, "") << c.what;
    }
    // The first flag turns the "o" of the extension into an "s", the second turns the final "l"
    // into an "r".
    EXPECT_STREQ(extensionFor(false, true), ".sor");
    EXPECT_STREQ(extensionFor(true, true), ".ssr");
}

TEST_F(SharedObjectPathsTest, RefusedPaths) {
    const SharedObjectContext movie = web("http://example.com/games/g.swf", "example.com");
    SharedObjectContext settings = web(std::string("http://") + kSettingsHost + kSettingsPath + "s.swf", kSettingsHost);
    const std::string games = "/games";
    const std::string other = "/other";
    const std::string badUri = "http://x/y";
    // A null local path or remote URI means that none was given, so only the name and the movie
    // are judged. The movie's path is "/games/g.swf", which lies under "/games" but not under
    // "/other".
    const struct {
        const char* what;
        SharedObjectContext context;
        std::string name;
        const std::string* localPath;
        const std::string* remoteUri;
        bool built;
    } cases[] = {
        {"a/../../x", movie, "a/../../x", nullptr, nullptr, false},
        {"a space", movie, "a b", nullptr, nullptr, false},
        {"empty", movie, "", nullptr, nullptr, false},
        {"a local path the movie lies under", movie, "x", &games, nullptr, true},
        {"a local path the movie is not under", movie, "x", &other, nullptr, false},
        {"the maker's settings pages", settings, "x", nullptr, nullptr, false},
        {"an invalid remote URI", movie, "x", nullptr, &badUri, false},
    };
    for (const auto& c : cases) {
        SharedObjectPaths p;
        EXPECT_EQ(SharedObject::buildPaths(*registry, c.context, nullptr, c.remoteUri, c.localPath, c.name, true,
                                           false, &p),
                  c.built)
            << c.what;
    }
    // Nothing but this flag differs from the refused settings row, so the flag alone lifts the
    // refusal.
    settings.privileged = true;
    SharedObjectPaths p;
    EXPECT_TRUE(SharedObject::buildPaths(*registry, settings, nullptr, nullptr, nullptr, "x", true, false, &p));
    // The local path replaces the movie's path in the key and the file.
    ASSERT_TRUE(SharedObject::buildPaths(*registry, movie, nullptr, nullptr, &games, "x", true, false, &p));
    // With the movie's own file name gone from the key, any movie under "/games" on this domain
    // that asks for "x" with this local path gets the same key.
    EXPECT_EQ(p.key, "/example.com/x/games");
    EXPECT_EQ(p.file, root1() + "/example.com/games/x.sol");
}

TEST_F(SharedObjectPathsTest, LongPathsLiveInHashedFolders) {
    const SharedObjectContext movie = web("http://example.com/g.swf", "example.com");
    const std::string name = "n/" + std::string(300, 'q');
    // The path below the storage root, with the name normalised but its 300 characters not cut.
    // This exact string is both hashed for the folder and stored in the file, so the two must be
    // built alike.
    const std::string relative = "example.com/g.swf/#n/" + std::string(300, 'q') + ".sol";
    const std::string folder = root1() + "/example.com/" + hashedFolderName(relative);
    // A file already in the folder: the new one takes the serial after it.
    writeBytes(folder + "/0000000A.sol", fileImage(4, "other", {0, 0, 0, 0}, "example.com/g.swf/other.sol"));
    SharedObject* so = getLocal(name, false, movie);
    EXPECT_EQ(so->m_longName, relative);
    // Serials are eight hex digits, so 0000000A is followed by 0000000B.
    EXPECT_EQ(so->m_file, folder + "/0000000B.sol");
    // The file already there carries another long name, so it must not be taken for this object's
    // file.
    EXPECT_EQ(so->m_existingFile, "");
    set(dataOf(so), "v", num(4));
    so->m_dirty = true;
    ASSERT_TRUE(so->flush(0, false));
    // The file carries tag 3 with the relative path.
    const auto bytes = readBytes(so->m_file);
    EXPECT_TRUE(sharedobjectfile::holdsLongName(bytes.data(), bytes.size(), relative));
    // The next player finds the file by its long name.
    registry->destroyAll();
    SharedObjectRegistry next(services.get());
    SharedObjectPaths p;
    ASSERT_TRUE(SharedObject::buildPaths(next, movie, nullptr, nullptr, nullptr, name, true, false, &p));
    EXPECT_EQ(p.file, folder + "/0000000B.sol");
    // The folder now holds two files, and the stored long name picks the right one; taking the
    // next serial instead would give 0000000C and lose the saved data.
    EXPECT_EQ(p.existingFile, p.file);
    SharedObject* again = next.createLocal(p, movie, name, newObject(), false);
    EXPECT_EQ(get(dataOf(again), "v").numberValue(), 4);
}

TEST_F(SharedObjectPathsTest, DiskUsageAndDeleteAll) {
    const SharedObjectContext movie = web("http://example.com/g.swf", "example.com");
    SharedObject* a = getLocal("a", false, movie);
    SharedObject* b = getLocal("b", false, movie);
    set(dataOf(a), "v", str(std::string(3000, 'x').c_str()));
    set(dataOf(b), "v", num(1));
    a->m_dirty = b->m_dirty = true;
    ASSERT_TRUE(a->flush(0, false));
    ASSERT_TRUE(b->flush(0, false));
    // The 3,000 characters put this file above the 1,024 minimum, so it counts with its real size.
    const uint64_t sizeA = std::filesystem::file_size(a->m_file);
    // b's file is smaller than 1,024 bytes and counts 1,024.
    EXPECT_EQ(sharedObjectDiskUsage(*registry, movie, "http://example.com/g.swf"),
              static_cast<int32_t>(sizeA + 1024));
    EXPECT_EQ(sharedObjectDiskUsage(*registry, movie, "http://elsewhere.org/"), 0);
    // The address names a different movie of the same domain, yet the files of g.swf go too:
    // deletion works on the domain's folder, not on one movie.
    deleteAllSharedObjects(*registry, movie, "http://example.com/other.swf");
    EXPECT_FALSE(std::filesystem::exists(a->m_file));
    EXPECT_FALSE(std::filesystem::exists(root1() + "/example.com"));
    // Both flushes had cleared the flag, so it is the delete-all that set it again.
    EXPECT_TRUE(a->m_dirty && b->m_dirty) << "live objects write themselves again";
    EXPECT_EQ(sharedObjectDiskUsage(*registry, movie, "http://example.com/g.swf"), 0);
    registry->service(SharedObjectRegistry::kServiceFlush);
    EXPECT_TRUE(std::filesystem::exists(a->m_file));
}

}  // namespace
