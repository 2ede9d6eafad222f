// The core player's URL request check, its predicates, level names and path
// separators, the policy-file log, sites and URL-encoded variables, the
// host-page access check, player state names and bitmap limits.
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/LocalEnforcement.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "player/security/UrlText.h"
#include "tests/player/core/CoreTest.h"
#include "tests/player/core/TempFolder.h"
#include "player/foundation/text/TextEncoding.h"
#include "vm/gc/SystemAlloc.h"
#include <cstring>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace url_checks_test {

// A player with a localized string table, a recorded trace output and a
// host page the test chooses.
class UrlPlayer : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    // An id without an entry reads as empty text, never null. The policy-log test relies on this
    // to take away a message or a prefix.
    std::map<int, std::string> strings;
    std::vector<std::string> lines;
    // Kind 1 stands for having no host page. The tests that want one set the kind to 0 and fill in
    // hostUrl.
    int hostKind = 1;
    std::string hostUrl;
    const char* getLocalizedString(int id) override
    {
        const auto found = strings.find(id);
        // The pointer leads into the map's own string, so it holds only until that entry is
        // changed or erased.
        return found == strings.end() ? "" : found->second.c_str();
    }
    void traceLine(const char* line) override { lines.emplace_back(line); }
    std::vector<int> refusals;
    // Only the code is kept, in order of arrival; the second argument is ignored.
    void reportSecurityRefusal(int code, const char*) override { refusals.push_back(code); }
    void hostPageURL(int* kind, const char** url) override
    {
        *kind = hostKind;
        *url = hostUrl.empty() ? nullptr : hostUrl.c_str();
    }
};

// The test's own shorthand, not the player's sandbox constants: contextOf translates each value
// into a URL and a requested sandbox.
enum Sandbox { kRemote, kLocalFile, kLocalNetwork, kLocalTrusted };

class UrlChecksTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // The base fixture's player goes first, then the recording one is built on the same
        // globals and collector. urlPlayer is a plain alias of what player owns.
        player.reset();
        urlPlayer = new UrlPlayer(&globals, gc);
        player.reset(urlPlayer);
        ASSERT_TRUE(player->enteredRuntime());
        // Local files keep to their sandboxes.
        setLocalSecurityEnforcement(player->localSecurityEnforcement(), true);
    }

    SecurityContextTable& table() { return player->securityContextTable(); }

    // A context of the sandbox: remote content from a web URL, local
    // content from a file URL (with file or network access), local trusted
    // content given a trusted domain of its own.
    SecurityContext* contextOf(Sandbox sandbox, const std::string& url = "")
    {
        switch (sandbox) {
        case kRemote:
            // The local-with-file sandbox is requested here too. It is the web URL that makes the
            // context remote, so passing a file URL with kRemote would not give remote content.
            return make(url.empty() ? "http://www.example.com/movie.swf" : url, kSandboxLocalWithFile);
        case kLocalFile:
            return make(url.empty() ? "file:///tmp/movie.swf" : url, kSandboxLocalWithFile);
        case kLocalNetwork:
            return make(url.empty() ? "file:///tmp/net.swf" : url, kSandboxLocalWithNetwork);
        // Built as an ordinary local-with-file context first, then moved into a new domain of the
        // trusted sandbox. The domain takes its URL from the context, so the context has to exist
        // before it, and it is entered in the table before the context is pointed at it.
        case kLocalTrusted: {
            SecurityContext* context = make(url.empty() ? "file:///tmp/trusted.swf" : url, kSandboxLocalWithFile);
            auto* domain = new (gc) SecurityDomain(&table(), kSandboxLocalTrusted, context->url(), true);
            table().appendDomain(domain);
            context->setDomains(domain, nullptr);
            return context;
        }
        }
        // Reached only for a value outside the enum.
        return nullptr;
    }

    // Asks the player's own table for the context, so the contexts of one test share that table.
    // The requested sandbox matters for local URLs.
    SecurityContext* make(const std::string& url, int requested)
    {
        return table().contextForUrlWithOptions(url.c_str(), 10, true, requested, SecurityMovie{}, false, nullptr,
                                                false);
    }

    UrlPlayer* urlPlayer = nullptr;
};

// ---- The request check

struct RequestCase {
    const char* name;
    Sandbox sandbox;
    const char* url;
    int kind;
    int expected;
};

TEST_F(UrlChecksTest, RequestCheckFollowsTheRulesInOrder)
{
    // Rows differ from their neighbours in one respect where possible, to show which rule decides.
    // Port 25 is refused to remote content but open to trusted content, while mhtml is refused to
    // both. Port 21 passes over ftp and fails over http. In "a/b_c:d" the slash comes before the
    // colon, so "a/b_c" is not judged as a scheme and its underscore does no harm.
    const RequestCase cases[] = {
        {"mhtml in capitals", kRemote, "MHTML:http://x.example.com/a", 1, CorePlayer::kUrlBadScheme},
        {"mhtml from trusted content", kLocalTrusted, "mhtml:x", 2, CorePlayer::kUrlBadScheme},
        {"script scheme for data", kRemote, "javascript:alert(1)", 1, CorePlayer::kUrlScriptScheme},
        {"script scheme for navigation", kRemote, "javascript:alert(1)", 5, CorePlayer::kUrlAllowed},
        {"data scheme", kRemote, "data:text/plain,x", 2, CorePlayer::kUrlScriptScheme},
        {"host command", kRemote, "QXCommand:quit", 1, CorePlayer::kUrlScriptScheme},
        {"letters and dash", kRemote, "my-scheme:thing", 1, CorePlayer::kUrlAllowed},
        {"underscore", kRemote, "my_scheme:thing", 1, CorePlayer::kUrlBadScheme},
        {"path before colon", kRemote, "a/b_c:d", 1, CorePlayer::kUrlAllowed},
        {"smtp port from remote", kRemote, "http://mail.example.com:25/", 1, CorePlayer::kUrlForbiddenPort},
        {"smtp port from trusted", kLocalTrusted, "http://mail.example.com:25/", 1, CorePlayer::kUrlAllowed},
        {"ftp port over ftp", kRemote, "ftp://files.example.com:21/a", 1, CorePlayer::kUrlAllowed},
        {"ftp port over http", kRemote, "http://files.example.com:21/a", 1, CorePlayer::kUrlForbiddenPort},
        {"plain web request", kRemote, "http://www.example.com/data.txt", 1, CorePlayer::kUrlAllowed},
        {"file from remote", kRemote, "file:///tmp/data.txt", 2, CorePlayer::kUrlFileRefused},
        {"http from local with file", kLocalFile, "http://www.example.com/a", 1, CorePlayer::kUrlLocalOnly},
        {"telnet from local with file", kLocalFile, "telnet://host.example.com/", 1, CorePlayer::kUrlLocalOnly},
        {"file from local with file", kLocalFile, "file:///tmp/data.txt", 1, CorePlayer::kUrlAllowed},
        {"file content from local network", kLocalNetwork, "file:///tmp/a.swf", 2, CorePlayer::kUrlAllowed},
        {"file sound from local network", kLocalNetwork, "file:///tmp/a.mp3", 3, CorePlayer::kUrlAllowed},
        {"file data from local network", kLocalNetwork, "file:///tmp/a.txt", 1, CorePlayer::kUrlFileRefused},
        {"file of kind 4 from local network", kLocalNetwork, "file:///tmp/a.txt", 4, CorePlayer::kUrlNone},
        {"web from local network", kLocalNetwork, "http://www.example.com/a", 1, CorePlayer::kUrlAllowed},
        {"web from trusted", kLocalTrusted, "http://www.example.com/a", 1, CorePlayer::kUrlAllowed},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a context made for it. The last argument is false throughout, which keeps
        // the demand for trust out of these results.
        EXPECT_EQ(player->checkUrlRequest(c.url, contextOf(c.sandbox), c.kind, false), c.expected);
    }
}

TEST_F(UrlChecksTest, RefusalsReachTheDebuggerHook)
{
    SecurityContext* remote = contextOf(kRemote);
    player->checkUrlRequest("http://www.example.com/", remote, 1, false);
    player->checkUrlRequest(nullptr, remote, 1, false);
    // Neither an allowed request nor a null URL is reported, although the null URL is not allowed
    // either: it answers kUrlNone.
    EXPECT_TRUE(urlPlayer->refusals.empty());
    player->checkUrlRequest("mhtml:x", remote, 1, false);
    player->checkUrlRequest("http://www.example.com:25/", remote, 1, false);
    // Comparing the whole list checks the order and also that each refusal is reported once.
    EXPECT_EQ(urlPlayer->refusals, (std::vector<int>{CorePlayer::kUrlBadScheme, CorePlayer::kUrlForbiddenPort}));
}

TEST_F(UrlChecksTest, RequestCheckRefusesWithoutUrlNetworkingOrTrust)
{
    SecurityContext* remote = contextOf(kRemote);
    EXPECT_EQ(player->checkUrlRequest(nullptr, remote, 1, false), CorePlayer::kUrlNone);
    // The last argument demands trust. The same URL and context were allowed without it, and are
    // allowed with it once m_trustC is set below.
    EXPECT_EQ(player->checkUrlRequest("http://www.example.com/", remote, 1, true), CorePlayer::kUrlTrustRequired);
    player->m_trustC = 1;
    EXPECT_EQ(player->checkUrlRequest("http://www.example.com/", remote, 1, true), CorePlayer::kUrlAllowed);
    // m_trustC is still 1 here and the request no longer demands trust, so the refusal comes from
    // the networking setting alone.
    player->m_allowNetworking = CorePlayer::kNetworkingNone;
    EXPECT_EQ(player->checkUrlRequest("http://www.example.com/", remote, 1, false), CorePlayer::kUrlNetworkingNone);
    EXPECT_STREQ(player->getAllowNetworkingName(), "none");
}

TEST_F(UrlChecksTest, MountedVolumeNamesPassTheSchemeRule)
{
    core_test_files::TempFolder folder;
    // An underscore in a scheme is normally refused, so "my_disk:" can pass only by matching this
    // folder. The request is in lower case and the folder is not, which shows that the match
    // ignores case.
    std::filesystem::create_directory(folder.file("My_Disk"));
    std::filesystem::create_directory(folder.file(".hidden_vol"));
    player->m_volumesFolder = folder.path() + "/";
    SecurityContext* remote = contextOf(kRemote);
    EXPECT_EQ(player->checkUrlRequest("my_disk:file.txt", remote, 1, false), CorePlayer::kUrlAllowed);
    EXPECT_EQ(player->checkUrlRequest(".hidden_vol:x", remote, 1, false), CorePlayer::kUrlBadScheme)
        << "entries beginning with '.' name no volume";
    // The leading dot is not simply dropped from the volume's name: asking without it finds
    // nothing either.
    EXPECT_EQ(player->checkUrlRequest("hidden_vol:x", remote, 1, false), CorePlayer::kUrlBadScheme);
}

TEST_F(UrlChecksTest, LocalFileRefusalsAreNoted)
{
    // The count is compared with its starting value, so the test does not depend on what setup may
    // have added.
    const int32_t before = player->m_localRequestRefusals;
    EXPECT_EQ(player->checkUrlRequest("http://www.example.com/", contextOf(kLocalFile), 1, false),
              CorePlayer::kUrlLocalOnly);
    EXPECT_EQ(player->m_localRequestRefusals, before + 1);
    // A telnet URL is refused before resolution: not noted.
    EXPECT_EQ(player->checkUrlRequest("telnet://h.example.com/", contextOf(kLocalFile), 1, false),
              CorePlayer::kUrlLocalOnly);
    EXPECT_EQ(player->m_localRequestRefusals, before + 1);
}

// ---- Predicates

TEST(UrlPredicates, SchemesTargetsAndCommands)
{
    struct Case {
        const char* text;
        bool script;
        bool network;
        bool window;
        bool print;
    };
    // Near misses mark the edges. Spaces inside a scheme are ignored, so the spaced-out
    // "javascript" still counts. "scrip" is one letter short of "script" and "scripts" one too
    // long, and both fail. "ftp:/a" lacks the second slash and is no network URL. "_blank" is not
    // among the standard window targets, but empty text is.
    const Case cases[] = {
        {"javascript:x", true, false, false, false},
        {"VBScript:x", true, false, false, false},
        {"j a v a s c r i p t:x", true, false, false, false},
        {"script:x", true, false, false, false},
        {"scrip:x", false, false, false, false},
        {"Data:abc", true, false, false, false},
        {"qxcommand:quit", true, false, false, false},
        {"scripts:x", false, false, false, false},
        {"noscheme", false, false, false, false},
        {"HTTP://a", false, true, false, false},
        {"https://a", false, true, false, false},
        {"rtmp://a", false, true, false, false},
        {"ftp:/a", false, false, false, false},
        {"", false, false, true, false},
        {"_SELF", false, false, true, false},
        {"_parent", false, false, true, false},
        {"_top", false, false, true, false},
        {"_blank", false, false, false, false},
        {"print:_level0", false, false, false, true},
        {"PrintAsBitmap:x", false, false, false, true},
        {"Prin:x", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CorePlayer::isScriptUrl(c.text), c.script);
        EXPECT_EQ(CorePlayer::isNetworkUrl(c.text), c.network);
        EXPECT_EQ(CorePlayer::isStandardWindowTarget(c.text), c.window);
        EXPECT_EQ(CorePlayer::isPrintCommand(c.text), c.print);
    }
    // Null is not treated like empty text, which does count as a standard target.
    EXPECT_FALSE(CorePlayer::isStandardWindowTarget(nullptr));
}

TEST(UrlPredicates, ForbiddenPortsByProtocolKind)
{
    struct Case {
        int32_t port;
        int32_t kind;
        bool allowed;
    };
    // Ports 20 and 21 are closed to kind 0 and open to kind 1, while 25 is closed to both and open
    // to kind 2. The pairs 104 and 105, 515 and 516, 6000 and 6001 sit on either side of an edge
    // of the refused ports. Port -1 is allowed.
    const Case cases[] = {
        {25, 0, false},  {25, 1, false},  {25, 2, true},  {20, 0, false},  {21, 0, false}, {21, 1, true},
        {20, 1, true},   {80, 0, true},   {101, 0, false}, {104, 0, false}, {105, 0, true}, {512, 1, false},
        {515, 0, false}, {516, 0, true},  {6000, 0, false}, {6001, 0, true}, {-1, 0, true}, {443, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + " kind " + std::to_string(c.kind));
        EXPECT_EQ(CorePlayer::isPortAllowed(c.port, c.kind), c.allowed);
    }
}

TEST_F(UrlChecksTest, NavigationWhitelistBySandboxAndUserEvent)
{
    struct Case {
        Sandbox sandbox;
        const char* url;
        bool userEvent;
        bool allowed;
    };
    // The first two rows are the same request with and without a user event, and only the one with
    // it passes. Local content with file access may open files but not web pages, and content with
    // network access may open both. Even trusted content is refused a scheme off the list, here
    // ftp.
    const Case cases[] = {
        {kRemote, "http://www.example.com/", true, true},   {kRemote, "http://www.example.com/", false, false},
        {kRemote, "mailto:a@example.com", true, true},      {kRemote, "file:///tmp/x", true, false},
        {kLocalFile, "file:///tmp/x", true, true},          {kLocalFile, "http://www.example.com/", true, false},
        {kLocalNetwork, "file:///tmp/x", true, true},       {kLocalNetwork, "HTTPS://www.example.com/", true, true},
        {kLocalTrusted, "file:///tmp/x", true, true},       {kLocalTrusted, "ftp://x.example.com/", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(player->isNavigationSchemeAllowed(c.url, contextOf(c.sandbox), c.userEvent), c.allowed);
    }
    // Without a context nothing is allowed, not even a URL that remote content could open.
    EXPECT_FALSE(player->isNavigationSchemeAllowed("http://www.example.com/", nullptr, true));
}

// ---- Levels and paths

TEST_F(UrlChecksTest, LevelNamesStrictAndLenient)
{
    struct Case {
        const char* text;
        int32_t strict;
        int32_t lenient;
    };
    // Strict parsing gives -1 when text is left over after the number, and lenient parsing keeps
    // the number read so far: "_level0/x" is -1 or 0, "_level1.2.3" is -1 or 1. One fraction or a
    // lone trailing slash is accepted by both. With no digits at all, "_levelx" is lenient level
    // 0. Numbers too large are clamped to INT32_MAX, and on the negative side to -INT32_MAX. A
    // negative result need not mean failure, as "_level-4" shows.
    const Case cases[] = {
        {"_level0", 0, 0},
        {"_level0/", 0, 0},
        {"_LEVEL3", 3, 3},
        {"_level0/x", -1, 0},
        {"_level1.2.3", -1, 1},
        {"_level7.5", 7, 7},
        {"_level-4", -4, -4},
        {"_zinth2", 2, 2},
        {"_levelx", -1, 0},
        {"/_level0", -1, -1},
        {"0.0", -1, -1},
        {"level3", -1, -1},
        {"_level99999999999", INT32_MAX, INT32_MAX},
        {"_level-99999999999", -INT32_MAX, -INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(player->parseLevelTarget(c.text, false), c.strict);
        EXPECT_EQ(player->parseLevelTarget(c.text, true), c.lenient);
        // Widening char by char is enough because the names are plain ASCII. The 16-bit form takes
        // a length rather than a terminator, and is compared with the strict column only.
        std::u16string wide(c.text, c.text + std::strlen(c.text));
        EXPECT_EQ(player->parseLevelTarget16(reinterpret_cast<const uint16_t*>(wide.data()),
                                             static_cast<int32_t>(wide.size()), false),
                  c.strict);
    }
    // The classic path walker's form is strict.
    EXPECT_EQ(player->parseLevelTarget("_level0/x"), -1);
    EXPECT_EQ(player->parseLevelTarget("_level3"), 3);
    // Null is no level even in lenient mode.
    EXPECT_EQ(player->parseLevelTarget(nullptr, true), -1);
}

TEST_F(UrlChecksTest, LevelPrefixFollowsTheMovieCaseFlag)
{
    rootWithPeriod(100);  // version 9: names match exactly
    // The previous test, which sets up no root movie, reads the same "_LEVEL3" as level 3. With
    // this root installed the prefix must match in case, so it is no level name.
    EXPECT_EQ(player->parseLevelTarget("_LEVEL3", false), -1);
    EXPECT_EQ(player->parseLevelTarget("_level3", false), 3);
}

TEST_F(UrlChecksTest, HugeLevelNumberGivesNoLevelAndNoReport)
{
    ScriptPlayer* root = rootWithPeriod(100);
    (void)root;
    // Remembered so that the end of the test can show that none of the refusals counted as a
    // sandbox violation.
    const int32_t reports = player->m_sandboxViolations;
    // The parser clamps the number to INT32_MAX, which is still above the highest level that can
    // be opened. openLevel therefore has to turn it down itself.
    const int32_t level = player->parseLevelTarget("_level99999999999");
    EXPECT_GT(level, CorePlayer::kHighestOpenLevel);
    EXPECT_EQ(player->openLevel(nullptr, level, false, false), nullptr);
    ScriptAtom out;
    // Given a known value first, so that the check after the refused lookup means something.
    out.setUndefined();
    EXPECT_EQ(player->resolveLevelTarget(player->internName("_level99999999999"), &out), CorePlayer::kLevelRefused);
    EXPECT_TRUE(out.isUndefined());
    EXPECT_EQ(player->m_sandboxViolations, reports);
    // Level 0 is the root movie; a name that is no level name says so.
    EXPECT_EQ(player->resolveLevelTarget(player->internName("_level0"), &out), CorePlayer::kLevelFound);
    // A well-formed level name for which this test has made no movie. It is refused rather than
    // reported as "not a name", the answer kept for text such as "clip".
    EXPECT_EQ(player->resolveLevelTarget(player->internName("_level5"), &out), CorePlayer::kLevelRefused);
    EXPECT_EQ(player->resolveLevelTarget(player->internName("clip"), &out), CorePlayer::kLevelNotAName);
}

TEST(LevelNames, GlobalAndNumbered)
{
    // 15999 is the one number here with a name of its own. Its neighbour 16000 goes back to the
    // numbered form, so the special case is a single value and not the start of a range.
    const std::pair<int32_t, const char*> cases[] = {{15999, "_global"}, {0, "_level0"}, {3, "_level3"}, {16000, "_level16000"}};
    for (const auto& [level, name] : cases) {
        ZinthString out;
        CorePlayer::levelName(out, level);
        EXPECT_STREQ(out.buffer(), name);
    }
}

TEST_F(UrlChecksTest, PathSeparatorIsTheLastColonOrDot)
{
    // The results are zero-based indexes. Whichever of ':' and '.' comes last wins: both "a:b.c"
    // and "a.b:c" give 3. A slash is no separator, so "/a/b:x" gives 4, the colon. Text without
    // either gives -1.
    const std::pair<const char*, int32_t> cases[] = {
        {"/a/b:x", 4}, {"a.b.c", 3}, {"a:b.c", 3}, {"a.b:c", 3}, {"name", -1}, {"", -1}, {"t.scroll", 1},
    };
    for (const auto& [path, separator] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(player->findPathSeparator(path), separator);
        // The same paths go through the 16-bit form, which has to find the same index.
        std::u16string wide(path, path + std::strlen(path));
        EXPECT_EQ(player->findPathSeparator16(reinterpret_cast<const uint16_t*>(wide.data()),
                                              static_cast<int32_t>(wide.size())),
                  separator);
    }
    EXPECT_EQ(player->findPathSeparator(nullptr), -1);
}

// ---- The policy-file log

TEST_F(UrlChecksTest, PolicyLogWritesPrefixedLinesByLevel)
{
    // The first three entries are prefixes and 300 is the message, whose two %s are filled from
    // args in order. The cases below show 58 in front of level 2 and 59 in front of level 3.
    urlPlayer->strings = {{57, "OK: "}, {58, "Warning: "}, {59, "Error: "}, {300, "Policy file %s refused %s"}};
    const char* args[] = {"http://a.example.com/crossdomain.xml", "x"};
    // Without the logging switch and the file flag nothing is written.
    player->logPolicyFileMessage(3, 300, false, args, 2);
    EXPECT_TRUE(urlPlayer->lines.empty());
    player->m_policyFileLogging = true;
    struct Case {
        int level;
        const char* expected;
    };
    // Only levels 2 and 3 produce a line. Level 1 stays silent although the table has an "OK: "
    // text, and so do the values on either side, 0 and 4.
    const Case cases[] = {
        {0, nullptr},
        {1, nullptr},
        {2, "Warning: Policy file http://a.example.com/crossdomain.xml refused x\n"},
        {3, "Error: Policy file http://a.example.com/crossdomain.xml refused x\n"},
        {4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Cleared for each case, so a silent level cannot pass or fail on the line of the one
        // before.
        urlPlayer->lines.clear();
        player->logPolicyFileMessage(c.level, 300, false, args, 2);
        if (c.expected) {
            ASSERT_EQ(urlPlayer->lines.size(), 1u);
            EXPECT_EQ(urlPlayer->lines[0], c.expected);
        } else {
            EXPECT_TRUE(urlPlayer->lines.empty());
        }
    }
    // An empty prefix or message writes nothing.
    urlPlayer->lines.clear();
    // Id 301 has no entry, so the message is empty while the prefix for level 3 is still there.
    player->logPolicyFileMessage(3, 301, false, args, 2);
    // Now the reverse: the message exists but the prefix for level 3 is gone. The same call wrote
    // a line in the cases above.
    urlPlayer->strings.erase(59);
    player->logPolicyFileMessage(3, 300, false, args, 2);
    EXPECT_TRUE(urlPlayer->lines.empty());
}

// ---- Sites and URL text

TEST(UrlSites, HostsReduceToTheirSite)
{
    struct Case {
        const char* url;
        bool exact;
        const char* site;
    };
    // Unless the exact host is asked for, the first label is dropped when more than two are there:
    // "a.b.example.com" becomes "b.example.com", while "example.com" stays whole. Scheme, port and
    // path go in either mode. A numeric address is not shortened, a final dot is removed, and a
    // host with a percent escape is kept in full.
    const Case cases[] = {
        {"http://a.b.example.com:8080/path/x.swf", false, "b.example.com"},
        {"http://www.example.com/x", false, "example.com"},
        {"http://example.com/", false, "example.com"},
        {"HTTPS://www.example.com/x", true, "www.example.com"},
        {"http://192.168.0.1:80/", false, "192.168.0.1"},
        {"http://www.example.com./", false, "example.com"},
        {"xmlsocket://chat.example.com:5000", false, "example.com"},
        {"rtmp://a%2e.b.example.com/app", false, "a%2e.b.example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ZinthString text(c.url);
        // Rewrites the text in place: the URL goes in and the site comes out in the same string.
        CorePlayer::urlToSite(text, c.exact);
        EXPECT_STREQ(text.buffer(), c.site);
    }
    // Both hosts reduce to "example.com", so the different schemes, first labels and letter case
    // do not matter. With exact hosts in the next check, "www" and "cdn" differ.
    EXPECT_TRUE(CorePlayer::sameSite("https://www.example.com/a", "http://cdn.EXAMPLE.com/b", false));
    EXPECT_FALSE(CorePlayer::sameSite("https://www.example.com/a", "http://cdn.example.com/b", true));
    EXPECT_FALSE(CorePlayer::sameSite(nullptr, "http://cdn.example.com/b", false));
    EXPECT_TRUE(CorePlayer::sameSiteIfNetworkURL("http://a.example.com/", "http://b.example.com/", false));
    // Two identical texts still fail, because a file URL is not a network URL and the site
    // comparison does not apply to it.
    EXPECT_FALSE(CorePlayer::sameSiteIfNetworkURL("file:///tmp/a", "file:///tmp/a", false));
}

TEST(UrlDecoding, OneComponentAtATime)
{
    struct Case {
        const char* text;
        int version;
        bool rawBytes;
        bool keepNul;
        bool keepSpecials;
        const char* expected;
    };
    // A plus becomes a space unless specials are kept, and then "%2B" stays escaped as well. An
    // escaped NUL is left as "%00" for version 10; for version 8 that happens only with keepNul,
    // and otherwise the result reads as "x", since the comparison stops at a NUL. Broken escapes
    // such as "%zz" or a cut-off "%2" are copied as they are.
    const Case cases[] = {
        {"a%20b+c", 10, false, false, false, "a b c"},
        {"a%2Bb", 10, false, false, true, "a%2Bb"},
        {"a+b", 10, false, false, true, "a+b"},
        {"x%00y", 10, false, false, false, "x%00y"},
        {"x%00y", 8, false, true, false, "x%00y"},
        {"x%00y", 8, false, false, false, "x"},
        {"bad%zzend", 10, false, false, false, "bad%zzend"},
        {"bad%2", 10, false, false, false, "bad%2"},
        {"\xc3\xa9t\xc3\xa9", 10, false, false, false, "\xc3\xa9t\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ZinthString out;
        out.append("");
        // Each call appends one decoded component and returns where the next begins, so the loop
        // ends at the terminator. A call that returned its own argument would loop forever.
        for (const char* at = c.text; *at;)
            at = urlDecodeComponent(at, out, c.version, c.rawBytes, c.keepNul, c.keepSpecials, false);
        EXPECT_STREQ(out.buffer(), c.expected);
    }
    // Three differences are ignored at once here: the escaped space, the letter case of scheme and
    // host, and the trailing slash.
    EXPECT_FALSE(urlTextsDiffer("http://a.example.com/x%20y/", "HTTP://A.EXAMPLE.COM/x y"));
    EXPECT_TRUE(urlTextsDiffer("http://a.example.com/x", "http://a.example.com/y"));
}

class UrlVariablesTest : public UrlChecksTest {
protected:
    ScriptObject* newObject() { return newHeldObject(); }
    std::string variable(ScriptObject* object, const char* name)
    {
        ScriptVariable* record = object->findVariableByCString(name);
        if (!record)
            return "<none>";
        // The call hands over a newly allocated text, so it is copied into a std::string first and
        // then freed with the matching system allocator.
        char* text = player->atomToNewCString(record->m_value.atom());
        std::string out = text ? text : "";
        Krgc::systemFree(text);
        return out;
    }
};

TEST_F(UrlVariablesTest, PairsAreDecodedIntoVariables)
{
    ScriptObject* object = newObject();
    ScriptObject* mirror = newObject();
    // Four pairs: an escaped space, a plus read as a space, a pair with no name, and a name with
    // no '='. The nameless pair is skipped and the last becomes an empty variable. What is stored
    // in object is also stored in mirror.
    player->decodeURLVariables(object, "name=a%20b&x=1+2&=skipped&flag", false, 10, true, false, mirror);
    EXPECT_EQ(variable(object, "name"), "a b");
    EXPECT_EQ(variable(object, "x"), "1 2");
    EXPECT_EQ(variable(object, "flag"), "");
    EXPECT_EQ(variable(object, ""), "<none>");
    EXPECT_EQ(variable(mirror, "name"), "a b");
}

TEST_F(UrlVariablesTest, UseCodepageSwitchesTheConversion)
{
    // An escaped byte above 0x7F is a character of the system code page
    // when "useCodepage" asks for it, and kept as a raw byte otherwise.
    ScriptObject* withCodepage = newObject();
    // The switch stands before v in the text, and v is the value whose conversion it changes.
    player->decodeURLVariables(withCodepage, "useCodepage=true&v=%E9", false, 10, true, false, nullptr);
    ScriptObject* plain = newObject();
    player->decodeURLVariables(plain, "v=%E9", false, 10, true, false, nullptr);
    EXPECT_NE(variable(withCodepage, "v"), variable(plain, "v"));
    // The expected text is worked out with the system's own code page when the test runs, because
    // what the byte 0xE9 stands for depends on it.
    char* converted = textToNewUtf8("\xE9", kEncodingSystemCodePage);
    EXPECT_EQ(variable(withCodepage, "v"), converted);
    Krgc::systemFree(converted);
    // Without a '%' the switch is not searched for when checkPercent is set.
    ScriptObject* unchecked = newObject();
    player->decodeURLVariables(unchecked, "useCodepage=true&v=x", false, 10, true, false, nullptr);
    // Since the switch was not looked for, "useCodepage" ends up as an ordinary variable like the
    // others.
    EXPECT_EQ(variable(unchecked, "useCodepage"), "true");
}

// ---- The host page

TEST_F(UrlChecksTest, HostPageAccessByModeAndSandbox)
{
    // The base player has no host page (kind 1).
    SecurityContext* localFile = contextOf(kLocalFile);
    const int32_t reports = player->m_sandboxViolations;
    // With no host page, access by local content with file access is refused and counted as a
    // violation. The host is noted as "<unknown>" because there is no URL to name.
    EXPECT_FALSE(player->checkSandboxPermission(localFile, 0));
    EXPECT_EQ(player->m_sandboxViolations, reports + 1);
    EXPECT_EQ(player->m_lastViolationHost, "<unknown>");
    // The second argument separates reaching into the page (0) from navigation (1). Only the
    // former is refused to this context.
    EXPECT_TRUE(player->checkSandboxPermission(localFile, 1));
    EXPECT_TRUE(player->checkSandboxPermission(contextOf(kRemote), 0));
    EXPECT_FALSE(player->checkSandboxPermission(nullptr, 0));

    // Local trusted content reaches its host page whatever the mode.
    for (int32_t mode : {0, 1}) {
        player->m_scriptAccessMode = mode;
        EXPECT_TRUE(player->checkSandboxPermission(contextOf(kLocalTrusted), 0));
    }
    // Mode 2 is the one getAllowScriptAccessName calls "never". Remote content was let through
    // above under the initial mode.
    player->m_scriptAccessMode = 2;
    EXPECT_FALSE(player->checkSandboxPermission(contextOf(kRemote), 0));
    // The mode is put back first, so that the refusal that follows comes from the networking
    // setting and not from mode 2.
    player->m_scriptAccessMode = 0;
    player->m_allowNetworking = CorePlayer::kNetworkingInternal;
    EXPECT_FALSE(player->checkSandboxPermission(contextOf(kRemote), 1));
}

TEST_F(UrlChecksTest, HostPageOfTheSameSiteOverHttps)
{
    urlPlayer->hostKind = 0;
    urlPlayer->hostUrl = "https://www.example.com/page.html";
    // Three requesters against one https page: the same site over http, the same site over https,
    // and another site.
    SecurityContext* http = contextOf(kRemote, "http://cdn.example.com/movie.swf");
    SecurityContext* https = contextOf(kRemote, "https://cdn.example.com/movie.swf");
    SecurityContext* other = contextOf(kRemote, "https://cdn.other.com/movie.swf");
    EXPECT_FALSE(player->checkSandboxPermission(http, 0));
    EXPECT_FALSE(player->checkSandboxPermission(https, 0)) << "exact sites: hosts differ";
    // Now the host is exactly that of the first two requesters. The https one passes and the http
    // one is still refused, so an equal host is not enough when the page is https and the content
    // is not.
    urlPlayer->hostUrl = "https://cdn.example.com/page.html";
    EXPECT_TRUE(player->checkSandboxPermission(https, 0));
    EXPECT_FALSE(player->checkSandboxPermission(http, 0));
    EXPECT_FALSE(player->checkSandboxPermission(other, 0));
    // Mode 1, "always", admits even the other site that was refused just before.
    player->m_scriptAccessMode = 1;
    EXPECT_TRUE(player->checkSandboxPermission(other, 0));
}

TEST_F(UrlChecksTest, HostPageDecisionTable)
{
    urlPlayer->hostKind = 0;
    urlPlayer->hostUrl = "http://www.example.com/page.html";
    SecurityContext* localNet = contextOf(kLocalNetwork);
    // Baseline for the violation count. The test tells a quiet refusal from a reported one, not
    // only refusal from permission.
    const int32_t reports = player->m_sandboxViolations;
    // Local with network towards a remote page: refused in same-domain
    // mode, allowed in always mode; no report either way.
    EXPECT_FALSE(player->checkSandboxPermission(localNet, 0));
    player->m_scriptAccessMode = 1;
    EXPECT_TRUE(player->checkSandboxPermission(localNet, 0));
    EXPECT_EQ(player->m_sandboxViolations, reports);
    // Local with file towards a remote page: refused and reported.
    EXPECT_FALSE(player->checkSandboxPermission(contextOf(kLocalFile), 0));
    // The mode is still 1 at this point, so "always" does not help local content with file access
    // to reach a remote page. The count rises by exactly one.
    EXPECT_EQ(player->m_sandboxViolations, reports + 1);
    // Navigation: always mode allows.
    EXPECT_TRUE(player->checkSandboxPermission(contextOf(kLocalFile), 1));
    // Back in mode 0, the same navigation that was allowed a moment ago is refused.
    player->m_scriptAccessMode = 0;
    EXPECT_FALSE(player->checkSandboxPermission(contextOf(kLocalFile), 1));
}

// ---- Player state

TEST_F(UrlChecksTest, StateNamesAndBitmapLimits)
{
    struct Quality {
        int32_t quality;
        bool best;
        const char* name;
    };
    // The best flag counts only at quality 2, where it turns "HIGH" into "BEST"; quality 1 stays
    // "MEDIUM" with it set. A quality outside the known values gives null instead of a text, so it
    // needs a separate check.
    for (const Quality& q : {Quality{0, false, "LOW"}, Quality{1, true, "MEDIUM"}, Quality{2, true, "BEST"},
                             Quality{2, false, "HIGH"}, Quality{3, false, nullptr}}) {
        player->m_quality = q.quality;
        player->m_bestQuality = q.best;
        if (q.name)
            EXPECT_STREQ(player->getQualityName(), q.name);
        else
            EXPECT_EQ(player->getQualityName(), nullptr);
    }
    // Indexed by mode: 0 has an empty name, and 1 to 3 are named settings.
    const char* access[] = {"", "always", "never", "sameDomain"};
    for (int32_t mode = 0; mode < 4; ++mode) {
        player->m_scriptAccessMode = mode;
        EXPECT_STREQ(player->getAllowScriptAccessName(), access[mode]);
    }
    player->m_allowNetworking = 1;
    EXPECT_STREQ(player->getAllowNetworkingName(), "internal");

    struct Size {
        int32_t width;
        int32_t height;
        int version;
        bool valid;
    };
    // Version 9 allows up to 2880 on a side. Version 10 allows up to 8191, but also limits the
    // product: 4096 x 4095 = 16773120 and 8191 x 2048 = 16775168 pass, while 4096 x 4097 =
    // 16781312 fails although each side is in range. Zero is accepted, a negative side is not.
    const Size sizes[] = {
        {2880, 2880, 9, true},  {2881, 1, 9, false},   {8191, 2048, 10, true}, {8192, 1, 10, false},
        {4096, 4097, 10, false}, {4096, 4095, 10, true}, {-1, 5, 10, false},    {0, 0, 9, true},
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " v" + std::to_string(s.version));
        EXPECT_EQ(CorePlayer::isValidBitmapSizeFor(s.width, s.height, s.version), s.valid);
    }

    // True takes one suspension away and false adds one. Taking away at zero leaves zero; then two
    // are added and one removed, which gives 1. Had the first call gone below zero, the last count
    // would be 0.
    player->changeRenderSuspendCount(true);
    EXPECT_EQ(player->renderSuspendCount(), 0);
    player->changeRenderSuspendCount(false);
    player->changeRenderSuspendCount(false);
    player->changeRenderSuspendCount(true);
    EXPECT_EQ(player->renderSuspendCount(), 1);
}

}  // namespace url_checks_test

namespace url_checks_test {

// ---- Data loads

class UrlSecurityTest : public UrlChecksTest {
protected:
    // With calls still 0 the completion never ran, and decision then says nothing.
    struct Outcome {
        int calls = 0;
        int32_t decision = 0;
    };
    // Static, so that it can be passed as a plain function pointer. It finds its test's Outcome
    // through the user data, which must therefore be set before the check runs.
    static void record(SecurityCallbackData* decision, int32_t result)
    {
        auto* outcome = static_cast<Outcome*>(decision->userData());
        ++outcome->calls;
        outcome->decision = result;
    }
    // Runs the check of a load of url by the context; the outcome of its
    // completion (no call: the decision waits or was dropped).
    Outcome load(SecurityContext* context, const char* url, int32_t kind = 0)
    {
        // The decision keeps a pointer to this local, and result below is passed by address too.
        // Both end with the call, which is why the decision must not be left waiting.
        Outcome outcome;
        auto* decision = new SecurityCallbackData(player.get(), context, &UrlSecurityTest::record,
                                                  context->urlText(), url, url, url, kind, true, false);
        decision->setUserData(&outcome);
        // Never left waiting: an undecided request comes back here.
        int32_t result = SecurityCallbackData::kUndecided;
        decision->setNoWait(true, &result);
        player->checkURLSecurity(decision);
        // Deleted here only when the completion has not run and result still reads undecided. In
        // the other cases the decision is not touched again after the check.
        if (outcome.calls == 0 && result == SecurityCallbackData::kUndecided && !dropped)
            delete decision;
        return outcome;
    }
    bool dropped = false;
};

TEST_F(UrlSecurityTest, LoadsDecidedBySandboxAndSite)
{
    struct Case {
        const char* name;
        Sandbox sandbox;
        const char* requester;
        const char* url;
        int32_t kind;
        bool allowed;
    };
    // Kind 1 is stricter than kind 0 in two ways: "data" and "www" under example.com no longer
    // match, and neither do http content and an https address on the same host. Both pairs pass
    // with kind 0. An unknown scheme is refused even though its host equals the requester's.
    const Case cases[] = {
        {"relative from local with file", kLocalFile, "", "data/values.txt", 0, true},
        {"remote from local with file", kLocalFile, "", "http://www.example.com/a.txt", 0, true},
        {"anything from local trusted", kLocalTrusted, "", "http://www.example.com/a.txt", 0, true},
        {"same site", kRemote, "http://www.example.com/m.swf", "http://data.example.com/a.txt", 0, true},
        {"same site, exact for kind 1", kRemote, "http://www.example.com/m.swf", "http://data.example.com/a.txt", 1,
         false},
        {"https content from http, kind 1", kRemote, "http://www.example.com/m.swf", "https://www.example.com/a.txt", 1,
         false},
        {"https content from http, kind 0", kRemote, "http://www.example.com/m.swf", "https://www.example.com/a.txt", 0,
         true},
        {"relative from remote", kRemote, "http://www.example.com/dir/m.swf", "a.txt", 0, true},
        {"unknown scheme from remote", kRemote, "http://www.example.com/m.swf", "gopher://www.example.com/", 0, false},
        {"file from local with network", kLocalNetwork, "", "file:///tmp/values.txt", 0, true},
        {"scheme-less kind from local with network", kLocalNetwork, "", "news:comp.lang", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty requester makes contextOf fall back to the default URL of that sandbox.
        const Outcome outcome = load(contextOf(c.sandbox, c.requester), c.url, c.kind);
        // Allowed means exactly one completion call carrying the allowed decision. A row that
        // expects refusal is therefore also met when no call came at all.
        EXPECT_EQ(outcome.calls == 1 && outcome.decision == SecurityCallbackData::kDecisionAllowed, c.allowed);
    }
}

TEST_F(UrlSecurityTest, SynchronousAnswersAndDroppedDecisions)
{
    SecurityContext* remote = contextOf(kRemote, "http://www.example.com/m.swf");
    EXPECT_EQ(player->checkURLSecuritySync(remote, "http://cdn.example.com/a.txt"), 1);
    // For another site the test asks only that the answer is not 1, the value for allowed. An
    // unsupported scheme on the next line has a definite answer, 0.
    EXPECT_NE(player->checkURLSecuritySync(remote, "http://www.other.com/a.txt"), 1);
    EXPECT_EQ(player->checkURLSecuritySync(remote, "gopher://www.other.com/a.txt"), 0);
    EXPECT_EQ(player->policyUrlDecision(remote, "http://cdn.example.com/a.txt"), kAccessAllowed);

    // While the player quits a decision is dropped without its completion.
    player->setQuitRequested(true);
    Outcome outcome;
    auto* decision = new SecurityCallbackData(player.get(), remote, &UrlSecurityTest::record, remote->urlText(),
                                              "http://cdn.example.com/a.txt", "", "", 0, true, false);
    decision->setUserData(&outcome);
    player->checkURLSecurity(decision);
    EXPECT_EQ(outcome.calls, 0);
    // Cleared again so that the player is taken down in its ordinary state.
    player->setQuitRequested(false);
}

TEST_F(UrlSecurityTest, OriginsAndDomainsOfThePolicyCode)
{
    UrlResolution record;
    record.set("http://www.example.com/crossdomain.xml", nullptr, false);
    // "cdn" and "www" share the site example.com, which is enough until the last argument asks for
    // the exact host. A file URL does not match.
    EXPECT_TRUE(player->originMatches("http://cdn.example.com/a", record, false));
    EXPECT_FALSE(player->originMatches("http://cdn.example.com/a", record, true));
    EXPECT_FALSE(player->originMatches("file:///tmp/a", record, false));
    EXPECT_TRUE(player->isSameDomainUrl("https://www.example.com/b", record, 1));
    struct Case {
        const char* url;
        bool full;
        const char* domain;
    };
    // The full form keeps every label and drops only scheme, port and path; the short form also
    // drops the first label. A host of just two labels is left whole.
    for (const Case& c : {Case{"http://a.b.example.com:81/x", true, "a.b.example.com"},
                          Case{"http://a.b.example.com:81/x", false, "b.example.com"},
                          Case{"https://example.com/", false, "example.com"}}) {
        ZinthString text(c.url);
        player->urlToDomain(text, c.full);
        EXPECT_STREQ(text.buffer(), c.domain) << c.url;
    }
    ZinthString site("http://www.example.com/x");
    // Works in place, and for this URL gives the same short form as urlToDomain would: the first
    // label goes and "example.com" is left.
    player->reduceToDomainText(site, false);
    EXPECT_STREQ(site.buffer(), "example.com");
}

}  // namespace url_checks_test
