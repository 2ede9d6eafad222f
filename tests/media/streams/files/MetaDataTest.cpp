// The metadata objects: the AMF writer's pieces, "onMetaData" of generated
// movies with tags, chapters and hints, "onTextData" with its modifier
// boxes and "onImageData".
#include "media/streams/files/MP4File.h"
#include "vm/gc/SystemAlloc.h"
#include "Amf0Decoder.h"
#include "MovieSpecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace boxes;

// The writer on its own.
class BufferWriter : public ISOFile {
public:
    // A stub: the tests use this class for its buffer methods and give it no source to read.
    bool parse(BaseIO*, int64_t, int64_t) override { return false; }
    // Pairs with a beginBuffer() before it. takeBuffer() hands the memory over, so it is copied
    // and then released here.
    Bytes take()
    {
        uint32_t length = 0;
        uint8_t* bytes = takeBuffer(&length);
        Bytes out(bytes, bytes + length);
        Krgc::systemFreeIfSet(bytes);
        return out;
    }
};

TEST(MetaDataWriterTest, U29AndStringForms)
{
    struct U29Case {
        uint32_t value;
        Bytes expected;
    };
    // Seven bits go into each byte, high bits first, with 0x80 marking that more follow: 200 = 1 *
    // 128 + 72 gives 0x81 0x48. A fourth byte carries a full eight bits, so 0x200000 becomes 80 C0
    // 80 00. The last row expects 0x40000000 to be written as a single zero byte.
    const U29Case u29[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {200, {0x81, 0x48}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
        {0x200000, {0x80, 0xC0, 0x80, 0x00}},
        {0x3FFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x40000000, {0x00}},
    };
    BufferWriter writer;
    for (const U29Case& c : u29) {
        writer.beginBuffer();
        writer.writeU29(c.value);
        EXPECT_EQ(writer.take(), c.expected) << c.value;
    }
    struct StringCase {
        const char* name;
        std::string text;
        bool typed;
        Bytes expected;
    };
    // Texts holding zero bytes are given with an explicit length, as the literal would otherwise
    // end at the first one. The length written counts UTF-8 bytes: A, é and the euro sign take 1 +
    // 2 + 3 = 6. An unpaired last byte is dropped.
    const StringCase strings[] = {
        {"plain untyped", "ab", false, {0, 2, 'a', 'b'}},
        {"plain typed", "ab", true, {0x02, 0, 2, 'a', 'b'}},
        {"UTF-16 behind its mark", std::string("\xFE\xFF\x00\x41\x00\xE9\x20\xAC", 8), false,
         {0, 6, 'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
        {"UTF-16 with an odd last byte", std::string("\xFE\xFF\x00\x41\x42", 5), false, {0, 1, 'A'}},
        {"FF FF is empty", "\xFF\xFFxyz", true, {0x02, 0, 0}},
    };
    for (const StringCase& c : strings) {
        SCOPED_TRACE(c.name);
        writer.beginBuffer();
        // The writer reads a NUL-terminated text, as the parser stores it.
        std::vector<char> text(c.text.begin(), c.text.end());
        // Two zero bytes, so that a text of 16-bit units ends in a whole zero unit as well. The
        // length passed below leaves both out.
        text.push_back(0);
        text.push_back(0);
        writer.writeString(text.data(), c.text.size(), c.typed);
        EXPECT_EQ(writer.take(), c.expected);
    }
    writer.beginBuffer();
    // More than the 65535 bytes a 16-bit length can state, so the long form is expected: marker
    // 0x0C, a 32-bit length with the high byte first, then the text, 5 + 70000 bytes in all.
    const std::string longText(70000, 'x');
    writer.writeString(longText.c_str(), true);
    const Bytes written = writer.take();
    ASSERT_EQ(written.size(), 5u + 70000u);
    EXPECT_EQ(written[0], 0x0C);
    EXPECT_EQ((uint32_t(written[1]) << 24) | (uint32_t(written[2]) << 16) | (uint32_t(written[3]) << 8) | written[4],
              70000u);
}

TEST(MetaDataWriterTest, CodesAndLanguages)
{
    EXPECT_STREQ(fourCCToText(fourCC("avc1")).text, "avc1");
    // Each code byte is taken as a Latin-1 character and written as UTF-8, so 0xA9 becomes C2 A9.
    EXPECT_STREQ(fourCCToText(0xA96E616D).text, "\xC2\xA9nam");
    // The longest result: four bytes double to eight, and the text field needs room for those and
    // the closing zero.
    EXPECT_STREQ(fourCCToText(0xFFFFFFFF).text, "\xC3\xBF\xC3\xBF\xC3\xBF\xC3\xBF");
    // Three letters of five bits, counted from 0x60: 0x15C7 splits into 5, 14 and 7, which are e,
    // n and g. A code of 0 is expected as three spaces.
    EXPECT_STREQ(decodeLanguage(0x15C7).text, "eng");
    EXPECT_STREQ(decodeLanguage(0).text, "   ");
    EXPECT_STREQ(decodeLanguage(0x55C4).text, "und");
}

struct Decoded {
    std::string name;
    amf0::Value body;
};

// The length is read through its pointer, after the builder has set it.
Decoded decodeOwned(uint8_t* bytes, const uint32_t* length, bool amf3)
{
    Decoded out;
    EXPECT_TRUE(amf0::decode(bytes, *length, amf3, out.name, out.body));
    // Takes over the builder's buffer and releases it, so callers must not use the pointer
    // afterwards. The decoded values have to be complete by then.
    Krgc::systemFreeIfSet(bytes);
    return out;
}

std::unique_ptr<MP4File> parsedMovie(const Bytes& bytes)
{
    auto file = std::make_unique<MP4File>();
    // A failed parse is reported but the object is still returned, so later checks in the test may
    // fail as a consequence.
    EXPECT_TRUE(parseBytes(*file, bytes));
    return file;
}

// One tag entry: a box named by the key around a "data" box that holds the value's type, a second
// 32-bit field left at 0 and the value.
Bytes item(const char* key, uint32_t type, const Bytes& value)
{
    Bytes data;
    put32(data, type);
    put32(data, 0);
    append(data, value);
    return box(key, box("data", data));
}

Bytes tagMovie()
{
    // 16-bit numbers, of which the second and third matter: 3 and 12 are what the "trkn" member
    // must list.
    Bytes trkn = {0, 0, 0, 3, 0, 12};
    Bytes title;
    putText(title, "Song");
    const Bytes jpeg1 = {0xFF, 0xD8, 1};
    const Bytes jpeg2 = {0xFF, 0xD8, 2, 2};
    // Two covers under one key on purpose, since the two encodings treat a repeated key
    // differently.
    const Bytes ilst = box("ilst", concat({item("trkn", 0, trkn), item("\xA9nam", 1, title), item("covr", 13, jpeg1),
                                           item("covr", 13, jpeg2), item("tmpo", 21, {0, 120})}));
    Bytes titl = {0, 0, 0, 0};
    // The packed language of the title. It decodes to "eng" and becomes part of the member name,
    // "titl-eng".
    put16(titl, 0x15C7);
    putText(titl, "Hello");
    Bytes chpl = {0, 0, 0, 0, 1};
    // The chapter's time in milliseconds, expected back as 2.0 seconds; a one-byte length and the
    // title follow.
    put64(chpl, 2000);
    put8(chpl, 2);
    putText(chpl, "C1");
    const Bytes udta = box("udta", concat({box("meta", concat({Bytes{0, 0, 0, 0}, ilst})), box("titl", titl)}));
    // Download hints in front (the chunk offsets then point 24 bytes early:
    // these tests never read samples).
    Bytes pdin = {0, 0, 0, 0};
    put32(pdin, 96000);
    put32(pdin, 4);
    put32(pdin, 48000);
    put32(pdin, 9);
    return concat({box("pdin", pdin), buildMovie({avcTrack(40), aacTrack(30)}, concat({udta, box("chpl", chpl)})).file});
}

TEST(MetaDataTest, OnMetaDataOfAnAvcAndAacMovie)
{
    auto file = parsedMovie(tagMovie());
    for (bool amf3 : {false, true}) {
        SCOPED_TRACE(amf3);
        uint32_t length = 0;
        uint8_t* bytes = file->buildMetaData(amf3, &length);
        const Decoded m = decodeOwned(bytes, &length, amf3);
        EXPECT_EQ(m.name, "onMetaData");
        const amf0::Value& v = m.body;
        // The longer track decides: 40 video frames last about 1.335 seconds, 30 audio frames
        // about 0.697.
        EXPECT_DOUBLE_EQ(v["duration"].number, std::max(40.0 * 1001 / 30000, 30.0 * 1024 / 44100));
        EXPECT_EQ(v["moovposition"].number, double(file->moovPosition));
        EXPECT_EQ(v["width"].number, 640);
        EXPECT_EQ(v["height"].number, 480);
        EXPECT_EQ(v["videocodecid"].text, "avc1");
        EXPECT_EQ(v["audiocodecid"].text, "mp4a");
        EXPECT_EQ(v["avcprofile"].number, 100);
        EXPECT_EQ(v["avclevel"].number, 31);
        EXPECT_EQ(v["aacaot"].number, 2);
        EXPECT_DOUBLE_EQ(v["videoframerate"].number, 30000.0 / 1001.0);
        EXPECT_EQ(v["audiosamplerate"].number, 44100);
        EXPECT_EQ(v["audiochannels"].number, 2);
        const amf0::Value& seek = v["seekpoints"];
        ASSERT_EQ(seek.elements.size(), 2u);
        // The second sync sample is frame 30, at 30 * 1001 / 30000 = 1.001 seconds. The expected
        // value is rounded to whole milliseconds.
        EXPECT_DOUBLE_EQ(seek.elements[1]["time"].number, std::nearbyint(30.0 * 1001 / 30000 * 1000) / 1000);
        EXPECT_EQ(seek.elements[1]["offset"].number, double(file->tracks[0].syncSamples[1].offset));

        const amf0::Value& tags = v["tags"];
        ASSERT_TRUE(tags.type == amf0::Value::Object);
        ASSERT_EQ(tags["trkn"].elements.size(), 2u);
        EXPECT_EQ(tags["trkn"].elements[0].number, 3);
        EXPECT_EQ(tags["trkn"].elements[1].number, 12);
        EXPECT_EQ(tags["tmpo"].type, amf0::Value::Number);
        EXPECT_EQ(tags["tmpo"].number, 120);
        EXPECT_EQ(tags["\xC2\xA9nam"].text, "Song");
        EXPECT_EQ(tags["titl-eng"].text, "Hello");
        size_t covers = 0;
        // Members are counted by walking the list, as a lookup by name shows one value and would
        // hide a repeated key.
        for (const auto& member : tags.members)
            covers += member.first == "covr";
        if (amf3) {
            // The two cover records form one member of two byte arrays.
            EXPECT_EQ(covers, 1u);
            ASSERT_EQ(tags["covr"].elements.size(), 2u);
            EXPECT_EQ(tags["covr"].elements[0].type, amf0::Value::ByteArray);
            EXPECT_EQ(tags["covr"].elements[1].text, std::string("\xFF\xD8\x02\x02", 4));
        } else {
            EXPECT_EQ(covers, 2u);
            // AMF0 has no byte array type, so each cover stays a member of its own with the number
            // 0 in place of its bytes.
            EXPECT_EQ(tags["covr"].type, amf0::Value::Number);
            EXPECT_EQ(tags["covr"].number, 0);
        }
        ASSERT_EQ(v["chapters"].elements.size(), 1u);
        EXPECT_EQ(v["chapters"].elements[0]["time"].number, 2.0);
        EXPECT_EQ(v["chapters"].elements[0]["title"].text, "C1");

        const amf0::Value& hints = v["progressivedownloadinfo"];
        ASSERT_EQ(hints.elements.size(), 2u);
        EXPECT_EQ(hints.elements[1]["rate"].number, 48000);
        EXPECT_EQ(hints.elements[1]["initialdelay"].number, 9);

        const amf0::Value& info = v["trackinfo"];
        ASSERT_EQ(info.elements.size(), 2u);
        EXPECT_EQ(info.elements[0]["timescale"].number, 30000);
        // Counted in the track's own time scale: 40 frames of 1001 ticks, not seconds.
        EXPECT_EQ(info.elements[0]["length"].number, 40.0 * 1001);
        EXPECT_EQ(info.elements[0]["language"].text, "und");
        EXPECT_EQ(info.elements[1]["sampledescription"].elements[0]["sampletype"].text, "mp4a");
    }
}

// A text sample is a 16-bit length, the text and then its modifier boxes. The values are picked so
// that each can be told apart in the decoded object.
Bytes styledSample()
{
    Bytes s;
    put16(s, 5);
    putText(s, "Hello");
    Bytes styl;
    // One style record: characters 0 to 5, font 1, style flags 1, size 18 and a colour of four
    // bytes.
    put16(styl, 1);
    put16(styl, 0);
    put16(styl, 5);
    put16(styl, 1);
    put8(styl, 1);
    put8(styl, 18);
    put32(styl, 0xFF0000FF);
    append(s, box("styl", styl));
    append(s, box("hlit", Bytes{0, 1, 0, 3}));
    Bytes krok;
    // Times are in ticks of the track. At its scale of 600, the start of 600 and the end of 1200
    // are 1.0 and 2.0 seconds.
    put32(krok, 600);
    put16(krok, 1);
    put32(krok, 1200);
    put16(krok, 0);
    put16(krok, 2);
    append(s, box("krok", krok));
    // Characters 0 to 5, then two texts with a one-byte length each: "url" and "al".
    Bytes href = {0, 0, 0, 5, 3, 'u', 'r', 'l', 2, 'a', 'l'};
    append(s, box("href", href));
    // Signed 16-bit offsets: 0xFFFE is -2.
    append(s, box("drpo", Bytes{0xFF, 0xFE, 0, 3}));
    // 0x012C is 300 ticks, half a second at a scale of 600.
    append(s, box("dlay", Bytes{0, 0, 1, 44}));
    // An unknown box in front of the last one: the wrap flag is found only if the reader steps
    // over it by its size.
    append(s, box("zzzz", Bytes{1, 2, 3}));
    append(s, box("twrp", Bytes{1}));
    return s;
}

TEST(MetaDataTest, OnTextDataCarriesTheTextAndItsModifiers)
{
    // The time scale of 600 is what the karaoke times and the scroll delay are divided by.
    auto file = parsedMovie(buildMovie({simpleTrack(plainEntry("tx3g", 40), 2, 600)}).file);
    const Bytes sample = styledSample();
    uint32_t length = 0;
    const Decoded t = decodeOwned(file->buildTextData(0, false, sample.data(), uint32_t(sample.size()), &length),
                                  &length, false);
    EXPECT_EQ(t.name, "onTextData");
    EXPECT_EQ(t.body["trackid"].number, 0);
    EXPECT_EQ(t.body["text"].text, "Hello");
    ASSERT_EQ(t.body["style"].elements.size(), 1u);
    EXPECT_EQ(t.body["style"].elements[0]["endchar"].number, 5);
    EXPECT_EQ(t.body["style"].elements[0]["fontsize"].number, 18);
    EXPECT_EQ(t.body["style"].elements[0]["textcolor"].number, double(0xFF0000FFu));
    EXPECT_EQ(t.body["highlight"]["endchar"].number, 3);
    EXPECT_EQ(t.body["karaoke"]["starttime"].number, 1.0);
    EXPECT_EQ(t.body["karaoke"]["highlight"].elements[0]["endtime"].number, 2.0);
    EXPECT_EQ(t.body["hypertext"]["url"].text, "url");
    EXPECT_EQ(t.body["hypertext"]["alt"].text, "al");
    EXPECT_EQ(t.body["dropshadowoffsetx"].number, -2);
    EXPECT_EQ(t.body["dropshadowoffsety"].number, 3);
    EXPECT_EQ(t.body["scrolldelay"].number, 300.0 / 600);
    EXPECT_EQ(t.body["wrapflag"].number, 1);

    // Every cut of the sample stays inside it and still decodes.
    for (size_t cut = 0; cut <= sample.size(); ++cut) {
        // Cuts of 0 and 1 byte do not even hold the text length, and later ones end inside box
        // headers and records; each must still give a decodable object with its name.
        uint8_t* bytes = file->buildTextData(0, true, sample.data(), uint32_t(cut), &length);
        const Decoded partial = decodeOwned(bytes, &length, true);
        EXPECT_EQ(partial.name, "onTextData") << cut;
    }
    const Bytes empty = {0, 0};
    const Decoded e = decodeOwned(file->buildTextData(0, false, empty.data(), 2, &length), &length, false);
    // An empty text is still a member of the object, which has() can tell from one that is absent.
    ASSERT_TRUE(e.body.has("text"));
    EXPECT_EQ(e.body["text"].text, "");
    // The movie has a single track, so index 1 is out of range and no buffer is built.
    EXPECT_EQ(file->buildTextData(1, false, empty.data(), 2, &length), nullptr);
}

TEST(MetaDataTest, OnImageDataHoldsTheBytesOnlyWithAmf3)
{
    auto file = parsedMovie(buildMovie({simpleTrack(plainEntry("jpeg"), 2)}).file);
    const Bytes image = {0xFF, 0xD8, 0xFF, 0xE0, 9, 9};
    uint32_t length = 0;
    const Decoded plain =
        decodeOwned(file->buildImageData(0, false, image.data(), uint32_t(image.size()), &length), &length, false);
    EXPECT_EQ(plain.name, "onImageData");
    // Without AMF3 the track number is the only member; the image bytes are left out altogether,
    // not replaced by a number.
    ASSERT_EQ(plain.body.members.size(), 1u);
    EXPECT_EQ(plain.body["trackid"].number, 0);
    const Decoded withBytes =
        decodeOwned(file->buildImageData(0, true, image.data(), uint32_t(image.size()), &length), &length, true);
    EXPECT_EQ(withBytes.body["data"].type, amf0::Value::ByteArray);
    EXPECT_EQ(withBytes.body["data"].text, std::string(image.begin(), image.end()));
    EXPECT_EQ(file->buildImageData(5, true, image.data(), 1, &length), nullptr);
}

}  // namespace
