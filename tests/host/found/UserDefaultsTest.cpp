/*
 * Exercises settings kept per application id in a defaults.cfg file under a given or standard
 * config folder. The usual pattern writes through one object and reads through a second one, which
 * proves that the value went through the file and not just through memory. Other cases look at
 * file modes, ids and files that must be refused, and the standard object, which depends on the
 * main bundle and the environment. Cases that touch such shared state reset it, since later cases
 * run in the same process.
 */
#include "host/found/UserDefaults.h"

#include "host/found/Bundle.h"
#include "player/foundation/text/PreferredLanguages.h"
#include "tests/host/found/FoundTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace {

using host::UserDefaults;

// Sets an environment variable for one case and puts the old value back.
class DefaultsEnvironmentScope {
public:
    // The old value is copied before the change, because setenv may invalidate what getenv
    // returned. A null value removes the variable for the scope, and the destructor likewise
    // removes one that was not set before.
    DefaultsEnvironmentScope(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~DefaultsEnvironmentScope() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The mask keeps the permission bits and drops the file type, so results compare directly with
// values such as 0600. If stat fails, the zeroed struct gives mode 0.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(HostUserDefaults, SettingsAreWrittenWithMode0600AndReadBack) {
    FoundTempFolder folder;
    // With a mask of 0 the system removes no bits, so a private mode can come just from what the
    // code itself asks for.
    const mode_t oldMask = umask(0);  // the file must be private whatever the umask
    {
        UserDefaults defaults("org.example.cosvela", folder.path());
        ASSERT_TRUE(defaults.isPersistent()) << defaults.persistError();
        EXPECT_TRUE(defaults.setBool("ZPIsAccelerometerMuted", true));
        EXPECT_TRUE(defaults.setBool("ZPIsCoreSurfaceEnabled", false));
        // Key and value contain the characters the file uses as syntax, '=', line breaks and the
        // backslash, so they survive only if both sides escape and unescape alike.
        EXPECT_TRUE(defaults.setString("odd key=with\nbreaks\\", "value = with\r\nbreaks \\ and ="));
        EXPECT_TRUE(defaults.setInteger("count", -42));
        EXPECT_EQ(defaults.filePath(), folder / "org.example.cosvela/defaults.cfg");
    }
    umask(oldMask);
    EXPECT_EQ(modeOf(folder / "org.example.cosvela/defaults.cfg"), 0600u);
    EXPECT_EQ(modeOf(folder / "org.example.cosvela"), 0700u);

    // A new object under the same id and folder has nothing in memory yet and must load the file.
    UserDefaults again("org.example.cosvela", folder.path());
    EXPECT_TRUE(again.boolForKey("ZPIsAccelerometerMuted"));
    EXPECT_FALSE(again.boolForKey("ZPIsCoreSurfaceEnabled"));
    EXPECT_TRUE(again.stringForKey("ZPIsCoreSurfaceEnabled").has_value()) << "false is present, not absent";
    EXPECT_FALSE(again.boolForKey("never set"));
    EXPECT_FALSE(again.stringForKey("never set").has_value());
    EXPECT_EQ(again.stringForKey("odd key=with\nbreaks\\"), "value = with\r\nbreaks \\ and =");
    EXPECT_EQ(again.integerForKey("count"), -42);

    // again is still alive when third opens the file, so the removal has to reach the disk during
    // the call, not at destruction.
    EXPECT_TRUE(again.removeObjectForKey("count"));
    UserDefaults third("org.example.cosvela", folder.path());
    EXPECT_FALSE(third.stringForKey("count").has_value());
    EXPECT_TRUE(third.boolForKey("ZPIsAccelerometerMuted"));
}

TEST(HostUserDefaults, AFileOthersCouldReadIsClosedToThem) {
    FoundTempFolder folder;
    const std::string file = folder.write("org.example.open/defaults.cfg", "ZPIsCoreSurfaceEnabled=YES\n");
    // Set explicitly, because the mode write leaves depends on the umask of whoever runs the
    // tests.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    UserDefaults defaults("org.example.open", folder.path());
    EXPECT_EQ(modeOf(file), 0600u) << "reading alone tightens the mode";
    EXPECT_TRUE(defaults.boolForKey("ZPIsCoreSurfaceEnabled"));
    EXPECT_TRUE(defaults.setString("x", "y"));
    EXPECT_EQ(modeOf(file), 0600u);
}

// Both readings come from the same stored text: "YES" is true but has no digits and gives 0, "
// +0012" skips blanks, sign and zeros to give 12, and "-3" is true because it is not zero.
TEST(HostUserDefaults, ValuesReadAsThePlatformReadsThem) {
    FoundTempFolder folder;
    UserDefaults defaults("org.example.values", folder.path());
    struct Reading {
        const char* stored;
        bool boolValue;
        int64_t integerValue;
    };
    const Reading cases[] = {
        {"YES", true, 0}, {"yes", true, 0}, {"true", true, 0}, {"1", true, 1},  {"  +0012", true, 12},
        {"NO", false, 0}, {"0", false, 0},  {"", false, 0},    {"-3", true, -3}, {"false", false, 0},
    };
    for (const Reading& c : cases) {
        defaults.setString("k", c.stored);
        EXPECT_EQ(defaults.boolForKey("k"), c.boolValue) << c.stored;
        EXPECT_EQ(defaults.integerForKey("k"), c.integerValue) << c.stored;
    }
}

// The id becomes a folder name, so separators, dot names, an empty id, underscores and overlong
// ids are refused. 212 characters is the longest length accepted, and 213 is one too many.
TEST(HostUserDefaults, IdsThatCannotNameAFolderKeepTheDefaultsInMemory) {
    FoundTempFolder folder;
    const std::string tooLong(213, 'a');
    const std::string longest(212, 'a');
    for (const std::string& id : {std::string(".."), std::string("."), std::string("a/b"), std::string("../x"),
                                  std::string(""), std::string("under_score"), tooLong}) {
        UserDefaults defaults(id, folder.path());
        EXPECT_FALSE(defaults.isPersistent()) << id;
        // false means that the value was not saved; the next check shows it can still be read from
        // this object.
        EXPECT_FALSE(defaults.setString("k", "v")) << id;
        EXPECT_EQ(defaults.stringForKey("k"), "v") << "still kept in memory";
        EXPECT_FALSE(defaults.persistError().empty());
    }
    // Has to come before the longest id is used, since that one does create its folder here.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "nothing was written outside";
    UserDefaults longestId(longest, folder.path());
    EXPECT_TRUE(longestId.setString("k", "v"));
}

TEST(HostUserDefaults, AFileThatCannotBeReadIsLeftAlone) {
    FoundTempFolder folder;
    // A folder where the file should be.
    std::filesystem::create_directories(folder / "org.example.blocked/defaults.cfg");
    UserDefaults blocked("org.example.blocked", folder.path());
    EXPECT_FALSE(blocked.isPersistent());
    EXPECT_FALSE(blocked.setString("k", "v"));
    // The obstacle must still be there: saving must not clear it away to make room for a file.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "org.example.blocked/defaults.cfg"));

    // A link where the file should be is not followed.
    const std::string target = folder.write("elsewhere.cfg", "secret=1\n");
    std::filesystem::create_directories(folder / "org.example.linked");
    std::filesystem::create_symlink(target, folder / "org.example.linked/defaults.cfg");
    UserDefaults linked("org.example.linked", folder.path());
    // The target does hold this key, so finding it would mean that the link had been followed.
    EXPECT_FALSE(linked.stringForKey("secret").has_value());
    EXPECT_FALSE(linked.isPersistent());
}

TEST(HostUserDefaults, TheStandardDefaultsLiveUnderTheConfigFolderOfTheMainBundle) {
    FoundTempFolder folder;
    DefaultsEnvironmentScope config("XDG_CONFIG_HOME", (folder / "config").c_str());
    folder.write("App.app/Info.plist",
                 "<plist><dict><key>CFBundleIdentifier</key><string>org.example.standard</string></dict></plist>");
    // The standard object takes its id from the main bundle. The bundle is therefore set first and
    // the old object dropped after it, so that the next call to standard() builds one for this
    // bundle and config folder.
    host::Bundle::setMain(host::Bundle::open(folder / "App.app"));
    UserDefaults::resetStandard();
    EXPECT_EQ(UserDefaults::standard().applicationId(), "org.example.standard");
    EXPECT_TRUE(UserDefaults::standard().setBool("ZPIsCoreSurfaceEnabled", true));
    EXPECT_EQ(modeOf(folder / "config/org.example.standard/defaults.cfg"), 0600u);
    // Drops the object and the bundle again, so that later cases do not keep using a folder that
    // is about to be removed.
    UserDefaults::resetStandard();
    host::Bundle::forgetAll();

    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
    DefaultsEnvironmentScope relative("XDG_CONFIG_HOME", "relative/config");
    DefaultsEnvironmentScope home("HOME", folder.path().c_str());
    UserDefaults fallback("org.example.home");
    EXPECT_EQ(fallback.filePath(), folder / ".config/org.example.home/defaults.cfg");
}

TEST(HostUserDefaults, PreferredLanguagesComeFromTheEnvironmentUnlessSet) {
    FoundTempFolder folder;
    DefaultsEnvironmentScope language("LANGUAGE", "es_ES.UTF-8:fr");
    // The language list is cached for the process, so it is released here to make the new LANGUAGE
    // count.
    releasePreferredLanguagesCache();
    UserDefaults defaults("org.example.languages", folder.path());
    // The environment's form is converted: "es_ES.UTF-8" loses its encoding and gets a hyphen, and
    // the colon between languages becomes a semicolon, giving "es-ES;fr".
    EXPECT_EQ(defaults.stringForKey("AppleLanguages"), "es-ES;fr");
    EXPECT_EQ(defaults.preferredLanguages(), (std::vector<std::string>{"es-ES", "fr"}));
    defaults.setString("AppleLanguages", "de;en");
    EXPECT_EQ(defaults.preferredLanguages(), (std::vector<std::string>{"de", "en"}));
    // Released again so that the list made from this case's LANGUAGE is not left in the cache.
    releasePreferredLanguagesCache();
}

}  // namespace
