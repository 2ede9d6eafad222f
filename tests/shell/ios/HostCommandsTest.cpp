// Host commands, the device description, the language code and the
// capability answers of the platform player.
#include "shell/ios/CTPlayer.h"

#include "host/base/DeviceProfile.h"
#include "host/ui/Device.h"
#include "host/ui/Screen.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/globals/CapabilitiesRecord.h"
#include "player/core/globals/HostCapabilities.h"
#include "player/display/list/DisplayList.h"
#include "vm/gc/SystemAlloc.h"
#include "player/foundation/text/PreferredLanguages.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/platform/ScreenManager.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/utsname.h>

namespace {

// What the kernel says of this machine, read here on its own.
struct KernelNames {
    // Strings of their own, since the utsname they are filled from is local to kernelNames.
    std::string release;
    std::string machine;
};
// If uname fails both names are empty, and expectedOs then yields just "Linux".
KernelNames kernelNames()
{
    struct utsname names;
    if (::uname(&names) != 0)
        return {};
    return {names.release, names.machine};
}
// "Linux" with the kernel's release and machine.
std::string expectedOs()
{
    // Each non-empty part brings its own leading space, so an absent one leaves no double or
    // trailing space: release "6.1.0" and machine "x86_64" give "Linux 6.1.0 x86_64".
    const KernelNames names = kernelNames();
    std::string text = "Linux";
    for (const std::string& part : {names.release, names.machine}) {
        if (!part.empty())
            text += " " + part;
    }
    return text;
}
// The main screen in whole pixels.
std::pair<int32_t, int32_t> expectedResolution()
{
    // The bounds are multiplied by the scale and the fraction is cut off, not rounded: 320 by 480
    // at scale 2 gives 640 by 960.
    const host::Rect bounds = host::Screen::main().bounds();
    const float scale = CTUtilities::scale();
    return {static_cast<int32_t>(bounds.size.width * scale), static_cast<int32_t>(bounds.size.height * scale)};
}

// Builds a fresh player for each test on top of the collector fixture. The device profile and the
// shared descriptor are process-wide, so they are put back around each test to keep one test's
// device out of the next.
class HostCommandsTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // Shared state is reset before the player is created, so that nothing left by an earlier
        // test can enter its construction.
        CTAppDescriptor::resetShared();
        CTUtilities::resetProcessState();
        globals = std::make_unique<CTShellGlobals>();
        // The cast is unchecked: it relies on CTShellGlobals creating a CTPlayer, and the null
        // check after it would not notice another type.
        player = static_cast<CTPlayer*>(globals->createPlayer(gc));
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->mainDisplayList(), nullptr);
    }
    void TearDown() override
    {
        // Teardown mirrors SetUp: the player goes back to the globals that created it while they
        // still exist, and the collector fixture is closed last.
        globals->destroyPlayer(player);
        globals.reset();
        host::DeviceProfile::resetCurrent();
        CTAppDescriptor::resetShared();
        CollectorTest::TearDown();
    }
    void useDevice(const char* systemName, const char* version, const char* machine)
    {
        // Starts from a copy of the built-in phone, so everything but these three strings, the
        // idiom included, keeps the phone's value. Pass "" for an absent string, never null, which
        // std::string cannot be assigned from.
        host::DeviceProfile profile = host::DeviceProfile::builtInPhone();
        profile.systemName = systemName;
        profile.systemVersion = version;
        profile.machine = machine;
        host::DeviceProfile::setCurrent(profile);
    }

    std::unique_ptr<CTShellGlobals> globals;
    // Not owned by this pointer; TearDown releases it through globals.
    CTPlayer* player = nullptr;
};

TEST_F(HostCommandsTest, CommandTable)
{
    // The answer is 1 for any name after the "QXCommand:" prefix, even an unknown or empty one,
    // except quit and exec, which give 0. A missing prefix or a null command also gives 0. Prefix
    // and name are matched without regard to case.
    struct Case {
        const char* command;
        const char* args;
        int answer;
    } cases[] = {
        {"quit", nullptr, 0},
        {"FSCommand:fullscreen", "true", 0},
        {nullptr, nullptr, 0},
        {"QXCommand:quit", nullptr, 0},
        {"qxcommand:QUIT", nullptr, 0},
        {"QXCommand:exec", "/bin/sh", 0},
        {"QXCommand:EXEC", nullptr, 0},
        {"QXCommand:fullscreen", "toggle", 1},
        {"QXCommand:trapAllKeys", "true", 1},
        {"qxCommand:somethingElse", nullptr, 1},
        {"QXCommand:", nullptr, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(player->handleHostCommand(c.command, c.args, false), c.answer) << (c.command ? c.command : "null");
}

TEST_F(HostCommandsTest, AllowScaleAndShowMenuSetTheStage)
{
    DisplayList* list = player->mainDisplayList();
    // The low digit 2 is neither of the modes expected below, so even the first command has to
    // change it. The 0x10 stands for neighbouring bits that each command must leave alone.
    list->stageSettings = 0x12;
    // "false", "no", "0" and a null argument turn scaling off, mode 3; "true", "1" and "YES" turn
    // it on, mode 0. The two kinds alternate, so each command must really switch the mode.
    const std::pair<const char*, uint32_t> scale[] = {{"false", 3}, {"1", 0}, {"no", 3}, {"YES", 0}, {"0", 3},
                                                      {"true", 0}, {nullptr, 3}};
    for (const auto& [argument, mode] : scale) {
        EXPECT_EQ(player->handleHostCommand("QXCommand:allowscale", argument, false), 1);
        EXPECT_EQ(list->stageSettings & DisplayList::kScaleModeMask, mode) << (argument ? argument : "null");
        EXPECT_EQ(list->stageSettings & 0xF0, 0x10u);
    }
    EXPECT_EQ(player->handleHostCommand("QXCommand:showmenu", "false", false), 1);
    EXPECT_EQ(list->showDefaultContextMenu, 0);
    // A number other than 0 or 1 also counts as true, and is stored as 1 and not as 2.
    EXPECT_EQ(player->handleHostCommand("QXCOMMAND:ShowMenu", "2", false), 1);
    EXPECT_EQ(list->showDefaultContextMenu, 1);
}

TEST_F(HostCommandsTest, OperatingSystemDescription)
{
    // The escaped form turns each space into %20 and the comma into %2C, while the dot in the
    // version stays.
    useDevice("iPhone OS", "4.3", "iPhone3,1");
    EXPECT_EQ(CTPlayer::osDescription(false), "iPhone OS 4.3 iPhone3,1");
    EXPECT_EQ(CTPlayer::osDescription(true), "iPhone%20OS%204.3%20iPhone3%2C1");
    EXPECT_EQ(CTPlayer::machine(), std::optional<std::string>("iPhone3,1"));
    // An empty part is left out together with its separator, so the text does not begin with a
    // space.
    useDevice("", "4.3", "iPad1,1");
    EXPECT_EQ(CTPlayer::osDescription(false), "4.3 iPad1,1");
    useDevice("iPhone OS", "", "");
    // The machine falls back to the kernel's name.
    ASSERT_TRUE(CTPlayer::machine().has_value());
    EXPECT_EQ(CTPlayer::osDescription(false), "iPhone OS " + *CTPlayer::machine());
}

TEST_F(HostCommandsTest, ProcessorFamiliesOfKernelMachineNames)
{
    // Known names fold into a family, whatever their word size; an unknown name such as "riscv64"
    // is passed through unchanged, and an empty one stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"x86_64", "x86"}, {"i686", "x86"}, {"i386", "x86"}, {"aarch64", "ARM"}, {"armv7l", "ARM"},
        {"riscv64", "riscv64"}, {"", ""},
    };
    for (const auto& [machine, family] : cases)
        EXPECT_EQ(hostCapabilityArchitectureOf(machine), family) << machine;
    EXPECT_EQ(hostCapabilityArchitecture(), hostCapabilityArchitectureOf(kernelNames().machine));
    EXPECT_EQ(hostCapabilityOs(), expectedOs());
}

TEST_F(HostCommandsTest, LanguageCodes)
{
    // The region is normally dropped, but Chinese is told apart by script: Hant gives zh-TW and
    // Hans gives zh-CN. Only the first entry of a list separated by semicolons counts. Codes
    // without a match, "nb" and the empty string among them, become "xu".
    const std::pair<const char*, const char*> cases[] = {
        {"pt-BR", "pt"}, {"zh-Hant-TW", "zh-TW"}, {"zh-Hans", "zh-CN"}, {"gsw", "xu"},
        {"ja;en", "ja"}, {"nb", "xu"}, {"no", "no"}, {"", "xu"},
    };
    for (const auto& [preferred, code] : cases)
        EXPECT_EQ(CorePlayer::languageCodeFor(preferred), code) << preferred;
}

TEST_F(HostCommandsTest, CapabilityStringAndProperties)
{
    useDevice("iPhone OS", "4.3", "iPhone3,1");
    const std::string eight = player->capabilitiesPlatformPart(8);
    // rfind from position 0 finds the text only at the very start, so this is a prefix test.
    EXPECT_EQ(eight.rfind("&M=Quillanova%20iOS&R=", 0), 0u) << eight;
    EXPECT_NE(eight.find("&COL=color&AR=1.0&OS=iPhone%20OS%204.3%20iPhone3%2C1&L="), std::string::npos) << eight;
    EXPECT_NE(eight.find("&LS="), std::string::npos);
    // The manufacturer changes between versions 8 and 9, both in this escaped string and in the
    // plain property below.
    EXPECT_EQ(player->capabilitiesPlatformPart(9).rfind("&M=Telvo%20iOS&R=", 0), 0u);

    const CTPlayer::PlatformCapabilities nine = player->platformCapabilities(9);
    EXPECT_EQ(nine.manufacturer, "Telvo iOS");
    EXPECT_EQ(player->platformCapabilities(8).manufacturer, "Quillanova iOS");
    // The capabilities describe the machine the player runs on; the query
    // string above keeps the device's description.
    EXPECT_EQ(nine.os, expectedOs());
    EXPECT_EQ(nine.screenDPI, 163);
    EXPECT_EQ(nine.cpuArchitecture, hostCapabilityArchitectureOf(kernelNames().machine));
    EXPECT_FALSE(nine.languages.empty());
    const auto [width, height] = expectedResolution();
    // Guards the comparisons that follow, which would also hold if both sides were zero.
    ASSERT_GT(width, 0);
    EXPECT_EQ(nine.screenResolutionX, width);
    EXPECT_EQ(nine.screenResolutionY, height);
    // The screen manager's main screen is the one measured.
    const std::unique_ptr<ScreenInfo> screen = PlatformScreenManager::describeMainScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(nine.screenResolutionX, screen->bounds.xmax - screen->bounds.xmin);
    EXPECT_EQ(nine.screenResolutionY, screen->bounds.ymax - screen->bounds.ymin);

    // A copy of the current profile, so the version is still 4.3. Edits to it count only after
    // setCurrent, which is why it is called again once the version changes. The pad answers 132 at
    // version 4.3 but 163 at 3.2, the same as the phone.
    host::DeviceProfile pad = host::DeviceProfile::current();
    pad.idiom = host::InterfaceIdiom::Pad;
    host::DeviceProfile::setCurrent(pad);
    EXPECT_EQ(player->platformCapabilities(9).screenDPI, 132);
    pad.systemVersion = "3.2";
    host::DeviceProfile::setCurrent(pad);
    EXPECT_EQ(player->platformCapabilities(9).screenDPI, 163);
}

// The core's builder of the classic capabilities object hands the object to
// the platform after its own properties: the platform's follow in their
// order, "languages" a classic Array of the preferred-language list.
TEST_F(HostCommandsTest, TheCapabilitiesObjectGetsThePlatformPropertiesAfterThePlayers)
{
    useDevice("iPhone OS", "4.3", "iPhone3,1");
    ScriptObject* object = player->newScriptObject(0);
    RCScriptAtom held;
    held = ScriptAtom::object(object);
    CapabilitiesRecord record;
    record.version = "IOS 11,0,0,1";
    record.playerType = "Desktop";
    record.maxLevelIDC = "5.1";
    player->fillCapabilitiesObject(record, object);

    const auto textOf = [&](ScriptAtom value) {
        // The caller owns the returned buffer and must free it with Krgc::systemFree, so the text
        // is copied first.
        char* text = player->atomToNewCString(value);
        std::string out = text ? text : "";
        Krgc::systemFree(text);
        return out;
    };
    std::vector<std::string> names;
    // The records are read in stored order, since the order is what is tested; entries that are
    // not live are skipped, so recordCount may exceed the number of names.
    for (uint32_t i = 0; i < object->recordCount(); ++i) {
        if (object->records()[i].isLive())
            names.push_back(textOf(object->records()[i].getName()));
    }
    // These are thirteen names, one of them shared with the player's 22, so the object must hold
    // 22 + 13 - 1 = 34.
    const std::vector<std::string> platformNames = {
        "screenResolutionX", "screenResolutionY", "pixelAspectRatio", "screenDPI",       "os",
        "screenColor",       "language",          "cpuArchitecture",  "manufacturer",    "languages",
        "hasIME",            "supports32BitProcesses", "supports64BitProcesses"};
    // The player's 22 come first; "screenDPI" is set by both and keeps its
    // first place.
    ASSERT_EQ(names.size(), 22u + platformNames.size() - 1) << ::testing::PrintToString(names);
    EXPECT_EQ(names.front(), "serverString");
    std::vector<std::string> platformOrder;
    for (size_t i = 22; i < names.size(); ++i)
        platformOrder.push_back(names[i]);
    std::vector<std::string> expectedOrder = platformNames;
    // Index 3 is "screenDPI", which already stands among the first 22 and so is missing from the
    // tail. The index must follow if a name is inserted before it.
    expectedOrder.erase(expectedOrder.begin() + 3);
    EXPECT_EQ(platformOrder, expectedOrder);

    const CTPlayer::PlatformCapabilities answers = player->platformCapabilities(0);
    ScriptAtom value;
    ASSERT_TRUE(player->getMemberByCString(object, "manufacturer", &value));
    EXPECT_EQ(textOf(value), "Quillanova iOS") << "a player without a root movie reports version 0";
    ASSERT_TRUE(player->getMemberByCString(object, "os", &value));
    EXPECT_EQ(textOf(value), expectedOs());
    ASSERT_TRUE(player->getMemberByCString(object, "cpuArchitecture", &value));
    EXPECT_EQ(textOf(value), hostCapabilityArchitectureOf(kernelNames().machine));
    const auto [width, height] = expectedResolution();
    const std::pair<const char*, int32_t> sizes[] = {{"screenResolutionX", width}, {"screenResolutionY", height}};
    for (const auto& [name, size] : sizes) {
        ASSERT_TRUE(player->getMemberByCString(object, name, &value)) << name;
        EXPECT_TRUE(value.isNumberType()) << name;
        EXPECT_EQ(player->atomToNumber(value, true), size) << name;
    }
    ASSERT_TRUE(player->getMemberByCString(object, "languages", &value));
    // Must hold before objectValue is used on the next line, so a failure ends the test here.
    ASSERT_TRUE(value.isObject());
    ScriptObject* languages = value.objectValue();
    ASSERT_FALSE(answers.languages.empty());
    // Equal lengths keep the loop's index inside answers.languages, which is why this check is
    // fatal and the ones inside the loop are not.
    ASSERT_EQ(languages->getLength(), static_cast<int32_t>(answers.languages.size()));
    for (int32_t i = 0; i < languages->getLength(); ++i) {
        ScriptAtom entry;
        languages->getElement(i, &entry);
        EXPECT_TRUE(entry.isStringType()) << i;
        EXPECT_EQ(textOf(entry), answers.languages[static_cast<size_t>(i)]) << i;
    }
}

}  // namespace
