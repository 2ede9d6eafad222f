// Sound and SoundChannel on a headless player's core with the API block:
// constructing a Sound runs its compiled load front end down to the native
// load, whose owner is not built yet, so the construction ends in Error 1001
// naming that native; a SoundChannel is a plain dispatcher whose natives raise
// the same error naming themselves.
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
        const Outcome outcome = errorOf([&] {
            ClassClosure* cls = toplevel->resolveClassById(kSoundId);
            std::vector<Atom> argv{cls->toAtom()};
            argv.insert(argv.end(), args.begin(), args.end());
            cls->construct(static_cast<int32_t>(args.size()), argv.data());
        });
        EXPECT_EQ(outcome.id, 1001) << args.size() << " arguments";
        EXPECT_NE(outcome.message.find("_load"), std::string::npos) << outcome.message;
        EXPECT_EQ(outcome.message.find("zinth.media::Sound is not"), std::string::npos)
            << "the class itself is no placeholder: " << outcome.message;
    }
}

TEST_F(SoundClasses, ChannelIsADispatcherWithPlaceholderNatives)
{
    ScriptObject* channel = keep(construct(kSoundChannelId, {}));
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    ASSERT_NE(dynamic_cast<EventDispatcherObject*>(channel), nullptr);
    // The dispatcher side works: a listener can be asked about.
    EXPECT_EQ(call(channel, "hasEventListener", {str("soundComplete")}), kFalseAtom);

    const char* const members[] = {"stop"};
    for (const char* member : members) {
        const Outcome outcome = errorOf([&] {
            const Atom function = toplevel->getPublicProperty(channel, member);
            Atom argv[] = {channel->toAtom()};
            atomToObject(function)->call(0, argv);
        });
        EXPECT_EQ(outcome.id, 1001) << member;
        EXPECT_NE(outcome.message.find(member), std::string::npos) << outcome.message;
    }
    const Outcome position = errorOf([&] { toplevel->getPublicProperty(channel, "position"); });
    EXPECT_EQ(position.id, 1001);
    EXPECT_NE(position.message.find("position"), std::string::npos) << position.message;
}

}  // namespace sound_classes_test
}  // namespace tolvane
