// The runtime's rules that need no running machine: the registry of
// deleteables, the UTF-16 copy, identifier checks and storage layouts, the
// namespace table, the initial content's URL, the start-up invoke's
// arguments, the sandbox table, and the mapping of the application's URL
// schemes, bounded to their roots.
#include "shell/ios/runtime/ApplicationPaths.h"
#include "shell/ios/runtime/DescriptorStartUp.h"
#include "shell/ios/runtime/Runtime.h"
#include "shell/ios/runtime/SecurityManagerCallout.h"
#include "host/found/Paths.h"
#include "player/foundation/text/PreferredLanguages.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using runtime::DescriptorStartUp;

// The callback is a template argument of DeleteableHelper and cannot capture, so it reaches the
// running test's list through this pointer. It must be set before a Named is released.
std::vector<std::string>* g_destroyed = nullptr;

void recordDestroyed(const char* name)
{
    g_destroyed->push_back(name);
}

using Named = runtime::DeleteableHelper<const char*, &recordDestroyed>;

// The first release empties whatever was registered before this test; the second one runs on a
// registry known to be empty and must call nothing.
TEST(RuntimeRegistryTest, DeleteablesGoFirstRegisteredFirstAndAnEmptyRegistryDoesNothing)
{
    std::vector<std::string> destroyed;
    g_destroyed = &destroyed;
    runtime::Runtime::releaseDeleteables();
    EXPECT_EQ(runtime::Runtime::deleteableCount(), 0u);
    runtime::Runtime::releaseDeleteables();
    EXPECT_TRUE(destroyed.empty());

    // The pointers are not kept: construction alone registers each object, as the count of 3
    // shows, and releaseDeleteables() disposes of them in the order they were made.
    new Named("resources");
    new Named("dictionary");
    new Named("manager");
    EXPECT_EQ(runtime::Runtime::deleteableCount(), 3u);
    runtime::Runtime::releaseDeleteables();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"resources", "dictionary", "manager"}));
    EXPECT_EQ(runtime::Runtime::deleteableCount(), 0u);
    // The list is a local of this test, so the pointer must not survive it.
    g_destroyed = nullptr;
}

std::string preferredText()
{
    // An empty list becomes an empty string without its buffer being read.
    const ZinthString list = preferredLanguages();
    return list.length() > 0 ? std::string(list.buffer(), static_cast<size_t>(list.length())) : std::string();
}

// The cache registers its own release when it is filled, through the registrar that
// installCacheReleases() sets. The count therefore goes to 1 on the first computation, stays there
// on a cached read, and returns to 1 when the list is computed again after a release.
TEST(RuntimeRegistryTest, ThePreferredLanguagesComputedOnceAreForgottenAtShutdown)
{
    const char* saved = std::getenv("LANGUAGE");
    // Copied at once, because the setenv calls below may invalidate the pointer getenv returned.
    const std::string previous = saved ? saved : "";
    runtime::Runtime::releaseDeleteables();
    // A list cached by earlier code would otherwise be returned below without LANGUAGE being read.
    releasePreferredLanguagesCache();
    runtime::Runtime::installCacheReleases();
    setenv("LANGUAGE", "fr_FR.UTF-8:de_CH", 1);
    // The encoding suffix is dropped, "_" becomes "-", and the ":" between entries becomes ";".
    EXPECT_EQ(preferredText(), "fr-FR;de-CH");
    EXPECT_EQ(runtime::Runtime::deleteableCount(), 1u);
    // Cached: the environment is not read again.
    setenv("LANGUAGE", "pt_BR", 1);
    EXPECT_EQ(preferredText(), "fr-FR;de-CH");
    EXPECT_EQ(runtime::Runtime::deleteableCount(), 1u);
    // The shutdown releases it; the next run computes it anew.
    runtime::Runtime::releaseDeleteables();
    EXPECT_EQ(preferredText(), "pt-BR");
    EXPECT_EQ(runtime::Runtime::deleteableCount(), 1u);
    runtime::Runtime::releaseDeleteables();
    // With the registrar removed, later computations in this process no longer add to the
    // registry. The cache is dropped last, after LANGUAGE has its old value back, so the next
    // reader sees the real environment.
    setPreferredLanguagesRegistrar(nullptr);
    if (saved)
        setenv("LANGUAGE", previous.c_str(), 1);
    else
        unsetenv("LANGUAGE");
    releasePreferredLanguagesCache();
}

// A runtime that records the exit requests.
class RecordingRuntime final : public runtime::Runtime {
public:
    // The start-up overrides do nothing: the exit rules are tested without a VM.
    void init(const char16_t*, const char16_t*, bool, bool, const char16_t*) override {}
    void runStartupCode(bool, bool) override {}
    void requestExit(int32_t code) override { codes.push_back(code); }
    // A marker that differs from the codes the test passes, so an exit routed here by mistake
    // would show up in the list.
    void requestExitWithoutCode() override { codes.push_back(-1000); }
    std::vector<int32_t> codes;
};

// Both calls must reach requestExit with the code unchanged, which gives two equal entries per
// code; -7 shows that negative codes are not clamped. A runtime that was never initialised may
// exit and has no core.
TEST(RuntimeRegistryTest, ExitAndExitWithCodeAreRequestExit)
{
    RecordingRuntime r;
    for (int32_t code : {0, 3, -7}) {
        r.exit(code);
        r.exitWithCode(code);
    }
    EXPECT_EQ(r.codes, (std::vector<int32_t>{0, 0, 3, 3, -7, -7}));
    EXPECT_TRUE(r.canExit());
    EXPECT_EQ(r.core(), nullptr);
}

// Null input gives null, but empty text gives a real copy holding just the terminator, so callers
// can tell "no text" from "empty". Broken UTF-8 is refused whole, with no partial copy.
TEST(RuntimeStringsTest, Utf16CopiesEndInNulAndRefuseBrokenText)
{
    EXPECT_EQ(runtime::copyCFStringToUtf16(nullptr), nullptr);
    struct Row {
        std::string text;
        std::u16string expected;
        bool converts;
    };
    // The emoji takes four bytes in UTF-8 and a surrogate pair in UTF-16. The refused rows are a
    // two-byte sequence cut after its first byte, an overlong form of "/", and an encoded
    // surrogate (U+D800).
    const std::vector<Row> rows = {
        {"", u"", true},
        {"/tmp/App Support", u"/tmp/App Support", true},
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", u"caf\u00E9 \u2014 \U0001F600", true},
        {"\xC3", u"", false},
        {"\xC0\xAF", u"", false},
        {"\xED\xA0\x80", u"", false},
    };
    for (const Row& row : rows) {
        char16_t* copy = runtime::copyCFStringToUtf16(&row.text);
        EXPECT_EQ(copy != nullptr, row.converts) << row.text;
        if (copy) {
            // Building the string from the bare pointer reads up to the NUL, so this checks the
            // terminator as well as the text.
            EXPECT_EQ(std::u16string(copy), row.expected);
            // The copy belongs to the caller and comes from the system allocator, so it is given
            // back there and not with delete or free.
            Krgc::systemFree(copy);
        }
    }
}

TEST(ApplicationPathsTest, IdentifierRules)
{
    // These 64 characters are cycled to fill 212 places, so the longest valid identifier also
    // contains every allowed character at least three times.
    const std::string allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
    std::string id212;
    while (id212.size() < 212)
        id212 += allowed[id212.size() % allowed.size()];
    const std::string hex40 = "0123456789abcdefABCDEF0123456789abcdefAB";
    struct Row {
        const char* kind;
        std::string text;
        bool valid;
    };
    // The length limit is inclusive: 212 characters pass and 213 fail. Null and empty are both
    // refused for an application.
    const std::vector<Row> applications = {
        {"212 allowed", id212, true},
        {"213", id212 + "a", false},
        {"underscore", "com.example_app", false},
        {"empty", "", false},
        {"plain", "com.example.app-1", true},
        {"blank", "com.example app", false},
    };
    for (const Row& row : applications)
        EXPECT_EQ(runtime::isValidApplicationID(row.text.c_str()), row.valid) << row.kind;
    EXPECT_FALSE(runtime::isValidApplicationID(nullptr));
    // A publisher is 40 hex digits of either case followed by ".1". The "41 hex 1" and "not hex"
    // rows also have 42 characters, so they fail on content and not on length. Unlike an
    // application ID, an empty or null publisher is valid and means there is none.
    const std::vector<Row> publishers = {
        {"40 hex .1", hex40 + ".1", true},
        {"40 hex .2", hex40 + ".2", false},
        {"41 hex 1", hex40 + "a1", false},
        {"empty", "", true},
        {"not hex", hex40.substr(0, 39) + "g.1", false},
    };
    for (const Row& row : publishers)
        EXPECT_EQ(runtime::isValidPublisherID(row.text.c_str()), row.valid) << row.kind;
    EXPECT_TRUE(runtime::isValidPublisherID(nullptr));

    // The identifier itself is not computed here.
    EXPECT_EQ(runtime::storageIdentifierLength("com.a", ""), -3);
    // The checks have their own codes: -1 for a bad application ID, -2 for a bad publisher. Only
    // input that passes both gets -3, "not available".
    EXPECT_EQ(runtime::storageIdentifierLength("com_a", ""), -1);
    EXPECT_EQ(runtime::storageIdentifierLength("com.a", "x"), -2);
    char buffer[4] = {'k', 'k', 'k', 'k'};
    // A buffer of size 0 is reported as -4 ahead of the -3 that the same valid IDs get with room
    // for 4 characters. The "kkkk" filling shows that neither call writes to the buffer.
    EXPECT_EQ(runtime::computeStorageIdentifier("com.a", "", buffer, 0), -4);
    EXPECT_EQ(runtime::computeStorageIdentifier("com.a", "", buffer, 4), -3);
    EXPECT_EQ(std::string(buffer, 4), "kkkk");
    // The platform's own steps answer "not available" whatever they are
    // given (IDs the checks above would refuse included) and write nothing.
    for (const char* id : {"com.a", "", "com_a"}) {
        EXPECT_EQ(runtime::platformApplicationIdentityLength(id, ""), -3) << id;
        EXPECT_EQ(runtime::platformApplicationIdentityWrite(id, "", buffer, 4), -3) << id;
    }
    EXPECT_EQ(std::string(buffer, 4), "kkkk");
    EXPECT_EQ(runtime::storageIdentifierString(nullptr, nullptr, nullptr), nullptr);
}

TEST(ApplicationPathsTest, TheStorageLayoutsFollowThePublisher)
{
    // A publisher is appended to the ID after a dot; an empty one leaves no trailing dot in the
    // folder's name.
    EXPECT_EQ(runtime::localStorePath("/s", "com.a", ""), "/s/com.a/Local Store");
    EXPECT_EQ(runtime::localStorePath("/s", "com.a", "ABC.1"), "/s/com.a.ABC.1/Local Store");
}

// The namespace has to match exactly. A trailing slash, an unlisted release such as 2.7, empty
// text and a different letter case all fall back to 659 instead of the nearest known version.
TEST(DescriptorStartUpTest, NamespacesGiveTheirApiVersions)
{
    const std::string ns = std::string(DescriptorStartUp::kDescriptorNamespace) + "/";
    const std::vector<std::pair<std::string, int32_t>> rows = {
        {ns + "1.0", 661},   {ns + "1.1", 661},   {ns + "1.5", 663},  {ns + "1.5.1", 664},
        {ns + "1.5.2", 666}, {ns + "1.5.3", 666}, {ns + "2.0", 668},  {ns + "2.5", 669},
        {ns + "2.6", 671},   {ns + "2.6/", 659},  {ns + "2.7", 659},  {"", 659},
        {[&] {
             std::string upper = ns + "2.6";
             // toupper is undefined for negative values, so each char goes through unsigned char
             // first.
             for (char& c : upper)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return upper;
         }(),
         659},
    };
    for (const auto& [text, version] : rows)
        EXPECT_EQ(DescriptorStartUp::apiVersionForNamespace(text), version) << text;
}

TEST(DescriptorStartUpTest, TheContentUrlTakesTheLastComponent)
{
    struct Row {
        std::string content;
        std::string current;
        std::string url;
        std::string directory;
    };
    // The home folder depends on the machine, so the expected value is looked up rather than
    // written down.
    const std::string home = host::Paths::homeDirectory();
    // The last component becomes the "app:/" URL and the folders before it are joined to the
    // current folder: "a/b/c/movie.swf" in "/x" gives "/x/a/b/c". A bare name with "/" as the
    // current folder yields the home folder and not the root. An http URL is kept whole and gets a
    // fixed directory below the current one.
    const std::vector<Row> rows = {
        {"Test.app/file.swf", "/apps", "app:/file.swf", "/apps/Test.app"},
        {"a/b/c/movie.swf", "/x", "app:/movie.swf", "/x/a/b/c"},
        {"main.swf", "/", "app:/main.swf", home},
        {"http://127.0.0.1/page.swf", "/apps", "http://127.0.0.1/page.swf", "/apps/OXU.app/TestApps/URL"},
    };
    for (const Row& row : rows) {
        const DescriptorStartUp::InitialContent c = DescriptorStartUp::initialContentFor(row.content, row.current);
        EXPECT_EQ(c.contentUrl, row.url) << row.content;
        EXPECT_EQ(c.applicationDirectory, row.directory) << row.content;
    }
}

TEST(DescriptorStartUpTest, InvokeArgumentsFollowTheFirstDoubleDash)
{
    using Args = std::vector<std::string>;
    EXPECT_EQ(DescriptorStartUp::invokeArguments({"cosvela", "a", "b"}, std::nullopt), Args{});
    // Only the first "--" separates; the second is passed on as an ordinary argument, and "-x"
    // before the separator is dropped.
    EXPECT_EQ(DescriptorStartUp::invokeArguments({"cosvela", "-x", "--", "a", "--", "b"}, std::nullopt),
              (Args{"a", "--", "b"}));
    // A URL to open replaces the arguments instead of joining them, so "a" does not appear.
    EXPECT_EQ(DescriptorStartUp::invokeArguments({"cosvela", "--"}, std::nullopt), Args{});
    EXPECT_EQ(DescriptorStartUp::invokeArguments({"cosvela", "--", "a"}, std::string("app://open?x")),
              Args{"app://open?x"});
}

TEST(SecurityCalloutTest, TheSandboxTableDecides)
{
    using Callout = runtime::SecurityManagerCallout;
    // Everything in kApplicationPermissions is open to "application" and "runtime" and closed to
    // the four other sandboxes; a null sandbox is refused too.
    for (const char* permission : Callout::kApplicationPermissions) {
        EXPECT_TRUE(Callout::sandboxAllows("application", permission)) << permission;
        EXPECT_TRUE(Callout::sandboxAllows("runtime", permission)) << permission;
        for (const char* other : {"remote", "localWithFile", "localWithNetwork", "localTrusted"})
            EXPECT_FALSE(Callout::sandboxAllows(other, permission)) << other << " " << permission;
        EXPECT_FALSE(Callout::sandboxAllows(nullptr, permission));
    }
    EXPECT_FALSE(Callout::sandboxAllows("application", "FileWrite"));
    // "clipboard" is where the two privileged sandboxes differ: "runtime" has it, "application"
    // does not, so adding it to kApplicationPermissions would break this test.
    EXPECT_FALSE(Callout::sandboxAllows("application", "clipboard"));
    EXPECT_TRUE(Callout::sandboxAllows("runtime", "clipboard"));
}

TEST(SecurityCalloutTest, RelativeUrlsJoinAnAppBase)
{
    struct Row {
        const char* relative;
        const char* base;
        std::optional<std::string> joined;
    };
    // The relative part replaces what follows the base's last slash, or the whole path when it
    // starts with "/". One ".." from "/dir/" reaches the root; a second one fails instead of
    // stopping there. The base's scheme matches in any case and is kept as written. A relative
    // part with a colon ahead of any slash, such as "c:a.png", counts as having its own scheme and
    // is refused.
    const std::vector<Row> rows = {
        {"images/a.png", "app:/dir/page.html", "app:/dir/images/a.png"},
        {"/a.png", "app:/dir/page.html", "app:/a.png"},
        {"x.html?a=1", "app:/dir/page.html", "app:/dir/x.html?a=1"},
        {"../b.png", "app:/dir/page.html", "app:/b.png"},
        {"../../b.png", "app:/dir/page.html", std::nullopt},
        {"n.txt", "APP-STORAGE:/notes/", "APP-STORAGE:/notes/n.txt"},
        {"a.png", "App:/index.html", "App:/a.png"},
        {"a.png", "http://host/dir/page.html", std::nullopt},
        {"http://other/a.png", "app:/dir/page.html", std::nullopt},
        {"c:a.png", "app:/dir/page.html", std::nullopt},
        {"a.png", "", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(runtime::joinAppUrl(row.relative, row.base), row.joined) << row.relative << " " << row.base;
}

class AppUrlBoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zinth-app-urls-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        std::filesystem::create_directories(folder + "/Bundle.app/a/b");
        std::filesystem::create_directories(folder + "/store");
        std::filesystem::create_directories(folder + "/outside");
        std::ofstream(folder + "/outside/secret") << "x";
        // The link lies inside the bundle but leads out of it, to a file that exists, so a refusal
        // of "link/secret" cannot come from a missing file.
        std::filesystem::create_directory_symlink(folder + "/outside", folder + "/Bundle.app/link");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::optional<std::string> map(const std::string& url)
    {
        // The application root comes first and the storage root second; each scheme is confined to
        // its own.
        return runtime::appUrlToPath(url, folder + "/Bundle.app", folder + "/store");
    }
    std::string folder;
};

TEST_F(AppUrlBoundsTest, PathsStayInsideTheirRoot)
{
    const std::string app = folder + "/Bundle.app";
    struct Row {
        std::string url;
        std::optional<std::string> path;
    };
    // Escapes are decoded before ".." is resolved: "/a/%2e%2e/%2e%2e/x" enters a, returns to the
    // root, then climbs past it and fails. The query and fragment are dropped, and a NUL or
    // malformed escape is refused. Storage cannot reach into the bundle even though both are valid
    // roots. The files need not exist: main.swf is never created here.
    const std::vector<Row> rows = {
        {"app:/main.swf", app + "/main.swf"},
        {"APP:/a/b/../x.png", app + "/a/x.png"},
        {"app:/a/%62/c.txt?v=2#top", app + "/a/b/c.txt"},
        {"app-storage:/notes/n.txt", folder + "/store/notes/n.txt"},
        {"App-Storage:/n.txt", folder + "/store/n.txt"},
        {"app:/../../x", std::nullopt},
        {"app:/a/%2e%2e/%2e%2e/x", std::nullopt},
        {"app:/a/%2E%2E/%2e%2E/x", std::nullopt},
        {"app:/link/secret", std::nullopt},
        {"app:/a/%00x", std::nullopt},
        {"app:/a/%zz", std::nullopt},
        {"app-storage:/../Bundle.app/main.swf", std::nullopt},
        {"http://host/main.swf", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(map(row.url), row.path) << row.url;
    // An empty application root gives no path; joining it blindly would yield "/x" at the top of
    // the file system.
    EXPECT_EQ(runtime::appUrlToPath("app:/x", "", folder + "/store"), std::nullopt);
}

TEST_F(AppUrlBoundsTest, MegabyteAndDeepPathsEndInTime)
{
    std::string deep = "app:/";
    for (int i = 0; i < 200000; ++i)
        deep += "a/";
    std::string climbing = "app:/";
    // Each "a/../" cancels itself, so after a million characters the path is back at the root and
    // the final "../x" climbs out.
    for (int i = 0; i < 200000; ++i)
        climbing += "a/../";
    climbing += "../x";
    std::string escapes = "app:/";
    // Decodes to one name of 300000 dots, which is an ordinary component and not a "..", so it
    // maps.
    for (int i = 0; i < 300000; ++i)
        escapes += "%2e";
    const double start = testsupport::threadCpuSeconds();
    EXPECT_TRUE(map(deep).has_value());
    EXPECT_EQ(map(climbing), std::nullopt);
    EXPECT_TRUE(map(escapes).has_value());
    // substr(5) strips "app:/". Starting from "/dir/", the pairs cancel and the last ".." reaches
    // the root, giving "/x"; the longer form below then climbs one level too many and fails.
    EXPECT_EQ(runtime::joinAppUrl(climbing.substr(5), "app:/dir/page.html"), std::optional<std::string>("app:/x"));
    EXPECT_EQ(runtime::joinAppUrl(climbing.substr(5) + "/../../y", "app:/dir/page.html"), std::nullopt);
    // Measures the thread's CPU time, so a busy machine does not fail the test. Work growing with
    // the square of 200000 components would take some 4e10 steps and overrun the limit.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
