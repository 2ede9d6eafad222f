// MediaPromise and InputMediaStream on a headless player's core with the API
// block: a promise opens the media stream the runtime recorded in it, listens
// to that stream and passes its events on (an ioError through reportError
// without ending the reading, a close ending it); the stream hands its
// settings to the native stream behind it (over a source that never loads);
// the event raising helpers fill a new promise's native state.
#include "tests/library/api/EventClassesFixture.h"

#include "api/filesystem/FileStreamObject.h"
#include "api/media/InputMediaStream.h"
#include "api/media/MediaPromiseObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace media_promise_test {

constexpr int32_t kMediaPromiseId = 394;
constexpr int32_t kInputMediaStreamId = 388;
constexpr int32_t kPlainEventId = 29;
constexpr int32_t kProgressEventId = 280;
constexpr int32_t kIOErrorEventId = 419;
constexpr const char* kStreamEvents[] = {"complete", "progress", "ioError", "close"};

// A source whose bytes never load: an opened stream's worker ends at once.
class UnloadableMedia final : public PlatformMediaStream {
public:
    bool readBuffer(void*, uint32_t, uint32_t) override { return false; }
    bool isBufferLoaded() override { return false; }
    uint32_t availableSize() override { return 0; }
    bool loadDataBuffer() override { return false; }
};

class MediaPromiseClasses : public EventClassesFixture {
protected:
    // A promise as the runtime makes one (script may not).
    MediaPromiseObject* newPromise()
    {
        auto* promise = dynamic_cast<MediaPromiseObject*>(constructAsRuntime(kMediaPromiseId));
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return promise;
    }
    // A stream with a native stream, as the media capture code makes one.
    InputMediaStreamObject* newMediaStream()
    {
        auto* stream = dynamic_cast<InputMediaStreamObject*>(construct(kInputMediaStreamId, {}));
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        if (stream)
            InputMediaStreamObject::attachPlatformStream(stream, new UnloadableMedia);
        return stream;
    }
    // "open" or "idle", the byte order and the object encoding of the
    // native stream.
    static std::string nativeSettings(InputMediaStreamObject* stream)
    {
        InputMediaStream* native = stream->nativeStream();
        if (!native)
            return "none";
        return std::string(native->idle() ? "idle " : "open ") +
               (native->endian() == DataIOBase::kLittleEndian ? "little " : "big ") +
               std::to_string(native->objectEncoding());
    }
    // Records "type@target" for every event of the four stream types that
    // reaches the promise's listeners, the target named "promise", "stream"
    // or "other".
    void recordPromiseEvents(MediaPromiseObject* promise, ScriptObject* stream)
    {
        for (const char* type : kStreamEvents)
            listen(promise, type, [this, promise, stream](EventObject* event) {
                const Atom target = event->get_target();
                const char* who = target == promise->toAtom() ? "promise"
                                  : target == stream->toAtom() ? "stream"
                                                               : "other";
                received.push_back(text(event->get_type()) + "@" + who);
            });
    }
    EventObject* streamEvent(const char* type)
    {
        if (std::string(type) == "ioError")
            return newEvent(kIOErrorEventId, {str(type), kFalseAtom, kFalseAtom, str("read failed"), integer(2038)});
        if (std::string(type) == "progress")
            return newEvent(kProgressEventId, {str(type), kFalseAtom, kFalseAtom, num(10), num(100)});
        return newEvent(kPlainEventId, {str(type), kFalseAtom, kFalseAtom});
    }
    // How many of the four stream types have a listener on the stream.
    int listenedTypes(ScriptObject* stream)
    {
        int count = 0;
        for (const char* type : kStreamEvents)
            count += callAsContent(stream, "hasEventListener", {str(type)}) == kTrueAtom ? 1 : 0;
        return count;
    }

    // object.name(args...) as the toplevel's running code calls it (a
    // listener is added under its code context).
    Atom callAsContent(ScriptObject* object, const char* name, std::initializer_list<Atom> args = {})
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        return call(object, name, args);
    }

    std::vector<std::string> received;
};

TEST_F(MediaPromiseClasses, AScriptMadePromiseHoldsNoMedia)
{
    MediaPromiseObject* promise = newPromise();
    ASSERT_NE(promise, nullptr);
    EXPECT_EQ(read(promise, "isAsync"), kTrueAtom);
    EXPECT_TRUE(atomIsNull(read(promise, "relativePath")));
    EXPECT_TRUE(atomIsNull(read(promise, "mediaType")));
    EXPECT_TRUE(atomIsNull(read(promise, "file")));
    // close before open does nothing and raises nothing.
    callAsContent(promise, "close");
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    // Without a URI or a media stream open gives null and listens to nothing.
    EXPECT_TRUE(atomIsNull(callAsContent(promise, "open")));
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(promise->slots._stream, nullptr);
}

TEST_F(MediaPromiseClasses, StreamEventsReachThePromiseInOrderUntilTheStreamCloses)
{
    // Each row: the events the stream dispatches after open, then what the
    // promise's listeners see and how many stream types stay listened to.
    struct Row {
        std::vector<const char*> events;
        std::vector<std::string> expected;
        int listenedAfter;
    } rows[] = {
        {{"ioError", "complete"}, {"ioError@promise", "complete@promise"}, 4},
        {{"progress"}, {"progress@promise"}, 4},
        {{"progress", "close"}, {"progress@promise", "close@promise"}, 0},
        {{"close", "complete"}, {"close@promise"}, 0},
    };
    for (const Row& row : rows) {
        received.clear();
        MediaPromiseObject* promise = newPromise();
        InputMediaStreamObject* stream = newMediaStream();
        ASSERT_TRUE(promise && stream);
        promise->setMediaStreamObject(stream);
        recordPromiseEvents(promise, stream);

        EXPECT_EQ(callAsContent(promise, "open"), stream->toAtom());
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        EXPECT_EQ(listenedTypes(stream), 4);
        EXPECT_EQ(nativeSettings(stream), "open big 3");
        for (const char* type : row.events) {
            callAsContent(stream, "dispatchEvent", {streamEvent(type)->toAtom()});
            EXPECT_FALSE(lastError.raised) << type << ": " << lastError.className << " " << lastError.id;
        }
        EXPECT_EQ(received, row.expected) << row.events.size() << " events, first " << row.events[0];
        EXPECT_EQ(listenedTypes(stream), row.listenedAfter) << row.events[0];
    }
}

TEST_F(MediaPromiseClasses, CloseClosesTheMediaAndLeavesTheListenersToItsCloseEvent)
{
    MediaPromiseObject* promise = newPromise();
    InputMediaStreamObject* stream = newMediaStream();
    ASSERT_TRUE(promise && stream);
    promise->setMediaStreamObject(stream);
    // An empty URI counts as none: the media stream is opened.
    promise->setURI(core->internConstantCString(""));
    recordPromiseEvents(promise, stream);
    ASSERT_EQ(callAsContent(promise, "open"), stream->toAtom());

    callAsContent(promise, "close");
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(nativeSettings(stream), "idle big 3");
    EXPECT_EQ(listenedTypes(stream), 4);
    callAsContent(stream, "dispatchEvent", {streamEvent("close")->toAtom()});
    EXPECT_EQ(received, (std::vector<std::string>{"close@promise"}));
    EXPECT_EQ(listenedTypes(stream), 0);
    // The stream stays the promise's; a second close finds it idle.
    callAsContent(promise, "close");
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(nativeSettings(stream), "idle big 3");
}

TEST_F(MediaPromiseClasses, AFileBackedPromiseReachesTheFileClasses)
{
    MediaPromiseObject* promise = newPromise();
    ASSERT_NE(promise, nullptr);
    InputMediaStreamObject* stream = newMediaStream();
    promise->setMediaStreamObject(stream);
    promise->setURI(core->internConstantCString("file:///media/photo.jpg"));
    // open answers the FileStream it opened asynchronously (whatever becomes
    // of the file arrives later as the stream's events), and the media
    // stream is not touched. The file is a File of the URI's path.
    const Atom opened = callAsContent(promise, "open");
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    ASSERT_TRUE(isNonNullObject(opened));
    auto* fileStream = dynamic_cast<FileStreamObject*>(atomToObject(opened));
    ASSERT_NE(fileStream, nullptr);
    EXPECT_NE(fileStream->stream(), nullptr);
    Atom file = kUndefinedAtom;
    const Raised fileRead = raised([&] { file = toplevel->getPublicProperty(promise, "file"); });
    EXPECT_FALSE(fileRead.raised) << fileRead.className << " " << fileRead.id;
    ASSERT_TRUE(isNonNullObject(file));
    EXPECT_EQ(printed(toplevel->getPublicProperty(atomToObject(file), "nativePath")), "/media/photo.jpg");
    EXPECT_EQ(nativeSettings(stream), "idle big 3");
    EXPECT_EQ(listenedTypes(stream), 0);
}

TEST_F(MediaPromiseClasses, TheStreamTakesObjectEncodingsZeroAndThreeOnly)
{
    struct Row {
        uint32_t value;
        int32_t error;
        uint32_t readBack;
    } rows[] = {{0, 0, 0}, {3, 0, 3}, {1, 2008, 3}, {4, 2008, 3}, {0xFFFFFFFFu, 2008, 3}};
    for (const Row& row : rows) {
        InputMediaStreamObject* stream = newMediaStream();
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->get_objectEncoding(), 3u);
        const Raised r = raised([&] { stream->set_objectEncoding(row.value); });
        EXPECT_EQ(r.raised ? r.id : 0, row.error) << row.value;
        EXPECT_EQ(stream->get_objectEncoding(), row.readBack) << row.value;
        // The native stream takes an accepted value at once, and open hands
        // it over again with the byte order.
        EXPECT_EQ(nativeSettings(stream), "idle big " + std::to_string(row.readBack)) << row.value;
        callAsContent(stream, "open");
        EXPECT_EQ(nativeSettings(stream), "open big " + std::to_string(row.readBack)) << row.value;
    }
    // Without native media, open and close do nothing.
    auto* bare = dynamic_cast<InputMediaStreamObject*>(construct(kInputMediaStreamId, {}));
    ASSERT_NE(bare, nullptr);
    callAsContent(bare, "open");
    EXPECT_FALSE(lastError.raised);
    callAsContent(bare, "close");
    EXPECT_FALSE(lastError.raised);
}

TEST_F(MediaPromiseClasses, RaisedMediaEventsCarryAFilledPromise)
{
    EventDispatcherObject* target = newDispatcher();
    ASSERT_NE(target, nullptr);
    InputMediaStreamObject* stream = newMediaStream();
    std::vector<MediaPromiseObject*> promises;
    for (const char* type : {"select", "complete"})
        listen(target, type, [&](EventObject* event) {
            promises.push_back(dynamic_cast<MediaPromiseObject*>(atomToObject(read(event, "data"))));
        });
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        target->dispatchMediaEvent(core->internConstantCString("select"), false, false,
                                   core->internConstantCString("file:///DCIM/1.jpg"),
                                   core->internConstantCString("image"), core->internConstantCString("DCIM/1.jpg"));
        target->dispatchMediaEventWithPromise(core->internConstantCString("complete"), false, false, stream,
                                              core->internConstantCString("video"));
    }
    ASSERT_EQ(promises.size(), 2u);
    ASSERT_TRUE(promises[0] && promises[1]);
    EXPECT_EQ(text(promises[0]->getURI()), "file:///DCIM/1.jpg");
    EXPECT_EQ(printed(read(promises[0], "mediaType")), "image");
    EXPECT_EQ(printed(read(promises[0], "relativePath")), "DCIM/1.jpg");
    EXPECT_EQ(promises[0]->getMediaStreamObject(), nullptr);
    EXPECT_EQ(promises[1]->getURI(), nullptr);
    EXPECT_EQ(printed(read(promises[1], "mediaType")), "video");
    EXPECT_EQ(callAsContent(promises[1], "open"), stream->toAtom());
}

TEST_F(MediaPromiseClasses, SettingTheMediaStreamTwiceKeepsTheSecond)
{
    MediaPromiseObject* promise = newPromise();
    InputMediaStreamObject* first = newMediaStream();
    InputMediaStreamObject* second = newMediaStream();
    ASSERT_TRUE(promise && first && second);
    promise->setMediaStreamObject(first);
    promise->setMediaStreamObject(second);
    EXPECT_EQ(promise->getMediaStreamObject(), second);
    // An object that is no media stream records none.
    promise->setMediaStreamObject(newDispatcher());
    EXPECT_EQ(promise->getMediaStreamObject(), nullptr);
}

}  // namespace media_promise_test
}  // namespace tolvane
