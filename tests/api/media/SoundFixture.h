// A headless core player with its script core and the API block, whose
// mixer plays on the null device (buffers played by hand), a root movie of
// one site listed in its toplevel with the Sound class linked to a sound
// character of a 3 s 1 kHz 16-bit mono tone, the contexts of that site and
// of another one, and the helpers the sound tests share.
#pragma once

#include "tests/player/core/CoreTest.h"

#include "api/events/EventObject.h"
#include "api/media/SoundChannelObject.h"
#include "api/media/SoundMixerClass.h"
#include "api/media/SoundObject.h"
#include "api/media/SoundTransformObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/SymbolClassTable.h"
#include "host/audio/NullAudioOutput.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/SCharacter.h"
#include "tests/api/events/TestListener.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "vm/core/Debugger.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/DomainEnv.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sound_fixture {

using tolvane::Atom;
using tolvane::ClassClosure;
using tolvane::PlayerToplevel;
using tolvane::SoundChannelObject;
using tolvane::SoundMixerClass;
using tolvane::SoundObject;
using tolvane::SoundTransformObject;

constexpr int32_t kRate = 44100;
constexpr int32_t kToneFrames = 3 * kRate;
constexpr double kToneAmplitude = 16000.0;
constexpr int32_t kFramesPerBuffer = 2048;

inline std::vector<int16_t> sineTone(int32_t frames, double frequency, double amplitude)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        samples[i] = static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * std::numbers::pi * frequency * i / kRate)));
    return samples;
}

// The level (RMS) of one side of interleaved stereo frames [from, to).
inline double sideLevel(const std::vector<int16_t>& stereo, size_t from, size_t to, int side)
{
    to = std::min(to, stereo.size() / 2);
    if (from >= to)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(stereo[2 * i + side]) * stereo[2 * i + side];
    return std::sqrt(sum / double(to - from));
}

// A debugger that keeps no exception: attached, error messages carry their
// English text.
class MessageDebugger final : public tolvane::Debugger {
public:
    bool filterException(tolvane::Exception*, bool) override { return false; }
};

class SoundFixture : public CoreTest {
protected:
    static constexpr const char* kSiteUrl = "http://a.example/movie.swf";
    static constexpr const char* kOtherUrl = "http://b.example/other.swf";

    void SetUp() override
    {
        globals.setSoundOutputFactory([this] {
            auto output = std::make_unique<NullAudioOutput>();
            device = output.get();
            device->setRecording(true);
            return std::unique_ptr<AudioOutput>(std::move(output));
        });
        CoreTest::SetUp();
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        player->createVmCore();
        core = tolvane::PlayerAvmCore::of(player->scriptCore());
        m_root = std::make_unique<Krgc::GCRoot>(gc, &rooted, sizeof rooted);

        swftest::SwfMovieBuilder builder;
        builder.version(10).frameRate(0x0A00);
        for (int i = 0; i < 4; ++i)
            builder.add(swftest::showFrame());
        builder.add(swftest::end());
        file = builder.bytes();
        movie = coreplayer_test::loadRootMovie(player.get(), file, kSiteUrl);
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(raisedId([&] { rooted.toplevel = core->toplevelForMovie(movie); }), 0);
        toplevel = rooted.toplevel;
        ASSERT_NE(toplevel, nullptr);
        if (!movie->m_domainEnv)
            movie->m_domainEnv = toplevel->codeContext()->domainEnv();
        if (!movie->m_classTable)
            movie->m_classTable = player->createClassTable(toplevel);
        toplevel->addScriptPlayer(movie);
        siteContext = tolvane::PlayerAvmCore::movieSecurityContext(movie);
        otherContext = player->securityContextTable().contextForUrl(kOtherUrl, 10);
        ASSERT_NE(siteContext, nullptr);
        ASSERT_NE(otherContext, nullptr);
        ASSERT_NE(siteContext, otherContext);
        // Another sandbox: the site's code may not reach the other site's
        // content (decision 2 from every other context).
        otherContext->setForcedDecision(2);

        tone = sineTone(kToneFrames, 1000.0, kToneAmplitude);
        character = std::make_unique<SCharacter>(movie, 1, SCharacter::kSound, 0);
        SoundDataRecord& record = character->u.sound;
        record = SoundDataRecord::initial();
        record.flags = SoundDataRecord::kFormatPcmLittleEndian | (3 << SoundDataRecord::kRateShift) |
                       SoundDataRecord::kFlag16Bit;
        record.sampleCount = kToneFrames;
        record.data = reinterpret_cast<uint8_t*>(tone.data());
        record.byteLength = static_cast<int32_t>(tone.size() * sizeof(int16_t));
        record.complete = 1;
        soundClass = classNamed("zinth.media.Sound");
        ASSERT_NE(soundClass, nullptr);
        table()->bindClassAndCharacter(character.get(), soundClass);
        rooted.siteCode = codeContext(siteContext);
        rooted.otherCode = codeContext(otherContext);
    }
    void TearDown() override
    {
        if (character && movie && movie->m_classTable)
            table()->unbindCharacter(character.get());
        // The player's channels go with it (before the character's data).
        player.reset();
        character.reset();
        rooted = {};
        m_root.reset();
        CoreTest::TearDown();
    }

    tolvane::SymbolClassTable* table() { return static_cast<tolvane::SymbolClassTable*>(movie->m_classTable); }
    PlatformSoundMix* mix() const { return globals.existingSoundMix(); }

    // A code context of the movie's domain under a security context.
    tolvane::CodeContext* codeContext(SecurityContext* context)
    {
        return new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(movie->m_domainEnv, const_cast<uint32_t*>(toplevel->codeContext()->compatibilityFlags()),
                              movie, context);
    }
    // Runs body as code of the site (or of the other site); the id of the
    // error it raised, 0 when none.
    int32_t run(const std::function<void()>& body, bool other = false)
    {
        tolvane::MethodFrameGuard running(core, other ? rooted.otherCode : rooted.siteCode);
        return raisedId(body);
    }
    int32_t raisedId(const std::function<void()>& body)
    {
        const std::optional<Atom> value = tolvane::catchRaise(core, body);
        if (!value)
            return 0;
        auto* error = dynamic_cast<tolvane::ErrorObject*>(tolvane::atomToObject(*value));
        return error ? error->errorID() : -1;
    }
    // The message of the error body raises as code of the site (or of the
    // other site), with a debugger attached (full text) or without (the
    // number alone); empty when nothing is raised.
    std::string messageOf(const std::function<void()>& body, bool withDebugger, bool other = false)
    {
        MessageDebugger debugger;
        if (withDebugger)
            core->debugger = &debugger;
        std::optional<Atom> value;
        {
            tolvane::MethodFrameGuard running(core, other ? rooted.otherCode : rooted.siteCode);
            value = tolvane::catchRaise(core, body);
        }
        core->debugger = nullptr;
        auto* error = value ? dynamic_cast<tolvane::ErrorObject*>(tolvane::atomToObject(*value)) : nullptr;
        if (!error)
            return {};
        return tolvane::StringUtf8Buffer(core->atomToString(error->messageAtom())).c_str();
    }
    ClassClosure* classNamed(const char* name)
    {
        ClassClosure* cls = nullptr;
        raisedId([&] { cls = toplevel->getClassByName(toplevel->codeContext()->domainEnv(), str(name)); });
        return cls;
    }
    tolvane::String* str(const char* text) { return core->newStringFromUtf8CString(text); }

    // A new Sound of the linked class (its constructor attaches the tone),
    // made by the site's code or the other site's.
    SoundObject* newSound(bool other = false)
    {
        SoundObject* made = nullptr;
        EXPECT_EQ(run([&] {
            Atom argv[1] = {soundClass->toAtom()};
            made = static_cast<SoundObject*>(tolvane::atomToObject(soundClass->construct(0, argv)));
        }, other), 0);
        keep(made);
        return made;
    }
    SoundTransformObject* newTransform(double volume, double pan)
    {
        SoundTransformObject* made = nullptr;
        EXPECT_EQ(run([&] {
            ClassClosure* cls = toplevel->resolveClassById(SoundChannelObject::kSoundTransformClassId);
            made = static_cast<SoundTransformObject*>(toplevel->constructWithSignature(cls, "nn", volume, pan));
        }), 0);
        keep(made);
        return made;
    }
    SoundChannelObject* play(SoundObject* sound, double startTime = 0, int32_t loops = 0,
                             SoundTransformObject* transform = nullptr, bool other = false)
    {
        SoundChannelObject* channel = nullptr;
        EXPECT_EQ(run([&] { channel = sound->play(startTime, loops, transform); }, other), 0);
        keep(channel);
        return channel;
    }
    SoundMixerClass* mixerClass()
    {
        return static_cast<SoundMixerClass*>(classNamed("zinth.media.SoundMixer"));
    }
    tolvane::ByteArrayObject* newByteArray()
    {
        ClassClosure* cls = toplevel->byteArrayClass();
        Atom argv[1] = {cls->toAtom()};
        auto* made = static_cast<tolvane::ByteArrayObject*>(tolvane::atomToObject(cls->construct(0, argv)));
        keep(made);
        return made;
    }
    // Keeps an object alive until the test ends.
    // (a counted reference, as script's own references are).
    void keep(tolvane::ScriptObject* object)
    {
        if (!object)
            return;
        for (tolvane::ScriptObject*& slot : rooted.kept) {
            if (!slot) {
                object->incrementRef();
                slot = object;
                return;
            }
        }
        ADD_FAILURE() << "too many kept objects";
    }
    int channelsOfMixer() const
    {
        int count = 0;
        if (PlatformSoundMix* m = mix()) {
            for (CSoundChannel* channel = m->channels; channel; channel = channel->next)
                ++count;
        }
        return count;
    }
    std::vector<int16_t> recording() const { return device ? device->recording() : std::vector<int16_t>(); }
    // The recorded frames from frame `from` on.
    size_t recordedFrames() const { return recording().size() / 2; }

    tolvane::PlayerAvmCore* core = nullptr;
    PlayerToplevel* toplevel = nullptr;
    ScriptPlayer* movie = nullptr;
    SecurityContext* siteContext = nullptr;
    SecurityContext* otherContext = nullptr;
    ClassClosure* soundClass = nullptr;
    NullAudioOutput* device = nullptr;
    std::vector<uint8_t> file;
    std::vector<int16_t> tone;
    std::unique_ptr<SCharacter> character;

    struct Rooted {
        PlayerToplevel* toplevel = nullptr;
        tolvane::CodeContext* siteCode = nullptr;
        tolvane::CodeContext* otherCode = nullptr;
        std::array<tolvane::ScriptObject*, 64> kept{};
    };
    Rooted rooted;

private:
    std::unique_ptr<Krgc::GCRoot> m_root;
};

}  // namespace sound_fixture
