// The fixture of the classic Sound natives (class 500): a movie of the given
// version whose library exports MP3 sounds built by the test (ID3 tags in
// front of and behind a few silent MPEG frames), Sounds made through
// "ASconstructor" with a prototype of their own, and "onID3" as a native
// test function that counts its calls.
#pragma once

#include "player/core/classic/ClassicSound.h"
#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/support/media/Id3TagWriter.h"
#include "tests/support/media/Mp3Writer.h"
#include "tests/support/swf/SwfSoundTags.h"

#include <string>
#include <vector>

namespace classic_sound_test {

constexpr int32_t kSoundClass = 500;

// A sound the movie exports: its linkage name, id, rate code and data.
struct ExportedSound {
    std::string name;
    uint16_t id = 0;
    uint8_t rate = swftest::kRate44k;
    uint32_t sampleCount = 0;
    std::vector<uint8_t> data;
    uint8_t format = swftest::kSoundMp3;
    bool stereo = true;
};

inline std::vector<uint8_t> mp3Frames(size_t count = 4)
{
    return mediatest::writeMp3Frames(mediatest::Mp3Frame{}, count);
}

// A 128-byte version 1 tag; a zero at 125 and the track in 126 when track
// is at least 0.
inline std::vector<uint8_t> id3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
                                     const std::string& year, const std::string& comment, int track, uint8_t genre)
{
    std::vector<uint8_t> tag(128, 0);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    const auto put = [&tag](size_t at, const std::string& text, size_t width) {
        std::copy_n(text.begin(), std::min(text.size(), width), tag.begin() + at);
    };
    put(3, title, 30);
    put(33, artist, 30);
    put(63, album, 30);
    put(93, year, 4);
    put(97, comment, 30);
    if (track >= 0) {
        tag[125] = 0;
        tag[126] = uint8_t(track);
    }
    tag[127] = genre;
    return tag;
}

inline std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class ClassicSoundMovieTest : public ClassicNativesMovieTest {
protected:
    void SetUp() override
    {
        ClassicNativesMovieTest::SetUp();
        coreplayer_test::tickOneFrame(player.get(), clock);
    }
    // The sounds the movie exports, and tags after them; a test fixture
    // overrides them.
    virtual std::vector<ExportedSound> sounds() const { return {}; }
    virtual void addTags(swftest::SwfMovieBuilder&) const {}
    std::vector<uint8_t> movieBytes() const override
    {
        swftest::SwfMovieBuilder b;
        b.version(static_cast<uint8_t>(version())).frameRate(0x1800);
        b.frameRect({0, 400 * 20, 0, 300 * 20, {}});
        std::vector<swftest::AssetEntry> exports;
        for (const ExportedSound& s : sounds()) {
            swftest::DefineSound d;
            d.id = s.id;
            d.rate = s.rate;
            d.sampleCount = s.sampleCount;
            d.data = s.data;
            d.format = s.format;
            d.stereo = s.stereo;
            b.add(swftest::defineSound(d));
            exports.push_back({s.id, s.name});
        }
        if (!exports.empty())
            b.add(swftest::exportAssets(exports));
        addTags(b);
        b.add(swftest::showFrame());
        b.add(swftest::end());
        return b.bytes();
    }

    // new Sound(args) with a prototype of its own.
    ScriptObject* newSound(std::vector<ScriptAtom> args = {})
    {
        const ScriptAtom constructor = asConstructor(kSoundClass, 17);
        set(constructor.toScriptObject(), "prototype", ScriptAtom::object(newObject()));
        return construct(constructor, std::move(args)).toScriptObject();
    }
    ScriptAtom sound(ScriptObject* s, int32_t index, std::vector<ScriptAtom> args = {})
    {
        return native(kSoundClass, index, s, std::move(args));
    }
    // "onID3" on the Sound: counts its calls and keeps the argument.
    void listenForId3(ScriptObject* s)
    {
        set(s, "onID3", ScriptAtom::object(function([this](NativeCallInfo& c) {
                ++id3Calls;
                id3Argument = c.argc > 0 ? c.argv[0] : ScriptAtom::undefined();
                return ScriptAtom::undefined();
            })));
    }
    // A property of the id3 object as text ("<undefined>" when absent).
    std::string id3Property(ScriptAtom id3, const char* name)
    {
        const ScriptAtom value = get(id3.toScriptObject(), name);
        return value.isUndefined() ? "<undefined>" : text(value);
    }

    int id3Calls = 0;
    ScriptAtom id3Argument = ScriptAtom::undefined();
};

}  // namespace classic_sound_test
