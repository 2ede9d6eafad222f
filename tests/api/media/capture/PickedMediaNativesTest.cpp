// The camera UI and the camera roll over the scripted host picker and a
// temporary photo folder: a launch or a browse reaches the picker; a picked
// picture becomes a media promise whose stream reads the picture's JPEG in
// steps of 8192 bytes; a movie becomes a file promise; busy, cancelled,
// unavailable and unreported outcomes; saves of bitmaps into the folder with
// their memory, warning and failure paths, each ending its operation.
#include "tests/api/media/capture/PickerFixture.h"

#include "api/display/BitmapDataObject.h"
#include "api/media/CameraRollObject.h"
#include "api/media/CameraUIObject.h"
#include "api/media/PlatformCameraUI.h"
#include "host/cg/PngWriter.h"
#include "host/ui/Application.h"
#include "host/ui/MediaPicker.h"
#include "host/ui/MemoryPressure.h"
#include "media/capture/picker/MediaManager.h"
#include "media/capture/picker/PhotoLibrary.h"
#include "render/software/SBitmapCore.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tolvane {
namespace picker_test {
namespace {


// One slot per object, so that two camera UIs, a roll and a bitmap can be held side by side in one
// test.
constexpr size_t kUiSlot = 40;
constexpr size_t kOtherUiSlot = 41;
constexpr size_t kRollSlot = 42;
constexpr size_t kBitmapSlot = 43;

// The reader hook receives only an output pointer, so a test hands its figure over through this
// global. Being atomic, it may be read from another thread than the one that set it.
std::atomic<uint64_t> g_freeMemory{0};
bool answerFreeMemory(uint64_t* bytes)
{
    *bytes = g_freeMemory.load();
    return true;
}
// Stands for statistics that cannot be read: it leaves *bytes untouched and answers false, which a
// save must treat like too little memory.
bool failFreeMemory(uint64_t*)
{
    return false;
}

// Holds the album's writer until released.
struct AlbumHold {
    // Guards both flags; arrived is set by the writer, released by the test.
    std::mutex lock;
    std::condition_variable changed;
    bool arrived = false;
    bool released = false;
    // Static with an untyped context so that it fits the hook's plain function pointer. It blocks
    // the thread that calls it, and the wait has no time limit, so a test that sets this gate has
    // to call release().
    static void gate(void* context)
    {
        auto* hold = static_cast<AlbumHold*>(context);
        std::unique_lock<std::mutex> locked(hold->lock);
        hold->arrived = true;
        hold->changed.notify_all();
        // The predicate also covers a release that came first: with released already true the wait
        // returns at once, so no wake-up can be missed.
        hold->changed.wait(locked, [&] { return hold->released; });
    }
    void release()
    {
        std::lock_guard<std::mutex> locked(lock);
        released = true;
        changed.notify_all();
    }
    // Bounded at 20 seconds, so a save that never reaches the album gives false and a failed test
    // instead of one that hangs.
    bool waitArrived()
    {
        std::unique_lock<std::mutex> locked(lock);
        return changed.wait_for(locked, std::chrono::seconds(20), [&] { return arrived; });
    }
};

// The picker, the support override and the save hooks are set through static or free functions and
// outlive a single test, so SetUp and TearDown both put them in a known state.
class PickedMediaNativesTest : public PickerFixture {
protected:
    void SetUp() override
    {
        PickerFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before gc is used.
        if (HasFatalFailure())
            return;
        // The root spans the whole array from the start; unused entries are null, so promises can
        // be added later without registering anything more.
        m_promisesRoot = std::make_unique<Krgc::GCRoot>(gc, m_heldPromises, sizeof m_heldPromises);
        picker = std::make_shared<host::ScriptedMediaPicker>();
        host::MediaPicker::install(picker);
        // 0 makes isSupported read false and 1 makes it read true; a test that wants the camera to
        // open sets 1 itself.
        setCameraUISupportedOverride(0);
        MediaSaveHooks::setFreeMemoryReader(nullptr);
        MediaSaveHooks::setFault(MediaSaveHooks::Fault::kNone);
        MediaSaveHooks::setAlbumGate(nullptr, nullptr);
    }
    void TearDown() override
    {
        host::MediaPicker::install(nullptr);
        setCameraUISupportedOverride(-1);
        MediaSaveHooks::setFreeMemoryReader(nullptr);
        MediaSaveHooks::setFault(MediaSaveHooks::Fault::kNone);
        MediaSaveHooks::setAlbumGate(nullptr, nullptr);
        // The order matters: the references are given back while the array is still rooted, then
        // the root goes, and only then the fixture that supplies gc.
        TearDownPromises();
        m_promisesRoot.reset();
        PickerFixture::TearDown();
        EXPECT_EQ(MediaManagerOperation::liveCount(), 0) << "every operation ends";
    }

    // Records "error text id", "complete", "cancel", "select" with the
    // promise's fields, on the dispatcher.
    void logOutcomes(EventDispatcherObject* dispatcher)
    {
        for (const char* type : {"error", "complete", "cancel", "select"}) {
            listen(dispatcher, type, [this](EventObject* event) {
                std::string line = printed(read(event, "type"));
                if (line == "error")
                    line += " " + printed(read(event, "text")) + " " + printed(read(event, "errorID"));
                // Only a MediaEvent has data.
                Atom data = kUndefinedAtom;
                // Reading a missing property raises an error; raised() catches it and data stays
                // undefined, so such an event is logged by its type and error fields alone.
                raised([&] { data = toplevel->getPublicProperty(event, "data"); });
                if (isNonNullObject(data)) {
                    auto* promise = dynamic_cast<MediaPromiseObject*>(atomToObject(data));
                    // Pushed even when the cast gave null, so that promises has one entry for each
                    // event that carried an object.
                    promises.push_back(promise);
                    // The vector stores bare pointers, which keep nothing alive; the rooted and
                    // counted slot does that.
                    holdPromise(promise);
                    if (promise)
                        line += " " + text(promise->get_mediaType()) + " uri=" + text(promise->getURI()) +
                                " path=" + text(promise->get_relativePath()) +
                                (promise->getMediaStreamObject() ? " stream" : " no-stream");
                }
                // One line per event, for example "complete image uri=null path=null stream" for a
                // picture from the camera, but just "complete" for a finished save, whose event
                // has no data.
                outcomes.push_back(line);
            });
        }
    }
    CameraUIObject* newCameraUI(size_t slot)
    {
        // On failure this reports and returns null instead of ending the test, so a caller that
        // needs the object asserts on it.
        auto* ui = dynamic_cast<CameraUIObject*>(newHeldObject(slot, "zinth.media.CameraUI"));
        EXPECT_NE(ui, nullptr) << lastError.className << " " << lastError.id;
        if (ui)
            logOutcomes(ui);
        return ui;
    }
    // object.name(args...) called by application content: the error id, or 0.
    int32_t appCall(ScriptObject* object, const char* name, std::initializer_list<Atom> args = {})
    {
        // Runs in the application's context because content in the default one is refused these
        // classes. Errors that are dispatched as events do not show in the result: a launch that
        // fails as "busy" still gives 0 here.
        asContent([&] { call(object, name, args); }, m_contexts.application);
        return lastError.raised ? lastError.id : 0;
    }
    Atom appRead(ScriptObject* object, const char* name)
    {
        Atom value = kUndefinedAtom;
        asContent([&] { value = read(object, name); }, m_contexts.application);
        return value;
    }
    int32_t launch(CameraUIObject* ui, const char* type)
    {
        // A null pointer is passed on as the script's null and not as an empty string, so the two
        // can be tested apart.
        return appCall(ui, "launch", {type ? str(type) : kNullObjectAtom});
    }
    // Promises stay held in slots of their own while the test runs.
    void holdPromise(ScriptObject* promise)
    {
        // Only the first kPromiseSlots promises are held, 16 at present; a test that gathers more
        // needs a larger array.
        if (promise && m_heldPromiseCount < kPromiseSlots) {
            promise->incrementRef();
            m_heldPromises[m_heldPromiseCount++] = promise;
        }
    }
    void TearDownPromises()
    {
        for (size_t i = 0; i < m_heldPromiseCount; ++i) {
            // Balances the incrementRef in holdPromise. Clearing the entry keeps the rooted array
            // from pointing at a released object, and the zeroed count makes a second call do
            // nothing.
            m_heldPromises[i]->decrementRef();
            m_heldPromises[i] = nullptr;
        }
        m_heldPromiseCount = 0;
    }
    CameraRollObject* newRoll()
    {
        auto* roll = dynamic_cast<CameraRollObject*>(newHeldObject(kRollSlot, "zinth.media.CameraRoll"));
        EXPECT_NE(roll, nullptr) << lastError.className << " " << lastError.id;
        if (roll)
            logOutcomes(roll);
        return roll;
    }
    BitmapDataObject* newBitmap(int32_t width, int32_t height)
    {
        // The fill colour goes in as a double because 0xFF336699 is 4281558681, above the largest
        // int32_t, 2147483647.
        auto* bitmap = dynamic_cast<BitmapDataObject*>(
            newHeldObject(kBitmapSlot, "zinth.display.BitmapData",
                          {integer(width), integer(height), kTrueAtom, num(double(0xFF336699u))}));
        EXPECT_NE(bitmap, nullptr) << lastError.className << " " << lastError.id;
        return bitmap;
    }
    // Opens the promise's stream as content does and reads every byte once
    // "complete" arrives; the progress lines in *log.
    std::vector<uint8_t> readPromise(MediaPromiseObject* promise, std::vector<std::string>* log)
    {
        Atom opened = kUndefinedAtom;
        asContent([&] { opened = call(promise, "open"); }, m_contexts.application);
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        // Anything but a stream becomes null here, so the comparison below reports it and the
        // early return avoids using it.
        auto* stream = isNonNullObject(opened) ? dynamic_cast<InputMediaStreamObject*>(atomToObject(opened)) : nullptr;
        EXPECT_EQ(stream, promise->getMediaStreamObject()) << "open answers the stream itself";
        if (!stream)
            return {};
        // Listening starts before the first pump, so the log holds the progress events from the
        // beginning.
        logStreamEvents(stream, log);
        EXPECT_TRUE(pumpUntil([&] { return std::find(log->begin(), log->end(), "complete") != log->end(); }));
        ByteArrayObject* into = newByteArray();
        // A length of 0 asks for everything available, which after "complete" is the entire
        // medium.
        EXPECT_EQ(errorOf([&] { stream->readBytes(into, 0, 0); }), 0);
        return contentOf(into);
    }
    // The events of a medium of the length read to its end.
    static std::vector<std::string> progressOf(size_t length)
    {
        // Callers compare the whole log with this list, so a missing, repeated or late progress
        // line fails as surely as a missing "complete".
        std::vector<std::string> lines = progressLinesOf(length);
        lines.push_back("complete");
        return lines;
    }
    // Starts a save of a 100 x 100 bitmap and waits until the album's writer
    // is held.
    void startHeldSave(AlbumHold* hold)
    {
        // The assertions here return from this helper only, so callers must check
        // HasFatalFailure() before they rely on a held save.
        CameraRollObject* roll = newRoll();
        BitmapDataObject* bitmap = newBitmap(100, 100);
        ASSERT_TRUE(roll && bitmap);
        // The gate has to be in place before the save starts, or the writer could pass the album
        // before anyone holds it.
        MediaSaveHooks::setAlbumGate(&AlbumHold::gate, hold);
        EXPECT_EQ(errorOf([&] { roll->addBitmapData(bitmap); }), 0);
        ASSERT_TRUE(hold->waitArrived());
    }
    bool pumpUntilOutcomes(size_t count)
    {
        // Waits for at least this many lines, counting those already logged. Tests that reuse
        // outcomes clear it first or raise the count, and check the exact content themselves.
        return pumpUntil([&] { return outcomes.size() >= count; });
    }

    std::shared_ptr<host::ScriptedMediaPicker> picker;
    std::vector<std::string> outcomes;
    std::vector<MediaPromiseObject*> promises;
    static constexpr size_t kPromiseSlots = 16;
    // A plain array, because the root takes one fixed address and size; a growing vector would
    // move its storage away from under it.
    ScriptObject* m_heldPromises[kPromiseSlots] = {};
    size_t m_heldPromiseCount = 0;
    std::unique_ptr<Krgc::GCRoot> m_promisesRoot;
};

// ---- The camera UI

TEST_F(PickedMediaNativesTest, WithoutTheCameraUILaunchRaisesUnavailableAtOnce)
{
    CameraUIObject* ui = newCameraUI(kUiSlot);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(appRead(apiClassNamed("zinth.media.CameraUI"), "isSupported"), kFalseAtom);
    // The call itself raises nothing: a missing camera is told through an error event. The outcome
    // is compared without pumping, which shows that the event was dispatched inside the call.
    EXPECT_EQ(launch(ui, "image"), 0);
    EXPECT_EQ(outcomes, std::vector<std::string>{"error unavailable 2014"}) << "raised before launch returns";
    EXPECT_TRUE(picker->requests().empty()) << "no picker was shown";
    // The same class object answers differently now, so the support flag is looked up at each read
    // and not kept from the first one.
    setCameraUISupportedOverride(1);
    EXPECT_EQ(appRead(apiClassNamed("zinth.media.CameraUI"), "isSupported"), kTrueAtom);
}

TEST_F(PickedMediaNativesTest, OnlyApplicationContentMakesCameraUIsAndScriptMakesNoPromise)
{
    ClassClosure* cls = apiClassNamed("zinth.media.CameraUI");
    // Entry 0 is the receiver, here the class itself; the count of 0 passed to construct covers
    // only the arguments after it.
    Atom argv[] = {cls->toAtom()};
    asContent([&] { lastError = raised([&] { cls->construct(0, argv); }); });
    EXPECT_EQ(lastError.id, 3205) << "remote content";
    EXPECT_EQ(lastError.className, "SecurityError");
    ClassClosure* roll = apiClassNamed("zinth.media.CameraRoll");
    Atom rollArgv[] = {roll->toAtom()};
    asContent([&] { lastError = raised([&] { roll->construct(0, rollArgv); }); });
    EXPECT_EQ(lastError.id, 3205);
    ClassClosure* promise = apiClassNamed("zinth.media.MediaPromise");
    Atom promiseArgv[] = {promise->toAtom()};
    // Made in the application's context, which may construct the other two classes, so the refusal
    // comes from the class and not from who is calling.
    asContent([&] { lastError = raised([&] { promise->construct(0, promiseArgv); }); }, m_contexts.application);
    EXPECT_EQ(lastError.id, 2012);
    EXPECT_EQ(lastError.className, "ArgumentError");
}

TEST_F(PickedMediaNativesTest, LaunchTakesImageAndVideoOnly)
{
    // With the camera supported, an error here can only concern the argument and not the missing
    // camera.
    setCameraUISupportedOverride(1);
    CameraUIObject* ui = newCameraUI(kUiSlot);
    // The type must match exactly: a capital, a trailing space, a plural, an empty string and null
    // are all refused. These errors are thrown to the caller, unlike "unavailable" and "busy".
    const struct {
        const char* type;
        int32_t error;
    } rows[] = {{"Image", 2004}, {"", 2004}, {"video ", 2004}, {nullptr, 2004}, {"images", 2004}};
    for (const auto& row : rows)
        EXPECT_EQ(launch(ui, row.type), row.error) << (row.type ? row.type : "null");
    EXPECT_TRUE(picker->requests().empty());
}

TEST_F(PickedMediaNativesTest, APictureArrivesAsAStreamOfItsJpeg)
{
    TempPhotoFolder folder;
    writeFile(folder.path() + "/shot.png", smoothPng(640, 480));
    setCameraUISupportedOverride(1);
    CameraUIObject* ui = newCameraUI(kUiSlot);
    EXPECT_EQ(launch(ui, "image"), 0);
    ASSERT_EQ(picker->requests().size(), 1u);
    const host::MediaPickerRequest request = picker->requests()[0];
    EXPECT_EQ(request.source, host::MediaPickerRequest::kCamera);
    EXPECT_EQ(request.mediaTypes, std::vector<std::string>{host::kMediaTypeImage});
    EXPECT_TRUE(cameraUIBusy());
    // The platform side keeps the script object from launch until the picker answers; without
    // that, a UI that content no longer refers to could be collected while its picker is still
    // open.
    EXPECT_TRUE(ui->platformCameraUI()->keepsScriptObject());
    picker->pickPath(folder.path() + "/shot.png", host::kMediaTypeImage);
    // pickPath only sets what the picker will say; answer() delivers it. The outcome and the freed
    // camera are checked with no pumping in between.
    ASSERT_TRUE(picker->answer());
    EXPECT_FALSE(cameraUIBusy());
    // Fatal, because promises[0] is used below and exists only if this event arrived with its
    // promise.
    ASSERT_EQ(outcomes, std::vector<std::string>{"complete image uri=null path=null stream"});
    EXPECT_FALSE(ui->platformCameraUI()->keepsScriptObject());
    std::vector<std::string> log;
    const std::vector<uint8_t> jpeg = readPromise(promises[0], &log);
    EXPECT_EQ(log, progressOf(jpeg.size()));
    const std::optional<Decoded> decoded = picked_test::decodeJpeg(jpeg);
    ASSERT_TRUE(decoded.has_value());
    // JPEG loses detail, so the pixels are compared by signal-to-noise ratio, at least 35 dB
    // against the source picture, and not for equality.
    EXPECT_GE(picked_test::psnr(*PhotoLibrary::readImage(folder.path() + "/shot.png"), *decoded), 35.0);
}

TEST_F(PickedMediaNativesTest, AMovieArrivesAsAFilePromise)
{
    setCameraUISupportedOverride(1);
    CameraUIObject* ui = newCameraUI(kUiSlot);
    EXPECT_EQ(launch(ui, "video"), 0);
    ASSERT_EQ(picker->requests().size(), 1u);
    EXPECT_EQ(picker->requests()[0].mediaTypes, std::vector<std::string>{host::kMediaTypeMovie});
    EXPECT_EQ(picker->requests()[0].videoQuality, 1) << "medium quality";
    picker->pickPath("/tmp/camera/take 1.mov", host::kMediaTypeMovie);
    ASSERT_TRUE(picker->answer());
    EXPECT_EQ(outcomes, std::vector<std::string>{"complete video uri=file:///tmp/camera/take 1.mov path=take 1.mov "
                                                 "no-stream"});
}

TEST_F(PickedMediaNativesTest, ASecondLaunchIsBusyAndACancelFreesTheCameraUI)
{
    setCameraUISupportedOverride(1);
    CameraUIObject* first = newCameraUI(kUiSlot);
    EXPECT_EQ(launch(first, "image"), 0);
    std::vector<std::string> secondOutcomes;
    // Made without newCameraUI, which would log into outcomes; with a list of its own it is clear
    // which of the two objects got the busy error.
    CameraUIObject* second = dynamic_cast<CameraUIObject*>(newHeldObject(kOtherUiSlot, "zinth.media.CameraUI"));
    ASSERT_NE(second, nullptr);
    listen(second, "error", [&](EventObject* event) {
        secondOutcomes.push_back(printed(read(event, "text")) + " " + printed(read(event, "errorID")));
    });
    EXPECT_EQ(launch(second, "video"), 0);
    EXPECT_EQ(secondOutcomes, std::vector<std::string>{"busy 2041"});
    EXPECT_TRUE(picker->isUp()) << "the first launch goes on";
    picker->cancel();
    ASSERT_TRUE(picker->answer());
    EXPECT_EQ(outcomes, std::vector<std::string>{"cancel"});
    EXPECT_EQ(launch(second, "video"), 0);
    // Two requests after three launches: the refused one never reached the picker.
    EXPECT_EQ(picker->requests().size(), 2u) << "free for the next launch";
    picker->cancel();
    ASSERT_TRUE(picker->answer());
}

TEST_F(PickedMediaNativesTest, CameraUIsAreCollectableOnceTheirPickEnds)
{
    setCameraUISupportedOverride(1);
    TempPhotoFolder folder;
    // Three bytes that are no picture, offered below under a type that is neither image nor movie.
    writeFile(folder.path() + "/notes.txt", {1, 2, 3});
    const struct {
        const char* label;
        bool cancel;
        const char* mediaType;
        bool launched;
    } rows[] = {{"never launched", false, "", false},
                {"cancelled", true, "", true},
                {"a medium that is neither picture nor movie", false, "public.data", true}};
    for (const auto& row : rows) {
        outcomes.clear();
        // Made and dropped in a frame of its own, so that no word of this
        // one keeps it.
        Krgc::GCWeakRef* weak = nullptr;
        // A fatal assertion inside the lambda leaves only the lambda, which is why weak is tested
        // again after it.
        [&] {
            CameraUIObject* ui = newCameraUI(kUiSlot);
            ASSERT_NE(ui, nullptr);
            weak = gc->weakRefFor(ui);
            if (row.launched) {
                EXPECT_EQ(launch(ui, "image"), 0);
            }
            // Once the slot is given up, the hold taken by a launch is all that should keep the
            // object alive; a UI that was never launched has none.
            drop(kUiSlot);
        }();
        ASSERT_NE(weak, nullptr);
        if (row.launched) {
            // Collecting while the picker is open proves the hold. Without it the answer would
            // reach an object that is gone.
            collectIgnoringStack();
            EXPECT_NE(weak->get(), nullptr) << row.label << ": held while the picker is up";
            if (row.cancel)
                picker->cancel();
            else
                picker->pickPath(folder.path() + "/notes.txt", row.mediaType);
            ASSERT_TRUE(picker->answer());
        }
        EXPECT_FALSE(cameraUIBusy());
        // Up to four rounds, since an object may need more than one collection to go; the loop
        // stops as soon as the weak reference is empty.
        for (int round = 0; round < 4 && weak->get(); ++round)
            collectIgnoringStack();
        EXPECT_EQ(weak->get(), nullptr) << row.label << ": collectable afterwards";
        // Only the cancelled row logs an event. A medium of an unknown type ends the launch
        // silently, yet it must still free the camera and drop the hold.
        EXPECT_EQ(outcomes, row.cancel ? std::vector<std::string>{"cancel"} : std::vector<std::string>{})
            << row.label;
    }
}

// ---- The camera roll

TEST_F(PickedMediaNativesTest, ABrowsedPictureIsReadInStepsAndDecodesToThePicture)
{
    TempPhotoFolder folder;
    // Large enough for its JPEG to exceed 8192 bytes, so that the stream needs more than one step;
    // the assertion on the size below makes sure of it.
    writeFile(folder.path() + "/big.png", smoothPng(3000, 2000));
    CameraRollObject* roll = newRoll();
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(appRead(apiClassNamed("zinth.media.CameraRoll"), "supportsBrowseForImage"), kTrueAtom);
    EXPECT_EQ(appCall(roll, "browseForImage"), 0);
    ASSERT_TRUE(picker->isUp());
    EXPECT_EQ(picker->requests()[0].source, host::MediaPickerRequest::kPhotoLibrary);
    EXPECT_EQ(picker->requests()[0].folder, folder.path());
    picker->pickFile(0);
    ASSERT_TRUE(picker->answer());
    // The roll's outcome is pumped for, whereas the camera UI's tests find theirs as soon as the
    // picker has answered.
    ASSERT_TRUE(pumpUntilOutcomes(1));
    ASSERT_EQ(outcomes, std::vector<std::string>{"select image uri=null path=null stream"});
    std::vector<std::string> log;
    const std::vector<uint8_t> jpeg = readPromise(promises[0], &log);
    ASSERT_GT(jpeg.size(), 8192u);
    EXPECT_EQ(log, progressOf(jpeg.size()));
    const std::optional<Decoded> decoded = picked_test::decodeJpeg(jpeg);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_GE(picked_test::psnr(*PhotoLibrary::readImage(folder.path() + "/big.png"), *decoded), 35.0);
}

TEST_F(PickedMediaNativesTest, OneBrowseAtATimeAndCancelGivesCancel)
{
    TempPhotoFolder folder;
    writeFile(folder.path() + "/a.png", smoothPng(20, 20));
    CameraRollObject* roll = newRoll();
    EXPECT_EQ(errorOf([&] { roll->browseForImage(); }), 0);
    // The second browse returns normally as well; its refusal, 2041, arrives later as an error
    // event on the same roll.
    EXPECT_EQ(errorOf([&] { roll->browseForImage(); }), 0);
    ASSERT_TRUE(pumpUntilOutcomes(1));
    EXPECT_EQ(outcomes, std::vector<std::string>{"error Error #2041 2041"});
    EXPECT_TRUE(picker->isUp()) << "the first picker stays up";
    picker->cancel();
    ASSERT_TRUE(picker->answer());
    ASSERT_TRUE(pumpUntilOutcomes(2));
    EXPECT_EQ(outcomes[1], "cancel");
    EXPECT_FALSE(PlatformMediaManagerOperation::browseInProgress());
    EXPECT_EQ(errorOf([&] { roll->browseForImage(); }), 0);
    EXPECT_TRUE(picker->isUp()) << "a new browse works";
    // This file is never written, so the pick itself succeeds and the failure comes from reading
    // it.
    picker->pickPath(folder.path() + "/missing.png", host::kMediaTypeImage);
    ASSERT_TRUE(picker->answer());
    ASSERT_TRUE(pumpUntilOutcomes(3));
    EXPECT_EQ(outcomes[2], "error Error #2038 2038") << "an unreadable pick is a file error";
    EXPECT_TRUE(pumpUntil([] { return MediaManagerOperation::liveCount() == 0; }));
}

TEST_F(PickedMediaNativesTest, ASavedBitmapBecomesAJpegInTheFolder)
{
    TempPhotoFolder folder;
    CameraRollObject* roll = newRoll();
    BitmapDataObject* bitmap = newBitmap(100, 100);
    ASSERT_TRUE(roll && bitmap);
    EXPECT_EQ(appRead(apiClassNamed("zinth.media.CameraRoll"), "supportsAddBitmapData"), kTrueAtom);
    EXPECT_EQ(appCall(roll, "addBitmapData", {bitmap->toAtom()}), 0);
    ASSERT_TRUE(pumpUntilOutcomes(1));
    EXPECT_EQ(outcomes, std::vector<std::string>{"complete"});
    ASSERT_EQ(folder.files(), std::vector<std::string>{"IMG_0001.jpg"});
    // The colours are compared within 3 levels because JPEG rounds even a uniform fill; the
    // channels are stored blue first.
    const std::optional<Decoded> decoded = picked_test::decodeJpeg(readAll(folder.path() + "/IMG_0001.jpg"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, 100u);
    EXPECT_EQ(decoded->height, 100u);
    // 0xFF336699: blue 0x99, green 0x66, red 0x33.
    EXPECT_NEAR(decoded->bgrx[0], 0x99, 3);
    EXPECT_NEAR(decoded->bgrx[1], 0x66, 3);
    EXPECT_NEAR(decoded->bgrx[2], 0x33, 3);
    EXPECT_TRUE(pumpUntil([] { return MediaManagerOperation::liveCount() == 0; }));
}

TEST_F(PickedMediaNativesTest, TheSaveAsksForTheBitmapsBytesOfFreeMemory)
{
    TempPhotoFolder folder;
    CameraRollObject* roll = newRoll();
    BitmapDataObject* bitmap = newBitmap(100, 100);
    // Height times the real row length. Four bytes a pixel give 100 x 100 x 4 = 40000, and rows
    // may be padded, hence "at least".
    const uint64_t needed = uint64_t{100} * static_cast<uint64_t>(bitmap->ownPixels()->rowBytes);
    EXPECT_GE(needed, 40000u);
    MediaSaveHooks::setFreeMemoryReader(&answerFreeMemory);
    // The limit is inclusive: needed - 1 fails and needed passes. The successful row comes last
    // because all rows share the folder and the failing ones expect it to be empty.
    const struct {
        const char* label;
        bool readable;
        uint64_t free;
        std::string expected;
    } rows[] = {
        {"one byte short", true, needed - 1, "error Error #3004 3004"},
        {"unreadable statistics", false, 0, "error Error #3004 3004"},
        {"exactly enough", true, needed, "complete"},
    };
    for (const auto& row : rows) {
        outcomes.clear();
        g_freeMemory = row.free;
        MediaSaveHooks::setFreeMemoryReader(row.readable ? &answerFreeMemory : &failFreeMemory);
        EXPECT_EQ(errorOf([&] { roll->addBitmapData(bitmap); }), 0);
        ASSERT_TRUE(pumpUntilOutcomes(1)) << row.label;
        // Pumps on after the first outcome so that a second one for the same save would show up in
        // the comparison.
        pumpFor(20);
        EXPECT_EQ(outcomes, std::vector<std::string>{row.expected}) << row.label;
        EXPECT_EQ(folder.files().size(), row.expected == "complete" ? 1u : 0u) << row.label << ": the album";
        // The operation has to be gone before the next row starts, or its leftovers would be
        // counted against the wrong row.
        EXPECT_TRUE(pumpUntil([] { return MediaManagerOperation::liveCount() == 0; })) << row.label;
    }
}

TEST_F(PickedMediaNativesTest, AMemoryWarningDuringTheSaveEndsItAndTheLateCompletionIsDropped)
{
    TempPhotoFolder folder;
    AlbumHold hold;
    startHeldSave(&hold);
    if (HasFatalFailure())
        return;
    // The writer is still blocked at the gate, so the error that follows can only come from the
    // warning and not from the album.
    mediaSaveMemoryWarning();
    ASSERT_TRUE(pumpUntilOutcomes(1));
    EXPECT_EQ(outcomes, std::vector<std::string>{"error Error #3004 3004"});
    EXPECT_EQ(MediaManagerOperation::liveCount(), 1) << "the album still holds the operation";
    // Lets the writer finish. Its completion ends the operation, but the save has already been
    // answered, so no second event may follow.
    hold.release();
    EXPECT_TRUE(pumpUntil([] { return MediaManagerOperation::liveCount() == 0; }));
    pumpFor(20);
    EXPECT_EQ(outcomes.size(), 1u) << "the later completion is dropped";
}

TEST_F(PickedMediaNativesTest, TheHostsMemoryPressureEndsASaveUnderWay)
{
    // The host's monitor sees the free memory fall while the album writes:
    // the application's warning ends the save as 3004.
    TempPhotoFolder folder;
    // A destructor does the reset so that it also runs on the early returns. Declared before the
    // monitor and the hold, it is destroyed after them.
    struct Launched {
        Launched() { host::Application::shared()->launch(); }
        ~Launched() { host::Application::shared()->reset(); }
    } launched;
    // The reader reports 1 MiB (1 << 20) against the monitor's 64 MiB (64 << 20), so the first
    // poll already finds memory low.
    host::MemoryPressureMonitor monitor(64u << 20, [](uint64_t* bytes) {
        *bytes = 1u << 20;
        return true;
    });
    AlbumHold hold;
    startHeldSave(&hold);
    if (HasFatalFailure())
        return;
    // Nothing has been reported while the writer is held, so the error below is the result of the
    // poll.
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(monitor.poll(0));
    ASSERT_TRUE(pumpUntilOutcomes(1));
    EXPECT_EQ(outcomes, std::vector<std::string>{"error Error #3004 3004"});
    hold.release();
    EXPECT_TRUE(pumpUntil([] { return MediaManagerOperation::liveCount() == 0; }));
    pumpFor(20);
    EXPECT_EQ(outcomes.size(), 1u) << "the late completion is dropped";
}

TEST_F(PickedMediaNativesTest, EachFailedSaveStepEndsAsOneErrorAndEndsItsOperation)
{
    TempPhotoFolder folder;
    CameraRollObject* roll = newRoll();
    BitmapDataObject* bitmap = newBitmap(30, 20);
    // One row per step of the save. Only the failed lock gives 2038; the steps after it give 2015.
    // Each failure arrives as an event, since the call itself returns without an error.
    const struct {
        const char* label;
        MediaSaveHooks::Fault fault;
        std::string expected;
    } rows[] = {
        {"the canvas lock", MediaSaveHooks::Fault::kLock, "error Error #2038 2038"},
        {"the colour space", MediaSaveHooks::Fault::kColorSpace, "error Error #2015 2015"},
        {"the image", MediaSaveHooks::Fault::kImage, "error Error #2015 2015"},
        {"the JPEG check", MediaSaveHooks::Fault::kEncode, "error Error #2015 2015"},
    };
    // Taken before any save: each row must return to this count, so a failure after the lock has
    // to unlock the bitmap too.
    const uint32_t locks = bitmap->ownPixels()->lockCount;
    for (const auto& row : rows) {
        outcomes.clear();
        MediaSaveHooks::setFault(row.fault);
        EXPECT_EQ(errorOf([&] { roll->addBitmapData(bitmap); }), 0) << row.label;
        ASSERT_TRUE(pumpUntilOutcomes(1)) << row.label;
        pumpFor(20);
        EXPECT_EQ(outcomes, std::vector<std::string>{row.expected}) << row.label;
        EXPECT_TRUE(pumpUntil([] { return MediaManagerOperation::liveCount() == 0; })) << row.label;
        EXPECT_EQ(bitmap->ownPixels()->lockCount, locks) << row.label << ": the canvas is unlocked again";
    }
    // Checked once after all rows, as none of the failed saves may leave a file, not even a
    // partial one.
    EXPECT_TRUE(folder.files().empty());
}

TEST_F(PickedMediaNativesTest, AddBitmapDataChecksItsArgument)
{
    TempPhotoFolder folder;
    CameraRollObject* roll = newRoll();
    EXPECT_EQ(appCall(roll, "addBitmapData", {kNullObjectAtom}), 2007);
    BitmapDataObject* bitmap = newBitmap(10, 10);
    // After dispose the object is still a valid reference but has no pixels, so it gets 2015 and
    // not the 2007 given for null.
    EXPECT_EQ(appCall(bitmap, "dispose"), 0);
    EXPECT_EQ(appCall(roll, "addBitmapData", {bitmap->toAtom()}), 2015);
    // Both refusals are thrown to the caller, so after pumping there must be neither an event nor
    // an operation left behind.
    pumpFor(20);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(MediaManagerOperation::liveCount(), 0);
}

TEST_F(PickedMediaNativesTest, ThePlatformNeutralManagerAnswersIncorrectSequence)
{
    CameraRollObject* roll = newRoll();
    auto* cls = dynamic_cast<CameraRollClass*>(apiClassNamed("zinth.media.CameraRoll"));
    ASSERT_NE(cls, nullptr);
    // The manager belongs to the class and not to the roll, so replacing it also affects the roll
    // made before.
    cls->setMediaManager(std::make_unique<MediaManager>(PlayerAvmCore::corePlayerOf(roll)));
    BitmapDataObject* bitmap = newBitmap(10, 10);
    EXPECT_EQ(errorOf([&] { roll->browseForImage(); }), 0);
    EXPECT_EQ(errorOf([&] { roll->addBitmapData(bitmap); }), 0);
    // Both calls return normally and each reports 2037 as an event of its own, hence two outcomes.
    ASSERT_TRUE(pumpUntilOutcomes(2));
    EXPECT_EQ(outcomes, (std::vector<std::string>{"error Error #2037 2037", "error Error #2037 2037"}));
    EXPECT_EQ(appRead(cls, "supportsBrowseForImage"), kFalseAtom);
    // Puts the platform's manager back on the class, which takes ownership of it and gives up the
    // neutral one.
    cls->setMediaManager(MediaManager::create(PlayerAvmCore::corePlayerOf(roll)));
}

}  // namespace
}  // namespace picker_test
}  // namespace tolvane
