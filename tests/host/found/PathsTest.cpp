/*
 * Checks path text handling, percent escapes and the lookup of the user's folders. The text cases
 * are tables of input and expected output and need no files. The folder cases depend on
 * process-wide state, the environment and the current directory, so they change it for a short
 * stretch and put it back before they end. Temporary folders stand in for the home folder, which
 * keeps the results independent of the machine's user.
 */
#include "host/found/Paths.h"

#include "tests/host/found/FoundTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using host::Paths;

// Sets or, with a null value, unsets one variable until the end of the scope. Scopes on the same
// name may nest, because they are undone in reverse order and each restores what it found. The
// name is kept as a pointer and must outlive the object, as a literal does.
class PathsEnvironmentScope {
public:
    PathsEnvironmentScope(const char* name, const char* value) : m_name(name) {
        // The old value is copied because the pointer from getenv may stop being valid once setenv
        // changes the variable.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~PathsEnvironmentScope() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

struct PathCase {
    const char* path;
    const char* expected;
};

// A ".." at the root stays at the root, so "/a/../../.." ends as "/", while a relative path keeps
// its ".." as in "a/../b". A tilde counts at the start alone, and one naming an unknown user is
// left as it is.
TEST(HostPaths, PathsAreStandardizedByTheirTextAlone) {
    PathsEnvironmentScope home("HOME", "/home/tester");
    const PathCase cases[] = {
        {"~", "/home/tester"},
        {"~/Library/./x//y/", "/home/tester/Library/x/y"},
        {"/a/b/../c", "/a/c"},
        {"/a/../../..", "/"},
        {"/../etc/passwd", "/etc/passwd"},
        {"a/../b", "a/../b"},
        {"./a/./b/", "a/b"},
        {".", "."},
        {"//", "/"},
        {"", ""},
        {"/x/~/y", "/x/~/y"},
        {"~nosuchuser123/x", "~nosuchuser123/x"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(Paths::standardizePath(c.path), c.expected) << c.path;
    }
}

// A trailing slash is no component of its own, so the parent of "/a/b/" is "/a". A dot counts as
// an extension neither in a parent folder, as in "/a.b/c", nor at the start of a name, as in
// ".profile".
TEST(HostPaths, ComponentsAndExtensions) {
    EXPECT_EQ(Paths::deletingLastPathComponent("/app/OXU.app/TestApps/URL/application.xml"), "/app/OXU.app/TestApps/URL");
    EXPECT_EQ(Paths::deletingLastPathComponent("/a"), "/");
    EXPECT_EQ(Paths::deletingLastPathComponent("a"), "");
    EXPECT_EQ(Paths::deletingLastPathComponent("/a/b/"), "/a");
    EXPECT_EQ(Paths::lastPathComponent("/a/b.swf"), "b.swf");
    EXPECT_EQ(Paths::lastPathComponent("/"), "/");
    EXPECT_EQ(Paths::appendingPathComponent("/a/", "/b"), "/a/b");
    EXPECT_EQ(Paths::appendingPathComponent("", "b"), "b");
    EXPECT_EQ(Paths::pathExtension("Default-Landscape.png"), "png");
    EXPECT_EQ(Paths::pathExtension("/a.b/c"), "");
    EXPECT_EQ(Paths::pathExtension(".profile"), "");
    EXPECT_EQ(Paths::deletingPathExtension("images/Launch.png"), "images/Launch");
    EXPECT_EQ(Paths::deletingPathExtension("Launch"), "Launch");
}

// leaveUnescaped lists characters that would be escaped by default but are to be kept.
struct EscapeCase {
    const char* text;
    const char* leaveUnescaped;
    const char* escaped;
};

TEST(HostPaths, PercentEscapingKeepsURLCharactersAndEscapesTheRest) {
    const EscapeCase cases[] = {
        {"http://example.com/a b?x=1&y=2", "", "http://example.com/a%20b?x=1&y=2"},
        {"http://h/p#frag", "", "http://h/p%23frag"},
        {"100%", "", "100%25"},
        {"100%#", "%#", "100%#"},
        {"<\"{|}\\^`[]>", "", "%3C%22%7B%7C%7D%5C%5E%60%5B%5D%3E"},
        {"caf\xC3\xA9", "", "caf%C3%A9"},
        {"tab\tnl\n", "", "tab%09nl%0A"},
        {"-._~!$&'()*+,/:;=?@", "", "-._~!$&'()*+,/:;=?@"},
        {"", "", ""},
    };
    for (const EscapeCase& c : cases) {
        const std::string escaped = Paths::addingPercentEscapes(c.text, c.leaveUnescaped);
        EXPECT_EQ(escaped, c.escaped) << c.text;
        // The round trip holds just for fully escaped text: "100%#" kept as written has a bare '%'
        // that cannot be decoded.
        if (std::string_view(c.leaveUnescaped).empty()) {
            EXPECT_EQ(Paths::replacingPercentEscapes(escaped), c.text) << "round trip of " << c.text;
        }
    }
}

// Besides missing or wrong digits, the decoded bytes must form UTF-8: "%C3" has good digits but
// yields a lead byte with nothing after it.
TEST(HostPaths, UnescapingRefusesMalformedEscapes) {
    EXPECT_EQ(Paths::replacingPercentEscapes("/My%20Files/caf%c3%a9"), "/My Files/caf\xC3\xA9");
    for (const char* bad : {"%", "%2", "a%zz", "%C3", "%FF%FE", "end%4"}) {
        EXPECT_FALSE(Paths::replacingPercentEscapes(bad)) << bad;
    }
}

TEST(HostPaths, UserFoldersFollowTheXdgRules) {
    // Declared before the environment scopes, so it is destroyed after them and HOME does not name
    // a removed folder.
    FoundTempFolder folder;
    PathsEnvironmentScope home("HOME", folder.path().c_str());
    {
        PathsEnvironmentScope data("XDG_DATA_HOME", (folder / "data/").c_str());
        PathsEnvironmentScope config("XDG_CONFIG_HOME", (folder / "conf").c_str());
        EXPECT_EQ(Paths::applicationSupportDirectory(), folder / "data");
        EXPECT_EQ(Paths::configDirectory(), folder / "conf");
    }
    // An empty or relative value counts as unset, so both folders fall back to their places under
    // HOME.
    for (const char* ignored : {"", "relative/data"}) {
        PathsEnvironmentScope data("XDG_DATA_HOME", ignored);
        PathsEnvironmentScope config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(Paths::applicationSupportDirectory(), folder / ".local/share") << ignored;
        EXPECT_EQ(Paths::configDirectory(), folder / ".config") << ignored;
    }
    EXPECT_EQ(Paths::homeDirectory(), folder.path());
    PathsEnvironmentScope noHome("HOME", nullptr);
    EXPECT_FALSE(Paths::homeDirectory().empty()) << "the password database answers";
}

TEST(HostPaths, TheCurrentDirectoryIsTheProcesses) {
    FoundTempFolder folder;
    const std::string before = Paths::currentDirectory();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    const std::string inside = Paths::currentDirectory();
    // Goes back before the result is judged, so a failed comparison cannot leave later cases
    // inside a folder about to be removed.
    ASSERT_EQ(chdir(before.c_str()), 0);
    // Both sides are made canonical because the temporary folder may be reached through a link,
    // while the system reports the resolved path.
    EXPECT_EQ(std::filesystem::canonical(inside), std::filesystem::canonical(folder.path()));
}

}  // namespace
