// The URL opener hands only web and mail URLs to the desktop's opener, as one
// argument of an argument vector, and refuses everything else without
// starting a process.
#include "host/ui/XdgUrlOpener.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace host {
namespace {

// Takes the place of the real starter, so no program is launched. The argument vector is recorded
// before the answer is returned, so a start that reports failure is counted too.
class RecordingStarter final : public ProcessStarter {
public:
    bool start(const std::vector<std::string>& argv) override {
        started.push_back(argv);
        return answer;
    }
    std::vector<std::vector<std::string>> started;
    bool answer = true;
};

TEST(HostXdgUrlOpener, AWebURLReachesTheOpenerAsOneUnchangedArgument) {
    auto starter = std::make_shared<RecordingStarter>();
    XdgUrlOpener opener(starter);
    // Full of characters a shell would act on. They must arrive byte for byte, neither escaped nor
    // split, as the single argument after the program name.
    const std::string hostile = "http://example.org/a;rm%20-rf%20~;$(touch%20/tmp/x)`id`|cat&x=1";
    ASSERT_TRUE(opener.openUrl(hostile, "_blank"));
    ASSERT_EQ(1u, starter->started.size());
    EXPECT_EQ((std::vector<std::string>{"xdg-open", hostile}), starter->started[0]);
    // A failed start becomes the result of openUrl, although the URL itself was acceptable and did
    // reach the starter.
    starter->answer = false;
    EXPECT_FALSE(opener.openUrl("https://example.org/", ""));
    EXPECT_EQ(2u, starter->started.size());
}

TEST(HostXdgUrlOpener, OnlyHttpHttpsAndMailtoAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    };
    // Schemes match in any letter case. A web URL also needs "//" and a host, a mail URL something
    // after the colon, and a space or control character is refused wherever it stands.
    const Case cases[] = {
        {"http://example.org/", true},
        {"HTTPS://Example.org/path?q=1#f", true},
        {"mailto:someone@example.org?subject=hi", true},
        {"MailTo:a@b", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"JAVASCRIPT:alert(1)", false},
        {"data:text/html,<script>", false},
        {"ftp://example.org/", false},
        {"vbscript:x", false},
        {"smb://host/share", false},
        {"/etc/passwd", false},
        {"--help", false},
        {"", false},
        {"http:", false},
        {"http://", false},
        {"http:///etc/passwd", false},
        {"http:example.org", false},
        {"mailto:", false},
        {"http://example.org/a b", false},
        {"http://example.org/\nfile:///etc", false},
        {"http://exa\tmple.org", false},
        {"http://example.org/\x7f", false},
        {" http://example.org/", false},
    };
    for (const Case& c : cases) {
        // A fresh starter for each row, so the count shows whether this URL alone started
        // something.
        auto starter = std::make_shared<RecordingStarter>();
        XdgUrlOpener opener(starter);
        EXPECT_EQ(c.opened, opener.openUrl(c.url, "")) << c.url;
        EXPECT_EQ(c.opened, XdgUrlOpener::isAllowed(c.url)) << c.url;
        EXPECT_EQ(c.opened ? 1u : 0u, starter->started.size()) << c.url;
    }
    auto starter = std::make_shared<RecordingStarter>();
    XdgUrlOpener opener(starter);
    // The length is passed explicitly because a plain literal would end at the NUL and leave an
    // acceptable URL. The table's C strings cannot carry this case.
    EXPECT_FALSE(opener.openUrl(std::string("http://example.org/\0file:", 26), ""));
    EXPECT_TRUE(starter->started.empty());
}

TEST(HostXdgUrlOpener, TheSpawnStarterRunsProgramsWithoutAShell) {
    // In the first call the second argument is shell syntax, which reaches the program as plain
    // text.
    SpawnProcessStarter starter;
    // A program that exists runs; one that does not is reported.
    EXPECT_TRUE(starter.start({"true", "$(false); exit 3"}));
    EXPECT_FALSE(starter.start({"/nonexistent/cosvela-no-such-program"}));
    // An empty vector names no program, so there is nothing to start.
    EXPECT_FALSE(starter.start({}));
    // As a C string this name would be cut to "tr", a different program, so it is refused.
    EXPECT_FALSE(starter.start({std::string("tr\0ue", 5)}));
}

}  // namespace
}  // namespace host
