// The administrator's restrictions as content sees them (application and
// privileged content never restricted, plain content and no context see
// the flags; hosts listed by exact name), and the player's settings store:
// defaults on first use, stores that persist until the cache is released,
// unknown keys, the debugger defaults and the security code's stores.
#include "player/core/globals/AdminSettings.h"
#include "player/core/globals/SettingsManager.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "player/security/UrlResolution.h"
#include "tests/player/core/CoreTest.h"

#include <gtest/gtest.h>

#include <string>

namespace admin_settings_test {

// Checks two kinds of player configuration through fixtures built on CoreTest, which supplies the
// globals, the player and the collector. The first fixture writes flags and host lists straight
// into the globals' configuration, then puts the same queries to different security contexts. The
// second reaches the settings through the player's manager, writing and reading typed values by
// key. The last repeats the default lookups with the globals' debugger flag off and on, and that
// flag has to be set before the base fixture is set up.
class AdminSettingsTest : public CoreTest {
protected:
    // Only the sandbox type and the privilege vary between contexts; the URL and the other
    // arguments stay the same, so a different answer comes from one of those two. Both objects are
    // allocated on the collector and are not deleted here.
    SecurityContext* contextOfType(int32_t type, bool privileged)
    {
        UrlResolution url;
        url.set("http://content.example/movie.swf", nullptr, false);
        SecurityContextTable* table = &player->securityContextTable();
        auto* domain = new (gc) SecurityDomain(table, type, url, true);
        if (privileged)
            domain->makeRuntimeSandbox();
        return new (gc) SecurityContext(table, nullptr, url, 10, true, false, domain, domain);
    }

    // Writes through a reference into the globals' own configuration, so queries made afterwards
    // see the flags, whichever context they pass.
    void setEveryFlag()
    {
        CoreConfiguration& c = globals.config();
        c.avHardwareDisable = c.localFileReadDisable = c.fileUploadDisable = c.fileDownloadDisable = true;
        c.fullScreenDisable = c.disableDeviceFontEnumeration = true;
    }

    // Every flag query's answer for the context.
    std::vector<bool> answers(SecurityContext* context)
    {
        // The order is fixed and the length matters: the test compares whole vectors of seven, so
        // a query added here needs the expected vectors resized too.
        return {AdminSettings::isAVHardwareDisabled(globals, context),
                AdminSettings::isLocalFileReadDisabled(globals, context),
                AdminSettings::isFileUploadDisabled(globals, context),
                AdminSettings::isFileDownloadDisabled(globals, context),
                AdminSettings::isFullScreenDisabled(globals, context),
                globals.settingsFlagForContent(context), player->settingsFlagForContent(context)};
    }
};

TEST_F(AdminSettingsTest, ApplicationAndPrivilegedContentAreNeverRestricted)
{
    const std::vector<bool> all(7, true);
    const std::vector<bool> none(7, false);
    // Has to run before the flags are set: it shows that the later true answers come from the
    // flags and are not what a missing context always gets.
    EXPECT_EQ(answers(nullptr), none) << "nothing set in the file";
    setEveryFlag();
    struct Case {
        const char* name;
        int32_t type;
        bool privileged;
        bool restricted;
    };
    // The type -1 stands for no context at all and becomes a null pointer in the loop. The
    // privileged row reuses the remote type, so it differs from the remote row only by the
    // makeRuntimeSandbox call.
    const Case cases[] = {
            {"no context", -1, false, true},
            {"remote", kSandboxRemote, false, true},
            {"local trusted", kSandboxLocalTrusted, false, true},
            {"application", kSandboxApplication, false, false},
            {"privileged", kSandboxRemote, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SecurityContext* context = c.type < 0 ? nullptr : contextOfType(c.type, c.privileged);
        EXPECT_EQ(answers(context), c.restricted ? all : none);
    }
    // Asked without a context, which the table above showed to be restricted, so the false can
    // come only from the cleared flag.
    globals.config().fullScreenDisable = false;
    EXPECT_FALSE(AdminSettings::isFullScreenDisabled(globals, nullptr)) << "each query reads its own flag";
    EXPECT_TRUE(AdminSettings::isFileDownloadDisabled(globals, nullptr));
}

TEST_F(AdminSettingsTest, HostsAreListedByTheirWholeNameIgnoringCase)
{
    globals.config().uploadDomains = {"UPLOAD.example", "upload.example", ""};
    globals.config().downloadDomains = {"files.example"};
    struct Case {
        const char* host;
        bool upload;
        bool download;
    };
    // A subdomain and a name one letter short are both refused, so neither suffix nor prefix
    // matching is enough. Each list is also tried with the other list's host.
    const Case cases[] = {
            {"upload.example", true, false},   {"Upload.Example", true, false}, {"sub.upload.example", false, false},
            {"upload.exampl", false, false},   {"files.example", false, true},  {"", true, false},
            {nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host ? c.host : "null");
        EXPECT_EQ(AdminSettings::isDomainListed(globals, c.host), c.upload);
        EXPECT_EQ(AdminSettings::isDownloadDomainListed(globals, c.host), c.download);
    }
}

class SettingsStoreTest : public CoreTest {
protected:
    // Fetched from the manager at each call, not kept by the fixture.
    SettingsAccess& access() { return player->settingsManager()->access(); }
    std::string text(const char* key)
    {
        // A null buffer is replaced before the std::string is built, because constructing one from
        // a null pointer is undefined.
        ZinthString out;
        access().getStringSetting(key, out);
        return out.buffer() ? out.buffer() : "";
    }
};

TEST_F(SettingsStoreTest, TheDefaultsAnswerBeforeAnyStore)
{
    // Content of version 9: undefined reads as its classic text.
    rootWithPeriod(1000.0 / 24);
    struct Case {
        const char* key;
        int32_t asInt;
        bool asBool;
        const char* asText;
    };
    // Each default is read through all three getters to pin the conversions: -1 is true because it
    // is not zero, and a stored true reads as 1 and as "true".
    const Case cases[] = {
            {"gain", 50, true, "50"},
            {"secureCrossDomainCacheSize", -1, true, "-1"},
            {"defaultklimit", 100, true, "100"},
            {"echosuppression", 0, false, "false"},
            {"allowThirdPartyLSOAccess", 1, true, "true"},
            {"defaultcamera", 0, false, ""},
            {"neverStored", 0, false, "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(access().getIntSetting(c.key), c.asInt);
        EXPECT_EQ(access().getBoolSetting(c.key), c.asBool);
        EXPECT_EQ(text(c.key), c.asText);
    }
    EXPECT_TRUE(access().lookup("trustedPaths").isObject());
    EXPECT_TRUE(access().lookup("debuggerLocalhost").isUndefined()) << "no debugger keys without the globals' flag";
}

TEST_F(SettingsStoreTest, AStoredValuePersistsUntilTheCacheIsReleased)
{
    access().setIntSetting("gain", 80);
    EXPECT_EQ(access().getIntSetting("gain"), 80);
    EXPECT_EQ(access().getIntSetting("gain"), 80) << "the default does not come back on the next lookup";
    // 7.9 reads back as 7, not 8: the fraction is dropped, not rounded.
    access().setNumberSetting("gain", 7.9);
    EXPECT_EQ(access().getIntSetting("gain"), 7) << "a number converts to an integer";
    access().setBoolSetting("safefullscreen", true);
    EXPECT_TRUE(access().getBoolSetting("safefullscreen"));
    access().setStringSetting("defaultcamera", "front");
    EXPECT_EQ(text("defaultcamera"), "front");
    // Collecting without regard to the stack keeps a stale pointer there from holding the table
    // alive and hiding a missing root.
    collectIgnoringStack();
    EXPECT_EQ(text("defaultcamera"), "front") << "the table is rooted";

    player->settingsManager()->releaseCache();
    // Checked before any getter runs, since the reads below bring the defaults back.
    EXPECT_FALSE(access().hasCache());
    EXPECT_EQ(access().getIntSetting("gain"), 50);
    EXPECT_FALSE(access().getBoolSetting("safefullscreen"));
    EXPECT_EQ(text("defaultcamera"), "");
}

TEST_F(SettingsStoreTest, TheSecurityCodeStoresThroughTheSettings)
{
    player->storeSettingString("localSecPath", "/local/movie.swf");
    player->storeSettingTime("localSecPathTime", 1234567890123.0);
    EXPECT_EQ(text("localSecPath"), "/local/movie.swf");
    // The time is far above the 32-bit integer limit of 2147483647, so it must stay a number; a
    // double still holds it exactly.
    EXPECT_EQ(access().lookup("localSecPathTime").typeCode(), ScriptAtom::kTypeNumber);
    EXPECT_DOUBLE_EQ(player->atomToNumber(access().lookup("localSecPathTime"), false), 1234567890123.0);
}

TEST_F(SettingsStoreTest, TheFixedAnswersOfThisPlatform)
{
    SettingsManager& settings = *player->settingsManager();
    EXPECT_FALSE(settings.isDeviceAccessDenied());
    EXPECT_EQ(settings.storageLimit("content.example"), -2);
    EXPECT_EQ(settings.userTrustLevel("/any/path"), 0);
    EXPECT_EQ(settings.localFileLegacyAction(), 0);
    EXPECT_EQ(settings.peerAssistedAnswer(), 0);
    EXPECT_EQ(settings.modalState(), 0);
}

class SettingsDebuggerTest : public CoreTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so that whatever it builds already sees the flag.
        globals.setDebuggerPlayer(GetParam());
        CoreTest::SetUp();
    }
};

TEST_P(SettingsDebuggerTest, TheDebuggerKeysExistOnlyWithTheGlobalsFlag)
{
    const bool debugger = GetParam();
    SettingsAccess& access = player->settingsManager()->access();
    EXPECT_EQ(access.lookup("debuggerLocalhost").isUndefined(), !debugger);
    // Without the flag the key is undefined, which converts to false, so one comparison covers
    // both runs.
    EXPECT_EQ(access.getBoolSetting("debuggerDontShow"), debugger);
    EXPECT_EQ(access.lookup("debuggerMachine").isStringType(), debugger);
    EXPECT_EQ(access.getIntSetting("gain"), 50) << "the other defaults either way";
}

// Bool() supplies false and true, so the test runs once for each.
INSTANTIATE_TEST_SUITE_P(Flag, SettingsDebuggerTest, ::testing::Bool());

}  // namespace admin_settings_test
