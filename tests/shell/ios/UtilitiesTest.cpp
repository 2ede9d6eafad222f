// The shell's utilities and the player configuration: orientation and its
// notifications, the name tables, the kept scale, the battery from the
// kernel's power-supply files, hex strings with their overflow, text lines,
// list helpers, alerts, and the configuration answers.
#include "shell/ios/CTUtilities.h"

#include "host/base/DeviceProfile.h"
#include "host/found/Bundle.h"
#include "host/runloop/NotificationCenter.h"
#include "host/runloop/RunLoop.h"
#include "host/ui/Alert.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTPlayerConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Each test gets a temporary folder that serves as the main bundle and as the home of fake
// power-supply files. CTUtilities and the shared descriptor hold process-wide state, so they are
// reset before the test as well as after it.
class UtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ctutilitiesXXXXXX";
        // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable
        // array and not a string literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        CTUtilities::resetProcessState();
        CTAppDescriptor::resetShared();
    }
    void TearDown() override
    {
        CTUtilities::resetProcessState();
        CTAppDescriptor::resetShared();
        host::Bundle::forgetAll();
        host::DeviceProfile::resetCurrent();
        // Visible alerts belong to the process. One left open here would be counted by a later
        // test that expects exactly one.
        for (const auto& alert : host::Alert::visibleAlerts())
            alert->dismiss(alert->cancelButtonIndex());
        std::filesystem::remove_all(folder);
    }
    void write(const std::string& name, const std::string& text)
    {
        // Creating the parents first lets a name such as "supplies/BAT0/type" bring its folders
        // along. The temporary stream closes at the end of its statement, so the text is on disk
        // when the caller reads it.
        std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
        std::ofstream(folder + "/" + name) << text;
    }
    // Makes a plist of the given XML entries the main bundle's. The shared descriptor is reset
    // last, after the new bundle is in place, so that the next answer comes from this plist and
    // not from the one before.
    void useInfo(const std::string& entries)
    {
        write("Info.plist", "<plist version=\"1.0\"><dict>" + entries + "</dict></plist>");
        host::Bundle::setMain(host::Bundle::open(folder));
        CTAppDescriptor::resetShared();
    }

    std::string folder;
};

TEST_F(UtilitiesTest, RotationPostsBothNotificationsUnlessUnchanged)
{
    std::vector<std::string> posted;
    auto& centre = host::NotificationCenter::defaultCenter();
    const auto will = centre.addObserver(CTUtilities::kWillRotateNotification, CTUtilities::notificationObject(),
                                         [&](const host::Notification& n) { posted.push_back(n.name); });
    // The second observer notes the orientation as it stands during delivery. The " 3" expected
    // below therefore shows that the new value is stored before this notification goes out.
    const auto did = centre.addObserver(CTUtilities::kDidRotateNotification, CTUtilities::notificationObject(),
                                        [&](const host::Notification& n) {
                                            posted.push_back(n.name + " " + std::to_string(CTUtilities::orientation()));
                                        });
    EXPECT_EQ(CTUtilities::orientation(), 1);
    // After a reset the orientation is 1, so asking for 1 again is no change and posts nothing.
    CTUtilities::interfaceWillRotateToOrientation(1);
    EXPECT_TRUE(posted.empty());

    CTUtilities::interfaceWillRotateToOrientation(3);
    // The first notification arrives inside the call itself, while orientation() still answers 1.
    // The second one, and the new value, need the run loop to turn.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(CTUtilities::orientation(), 1);
    EXPECT_FALSE(CTUtilities::orientationIsLandscape());
    EXPECT_TRUE(host::RunLoop::main().runUntil([&] { return posted.size() == 2; }, 2'000'000'000));
    EXPECT_EQ(posted, (std::vector<std::string>{CTUtilities::kWillRotateNotification,
                                                std::string(CTUtilities::kDidRotateNotification) + " 3"}));
    EXPECT_TRUE(CTUtilities::orientationIsLandscape());
    // Both observers hold a reference to the local vector, and the default centre outlives this
    // test, so they must be removed before it returns.
    centre.removeObserver(will);
    centre.removeObserver(did);
}

TEST_F(UtilitiesTest, OrientationNames)
{
    // The codes 7 and -1 lie just outside the named range and get the placeholder name.
    const std::pair<int32_t, const char*> device[] = {
        {0, "UIDeviceOrientationUnknown"},       {1, "UIDeviceOrientationPortrait"},
        {2, "UIDeviceOrientationPortraitUpsideDown"}, {3, "UIDeviceOrientationLandscapeLeft"},
        {4, "UIDeviceOrientationLandscapeRight"}, {5, "UIDeviceOrientationFaceUp"},
        {6, "UIDeviceOrientationFaceDown"},      {7, "UIDeviceOrientation<?>"},
        {-1, "UIDeviceOrientation<?>"},
    };
    for (const auto& [code, name] : device)
        EXPECT_EQ(CTUtilities::stringForDeviceOrientation(code), name) << code;
    // Left and right are swapped against the device table: 3 is LandscapeLeft for a device but
    // LandscapeRight for an interface. Code 0 has no name here, while a device has one for it.
    const std::pair<int32_t, const char*> interface[] = {
        {0, "UIInterfaceOrientation<?>"},
        {1, "UIInterfaceOrientationPortrait"},
        {2, "UIInterfaceOrientationPortraitUpsideDown"},
        {3, "UIInterfaceOrientationLandscapeRight"},
        {4, "UIInterfaceOrientationLandscapeLeft"},
        {5, "UIInterfaceOrientation<?>"},
    };
    for (const auto& [code, name] : interface)
        EXPECT_EQ(CTUtilities::stringForInterfaceOrientation(code), name) << code;
}

TEST_F(UtilitiesTest, LocalizedIdNames)
{
    // The ids 0, 102 and -5 lie outside the table, whereas 79 is a gap inside it. The neighbours
    // 78 and 80 show that the gap does not shift the names after it.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "IDS_<?>"},
        {79, "IDS_<?>"},
        {102, "IDS_<?>"},
        {-5, "IDS_<?>"},
        {1, "IDS_CONSOLE_CASE"},
        {5, "IDS_CONSOLE_QXCOMMAND_HALTED"},
        {52, "IDS_CONSOLE_WARN_AVM1_LOADED_AVM2"},
        {78, "IDS_CONSOLE_META_POLICY_DEFAULT"},
        {80, "IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT"},
        {101, "IDS_CONSOLE_USER_ACTION_REQUIRED"},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(CTUtilities::stringForLocalizedId(id), name) << id;
    // A set drops repeats, so two ids that shared a name would bring the count below 101.
    std::set<std::string> names;
    for (int32_t id = 1; id <= 101; ++id)
        names.insert(CTUtilities::stringForLocalizedId(id));
    // 100 distinct names and the one unknown name of 79.
    EXPECT_EQ(names.size(), 101u);
}

TEST_F(UtilitiesTest, ScaleIsKeptFromItsFirstReading)
{
    host::DeviceProfile profile = host::DeviceProfile::builtInPhone();
    profile.scale = 2;
    host::DeviceProfile::setCurrent(profile);
    useInfo("<key>CTRequestedDisplayResolution</key><string>high</string>");
    EXPECT_TRUE(CTUtilities::isHighResSupported());
    EXPECT_EQ(CTUtilities::scale(), 2.0f);
    // The resolution answer follows the new plist at once, but scale() keeps the 2 it gave first.
    useInfo("<key>CTRequestedDisplayResolution</key><string>standard</string>");
    EXPECT_FALSE(CTUtilities::isHighResSupported());
    EXPECT_EQ(CTUtilities::scale(), 2.0f);
    // Only the reset makes scale() read again. The profile still says 2, yet with "standard" in
    // force the answer is now 1.
    CTUtilities::resetProcessState();
    EXPECT_EQ(CTUtilities::scale(), 1.0f);
}

TEST_F(UtilitiesTest, BatteryCapacityFromThePowerSupplyFiles)
{
    // The folder does not exist yet, which counts as having no battery and not as an error.
    CTUtilities::setPowerSupplyFolder(folder + "/supplies");
    EXPECT_FALSE(CTUtilities::establishIOKitConnection());
    EXPECT_FALSE(CTUtilities::currentCapacity().has_value());
    // A supply of type Mains is no battery, so there is still no answer.
    write("supplies/AC/type", "Mains\n");
    EXPECT_FALSE(CTUtilities::maxCapacity().has_value());
    // A battery whose capacity is not a number is enough for the connection to be established, but
    // it yields no capacity.
    write("supplies/BAT1/type", "Battery\n");
    write("supplies/BAT1/capacity", "oops\n");
    EXPECT_TRUE(CTUtilities::establishIOKitConnection());
    EXPECT_FALSE(CTUtilities::currentCapacity().has_value());
    // With a readable battery beside the unreadable one the answer is 57. The kernel gives
    // capacity in percent, hence the maximum of 100.
    write("supplies/BAT0/type", "Battery\n");
    write("supplies/BAT0/capacity", "57\n");
    EXPECT_EQ(CTUtilities::currentCapacity(), std::optional<float>(57.0f));
    EXPECT_EQ(CTUtilities::maxCapacity(), std::optional<float>(100.0f));
    EXPECT_FALSE(CTUtilities::powerSourceGet("Voltage").has_value());
}

TEST_F(UtilitiesTest, HexStringKeepsThirtyTwoBitsAndItsCapacity)
{
    EXPECT_EQ(CTUtilities::hexString({}), "");
    // Each value becomes eight lowercase digits and a space, nine characters in all, and the space
    // follows the last value too.
    EXPECT_EQ(CTUtilities::hexString({0, 0xFFFFFFFFu, 0x1234ABCDu}), "00000000 ffffffff 1234abcd ");
    // Fourteen values make 126 characters, which fit. Fifteen make 135, which do not, and the
    // process then ends with status 1 instead of cutting the text short.
    const std::vector<uint32_t> fourteen(14, 7);
    EXPECT_EQ(CTUtilities::hexString(fourteen).size(), 14u * 9);
    const std::vector<uint32_t> fifteen(15, 7);
    // The child runs this test afresh: threads earlier tests of the program
    // left running would otherwise be forked with it, and the sanitizers'
    // exit check aborts over them instead of letting the exit code through.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CTUtilities::hexString(fifteen), ::testing::ExitedWithCode(1), "NSArray.hexString overflow");
}

TEST_F(UtilitiesTest, LinesDropEmptyPieces)
{
    // Only the line feed separates, so "x\r\ny" keeps the carriage return in "x\r". Leading,
    // doubled and trailing line feeds leave no empty entries.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"\n\n", {}},
        {"one", {"one"}},
        {"a\n\nb\n", {"a", "b"}},
        {"\nx\r\ny", {"x\r", "y"}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(CTUtilities::linesInString(text), lines) << text;
    // An empty plist is enough to make the temporary folder the main bundle, and notes.txt is then
    // one of its files.
    useInfo("");
    write("notes.txt", "first\n\nsecond\n");
    EXPECT_EQ(CTUtilities::linesInBundleFile("notes.txt"), (std::vector<std::string>{"first", "second"}));
    // A missing file and a name that climbs out of the bundle both give an empty list.
    EXPECT_TRUE(CTUtilities::linesInBundleFile("missing.txt").empty());
    EXPECT_TRUE(CTUtilities::linesInBundleFile("../notes.txt").empty());
}

TEST_F(UtilitiesTest, ListHelpersActOnTheTop)
{
    std::vector<std::string> list;
    CTUtilities::pushObject(list, std::string("a"));
    CTUtilities::pushObject(list, std::string("b"));
    // topObject leaves the element in place. The pop returns the same "b" and removes it, so the
    // top is the end of the vector.
    EXPECT_EQ(CTUtilities::topObject(list), "b");
    EXPECT_EQ(CTUtilities::popRetainedObject(list), "b");
    EXPECT_EQ(list, (std::vector<std::string>{"a"}));
}

TEST_F(UtilitiesTest, AlertsShowWithThanksAndAFatalOneEndsTheProcess)
{
    // With false as the last argument the alert is shown and the process goes on.
    CTUtilities::errorWithTitle("Title", "Message", false);
    const auto alerts = host::Alert::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Title");
    EXPECT_EQ(alerts[0]->message(), "Message");
    EXPECT_EQ(alerts[0]->buttonCount(), 1);
    EXPECT_EQ(alerts[0]->buttonTitle(0), "Thanks");
    // The child runs this test afresh, so that the run loop is its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The run loop gives the child up to two seconds to end itself with status 1. The exit(0) is
    // reached only if it did not, and then the status differs and the test fails.
    EXPECT_EXIT(
        {
            CTUtilities::errorWithTitle("Fatal", "Message", true);
            host::RunLoop::main().runUntil([] { return false; }, 2'000'000'000);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(UtilitiesTest, RenderingEngineFollowsTheExactRenderMode)
{
    // The value is compared with its letter case: "gpu" selects engine 3, while "GPU", any other
    // value shown and a missing key select 1.
    const std::pair<std::string, int32_t> cases[] = {
        {"<key>renderMode</key><string>gpu</string>", 3},
        {"<key>renderMode</key><string>GPU</string>", 1},
        {"<key>renderMode</key><string>cpu</string>", 1},
        {"", 1},
    };
    for (const auto& [entries, engine] : cases) {
        useInfo(entries);
        EXPECT_EQ(CTPlayerConfiguration::renderingEngineType(), engine) << entries;
    }
    // With no main bundle at all the answers fall back to the same defaults as with an empty
    // plist.
    host::Bundle::forgetAll();
    CTAppDescriptor::resetShared();
    EXPECT_EQ(CTPlayerConfiguration::renderingEngineType(), 1);
    EXPECT_FALSE(CTPlayerConfiguration::textureUploadTracking());
    useInfo("<key>CTTextureUploadTracking</key><true/>");
    EXPECT_TRUE(CTPlayerConfiguration::textureUploadTracking());
    EXPECT_EQ(CTPlayerConfiguration::displayQuality(), 1);
    EXPECT_EQ(CTPlayerConfiguration::pixelFormat(), 8);
}

}  // namespace
