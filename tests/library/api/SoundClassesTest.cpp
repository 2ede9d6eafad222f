// Sound and SoundChannel on a headless player's core with the API block:
// constructing a Sound runs its compiled load front end down to the native
// load, which attaches the embedded sound linked to the class (none here, so
// the Sound stays empty and play refuses it with 2068); a load over a URL
// reaches the native's sandbox step, which needs running code (SecurityError
// 2000 without it). A SoundChannel made
// by script is an unbound dispatcher whose natives answer harmlessly.
#include "tests/library/api/EventClassesFixture.h"
#include "tests/support/vmcore/CatchRaise.h"

#include "vm/core/Debugger.h"
#include "vm/values/errors/ErrorObject.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace sound_classes_test {

constexpr int32_t kSoundId = 364;
constexpr int32_t kSoundChannelId = 365;
constexpr int32_t kSoundLoaderContextId = 94;
constexpr int32_t kURLRequestId = 131;

// A debugger that keeps no exception: its presence makes error messages carry
// their full text.
class QuietSoundDebugger final : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
};

class SoundClasses : public EventClassesFixture {
protected:
    struct Outcome {
        int32_t id = 0;
        std::string message;
    };

    // The error a body raises with a debugger attached: its id and message.
    Outcome errorOf(const std::function<void()>& body)
    {
        QuietSoundDebugger debugger;
        core->debugger = &debugger;
        const std::optional<Atom> value = catchRaise(core, body);
        core->debugger = nullptr;
        Outcome outcome;
        if (!value || !isNonNullObject(*value))
            return outcome;
        auto* error = dynamic_cast<ErrorObject*>(atomToObject(*value));
        if (!error)
            return outcome;
        outcome.id = error->errorID();
        outcome.message = printed(toplevel->getPublicProperty(error, "message"));
        return outcome;
    }
    // object.name(args...) late-bound, raising what the call raises.
    void invoke(ScriptObject* object, const char* name, std::initializer_list<Atom> args)
    {
        const Atom function = toplevel->getPublicProperty(object, name);
        std::vector<Atom> argv{object->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
    }
};

TEST_F(SoundClasses, ConstructionReachesTheNativeLoad)
{
    ScriptObject* context = keep(construct(kSoundLoaderContextId, {num(5000), boolean(true)}));
    ASSERT_NE(context, nullptr);
    // Without a context the front end builds a default one; with one it
    // passes it on; a null stream still loads (the embedded sound's path).
    const std::vector<std::vector<Atom>> argumentLists = {
        {},
        {kNullObjectAtom},
        {kNullObjectAtom, kNullObjectAtom},
        {kNullObjectAtom, context->toAtom()},
    };
    for (const std::vector<Atom>& args : argumentLists) {
        ScriptObject* sound = nullptr;
        const Outcome outcome = errorOf([&] {
            ClassClosure* cls = toplevel->resolveClassById(kSoundId);
            std::vector<Atom> argv{cls->toAtom()};
            argv.insert(argv.end(), args.begin(), args.end());
            sound = atomToObject(cls->construct(static_cast<int32_t>(args.size()), argv.data()));
        });
        EXPECT_EQ(outcome.id, 0) << args.size() << " arguments: " << outcome.message;
        ASSERT_NE(sound, nullptr);
        keep(sound);
        EXPECT_EQ(toplevel->getPublicProperty(sound, "bytesTotal"), core->intToAtom(0));
        // Nothing to play: no linked sound and no load.
        const Outcome played = errorOf([&] { invoke(sound, "play", {}); });
        EXPECT_EQ(played.id, 2068);
        EXPECT_EQ(played.message, "Error #2068: Invalid sound.");
        // A load over a URL reaches the native, whose sandbox step finds no
        // running code.
        ScriptObject* request = keep(construct(kURLRequestId, {str("http://example.com/a.mp3")}));
        ASSERT_NE(request, nullptr);
        const Outcome loaded = errorOf([&] { invoke(sound, "load", {request->toAtom()}); });
        EXPECT_EQ(loaded.id, 2000) << loaded.message;
        EXPECT_EQ(loaded.message.find("is not"), std::string::npos) << "no placeholder: " << loaded.message;
    }
}

TEST_F(SoundClasses, AChannelMadeByScriptIsAnUnboundDispatcher)
{
    ScriptObject* channel = keep(construct(kSoundChannelId, {}));
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    ASSERT_NE(dynamic_cast<EventDispatcherObject*>(channel), nullptr);
    // The dispatcher side works: a listener can be asked about.
    EXPECT_EQ(call(channel, "hasEventListener", {str("soundComplete")}), kFalseAtom);

    // Unbound: stop is harmless, position and the peaks read 0.
    const Outcome stopped = errorOf([&] { invoke(channel, "stop", {}); });
    EXPECT_EQ(stopped.id, 0) << stopped.message;
    for (const char* member : {"position", "leftPeak", "rightPeak"}) {
        Atom value = kUndefinedAtom;
        const Outcome read = errorOf([&] { value = toplevel->getPublicProperty(channel, member); });
        EXPECT_EQ(read.id, 0) << member << ": " << read.message;
        EXPECT_EQ(core->atomToNumber(value), 0.0) << member;
    }
}

}  // namespace sound_classes_test
}  // namespace tolvane
