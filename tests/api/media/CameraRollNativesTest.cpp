// CameraRoll's support queries follow the class object's media manager (the
// platform's answers with the photo folder's existence), and its two result
// raisers turn browse and save results into "error", "select", "cancel" and
// "complete".
#include "tests/api/media/CaptureFixture.h"

#include "api/media/CameraRollObject.h"
#include "media/capture/picker/MediaManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tolvane {
namespace camera_roll_test {

class AnsweringManager final : public MediaManager {
public:
    AnsweringManager(bool add, bool browse) : add(add), browse(browse) {}
    bool supportsAddBitmapData() override { return add; }
    bool supportsBrowseForImage() override { return browse; }
    bool add;
    bool browse;
};

class CameraRollNativesTest : public CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The cast to the concrete class is needed for setMediaManager, which the general class
        // closure type doesn't offer.
        rollClass = dynamic_cast<CameraRollClass*>(apiClassNamed("zinth.media.CameraRoll"));
        ASSERT_NE(rollClass, nullptr);
        // Only application content may make one.
        asContent([&] { roll = dynamic_cast<CameraRollObject*>(constructNamed("zinth.media.CameraRoll", {})); },
                  m_contexts.application);
        ASSERT_NE(roll, nullptr) << lastError.className << " " << lastError.id;
        // Listening to all four types means that a wrong or additional event ends up in the list
        // too, instead of going unnoticed.
        for (const char* type : {"error", "select", "cancel", "complete"}) {
            listen(roll, type, [this](EventObject* event) {
                std::string seen = printed(read(event, "type"));
                if (seen == "error")
                    seen += ":" + printed(read(event, "errorID"));
                if (seen == "select") {
                    ScriptObject* promise = objectOf(read(event, "data"));
                    // A select without its promise is recorded as text that no expected value
                    // contains, so the test fails readably instead of dereferencing null.
                    seen += promise ? ":" + printed(read(promise, "mediaType")) + ":" +
                                          printed(read(promise, "relativePath"))
                                    : ":(no promise)";
                }
                // The flags are appended only when true. The expected strings carry neither
                // suffix, so they also require that events don't bubble and can't be cancelled.
                seen += read(event, "bubbles") == kTrueAtom ? ":bubbles" : "";
                seen += read(event, "cancelable") == kTrueAtom ? ":cancelable" : "";
                heard.push_back(seen);
            });
        }
    }

    CameraRollClass* rollClass = nullptr;
    CameraRollObject* roll = nullptr;
    std::vector<std::string> heard;
};

TEST_F(CameraRollNativesTest, TheSupportQueriesAreTheMediaManagersAnswers)
{
    // Without a photo folder the platform's manager supports neither.
    const char* before = std::getenv("ZINTH_PHOTO_DIR");
    // The text is copied because a later setenv may invalidate the pointer getenv returned;
    // afterwards that pointer is only compared with null.
    const std::string saved = before ? before : "";
    setenv("ZINTH_PHOTO_DIR", "/nonexistent/zinth-photos", 1);
    EXPECT_EQ(contentRead(rollClass, "supportsAddBitmapData"), kFalseAtom);
    EXPECT_EQ(contentRead(rollClass, "supportsBrowseForImage"), kFalseAtom);
    // The class takes ownership of the manager and drops the previous one. The two managers answer
    // with opposite pairs, true and false, then false and true, so swapped queries would be
    // caught.
    rollClass->setMediaManager(std::make_unique<AnsweringManager>(true, false));
    EXPECT_EQ(contentRead(rollClass, "supportsAddBitmapData"), kTrueAtom);
    EXPECT_EQ(contentRead(rollClass, "supportsBrowseForImage"), kFalseAtom);
    rollClass->setMediaManager(std::make_unique<AnsweringManager>(false, true));
    EXPECT_EQ(contentRead(rollClass, "supportsAddBitmapData"), kFalseAtom);
    EXPECT_EQ(contentRead(rollClass, "supportsBrowseForImage"), kTrueAtom);
    // The environment belongs to the whole process, so it is restored for later tests. A variable
    // that wasn't set is removed, not left empty.
    if (before)
        setenv("ZINTH_PHOTO_DIR", saved.c_str(), 1);
    else
        unsetenv("ZINTH_PHOTO_DIR");
}

TEST_F(CameraRollNativesTest, ResultsBecomeTheirEvents)
{
    // The first row shows that an error wins over a selection flag of 1. 0x100 has a low byte of 0
    // and counts as cancelled, while 0x101 has a low byte of 1 and counts as selected.
    const struct {
        const char* label;
        bool save;
        int32_t errorId;
        uint32_t selected;
        std::string expected;
    } rows[] = {
        {"browse error", false, 2041, 1, "error:2041"},
        {"browse cancelled", false, 0, 0, "cancel"},
        {"only the flag's low byte counts", false, 0, 0x100, "cancel"},
        {"browse selected", false, 0, 0x101, "select:image:DCIM/1.jpg"},
        {"saved", true, 0, 0, "complete"},
        {"save failed", true, 7, 0, "error:7"},
    };
    for (const auto& row : rows) {
        // The listeners stay attached across rows, so the list has to start empty each time.
        heard.clear();
        asContent([&] {
            lastError = raised([&] {
                if (row.save)
                    CameraRollObject::dispatchSaveResult(roll, row.errorId);
                else
                    CameraRollObject::dispatchBrowseResult(roll, row.errorId, row.selected, "file:///roll/1.jpg",
                                                           "image", "DCIM/1.jpg");
            });
        });
        EXPECT_FALSE(lastError.raised) << row.label;
        // Comparing with a list of one element demands exactly one event; silence or a second
        // event fails the row.
        EXPECT_EQ(heard, std::vector<std::string>{row.expected}) << row.label;
    }
}

}  // namespace camera_roll_test
}  // namespace tolvane
