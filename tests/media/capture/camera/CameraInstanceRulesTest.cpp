// The camera instance's player-free rules: activity levels from motion
// measures, the activity state against the motion timeout, the default
// camera's choice among device names, and which index texts are positions.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>

#include "media/capture/camera/CameraInstanceRules.h"

namespace camera_rules_test {

// The level falls as the measure rises. These rows fit (100 - motion) * 100 / 60 cut to a whole
// number between the ends: 41 gives 98, 70 gives 50, 99 gives 1.
TEST(CameraInstanceRulesTest, ActivityLevelsOfMotionMeasures)
{
    // 40 and 100 are the last values before the result is clamped, and the two INT32 extremes
    // check that the clamp comes before arithmetic that could overflow.
    const int32_t rows[][2] = {{-1, 100}, {0, 100},       {40, 100},     {41, 98}, {99, 1},
                               {100, 0},  {150, 0},       {INT32_MAX, 0}, {INT32_MIN, 100}, {70, 50}};
    for (const auto& row : rows)
        EXPECT_EQ(activityLevelForMotion(row[0]), row[1]) << row[0];
}

TEST(CameraInstanceRulesTest, ActivityChangesOnceAndWaitsForTheTimeout)
{
    // One state object runs through all the steps, so their order matters: each row starts from
    // what the rows before it left.
    CameraActivity activity;
    const struct {
        bool moving;
        uint32_t now;
        // The first flag is what update returns, the second is the state after the call.
        bool changed, active;
    } steps[] = {
        {false, 50, false, false},   // quiet while inactive: nothing
        {true, 100, true, true},     // the first motion
        {true, 200, false, true},    // still moving: reported once
        {false, 1000, false, true},  // quiet, but within 2000 ms of the motion
        {false, 2199, false, true},
        {false, 2200, true, false},  // the timeout has passed
        {false, 5000, false, false},
        {true, 5100, true, true},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(activity.update(step.moving, step.now, 2000), step.changed) << step.now;
        EXPECT_EQ(activity.active, step.active) << step.now;
    }
    // A released camera reports inactivity at once.
    activity.forget();
    // The last motion was at 5100, only 100 ms earlier, so without forget this quiet call would
    // still be inside the 2000 ms.
    EXPECT_TRUE(activity.update(false, 5200, 2000));
    EXPECT_FALSE(activity.active);
    // A timeout of 0: the first quiet measurement ends activity.
    EXPECT_TRUE(activity.update(true, 6000, 0));
    // No time has passed since the motion at 6000, and 0 ms elapsed already meets a timeout of 0.
    EXPECT_TRUE(activity.update(false, 6000, 0));
}

TEST(CameraInstanceRulesTest, TheDefaultCameraAmongTheDeviceNames)
{
    const struct {
        const char* what;
        std::string saved;
        std::vector<std::string> names;
        std::string index, savedAfter;
    } rows[] = {
        {"capture-card drivers are passed over", "", {"ATI Radeon capture", "VfW driver", "Desk cam"}, "2", "Desk cam"},
        {"the letters in any case, inside a word", "", {"Station cam", "Back"}, "1", "Back"},
        {"the saved name wins", "Desk cam", {"Front", "Desk cam"}, "1", "Desk cam"},
        {"a saved name nobody has: camera 0", "Gone", {"Front"}, "0", "Gone"},
        {"no camera at all", "", {}, "0", ""},
        {"only drivers: camera 0, nothing saved", "", {"vfw 1", "VFW 2"}, "0", ""},
        {"a name that is not a string is passed over", "", {"", "Back"}, "1", "Back"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // chooseDefaultCamera writes its choice back through this argument, so it gets a copy of
        // the constant row's name.
        std::string saved = row.saved;
        std::string index = chooseDefaultCamera(saved, [&](int32_t i) -> std::optional<std::string> {
            // An empty optional marks the end of the list, whereas an empty string is a camera to
            // pass over. The sign is tested first because a negative index would turn huge in the
            // cast.
            if (i < 0 || static_cast<size_t>(i) >= row.names.size())
                return std::nullopt;
            return row.names[static_cast<size_t>(i)];
        });
        EXPECT_EQ(index, row.index);
        EXPECT_EQ(saved, row.savedAfter);
    }
    // Endless drivers: the walk stops after 9998 cameras.
    std::string saved;
    // This callback never reports an end, so the function's own limit has to stop the walk.
    int32_t asked = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(chooseDefaultCamera(saved,
                                  [&](int32_t) -> std::optional<std::string> {
                                      ++asked;
                                      return std::string("vfw");
                                  }),
              "0");
    EXPECT_EQ(asked, 9999);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(CameraInstanceRulesTest, IndexTextsThatAreListPositions)
{
    // A text counts when it is exactly how the number prints: "01", "+1" and "-0" name a value but
    // are not its plain form, and 2147483648 is one past the int32_t range.
    const struct {
        const char* text;
        std::optional<int32_t> position;
    } rows[] = {
        {"0", 0},
        {"12", 12},
        {"-1", -1},
        {"2147483647", INT32_MAX},
        {"01", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"", std::nullopt},
        {"-0", std::nullopt},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(cameraListPosition(row.text), row.position) << '"' << row.text << '"';
}

}  // namespace camera_rules_test
