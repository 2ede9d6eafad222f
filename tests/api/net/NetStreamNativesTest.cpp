// NetStream's natives over the real stream core on a connection made to
// null, as content reaches them through the class: the flags kept on the
// core stream, the sound transform in whole percent, appended bytes and
// their actions in and out of data-generation mode, play, play2 and
// preloadEmbeddedData with their argument rules and the commands that reach
// the core, the statistics record built from the core's numbers, the peer
// texts, the client, the object encoding that follows the connection, and
// every native once the core stream is gone or the connection closed.
#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "api/net/NetStreamPlayOptionsObject.h"
#include "api/net/ScriptBoundCore.h"
#include "api/display/RunningContext.h"
#include "tests/api/net/AnswerFunction.h"
#include "tests/api/net/BridgeFixture.h"
#include "tests/media/streams/FlvKeyFrames.h"
#include "tests/media/streams/files/TempFolder.h"

#include "media/sound/decoders/SoundXform.h"
#include "media/streams/NetStream.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/CorePlayer.h"
#include "player/security/SecurityDomain.h"
#include "vm/core/MethodFrame.h"
#include "player/security/SecurityScopes.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>
#include <string>
#include <vector>

namespace tolvane {
namespace netstream_natives_test {

using testsupport::RecordingNetCore;
constexpr int32_t kStreamGroup = RecordingNetCore::kStreamGroup;
// Class index that options() resolves to build the object play2 and preloadEmbeddedData take.
constexpr int32_t kPlayOptionsClassIndex = 382;

// Fixture that puts a front-end stream on the real stream core while a recorder notes the calls in
// between. A test makes its stream with nullStream(), acts on it through script-level calls, then
// compares three views: what script reads back, the fields of coreOf(stream), and the commands()
// the recorder noted. Script actions go through run(), which turns a raised script error into a
// Thrown value the test can inspect.
class NetStreamNativesTest : public BridgeFixture {
protected:
    // The order matters: the base fixture first creates the player and contexts, then the
    // connection core is chosen and the stream selectors are scripted, and only then is the
    // classic global object touched. nullStream() depends on all three being done.
    void SetUp() override
    {
        BridgeFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be tested here. Without this, the lines below would use a player that may not exist.
        if (HasFatalFailure())
            return;
        // The real connection core answers the connection; the stream
        // group goes through the recording core, which hands the calls it
        // records on to the real stream core, all but the named commands
        // (kept to the record: what the core does with them on a connection
        // made to null is the file source's, not these natives').
        useRealConnectionCore();
        // These selectors are routed to the real stream core's own dispatcher. The commands the
        // tests count through commands() are therefore seen by the recorder, while creation, flags
        // and the other natives act on a genuine core stream.
        for (int32_t selector : {201, 203, 340, 341, 342, 343})
            recording->script(kStreamGroup, selector, &::NetStream::nativeDispatch, true);
        // The classic global object is read and changed below, so the content's own security
        // context is entered first. The scope object leaves it again when SetUp returns.
        SecurityContextScope scope(*player);
        scope.enter(ownContext);
        ::ScriptObject* global = player->getGlobalObject(true);
        // The lookup may give null, and the next line would dereference it; an ASSERT ends SetUp
        // here and fails the test cleanly.
        ASSERT_NE(global, nullptr);
        ::ScriptVariable* object = global->findVariableByCString("Object");
        ASSERT_NE(object, nullptr);
        // The name NetStream is bound to the very value that Object has, so a classic lookup of
        // that name finds Object's value rather than undefined.
        global->setVariableByCString("NetStream", object->m_value.atom(), 0);
    }
    // A connection made to null and a stream on it.
    NetStreamObject* nullStream()
    {
        // Each call makes a new connection and overwrites m_connection. A test that calls this
        // several times, as the seek point test does once per round, can only reach the latest
        // connection through the field.
        m_connection = connection();
        // The connection must be made before the stream is constructed, because the stream takes
        // its core from the connection it is given.
        const Thrown connected = run([&] { m_connection->connect(nullptr, nullptr, 0); });
        EXPECT_FALSE(connected.raised) << connected.className << " " << connected.message;
        ClassClosure* cls = toplevel->resolveClassById(NetStreamObject::kNetStreamClassIndex);
        NetStreamObject* made = nullptr;
        const Thrown thrown = run([&] {
            // The first slot is the receiver and is not counted: construct() is told 1 argument
            // although the array holds two atoms.
            Atom argv[] = {cls->toAtom(), m_connection->toAtom()};
            // The cast yields null if the constructor answered some other class, and the checks
            // below then report that instead of using a wrong pointer.
            made = dynamic_cast<NetStreamObject*>(atomToObject(cls->construct(1, argv)));
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        EXPECT_NE(made, nullptr);
        // The stream is held for the length of the test. Nothing else in the fixture refers to it,
        // and a collection would take the core stream along, as the collection test near the end
        // shows.
        if (made)
            keep(made);
        ::NetStream* stream = made ? made->coreStream() : nullptr;
        EXPECT_NE(stream, nullptr) << "the real core made the stream";
        if (stream) {
            // The core stream must carry the context of the code that constructed it; later the
            // client's handlers run under this context.
            EXPECT_EQ(stream->securityContext, ownContext) << "the running code's";
        }
        // Making the connection and the stream may leave calls in the record. Clearing it here
        // means that commands() counts only what the test itself causes.
        recording->clear();
        return made;
    }
    ::NetStream* coreOf(NetStreamObject* stream) { return stream->coreStream(); }
    Atom s_(const char* t) { return str(t)->toAtom(); }

    // Reads a public property the way script does and expects no error: a raised one fails the
    // test under the property's name, and undefined is returned. A test that expects a refusal has
    // to use run() with getPublicProperty instead.
    Atom get(ScriptObject* object, const char* name)
    {
        Atom out = kUndefinedAtom;
        const Thrown thrown = run([&] { out = toplevel->getPublicProperty(object, name); });
        EXPECT_FALSE(thrown.raised) << name << ": " << thrown.className << " " << thrown.id;
        return out;
    }
    // Unlike get(), this hands the error back unjudged, because many tests set a value exactly to
    // see it refused. The caller must look at the result or a failure passes unnoticed.
    Thrown set(ScriptObject* object, const char* name, Atom value)
    {
        return run([&] { toplevel->setPublicProperty(object, name, value); });
    }
    // Builds a ByteArray with the given content and read position, held against collection. Null
    // comes back when construction failed, so callers assert on it before using the object.
    ScriptObject* byteArray(const std::string& content, uint32_t position)
    {
        ByteArrayObject* made = nullptr;
        const Thrown thrown = run([&] {
            ClassClosure* cls = toplevel->byteArrayClass();
            made = dynamic_cast<ByteArrayObject*>(toplevel->constructWithSignature(cls, ""));
            made->byteArray().write(content.data(), static_cast<uint32_t>(content.size()));
            // Set after the write, since writing works on the content and the position wanted here
            // is often in the middle of it, such as 7 of 13 bytes.
            made->set_position(position);
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;
        return made ? keep(made) : nullptr;
    }
    // Makes a play options object with only the name and transition set. The other members keep
    // what the constructor gave them, which is how a test can check that start arrives as -2. Both
    // values are atoms so that null and numbers can be passed as well as strings.
    ScriptObject* options(Atom name, Atom transition)
    {
        ScriptObject* made = nullptr;
        const Thrown thrown = run([&] {
            ClassClosure* cls = toplevel->resolveClassById(kPlayOptionsClassIndex);
            made = toplevel->constructWithSignature(cls, "");
            toplevel->setPublicProperty(made, "streamName", name);
            toplevel->setPublicProperty(made, "transition", transition);
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.id;
        return keep(made);
    }
    // Filters the record down to the stream commands, in the order they were sent. The copies stay
    // valid when the record is cleared afterwards.
    std::vector<RecordingNetCore::Call> commands() const
    {
        std::vector<RecordingNetCore::Call> out;
        for (const auto& call : recording->calls()) {
            if (call.group == kStreamGroup && call.selector == NetStreamObject::kStreamCommand)
                out.push_back(call);
        }
        return out;
    }
    // The arguments of a recorded command after the stream object.
    static std::vector<std::string> commandTexts(const RecordingNetCore::Call& call)
    {
        // Entry 0 is the stream object and is skipped, so the result starts with the command name,
        // then the responder slot, then the arguments. The call must have at least one text, since
        // begin() + 1 would otherwise pass the end.
        return std::vector<std::string>(call.texts.begin() + 1, call.texts.end());
    }

    // The bytes of an FLV ffmpeg writes into the folder: the test picture
    // (Sorenson, a key frame a second) and a tone (MP3); empty when it
    // wrote none.
    static std::string ffmpegFlv(const streamfiles::TempFolder& folder, int seconds)
    {
        // An empty string is the one failure signal of this helper; callers assert that the clip
        // is not empty.
        if (!folder.valid())
            return {};
        // The picture runs at 15 frames a second and -g 15 allows at most 15 frames from one key
        // frame to the next, so a clip of 6 seconds has at least 6 key frames. The folder path is
        // put in single quotes for the shell.
        const std::string encode =
            "cd '" + folder.path() +
            "' && /usr/bin/ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=15 "
            "-f lavfi -i sine=frequency=440 -t " + std::to_string(seconds) +
            " -c:v flv -g 15 -c:a libmp3lame -ar 44100 clip.flv";
        // A status other than 0 covers both a shell that could not start and an ffmpeg that
        // failed, for example for want of the MP3 encoder.
        if (std::system(encode.c_str()) != 0)
            return {};
        std::ifstream in(folder.file("clip.flv"), std::ios::binary);
        // Read in binary mode and byte by byte, so that no byte is translated or skipped. Had the
        // file not opened, the result would be empty and count as a failure too.
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // play(null), which the recording core keeps to itself: the core's
    // command on the connection made to null.
    void playNull(NetStreamObject* s)
    {
        // The argument list has the shape of a recorded command without its stream object: the
        // command name, the responder (undefined here) and the name to play, null. Calling the
        // core method directly goes round the recorder, which would keep the command and leave the
        // stream out of data generation mode.
        RCScriptAtom command;
        command.setCString(player.get(), "play", 10);
        ::ScriptAtom playArguments[3] = {command.atom(), ::ScriptAtom::undefined(), ::ScriptAtom::null()};
        run([&] { coreOf(s)->playOnNullConnection(nullptr, playArguments, 3); });
    }
    // A root movie of version 10: play(null) enters data generation mode
    // from there on.
    void versionTenRoot()
    {
        // The root is allocated on the collector, attached to the player and then made the root
        // movie. The version must be in place before playNull() runs, so tests call this first.
        auto* root = new (gc) ScriptPlayer(player.get());
        ScriptThread::attachToPlayer(root, player.get());
        player->setRootMovie(root);
        root->m_version = 10;
    }

    // The connection of the latest nullStream() call; null until then.
    NetConnectionObject* m_connection = nullptr;
};

// Compares three views of each flag: the script getter, the core stream's field and a value
// written through the script setter. They can only agree throughout if the front end keeps no copy
// of its own.
TEST_F(NetStreamNativesTest, FlagsAreTheCoreStreamsOwn)
{
    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    ::NetStream* stream = coreOf(s);
    struct Case {
        const char* name;
        // A function rather than a value, because the field is read again after each write.
        std::function<uint32_t()> field;
        bool initially;
    };
    const Case cases[] = {
        {"checkPolicyFile", [&] { return uint32_t{stream->checkPolicyFile}; }, false},
        {"audioReliable", [&] { return stream->audioReliable; }, true},
        {"videoReliable", [&] { return uint32_t{stream->videoReliable}; }, true},
        {"dataReliable", [&] { return uint32_t{stream->dataReliable}; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get(s, c.name), c.initially ? kTrueAtom : kFalseAtom);
        // The opposite of the initial value is written first and then the initial value again.
        // checkPolicyFile, for example, goes false, true, false, so a setter that did nothing
        // fails at the first step.
        for (bool value : {!c.initially, c.initially}) {
            EXPECT_FALSE(set(s, c.name, value ? kTrueAtom : kFalseAtom).raised);
            EXPECT_EQ(c.field(), value ? 1u : 0u) << "written to the core stream";
            EXPECT_EQ(get(s, c.name), value ? kTrueAtom : kFalseAtom);
        }
    }
    // The core's own change is what the getter reads.
    stream->videoReliable = 0;
    // The field was changed behind the front end's back, so a cached value would still answer true
    // here.
    EXPECT_EQ(get(s, "videoReliable"), kFalseAtom);
}

// Follows a transform from script into the core's integer record and back. Fractions are
// multiplied by 100 and cut to whole numbers on the way in, so reading back may give less than was
// set.
TEST_F(NetStreamNativesTest, TheSoundTransformCrossesInWholePercent)
{
    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    ::NetStream* stream = coreOf(s);
    // Without a record of its own the stream answers a new transform.
    EXPECT_EQ(stream->soundTransform, nullptr);
    ScriptObject* fresh = atomToObject(get(s, "soundTransform"));
    ASSERT_NE(fresh, nullptr);
    // A new transform has full volume, and reading it must not depend on a record existing in the
    // core.
    EXPECT_EQ(valueText(toplevel->getPublicProperty(fresh, "volume")), "1");

    ScriptObject* transform = nullptr;
    run([&] {
        ClassClosure* cls = toplevel->resolveClassById(NetStreamObject::kSoundTransformClassIndex);
        // The constructor takes volume and pan. The four channel shares are set one by one
        // afterwards, because they would otherwise hold what the constructor derived from the pan.
        transform = keep(toplevel->constructWithSignature(cls, "nn", 0.333, 0.0));
        toplevel->setPublicProperty(transform, "leftToLeft", core->doubleToAtom(0.999));
        toplevel->setPublicProperty(transform, "leftToRight", core->doubleToAtom(0.25));
        toplevel->setPublicProperty(transform, "rightToLeft", core->doubleToAtom(-0.5));
        toplevel->setPublicProperty(transform, "rightToRight", core->doubleToAtom(0.75));
    });
    ASSERT_NE(transform, nullptr);
    EXPECT_FALSE(set(s, "soundTransform", transform->toAtom()).raised);
    // The setter creates the core's record, which was null above; the reference taken next would
    // be invalid without this check.
    ASSERT_NE(stream->soundTransform, nullptr);
    const SoundXform& xform = *stream->soundTransform;
    // Truncated toward zero; lr is the right input's share of the left
    // output, rl the left input's of the right.
    EXPECT_EQ(xform.volume, 33);
    // 0.999 times 100 is 99.9, which truncates to 99; rounding would give 100. In the same way
    // 0.333 becomes 33.
    EXPECT_EQ(xform.ll, 99);
    EXPECT_EQ(xform.rl, 25);
    // Negative shares are kept with their sign: -0.5 becomes -50 and is neither clamped to 0 nor
    // made positive.
    EXPECT_EQ(xform.lr, -50);
    EXPECT_EQ(xform.rr, 75);
    ScriptObject* back = atomToObject(get(s, "soundTransform"));
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, transform) << "a new object each read";
    // 33 divided by 100; the third decimal of 0.333 was lost when the value was set.
    EXPECT_EQ(valueText(toplevel->getPublicProperty(back, "volume")), "0.33");
    EXPECT_EQ(valueText(toplevel->getPublicProperty(back, "leftToRight")), "0.25");
    EXPECT_EQ(valueText(toplevel->getPublicProperty(back, "rightToLeft")), "-0.5");
    // null is ignored.
    EXPECT_FALSE(set(s, "soundTransform", kNullObjectAtom).raised);
    // The earlier volume survives, so setting null neither clears the record nor resets it to
    // defaults.
    EXPECT_EQ(stream->soundTransform->volume, 33);
}

// Covers the two conditions of appendBytes and appendBytesAction: the stream must be in data
// generation mode, and the argument must be an array or a known action. Either one missing gives
// error 2004.
TEST_F(NetStreamNativesTest, AppendedBytesNeedDataGenerationAndGoWhole)
{
    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    ::NetStream* stream = coreOf(s);
    // An FLV header with audio and video and the first previous-tag size.
    const std::string header("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00", 13);
    // The position is 7 on purpose. If appending started at the position, only 6 of the 13 bytes
    // would arrive.
    ScriptObject* bytes = byteArray(header, 7);
    ASSERT_NE(bytes, nullptr);
    const Thrown outside = run([&] { toplevel->callMethodWithSignature(s, "appendBytes", "a", bytes->toAtom()); });
    EXPECT_TRUE(outside.raised);
    EXPECT_EQ(outside.className, "TypeError");
    EXPECT_EQ(outside.id, 2004);
    // The refusal comes before anything is handed over, so the core's input is still empty.
    EXPECT_EQ(stream->byteInput.available(), 0u);

    // The stream plays generated data (the core sets the mode for play(null)).
    stream->dataGenerationMode = 1;
    const Thrown inside = run([&] { toplevel->callMethodWithSignature(s, "appendBytes", "a", bytes->toAtom()); });
    EXPECT_FALSE(inside.raised) << inside.className << " " << inside.id;
    // The core may parse part of the input at once, so neither number is fixed by itself; bytes
    // already read and bytes still waiting must add up to the 13 of the header.
    EXPECT_EQ(stream->byteInput.consumed + stream->byteInput.available(), 13u)
        << "from the first byte, whatever the position";
    // The mode is on now, so this 2004 is caused by the null array and not by the mode.
    const Thrown none = run([&] { toplevel->callMethodWithSignature(s, "appendBytes", "a", kNullObjectAtom); });
    EXPECT_EQ(none.id, 2004);

    struct Case {
        Atom action;
        bool accepted;
    };
    // Actions are matched exactly: other case, a trailing space and a mere prefix are all refused,
    // and so is null.
    const Case cases[] = {
        {s_("resetBegin"), true}, {s_("resetSeek"), true},   {s_("endSequence"), true},
        {s_("RESETSEEK"), false}, {s_("resetSeek "), false}, {s_("reset"), false},
        {kNullObjectAtom, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(valueText(c.action));
        // The action is passed as a plain atom, because the string signature used elsewhere could
        // not carry null.
        const Thrown thrown =
            run([&] { toplevel->callMethodWithSignature(s, "appendBytesAction", "a", c.action); });
        EXPECT_EQ(thrown.raised, !c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(thrown.id, 2004);
        }
    }
    // A reset drops what was appended.
    run([&] { toplevel->callMethodWithSignature(s, "appendBytesAction", "s", "resetSeek"); });
    EXPECT_EQ(stream->byteInput.available(), 0u);
    // Outside the mode every action is refused, a known one too.
    stream->dataGenerationMode = 0;
    // resetSeek was accepted a moment ago while the mode was on, so only the mode can be the
    // reason for this refusal.
    const Thrown file = run([&] { toplevel->callMethodWithSignature(s, "appendBytesAction", "s", "resetSeek"); });
    EXPECT_EQ(file.id, 2004);
}

// An FLV that ffmpeg writes at test time, appended by script in random
// pieces of 1 byte to 1 MB in data generation mode: the client's
// "onSeekPoint" is called with (seconds, byte offset) for every key frame,
// at the decode time and file position ffprobe lists for it, and for
// nothing else (the file's header announces video).
TEST_F(NetStreamNativesTest, AnAppendedFfmpegFlvCallsTheClientsOnSeekPointAtEachKeyFrame)
{
    // Both tools are needed: ffmpeg writes the clip, and ffprobe lists the key frames the seek
    // points are compared with.
    if (::access("/usr/bin/ffmpeg", X_OK) != 0 || ::access("/usr/bin/ffprobe", X_OK) != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    streamfiles::TempFolder folder;
    const std::string clip = ffmpegFlv(folder, 6);
    ASSERT_FALSE(clip.empty());
    const std::vector<std::pair<uint32_t, uint64_t>> keys = streamtest::flvKeyFrames(folder.file("clip.flv"));
    // One key frame a second over 6 seconds; fewer would mean that the clip is not the one the
    // test is built on.
    ASSERT_GE(keys.size(), 6u);

    versionTenRoot();
    // A fixed seed makes the piece sizes the same in each run, so a failure can be repeated.
    std::mt19937 random(193);
    // Upper limit of a piece. 1 forces single bytes, 4096 cuts tags at arbitrary places, and 1 MB
    // lets a piece hold many tags or the whole clip. Each round uses a new stream and connection.
    for (const uint32_t largest : {1u, 4096u, 1u << 20}) {
        SCOPED_TRACE(largest);
        NetStreamObject* s = nullStream();
        ASSERT_NE(s, nullptr);
        std::vector<std::string> events;
        // The listener is added before playNull(), so any status event from entering the mode
        // would land in events and break the exact comparison at the end of the round.
        listen(s, "netStatus", listener([&](EventObject* event) {
                   ScriptObject* info = atomToObject(toplevel->getPublicProperty(event, "info"));
                   events.push_back(valueText(toplevel->getPublicProperty(info, "code")));
               }));
        playNull(s);
        // Without the mode, appendBytes would be refused with 2004 for each piece.
        ASSERT_EQ(coreOf(s)->dataGenerationMode, 1);
        ScriptObject* client = plainObject();
        AnswerFunction* onMetaData = function([&](Atom, const std::vector<Atom>&) {
            events.push_back("onMetaData");
            return kUndefinedAtom;
        });
        run([&] { toplevel->setPublicProperty(client, "onMetaData", onMetaData->toAtom()); });
        std::vector<std::pair<double, double>> points;
        // The receiver is checked as well as the arguments: the handler must be called on the
        // client object and not on the stream. EXPECT is used because the lambda has to return a
        // value.
        AnswerFunction* onSeekPoint = function([&](Atom receiver, const std::vector<Atom>& arguments) {
            EXPECT_EQ(atomToObject(receiver), client);
            EXPECT_EQ(arguments.size(), 2u);
            // The size was only expected, not asserted, so it is tested again before the two
            // elements are read.
            if (arguments.size() == 2)
                points.emplace_back(std::stod(valueText(arguments[0])), std::stod(valueText(arguments[1])));
            events.push_back("onSeekPoint");
            return kUndefinedAtom;
        });
        run([&] { toplevel->setPublicProperty(client, "onSeekPoint", onSeekPoint->toAtom()); });
        // The client has both handlers before it is set and before the first byte is appended,
        // since seek points are raised during the append calls themselves.
        ASSERT_FALSE(set(s, "client", client->toAtom()).raised);
        // One byte a call takes long in script: its round appends the
        // first 20 KB so, the rest in a piece. One ByteArray carries every
        // piece.
        auto* piece = dynamic_cast<ByteArrayObject*>(byteArray("", 0));
        ASSERT_NE(piece, nullptr);
        for (size_t at = 0; at < clip.size();) {
            // 1 is added so that a piece is never empty and the loop always advances. The limit by
            // what is left makes the last piece end exactly at the end of the clip.
            size_t n = std::min<size_t>(clip.size() - at, 1 + random() % largest);
            // From byte 20000 on, the round of single bytes hands over all the rest, which makes
            // at with n equal the clip's size and ends the loop.
            if (largest == 1 && at >= 20000)
                n = clip.size() - at;
            // appendBytes takes the array from its first byte whatever the position, so without
            // clearing, earlier pieces would be appended again.
            piece->byteArray().clear();
            piece->byteArray().write(clip.data() + at, static_cast<uint32_t>(n));
            const Thrown thrown =
                run([&] { toplevel->callMethodWithSignature(s, "appendBytes", "a", piece->toAtom()); });
            ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.id;
            at += n;
        }
        // The header announces video: only key frames are seek points.
        ASSERT_EQ(points.size(), keys.size()) << ::testing::PrintToString(points);
        for (size_t k = 0; k < keys.size(); ++k) {
            // The key frame list holds milliseconds while script gets seconds: 1000 in the list
            // must arrive as 1.0.
            EXPECT_DOUBLE_EQ(points[k].first, keys[k].first / 1000.0) << k;
            // The second argument is a byte offset counted from the start of the appended clip, so
            // it must match the file position although the pieces were cut at random.
            EXPECT_EQ(points[k].second, static_cast<double>(keys[k].second)) << k;
        }
        // The player's service delivers the metadata and reports the full
        // buffer, after the seek points the appends raised.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The full buffer is the last event awaited, so the loop ends as soon as it is seen. If it
        // does not come within 10 seconds the loop ends too, and the comparison below fails and
        // shows the events received.
        while (std::find(events.begin(), events.end(), "NetStream.Buffer.Full") == events.end() &&
               std::chrono::steady_clock::now() < deadline) {
            run([&] { player->serviceRtmpConnections(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The full list is compared in order: one seek point per key frame, then the metadata,
        // then the full buffer. A repeated or additional event fails the test as well.
        std::vector<std::string> expected(keys.size(), "onSeekPoint");
        expected.push_back("onMetaData");
        expected.push_back("NetStream.Buffer.Full");
        EXPECT_EQ(events, expected);
    }
}

// Checks the argument list that play builds for the core: the command name, a null responder, then
// at most four arguments of the script call, with start and length turned into milliseconds.
TEST_F(NetStreamNativesTest, PlayHandsTheCoreItsFirstFourArgumentsInMilliseconds)
{
    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    // Called with no argument at all, which is an error, unlike a single null argument further
    // down.
    const Thrown none = run([&] { toplevel->callMethodWithSignature(s, "play", ""); });
    EXPECT_TRUE(none.raised);
    EXPECT_EQ(none.className, "ArgumentError");
    EXPECT_EQ(none.id, 2001);
    EXPECT_TRUE(commands().empty());

    // The fifth argument, "x", must be dropped without an error. 1.5 seconds becomes 1500 and 2.0
    // becomes 2000.
    const Thrown five = run([&] { toplevel->callMethodWithSignature(s, "play", "snnbs", "clip.flv", 1.5, 2.0, 1, "x"); });
    EXPECT_FALSE(five.raised) << five.className << " " << five.id;
    const Thrown one = run([&] { toplevel->callMethodWithSignature(s, "play", "a", kNullObjectAtom); });
    EXPECT_FALSE(one.raised) << one.className << " " << one.id;
    const auto sent = commands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(commandTexts(sent[0]), (std::vector<std::string>{"play", "null", "clip.flv", "1500", "2000", "true"}));
    // Only the argument given is passed on; missing ones are not filled up with defaults.
    EXPECT_EQ(commandTexts(sent[1]), (std::vector<std::string>{"play", "null", "null"}));
    // The stream argument is the stream's classic core object, so that the
    // core finds the stream.
    for (const auto& call : sent)
        EXPECT_EQ(call.values.at(0).toScriptObject(), classicCoreObject(s));

    // The name is refused before a command is formed, so the count below stays at the 2 already
    // sent.
    const Thrown script = run([&] { toplevel->callMethodWithSignature(s, "play", "s", "ASFunction:steal"); });
    EXPECT_TRUE(script.raised);
    EXPECT_EQ(script.className, "SecurityError");
    EXPECT_EQ(script.id, 2157);
    EXPECT_EQ(commands().size(), 2u);
}

// Appends about 5 MB of mostly random bytes and checks only what holds for any input: no script
// error, an end within the time limit, and no more unread bytes than were handed over.
TEST_F(NetStreamNativesTest, MegabytesOfHostileAppendedBytesEndInBoundedTime)
{
    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    ::NetStream* stream = coreOf(s);
    stream->dataGenerationMode = 1;
    // The seed is fixed, so the bytes are random in content but the same in each run.
    std::mt19937 random(168);
    // A valid header then random tags, and random bytes after a reset:
    // 4 MB in 64 KB arrays, and one array of 1 MB.
    const std::string header("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00", 13);
    // 65 pieces in all: the header at index 0 and 64 random ones of 64 KB.
    std::vector<std::string> pieces{header};
    for (int i = 0; i < 64; ++i) {
        std::string piece(64 * 1024, '\0');
        for (char& c : piece)
            c = static_cast<char>(random());
        pieces.push_back(std::move(piece));
    }
    std::string large(1024 * 1024, '\0');
    for (char& c : large)
        c = static_cast<char>(random());
    // Taken after the random data is made, so the limit covers the array building and the appends
    // but not the generator.
    const auto started = std::chrono::steady_clock::now();
    uint64_t handed = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        ScriptObject* bytes = byteArray(pieces[i], 0);
        ASSERT_NE(bytes, nullptr);
        const Thrown thrown = run([&] { toplevel->callMethodWithSignature(s, "appendBytes", "a", bytes->toAtom()); });
        ASSERT_FALSE(thrown.raised) << i << ": " << thrown.className << " " << thrown.id;
        handed += pieces[i].size();
        // By index 32 the header and 32 random pieces, 2 MB, have gone in. After resetBegin the
        // remaining 32 pieces arrive where a new file header is due, so the parser meets random
        // bytes there as well.
        if (i == 32)
            run([&] { toplevel->callMethodWithSignature(s, "appendBytesAction", "s", "resetBegin"); });
    }
    // The position is in the middle, yet the whole 1 MB is counted below, because appending
    // ignores the position.
    ScriptObject* bytes = byteArray(large, 512 * 1024);
    ASSERT_NE(bytes, nullptr);
    const Thrown thrown = run([&] { toplevel->callMethodWithSignature(s, "appendBytes", "a", bytes->toAtom()); });
    EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.id;
    handed += large.size();
    run([&] { toplevel->callMethodWithSignature(s, "appendBytesAction", "s", "endSequence"); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A generous limit: it is there to catch work that grows out of proportion to the input, not
    // to measure speed.
    EXPECT_LT(seconds, 10.0) << handed << " bytes";
    // What is kept unread never exceeds what was handed.
    EXPECT_LE(stream->byteInput.available(), handed);
}

// Runs play and play2 with names that the URL rules refuse or accept. A refusal must raise a
// SecurityError and leave no command in the record, while an accepted name sends exactly one.
TEST_F(NetStreamNativesTest, TheUrlPolicyGuardsNamesPlayedOnANullConnection)
{
    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    // A name whose text is a refused URL but which is no String: content of
    // version 10 only checks Strings.
    ArrayObject* listed = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
    // Held because the table below keeps only its atom while further objects are allocated for
    // each row.
    keep(listed);
    const Atom text = s_("mhtml:clip");
    // An array of one element has that element's text, so the name reads as mhtml:clip without
    // being a String.
    listed->push(&text, 1);
    struct Case {
        const char* member;  // "play" or "play2"
        Atom name;
        Atom transition;  // play2 only
        int32_t error;    // 0: the command is sent
        const char* messagePart;
    };
    const Case cases[] = {
        {"play", s_("mhtml:clip"), kNullObjectAtom, 2147, nullptr},
        {"play", s_("javascript:f()"), kNullObjectAtom, 2169, "NetStream.play"},
        {"play", listed->toAtom(), kNullObjectAtom, 0, nullptr},
        {"play2", s_("mhtml:clip"), s_("switch"), 2147, nullptr},
        // A stop passes a refusal.
        {"play2", s_("mhtml:clip"), s_("Stop"), 0, nullptr},
        {"play2", s_("clips/one.flv"), s_("reset"), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + valueText(c.name) + " " + valueText(c.transition));
        recording->clear();
        // play takes the name directly, while play2 takes it inside an options object together
        // with the transition.
        const Atom argument = std::string(c.member) == "play" ? c.name : options(c.name, c.transition)->toAtom();
        const Thrown thrown = run([&] { toplevel->callMethodWithSignature(s, c.member, "a", argument); });
        EXPECT_EQ(thrown.raised, c.error != 0) << thrown.className << " " << thrown.id;
        EXPECT_EQ(commands().size(), c.error ? 0u : 1u);
        // The remaining checks are about the error and do not apply to a command that was sent.
        if (!c.error)
            continue;
        EXPECT_EQ(thrown.className, "SecurityError");
        EXPECT_EQ(thrown.id, c.error);
        if (c.messagePart) {
            // The message is only searched for the member's name, since the rest of the text
            // depends on the URL and the content.
            EXPECT_NE(thrown.message.find(c.messagePart), std::string::npos) << thrown.message;
        }
    }
}

// Follows the options object from script to the recorded command, where it must appear as a
// classic object with the same members. The two natives share the rule on missing options but
// differ in the command sent, play2 or loadMetadata.
TEST_F(NetStreamNativesTest, Play2AndPreloadTakeTheOptionsConvertedOnce)
{
    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    // preloadEmbeddedData belongs to a later API than the fixture's code:
    // it is called as the native.
    const std::function<void(ScriptObject*)> members[] = {
        [&](ScriptObject* o) { toplevel->callMethodWithSignature(s, "play2", "a", o ? o->toAtom() : kNullObjectAtom); },
        [&](ScriptObject* o) { s->preloadEmbeddedData(static_cast<NetStreamPlayOptionsObject*>(o)); },
    };
    // Both natives must refuse null options with the same error, so the check is run over the
    // list.
    for (const auto& member : members) {
        const Thrown none = run([&] { member(nullptr); });
        EXPECT_EQ(none.className, "ArgumentError");
        EXPECT_EQ(none.id, 2001);
    }
    struct Case {
        Atom name;
        Atom transition;
        bool sent;
    };
    // A null name sends nothing unless the transition is a stop, which needs no name and is
    // recognised in any case of letters. A name that is a number with no transition is dropped
    // silently too.
    const Case cases[] = {
        {s_("clip"), s_("switch"), true},
        {kNullObjectAtom, s_("switch"), false},
        {kNullObjectAtom, s_("STOP"), true},
        {core->intToAtom(5), kNullObjectAtom, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(valueText(c.name) + " " + valueText(c.transition));
        recording->clear();
        ScriptObject* o = options(c.name, c.transition);
        const Thrown thrown = run([&] { toplevel->callMethodWithSignature(s, "play2", "a", o->toAtom()); });
        // Options that send nothing are not an error: the call simply returns, and only the empty
        // record shows the difference.
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.id;
        const auto sent = commands();
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (!c.sent)
            continue;
        // Entry 0 is the stream, 1 the command, 2 the responder and 3 the converted options.
        EXPECT_EQ(sent[0].texts.at(1), "play2");
        EXPECT_EQ(sent[0].texts.at(2), "null");
        ::ScriptObject* converted = sent[0].values.at(3).toScriptObject();
        ASSERT_NE(converted, nullptr) << "the options as a classic object";
        EXPECT_EQ(classicText(classicMember(converted, "streamName")), valueText(c.name));
        // The test never set start, so this value shows that members left at their default are
        // carried over along with the others.
        EXPECT_EQ(classicText(classicMember(converted, "start")), "-2") << "the constructor's default";
    }

    recording->clear();
    ::NetStream* stream = coreOf(s);
    ScriptObject* o = options(s_("embedded"), kNullObjectAtom);
    const Thrown preload = run([&] { members[1](o); });
    EXPECT_FALSE(preload.raised) << preload.className << " " << preload.id;
    // The native marks the core stream as well as sending the command.
    EXPECT_EQ(stream->metadataPreload, 1);
    const auto sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].texts.at(1), "loadMetadata");
    EXPECT_EQ(classicText(classicMember(sent[0].values.at(3).toScriptObject(), "streamName")), "embedded");

    // Only a connection made to null preloads.
    recording->clear();
    // The flag is changed directly on the core connection to imitate one made to a server. It is
    // put back right after the call and before the checks, so that the fixture's teardown finds
    // the connection as it was made.
    stream->connection->isLocal = false;
    const Thrown server = run([&] { members[1](o); });
    stream->connection->isLocal = true;
    EXPECT_EQ(server.className, "Error");
    EXPECT_EQ(server.id, 2037);
    EXPECT_TRUE(commands().empty());
}

// Fills the core's counters by hand and reads them through the info property, which ties each
// script name to its own core field. The numbers differ from each other, so a mix-up of two fields
// would show.
TEST_F(NetStreamNativesTest, InfoIsANetStreamInfoOfTheCoresStatistics)
{
    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    ::NetStream* stream = coreOf(s);
    // The total is the sum of the three kinds set below: 1000 + 3000 + 96 = 4096.
    stream->statistics[::NetStream::kStatAllBytes].totalBytes = 4096;
    stream->statistics[::NetStream::kStatAudioBytes].totalBytes = 1000;
    stream->statistics[::NetStream::kStatVideoBytes].totalBytes = 3000;
    stream->statistics[::NetStream::kStatDataBytes].totalBytes = 96;
    stream->droppedFrames = 7;
    stream->lastVideoLossRate = 0.25;
    ScriptObject* info = atomToObject(get(s, "info"));
    ASSERT_NE(info, nullptr);
    ClassClosure* infoClass = toplevel->resolveClassById(NetStreamObject::kNetStreamInfoClassIndex);
    // Comparing traits demands exactly this class; a subclass or a plain object with the same
    // members would not pass.
    EXPECT_TRUE(info->vtable->traits == infoClass->ivtable()->traits) << "a NetStreamInfo";
    struct Row {
        const char* name;
        const char* value;
    };
    // The two zeros belong to values the test did not set: nothing has been played or buffered on
    // this stream.
    for (const Row& row : {Row{"byteCount", "4096"}, Row{"audioByteCount", "1000"}, Row{"videoByteCount", "3000"},
                           Row{"dataByteCount", "96"}, Row{"droppedFrames", "7"}, Row{"playbackBytesPerSecond", "0"},
                           Row{"videoLossRate", "0.25"}, Row{"audioBufferLength", "0"}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(property(info, row.name), row.value);
    }
}

// Shows the peer and multicast members on an ordinary stream of an open connection: texts are read
// from the core, multicast numbers are 0, and sample access is refused in both directions.
TEST_F(NetStreamNativesTest, PeerTextsComeFromTheCoreWhileTheConnectionIsConnected)
{
    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    ::NetStream* stream = coreOf(s);
    // No peer is involved here, so the texts are put straight into the core stream.
    stream->nearNonce = "near-0a";
    stream->farNonce = "far-0b";
    stream->peerIdentity.text = "peer-0c";
    EXPECT_EQ(valueText(get(s, "nearNonce")), "near-0a");
    EXPECT_EQ(valueText(get(s, "farNonce")), "far-0b");
    EXPECT_EQ(valueText(get(s, "farID")), "peer-0c");
    for (const char* name : {"multicastWindowDuration", "multicastFetchPeriod"})
        EXPECT_EQ(valueText(get(s, name)), "0") << name;
    EXPECT_EQ(get(s, "multicastAvailabilitySendToAll"), kFalseAtom);
    EXPECT_EQ(get(s, "multicastInfo"), kNullObjectAtom) << "not a multicast stream";
    // Sample access is a peer publisher's: refused on any other stream.
    for (const char* name : {"audioSampleAccess", "videoSampleAccess"}) {
        Thrown thrown = run([&] { toplevel->getPublicProperty(s, name); });
        EXPECT_EQ(thrown.className, "ArgumentError") << name;
        EXPECT_EQ(thrown.id, 2154) << name;
        // The setter follows the same rule as the getter. The error is 2154 while the connection
        // is open; on a closed one it is 2126, as a later test checks.
        thrown = set(s, name, kTrueAtom);
        EXPECT_EQ(thrown.id, 2154) << name;
    }
}

// A stream is its own client until another is set, and a call from the core goes to the current
// client alone. The test sends such calls through callClientMethod, with a classic argument that
// the handler must see as a script value.
TEST_F(NetStreamNativesTest, TheClientReceivesTheStreamsCallsAndEncodingFollowsTheConnection)
{
    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(get(s, "client"), s->toAtom());
    // Neither a number nor null can receive calls, so both are refused with 2004 and the previous
    // client stays.
    EXPECT_EQ(set(s, "client", core->intToAtom(3)).id, 2004);
    EXPECT_EQ(set(s, "client", kNullObjectAtom).id, 2004);
    ScriptObject* client = plainObject();
    std::vector<std::string> heard;
    AnswerFunction* onMetaData = function([&](Atom receiver, const std::vector<Atom>& arguments) {
        // Records who received the call along with its argument, so that one comparison covers
        // both.
        heard.push_back(std::string(atomToObject(receiver) == client ? "client " : "other ") +
                        valueText(arguments.at(0)));
        return kUndefinedAtom;
    });
    run([&] { toplevel->setPublicProperty(client, "onMetaData", onMetaData->toAtom()); });
    EXPECT_FALSE(set(s, "client", client->toAtom()).raised);
    EXPECT_EQ(get(s, "client"), client->toAtom());
    const ::ScriptAtom args[] = {::ScriptAtom::integer(12)};
    bool ran = false;
    run([&] { ran = s->callClientMethod("onMetaData", args, 1, s, nullptr); });
    // The return value tells whether a handler was found and run, which is what separates this
    // call from the next.
    EXPECT_TRUE(ran);
    // A name the client lacks is not looked for on the stream.
    run([&] { ran = s->callClientMethod("onCuePoint", args, 1, s, nullptr); });
    // The handler list below has a single entry, so the failed call reached nobody.
    EXPECT_FALSE(ran);
    EXPECT_EQ(heard, std::vector<std::string>{"client 12"});
    // The stream may be made its own client again, which restores the initial state.
    EXPECT_FALSE(set(s, "client", s->toAtom()).raised);
    EXPECT_EQ(get(s, "client"), s->toAtom());

    EXPECT_EQ(s->connectionObject(), m_connection);
    EXPECT_EQ(valueText(get(s, "objectEncoding")), "3");
}

// The class default is changed before and after the stream is made, so that the connection's
// encoding, 0, and the current default, 3, differ and the source of each answer can be told.
TEST_F(NetStreamNativesTest, TheObjectEncodingIsTheConnectionsOrTheClassDefault)
{
    auto* cls = static_cast<NetConnectionClass*>(toplevel->resolveClassById(NetConnectionObject::kNetConnectionClassIndex));
    // Must precede nullStream(), because the connection takes the default when it is constructed.
    cls->set_defaultObjectEncoding(0);
    NetStreamObject* s = nullStream();
    cls->set_defaultObjectEncoding(3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(valueText(get(s, "objectEncoding")), "0") << "the connection's, taken when it was made";
    // Once the core stream is gone the stream has no connection: the
    // class default.
    ::ScriptObject* classic = classicCoreObject(s);
    // Runs the native destructor by hand, as destroying the classic object would, which removes
    // the core stream while the front-end object lives on.
    classic->info()->nativeDestructor(classic, classic->info()->nativeData);
    EXPECT_EQ(valueText(get(s, "objectEncoding")), "3");
}

// Takes the core stream away and calls the natives one after another. Those that need the core
// must raise Error 2154 instead of using a null pointer; those answered by the front end alone
// must go on working.
TEST_F(NetStreamNativesTest, WithoutCoreStreamNearlyEveryNativeRaises2154)
{
    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    // The core stream goes (as when the classic object is destroyed): the
    // bound stream clears the front end's core object.
    ::ScriptObject* classic = classicCoreObject(s);
    ASSERT_NE(classic, nullptr);
    const ScriptObjectInfo* info = classic->info();
    ASSERT_NE(info->nativeDestructor, nullptr);
    info->nativeDestructor(classic, info->nativeData);
    // The front end has noticed the loss. The cases below only mean something if this holds, so
    // the test ends here otherwise.
    ASSERT_EQ(s->coreRCObject(), nullptr);

    // Built in advance so that the appendBytes case fails for want of the core stream and not of a
    // valid array.
    ScriptObject* bytes = byteArray("x", 0);
    ASSERT_NE(bytes, nullptr);
    struct Case {
        const char* what;
        std::function<void()> body;
        bool raises;
    };
    // The last four rows do not raise: a null transform is ignored before the core is needed, the
    // client and the peer list are held by the front end, and the encoding falls back to the class
    // default.
    const Case cases[] = {
        {"play", [&] { toplevel->callMethodWithSignature(s, "play", "s", "a"); }, true},
        {"appendBytes", [&] { toplevel->callMethodWithSignature(s, "appendBytes", "a", bytes->toAtom()); }, true},
        {"appendBytesAction", [&] { toplevel->callMethodWithSignature(s, "appendBytesAction", "s", "resetSeek"); }, true},
        {"info", [&] { toplevel->getPublicProperty(s, "info"); }, true},
        {"multicastInfo", [&] { toplevel->getPublicProperty(s, "multicastInfo"); }, true},
        {"soundTransform", [&] { toplevel->getPublicProperty(s, "soundTransform"); }, true},
        {"checkPolicyFile", [&] { toplevel->getPublicProperty(s, "checkPolicyFile"); }, true},
        {"checkPolicyFile=", [&] { toplevel->setPublicProperty(s, "checkPolicyFile", kTrueAtom); }, true},
        {"audioReliable=", [&] { toplevel->setPublicProperty(s, "audioReliable", kTrueAtom); }, true},
        {"dataReliable", [&] { toplevel->getPublicProperty(s, "dataReliable"); }, true},
        {"videoSampleAccess", [&] { toplevel->getPublicProperty(s, "videoSampleAccess"); }, true},
        {"farNonce", [&] { toplevel->getPublicProperty(s, "farNonce"); }, true},
        {"multicastFetchPeriod", [&] { toplevel->getPublicProperty(s, "multicastFetchPeriod"); }, true},
        {"onResult", [&] { s->onResult(1); }, true},
        {"soundTransform=null", [&] { toplevel->setPublicProperty(s, "soundTransform", kNullObjectAtom); }, false},
        {"client", [&] { toplevel->getPublicProperty(s, "client"); }, false},
        {"objectEncoding", [&] { toplevel->getPublicProperty(s, "objectEncoding"); }, false},
        {"peerStreams", [&] { toplevel->getPublicProperty(s, "peerStreams"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Thrown thrown = run(c.body);
        EXPECT_EQ(thrown.raised, c.raises) << thrown.className << " " << thrown.id;
        if (c.raises) {
            EXPECT_EQ(thrown.className, "Error");
            EXPECT_EQ(thrown.id, 2154);
        }
    }
    // No call got as far as sending a command, the play case included.
    EXPECT_TRUE(commands().empty());
}

// Closing the connection leaves the core stream in place, so members kept on the stream still
// work, while those that depend on a connected peer raise ArgumentError 2126.
TEST_F(NetStreamNativesTest, AClosedConnectionRefusesThePeerAndMulticastMembersOnly)
{
    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    run([&] { toplevel->callMethodWithSignature(m_connection, "close", ""); });
    // Confirms that the connection is really closed; otherwise the refusals below would test
    // something else.
    run([&] { EXPECT_FALSE(m_connection->get_connected()); });
    // audioSampleAccess is in the list because on an open connection it gives 2154. Here 2126 must
    // win, so the connection is checked before the kind of stream.
    for (const char* name : {"farID", "nearNonce", "farNonce", "multicastPushNeighborLimit", "audioSampleAccess"}) {
        const Thrown thrown = run([&] { toplevel->getPublicProperty(s, name); });
        EXPECT_EQ(thrown.className, "ArgumentError") << name;
        EXPECT_EQ(thrown.id, 2126) << name;
    }
    // Setting is refused in the same way as reading.
    EXPECT_EQ(set(s, "multicastWindowDuration", core->doubleToAtom(2)).id, 2126);
    // The stream's own flags do not need the connection.
    EXPECT_FALSE(set(s, "checkPolicyFile", kTrueAtom).raised);
    EXPECT_EQ(get(s, "checkPolicyFile"), kTrueAtom);
    ArrayObject* peers = static_cast<ArrayObject*>(atomToObject(get(s, "peerStreams")));
    ASSERT_NE(peers, nullptr);
    EXPECT_EQ(peers->getLength(), 0u);
    // Script gets a new array, so changing it cannot disturb the stream's own list.
    EXPECT_NE(peers, s->peerStreamList()) << "a copy";
}

// Puts two streams on one connection, one held by the fixture and one not, and collects. Only the
// one nobody holds may leave the connection's list.
TEST_F(NetStreamNativesTest, AStreamNobodyHoldsTakesItsCoreStreamAlongWhenCollected)
{
    NetStreamObject* kept = nullStream();
    ASSERT_NE(kept, nullptr);
    ::NetConnection* connection = m_connection->connection();
    ASSERT_NE(connection, nullptr);
    // Walks the connection's linked list and compares addresses only. The pointer asked for is
    // never dereferenced, which matters because the stream behind it may already be destroyed.
    const auto listed = [&](const ::NetStream* stream) {
        for (RtmpStreamServices* s = connection->streams; s; s = s->nextStream) {
            if (s == stream)
                return true;
        }
        return false;
    };
    ClassClosure* cls = toplevel->resolveClassById(NetStreamObject::kNetStreamClassIndex);
    const ::NetStream* dropped = nullptr;
    // Constructed without keep(), unlike in nullStream(). The front-end object is known only
    // inside the lambda; what leaves it is the address of the core stream, which does not hold the
    // front end.
    const Thrown thrown = run([&] {
        Atom argv[] = {cls->toAtom(), m_connection->toAtom()};
        auto* made = dynamic_cast<NetStreamObject*>(atomToObject(cls->construct(1, argv)));
        dropped = made ? made->coreStream() : nullptr;
    });
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.id;
    ASSERT_NE(dropped, nullptr);
    // The stream must be in the list before the collection, or its absence afterwards would prove
    // nothing.
    ASSERT_TRUE(listed(dropped));
    // Up to three collections are allowed, since the core stream need not be gone after the first;
    // the loop stops as soon as it has left the list.
    for (int i = 0; i < 3 && listed(dropped); ++i)
        collectIgnoringStack();
    EXPECT_FALSE(listed(dropped)) << "the collected front end's core stream left its connection";
    EXPECT_TRUE(listed(kept->coreStream())) << "a held stream stays";
}

// Checks the object that announces the end of playback, and that no stream gives null rather than
// an error.
TEST_F(NetStreamNativesTest, ThePlayCompleteInfoComesFromTheCompiledClass)
{
    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    ScriptObject* info = nullptr;
    run([&] { info = createOnPlayStatusCompleteObject(s); });
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(property(info, "code"), "NetStream.Play.Complete");
    EXPECT_EQ(property(info, "level"), "status");
    EXPECT_EQ(createOnPlayStatusCompleteObject(nullptr), nullptr);
}

// A data message's handler runs as code of the stream's content: the
// player's connection pass (which runs no code of its own) makes a code
// context of the stream's security context, in the toplevel of its
// security domain, current while the client's onMetaData runs, and takes
// it off again afterwards.
TEST_F(NetStreamNativesTest, TheClientsDataHandlerRunsAsCodeOfTheStreamsContent)
{
    // Only ffmpeg is needed here, as the test does not look at key frame positions.
    if (::access("/usr/bin/ffmpeg", X_OK) != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    streamfiles::TempFolder folder;
    const std::string clip = ffmpegFlv(folder, 2);
    ASSERT_FALSE(clip.empty());
    // The content's security domain runs its script in this toplevel.
    SecurityDomain* domain = ownContext->securityDomain(SecurityContext::kDomainByVersion);
    ASSERT_NE(domain, nullptr);
    // Without a toplevel in the domain no code context can be made for the content, and the
    // handler would run without one. It is set before the stream exists.
    domain->setGlobalObject(toplevel);
    versionTenRoot();

    NetStreamObject* s = nullStream();
    ASSERT_NE(s, nullptr);
    playNull(s);
    ASSERT_EQ(coreOf(s)->dataGenerationMode, 1);
    ScriptObject* client = plainObject();
    std::vector<SecurityContext*> seen;
    std::vector<Toplevel*> toplevels;
    // Notes the running context and toplevel at the very moment of the call, since both are taken
    // away again before the test can look.
    AnswerFunction* onMetaData = function([&](Atom, const std::vector<Atom>&) {
        seen.push_back(runningSecurityContext(core));
        toplevels.push_back(tolvane::runningToplevel(core));
        return kUndefinedAtom;
    });
    run([&] { toplevel->setPublicProperty(client, "onMetaData", onMetaData->toAtom()); });
    ASSERT_FALSE(set(s, "client", client->toAtom()).raised);
    ScriptObject* bytes = byteArray(clip, 0);
    const Thrown appended = run([&] { toplevel->callMethodWithSignature(s, "appendBytes", "a", bytes->toAtom()); });
    ASSERT_FALSE(appended.raised) << appended.className << " " << appended.id;

    // The pass runs outside any code, as the player's tick runs it.
    ASSERT_EQ(core->currentCodeContext(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The service is called directly and not inside run(), which keeps it outside any code. The
    // loop ends with the first call of the handler or after 10 seconds.
    while (seen.empty() && std::chrono::steady_clock::now() < deadline) {
        player->serviceRtmpConnections();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asserted because the two lines below read element 0. The clip carries its metadata once, so
    // a second call would be an error too.
    ASSERT_EQ(seen.size(), 1u) << "onMetaData once";
    EXPECT_EQ(seen[0], ownContext);
    EXPECT_EQ(toplevels[0], toplevel);
    EXPECT_EQ(core->currentCodeContext(), nullptr) << "taken off after the handler";
}

// The scope a connection's callbacks run in: for a context whose security
// domain runs script in a toplevel, a code context of that context is the
// running code's for the body (and the context the active one); a context
// without one, or none, pushes nothing. The method-frame chain is as it was
// afterwards, also when the body throws.
TEST_F(NetStreamNativesTest, AConnectionCallbackRunsAsCodeOfTheContextItIsGiven)
{
    SecurityDomain* domain = ownContext->securityDomain(SecurityContext::kDomainByVersion);
    ASSERT_NE(domain, nullptr);
    // Gives ownContext's domain a toplevel, which is what the first row needs; the context without
    // a domain gets none.
    domain->setGlobalObject(toplevel);
    SecurityContext* withoutDomain = securityContext(SecurityContext::kForceAllow);
    const struct {
        const char* what;
        SecurityContext* given;
        SecurityContext* running;
    } rows[] = {
        {"content of a toplevel", ownContext, ownContext},
        {"no security domain", withoutDomain, nullptr},
        {"no context", nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Taken anew for each row and compared by address after the call, so a frame left behind
        // by one row is not hidden by the next.
        MethodFrame* before = core->methodFrames;
        // Starts with a value that no row expects. If the body were never run, the comparison
        // below would fail even for the rows that expect null.
        SecurityContext* running = withoutDomain;
        Toplevel* top = nullptr;
        player->inContentScope(row.given, [&] {
            running = runningSecurityContext(core);
            top = tolvane::runningToplevel(core);
        });
        EXPECT_EQ(running, row.running);
        // The toplevel goes with the context: either both are set or both are null.
        EXPECT_EQ(top, row.running ? toplevel : nullptr);
        EXPECT_EQ(core->methodFrames, before);
    }
    MethodFrame* before = core->methodFrames;
    const Thrown thrown = run([&] {
        // The thrown value leaves the scope as an exception, so the pushed frame must be taken off
        // during unwinding and not by a statement after the body.
        player->inContentScope(ownContext, [&] { core->throwAtom(str("thrown by a callback")->toAtom()); });
        // Reached only if the scope swallowed the exception instead of passing it on to run().
        ADD_FAILURE() << "not thrown";
    });
    EXPECT_TRUE(thrown.raised);
    // run() has caught the error by now, so an equal frame pointer shows that the scope and run()
    // both restored the chain.
    EXPECT_EQ(core->methodFrames, before);
    EXPECT_EQ(core->currentCodeContext(), nullptr);
}

}  // namespace netstream_natives_test
}  // namespace tolvane
