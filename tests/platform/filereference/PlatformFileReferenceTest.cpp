// The device's manager and reference: downloads answered with an alert or
// refused by scheme, the selection they clear, the file type from the name,
// and the reference the player's frame creates through the manager.
#include "tests/platform/filereference/FileReferenceFixture.h"

namespace fileref {
namespace {

TEST_F(FileReferenceTest, DownloadsOfNetworkUrlsAlertOnceAndOtherSchemesAreRefused)
{
    struct Row {
        const char* url;
        int32_t result;
        bool alert;
    };
    const Row rows[] = {
        {"http://files.example/a.zip", 0, true},
        {"https://files.example/a.zip", 0, true},
        // Relative: resolved against the content's own (http) URL.
        {"files/a.zip", 0, true},
        {"ftp://files.example/a.zip", -2, false},
        {"file:///tmp/a.zip", -2, false},
        {"app:/a.zip", -2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        RecordingOwner& owner = keep<RecordingOwner>();
        FileReference* ref = newReference(owner);
        player.alerts.clear();
        ASSERT_TRUE(ref->beginOperation(1));
        EXPECT_EQ(manager->download(ref, row.url, &player, "x.zip"), row.result);
        EXPECT_EQ(player.alerts, row.alert ? std::vector<std::string>{"Download Error|File downloads not supported.|not fatal"}
                                           : std::vector<std::string>{});
        // No dialog, no event, and the reference's own URL is untouched.
        EXPECT_EQ(manager->activeBrowse(), nullptr);
        EXPECT_EQ(player.dialogs.shownCount(), 0);
        tick();
        EXPECT_TRUE(owner.heard.empty());
        EXPECT_STREQ(ref->url.url(), "");
        // The natives release the operation on these answers; another may
        // start at once.
        ref->endOperation();
        EXPECT_TRUE(ref->beginOperation(2));
    }
}

TEST_F(FileReferenceTest, ADownloadClearsTheSelectionEvenWhileAnotherDialogRuns)
{
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = newReference(owner);
    ASSERT_TRUE(pick(ref, owner, file("chosen.tar.gz", 10)));
    ASSERT_NE(ref->typeText(), nullptr);
    RecordingOwner& other = keep<RecordingOwner>();
    FileReference* busy = newReference(other);
    player.dialogs.answerHeld({"/tmp/unused"});
    ASSERT_TRUE(manager->browse(busy, nullptr));

    EXPECT_EQ(manager->download(ref, "http://files.example/a.zip", &player, ""), 0);
    EXPECT_FALSE(ref->path);
    EXPECT_FALSE(ref->name);
    EXPECT_EQ(ref->typeText(), nullptr);
    EXPECT_EQ(ref->flags, 0);
    EXPECT_EQ(ref->securityContext, context);
    EXPECT_EQ(player.alerts.size(), 1u);
    ASSERT_TRUE(player.dialogs.waitForHolding(60000));
    player.dialogs.cancelRunning();
    ASSERT_TRUE(tickUntil([&] { return other.has("cancel"); }));
}

TEST_F(FileReferenceTest, TheTypeTextRunsFromTheLastDotAndIsCached)
{
    const std::pair<const char*, const char*> rows[] = {
        {"a.tar.gz", ".gz"}, {"photo.JPG", ".JPG"}, {"README", nullptr}, {".profile", ".profile"}, {"end.", "."},
    };
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = newReference(owner);
    EXPECT_EQ(ref->typeText(), nullptr);
    for (const auto& [name, type] : rows) {
        ref->setName(std::string(name));
        const std::string* text = ref->typeText();
        if (!type) {
            EXPECT_EQ(text, nullptr) << name;
            continue;
        }
        ASSERT_NE(text, nullptr) << name;
        EXPECT_EQ(*text, type);
        EXPECT_EQ(ref->cachedTypeText.value_or(""), type);
    }
}

TEST_F(FileReferenceTest, TheDevicesReferencesHaveNoUploadTransferYetAndTellTheClassicOwner)
{
    RecordingClassicOwner& classic = keep<RecordingClassicOwner>();
    FileReference* ref = manager->createClassicReference(&classic);
    EXPECT_NE(dynamic_cast<PlatformFileReference*>(ref), nullptr);
    EXPECT_EQ(ref->platformValue(), 0);
    ref->beginOperation(2);
    ref->startUpload();
    EXPECT_EQ(classic.calls, std::vector<std::string>{"onIOError"});
    EXPECT_EQ(ref->activeOperation, 0);
    // Each worker makes a device file manager of its own.
    std::unique_ptr<CoreFileManager> own(manager->createWorkerFileManager());
    EXPECT_NE(dynamic_cast<CTFileManager*>(own.get()), nullptr);
}

}  // namespace
}  // namespace fileref
