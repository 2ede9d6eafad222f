/*
 * Checks how device profiles are read from name=value text, how broken ones are refused, and which
 * device is current, then how the process exits. The parsing tests share one complete tablet text,
 * which they reformat or break in one place, so a refusal can be put down to that change. The
 * current device is state of the whole process, so its test resets it before and after. The exit
 * test runs in a child process and leaves its result in a file.
 */
#include "host/base/DeviceProfile.h"
#include "host/base/ProcessExit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using host::DeviceProfile;

const std::string kDevicesDir = ZINTH_HOST_DEVICES_DIR;

// Holds every key once, each line ending in a newline. The broken cases search for whole lines of
// it, so changing a line here means changing the cases that replace it.
std::string fullProfileText() {
    return "model=iPad\n"
           "machine=iPad3,1\n"
           "systemName=iPhone OS\n"
           "systemVersion=5.1\n"
           "idiom=pad\n"
           "screenWidth=768\n"
           "screenHeight=1024\n"
           "scale=2\n"
           "statusBarHeight=20\n"
           "keyboardHeightPortrait=264\n"
           "keyboardHeightLandscape=352\n";
}

TEST(HostDeviceProfile, TheShippedProfilesReadAsTheDevicesTheyDescribe) {
    std::string error;
    const auto phone = DeviceProfile::read(kDevicesDir + "/phone.profile", &error);
    ASSERT_TRUE(phone) << error;
    // The built-in default is the shipped phone, field for field.
    EXPECT_EQ(*phone, DeviceProfile::builtInPhone());
    EXPECT_FALSE(phone->isPad());
    EXPECT_EQ(phone->scale, 1.0f);
    // The 480 x 320 stage fills the phone's screen in landscape at scale 1.
    EXPECT_EQ(phone->screenHeight * phone->scale, 480.0f);
    EXPECT_EQ(phone->screenWidth * phone->scale, 320.0f);

    const auto tablet = DeviceProfile::read(kDevicesDir + "/tablet.profile", &error);
    ASSERT_TRUE(tablet) << error;
    EXPECT_TRUE(tablet->isPad());
    EXPECT_EQ(tablet->model, "iPad");
    EXPECT_EQ(tablet->machine, "iPad3,1");
    EXPECT_EQ(tablet->scale, 2.0f);
    // The argument chooses landscape: true gives keyboardHeightLandscape, false
    // keyboardHeightPortrait.
    EXPECT_EQ(tablet->keyboardHeight(true), 352.0f);
    EXPECT_EQ(tablet->keyboardHeight(false), 264.0f);
    // Ties the shipped tablet file to fullProfileText(): a change to a value in one needs the same
    // change in the other.
    EXPECT_EQ(*tablet, *DeviceProfile::parse(fullProfileText()));
}

TEST(HostDeviceProfile, CommentsBlanksAndSpacesAroundNamesAreAccepted) {
    std::string text = "# a tablet\n\n";
    const std::string full = fullProfileText();
    size_t start = 0;
    while (start < full.size()) {
        const size_t end = full.find('\n', start);
        const std::string line = full.substr(start, end - start);
        const size_t equals = line.find('=');
        // Pads both sides of the name and the value and ends the line in CR LF: "scale=2" becomes
        // two spaces, "scale", a space, "=", a tab, "2", two spaces and the line end.
        text += "  " + line.substr(0, equals) + " =\t" + line.substr(equals + 1) + "  \r\n";
        start = end + 1;
    }
    std::string error;
    const auto profile = DeviceProfile::parse(text, &error);
    ASSERT_TRUE(profile) << error;
    EXPECT_EQ(*profile, *DeviceProfile::parse(full));
    // Only the outer spaces are dropped; the one inside the value stays.
    EXPECT_EQ(profile->systemName, "iPhone OS");
}

// One edit to the full text and the words its refusal must contain. An empty "to" deletes the
// line, which is how the missing key is made.
struct BrokenProfile {
    const char* name;
    std::string from;      // a line of the full text to replace (empty: append)
    std::string to;
    const char* reason;    // part of the error text
};

TEST(HostDeviceProfile, BrokenProfilesAreRefusedWithTheirReason) {
    const BrokenProfile cases[] = {
        {"misspelt key", "scale=2\n", "sacle=2\n", "unknown key: sacle"},
        {"missing key", "statusBarHeight=20\n", "", "missing key: statusBarHeight"},
        {"key twice", "", "model=iPhone\n", "key given twice: model"},
        {"no equals sign", "idiom=pad\n", "idiom pad\n", "expected name=value"},
        {"unknown idiom", "idiom=pad\n", "idiom=watch\n", "idiom must be phone or pad"},
        {"number with junk", "scale=2\n", "scale=2x\n", "not a number"},
        {"number not finite", "scale=2\n", "scale=inf\n", "not a number"},
        {"zero width", "screenWidth=768\n", "screenWidth=0\n", "screen size out of range"},
        {"huge height", "screenHeight=1024\n", "screenHeight=100000\n", "screen size out of range"},
        {"zero scale", "scale=2\n", "scale=0\n", "scale out of range"},
        {"status bar too high", "statusBarHeight=20\n", "statusBarHeight=900\n", "status bar height out of range"},
        {"negative keyboard", "keyboardHeightPortrait=264\n", "keyboardHeightPortrait=-1\n",
         "keyboard height out of range"},
        {"empty model", "model=iPad\n", "model=\n", "empty model"},
    };
    for (const BrokenProfile& c : cases) {
        std::string text = fullProfileText();
        // Appending keeps the first model line, so the added one is a duplicate.
        if (c.from.empty()) {
            text += c.to;
        } else {
            const size_t at = text.find(c.from);
            // Without this stop, a case whose line had left the full text would not test its own
            // fault.
            ASSERT_NE(at, std::string::npos) << c.name;
            text.replace(at, c.from.size(), c.to);
        }
        std::string error;
        EXPECT_FALSE(DeviceProfile::parse(text, &error)) << c.name;
        // Looks for the reason anywhere in the message, so wording around it may change.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    // A file that cannot be opened fails with its own reason, distinct from the parser's.
    EXPECT_FALSE(DeviceProfile::read(kDevicesDir + "/no-such.profile", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(HostDeviceProfile, TheCurrentDeviceIsTheInstalledOneElseThePhone) {
    // Another test in the same process may have installed a device, so the default is restored
    // before it is checked.
    DeviceProfile::resetCurrent();
    EXPECT_EQ(DeviceProfile::current(), DeviceProfile::builtInPhone());
    const auto tablet = DeviceProfile::parse(fullProfileText());
    ASSERT_TRUE(tablet);
    DeviceProfile::setCurrent(*tablet);
    EXPECT_TRUE(DeviceProfile::current().isPad());
    // Also leaves the phone in place for the tests that follow.
    DeviceProfile::resetCurrent();
    EXPECT_FALSE(DeviceProfile::current().isPad());
}

TEST(HostProcessExit, EndsWithTheStatusKeepingWhatWasWritten) {
    const std::string path = testing::TempDir() + "host_process_exit_stdout.txt";
    // Removes the file of an earlier run, which could otherwise satisfy the check with old text.
    std::remove(path.c_str());
    // The statement runs in a child process, so redirecting stdout and exiting leave the test
    // program alone. Text written to a file is normally buffered and nothing here flushes it, so
    // it must reach the file through processExit. A failed freopen aborts, which does not count as
    // exit code 37.
    EXPECT_EXIT(
        {
            if (!std::freopen(path.c_str(), "w", stdout)) {
                std::abort();
            }
            std::fputs("written before exit", stdout);
            host::processExit(37);
        },
        testing::ExitedWithCode(37), "");
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char buffer[64] = {};
    // Reading one byte less than the buffer holds keeps a final zero; the comparison uses the
    // count read.
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, got), "written before exit");
}

}  // namespace
