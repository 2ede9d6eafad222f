// The metadata objects a stream's script receives for an MP4 file:
// "onMetaData", "onTextData" and "onImageData", written as AMF0 bodies.
#include "media/streams/files/MP4File.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Big-endian fields of a timed-text sample; a field that does not fit
// reads the bytes that remain.
struct SampleReader {
    const uint8_t* bytes;
    // Both positions count from the start of bytes, so a reader made for one box of a sample stops
    // at that box's end. at may start beyond end, as for a box shorter than its own header; every
    // read then gives 0.
    uint32_t end;
    uint32_t at;

    // Reads up to n bytes, most significant first, and moves at along. With only 0x12 0x34 left,
    // u(4) gives 0x1234, and with nothing left it gives 0, so callers need no check of their own.
    // n must not exceed 8, the width of the result.
    uint64_t u(uint32_t n)
    {
        uint64_t value = 0;
        for (uint32_t i = 0; i < n && at < end; ++i)
            value = (value << 8) | bytes[at++];
        return value;
    }
};

}  // namespace

// Writes facts about the whole movie first, then tags, chapters, download hints and a record for
// each track. The helpers append to the buffer that beginBuffer opens, so the order of calls is
// the order of the bytes, and each object or array of named entries needs its own endObject. For
// amf3 the body is still AMF0 with one zero byte ahead; only binary tags are written differently.
uint8_t* MP4File::buildMetaData(bool amf3, uint32_t* outLength)
{
    beginBuffer();
    if (amf3)
        writeByte(0x00);
    beginNamedObject("onMetaData");

    // Tracks count in their own time scales, so durations are compared in seconds: 900000 units at
    // 90000 per second are 10 s and win over 432000 at 48000, which are 9 s. A track without a
    // time scale is passed over, as it would divide by zero.
    double longest = 0;
    for (uint32_t t = 0; t < trackCount; ++t) {
        const Track& track = tracks[t];
        if (track.usable() && track.timescale)
            longest = std::max(longest, double(track.duration) / track.timescale);
    }
    writeNumberProperty("duration", longest);
    writeNumberProperty("moovposition", double(moovPosition));

    for (uint32_t t = 0; t < trackCount; ++t) {
        const Track& track = tracks[t];
        if (!track.usable() || track.descriptionCount == 0)
            continue;
        // Only the first description speaks for a track here. Non-zero width and height make it
        // video; failing that, a sample rate makes it audio.
        const SampleDescription& d = track.descriptions[0];
        if (d.width != 0 && d.height != 0) {
            writeNumberProperty("width", d.width);
            writeNumberProperty("height", d.height);
            writeStringProperty("videocodecid", fourCCToText(d.format).text);
        } else if (d.sampleRate > 0) {
            writeStringProperty("audiocodecid", fourCCToText(d.format).text);
        }
    }
    if (avcSeen) {
        writeNumberProperty("avcprofile", avcProfile);
        writeNumberProperty("avclevel", avcLevel);
    }
    if (aacSeen)
        writeNumberProperty("aacaot", aacObjectType);

    for (uint32_t t = 0; t < trackCount; ++t) {
        const Track& track = tracks[t];
        if (!track.usable())
            continue;
        if (track.isVideo) {
            const double delta = track.timeToSampleCount ? track.timeToSample[0].delta : 0;
            writeNumberProperty("videoframerate", double(track.timescale) / delta);
            if (track.syncCount != 0) {
                // countMessages fills in the time and offset of the sync records, so it has to run
                // before this. The byte after a key is the AMF0 type of the value: 0x0A opens a
                // strict array, which has a count and no end marker, and 0x03 opens an object,
                // which endObject closes.
                writeKey("seekpoints");
                writeByte(0x0A);
                writeU32(track.syncCount);
                for (uint32_t i = 0; i < track.syncCount; ++i) {
                    const SyncRecord& sync = track.syncSamples[i];
                    writeByte(0x03);
                    // Rounded to whole milliseconds and then given in seconds: 1001 units at 30000
                    // per second are 33.37 ms and become 0.033.
                    const double ms = track.timescale ? double(sync.time) / track.timescale * 1000.0 : 0.0;
                    writeNumberProperty("time", std::nearbyint(ms) / 1000.0);
                    writeNumberProperty("offset", double(sync.offset));
                    endObject();
                }
            }
        } else if (track.isAudio && track.descriptionCount != 0) {
            writeNumberProperty("audiosamplerate", track.descriptions[0].sampleRate);
            writeNumberProperty("audiochannels", track.descriptions[0].channels);
        }
    }

    if (tagCount > 0) {
        writeKey("tags");
        // 0x08 is the AMF0 array with named entries. It is closed by an end marker, so its count
        // may exceed the entries that follow when tags are left out or grouped below.
        writeByte(0x08);
        writeU32(tagCount);
        for (uint32_t i = 0; i < tagCount; ++i) {
            const Tag& tag = tags[i];
            std::string key = fourCCToText(tag.key).text;
            // An empty key would end the array: such a tag is left out.
            if (key.empty())
                continue;
            // The suffix keeps the same tag in two languages under separate keys.
            if (tag.language != 0) {
                key += "-";
                key += decodeLanguage(tag.language).text;
            }
            writeKey(key.c_str());
            switch (tag.dataType) {
            case 0:
            case 21:
                // A single value becomes a plain number; any other count, zero included, becomes
                // an array.
                if (tag.valueCount == 1) {
                    writeByte(0x00);
                    writeDouble(tag.values[0]);
                } else {
                    writeByte(0x0A);
                    writeU32(tag.valueCount);
                    for (uint32_t v = 0; v < tag.valueCount; ++v) {
                        writeByte(0x00);
                        writeDouble(tag.values[v]);
                    }
                }
                break;
            case 1:
                writeByte(0x02);
                // The stored text includes its closing NUL, which is not sent. An empty vector has
                // none to take off, and size() - 1 would wrap round.
                writeString(tag.text.empty() ? "" : tag.text.data(), tag.text.empty() ? 0 : tag.text.size() - 1,
                            false);
                break;
            case 13:
            case 14:
                // AMF0 has no byte array type, so the bytes go out only in the amf3 form.
                // Neighbouring tags of the same key and type share one array under the key of the
                // first: for tags 4, 5 and 6, last becomes 6, the count is 3 and the loop goes on
                // at 7.
                if (amf3) {
                    uint32_t last = i;
                    while (last + 1 < tagCount && tags[last + 1].key == tag.key &&
                           tags[last + 1].dataType == tag.dataType)
                        ++last;
                    writeByte(0x0A);
                    writeU32(last - i + 1);
                    for (uint32_t j = i; j <= last; ++j)
                        writeAmf3ByteArray(tags[j].binaryData.data(), tags[j].binaryLength);
                    i = last;
                } else {
                    // The key is already written, so a value has to follow; 0 holds the place, as
                    // it does for other data types below.
                    writeByte(0x00);
                    writeDouble(0);
                }
                break;
            default:
                writeByte(0x00);
                writeDouble(0);
                break;
            }
        }
        endObject();
    }

    if (chapterCount != 0) {
        writeKey("chapters");
        writeByte(0x0A);
        writeU32(chapterCount);
        for (uint32_t i = 0; i < chapterCount; ++i) {
            writeByte(0x03);
            writeNumberProperty("time", movieTimescale ? double(chapters[i].startTime) / movieTimescale : 0.0);
            // A title may fill all 256 bytes without a NUL, so the copy has one byte more for it.
            // Font names below are handled the same way.
            char title[257];
            std::memcpy(title, chapters[i].title, 256);
            title[256] = 0;
            writeStringProperty("title", title);
            endObject();
        }
    }
    if (pdinCount != 0) {
        writeKey("progressivedownloadinfo");
        writeByte(0x0A);
        writeU32(pdinCount);
        for (uint32_t i = 0; i < pdinCount; ++i) {
            writeByte(0x03);
            writeNumberProperty("rate", pdinEntries[i].rate);
            writeNumberProperty("initialdelay", pdinEntries[i].initialDelay);
            endObject();
        }
    }

    // Usable or not, every track is listed, so a position in this array matches the trackid in
    // "onTextData" and "onImageData". The length stays in the track's own units and must be
    // divided by timescale to give seconds.
    writeKey("trackinfo");
    writeByte(0x0A);
    writeU32(trackCount);
    for (uint32_t t = 0; t < trackCount; ++t) {
        const Track& track = tracks[t];
        writeByte(0x03);
        writeNumberProperty("length", double(track.duration));
        writeNumberProperty("timescale", track.timescale);
        if (track.language != 0)
            writeStringProperty("language", decodeLanguage(track.language).text);
        writeKey("sampledescription");
        writeByte(0x0A);
        writeU32(track.descriptionCount);
        for (uint32_t i = 0; i < track.descriptionCount; ++i) {
            const SampleDescription& d = track.descriptions[i];
            writeByte(0x03);
            writeStringProperty("sampletype", fourCCToText(d.format).text);
            // Layout and style are written for usable text tracks only; other descriptions carry
            // just their sampletype.
            if (track.usable() && track.isText) {
                writeNumberProperty("displayflags", d.displayFlags);
                writeNumberProperty("horizontaljustification", d.horizontalJustification);
                writeNumberProperty("verticaljustification", d.verticalJustification);
                writeNumberProperty("backgroundcolor", d.backgroundColor);
                writeKey("defaulttextbox");
                writeByte(0x03);
                writeNumberProperty("top", d.top);
                writeNumberProperty("left", d.left);
                writeNumberProperty("bottom", d.bottom);
                writeNumberProperty("right", d.right);
                endObject();
                writeKey("defaultstyle");
                writeByte(0x03);
                writeNumberProperty("startchar", d.startChar);
                writeNumberProperty("endchar", d.endChar);
                writeNumberProperty("fontid", d.fontId);
                writeNumberProperty("facestyleflags", d.faceStyleFlags);
                writeNumberProperty("fontsize", d.fontSize);
                writeNumberProperty("textcolor", d.textColor);
                endObject();
                if (d.fontCount > 0) {
                    writeKey("fonttable");
                    writeByte(0x0A);
                    writeU32(d.fontCount);
                    for (uint32_t f = 0; f < d.fontCount; ++f) {
                        writeByte(0x03);
                        writeNumberProperty("fontid", d.fonts[f].fontId);
                        char name[257];
                        std::memcpy(name, d.fonts[f].name, 256);
                        name[256] = 0;
                        writeStringProperty("fontname", name);
                        endObject();
                    }
                }
            }
            endObject();
        }
        endObject();
    }
    endObject();
    return takeBuffer(outLength);
}

// A sample holds a two-byte length, the text and then optional modifier boxes. The boxes become
// properties beside the text, which is why the object stays open until writeTextModifiers returns.
uint8_t* MP4File::buildTextData(uint32_t track, bool amf3, const uint8_t* sample, uint32_t sampleLength,
                                uint32_t* outLength)
{
    *outLength = 0;
    if (track >= trackCount)
        return nullptr;
    const uint32_t timescale = tracks[std::min<uint32_t>(track, kMaxTracks - 1)].timescale;
    beginBuffer();
    if (amf3)
        writeByte(0x00);
    beginNamedObject("onTextData");
    writeNumberProperty("trackid", track);
    SampleReader r{sample, sample ? sampleLength : 0, 0};
    // The declared length is read before what is left is measured (the
    // two in one call would be evaluated in either order).
    const uint64_t declared = r.u(2);
    // A length beyond the sample is cut: a 10-byte sample that declares 20 gives 8 bytes of text.
    // This also keeps at from passing end, which writeTextModifiers relies on.
    const uint32_t textLength = uint32_t(std::min<uint64_t>(declared, r.end - r.at));
    std::string text(reinterpret_cast<const char*>(sample ? sample + r.at : nullptr), textLength);
    text = text.c_str();  // the text ends at its first NUL
    // Moves over the whole text, not just the part before a NUL, because the boxes begin behind
    // it.
    r.at += textLength;
    writeStringProperty("text", text.c_str());
    writeTextModifiers(sample, r.end, r.at, timescale);
    endObject();
    return takeBuffer(outLength);
}

// Adds each known box to the object the caller has open and steps over unknown ones. at must not
// exceed sampleLength, since the loop test subtracts unsigned values; the loop keeps to this by
// cutting each box at the sample's end.
void MP4File::writeTextModifiers(const uint8_t* sample, uint32_t sampleLength, uint32_t at, uint32_t timescale)
{
    const double scale = timescale ? double(timescale) : 1.0;
    while (sampleLength - at >= 8) {
        SampleReader box{sample, sampleLength, at};
        uint64_t size = box.u(4);
        const uint32_t type = uint32_t(box.u(4));
        if (size == 0)
            break;
        // Size 1 means that a 64-bit size follows the type. Reading it moves box.at, so the
        // payload reader below starts in the right place for both forms.
        if (size == 1)
            size = box.u(8);
        // A huge 64-bit size can make this sum wrap round. The test below ends the walk when the
        // box end is not beyond at, so every turn moves forward.
        const uint64_t boxEnd = std::min<uint64_t>(uint64_t(at) + size, sampleLength);
        if (boxEnd <= at)
            break;
        // The size includes the header, so a size below 8 puts r.end before r.at. The cases below
        // therefore measure the room left from the smaller of the two, which keeps the subtraction
        // from wrapping.
        SampleReader r{sample, uint32_t(boxEnd), box.at};
        switch (type) {
        case fourCC("styl"): {
            writeKey("style");
            writeByte(0x0A);
            const uint32_t count = uint32_t(r.u(2));
            // Each record takes 12 bytes: a count beyond the box is cut.
            const uint32_t kept = std::min<uint32_t>(count, (r.end - std::min(r.at, r.end)) / 12);
            // A strict array must hold exactly as many elements as it announces, so the cut count
            // is written. A 34-byte box has 24 bytes behind its header and count: room for 2
            // records, even if it declares 5.
            writeU32(kept);
            for (uint32_t i = 0; i < kept; ++i) {
                writeByte(0x03);
                writeNumberProperty("startchar", double(r.u(2)));
                writeNumberProperty("endchar", double(r.u(2)));
                writeNumberProperty("fontid", double(r.u(2)));
                writeNumberProperty("facestyleflags", double(r.u(1)));
                writeNumberProperty("fontsize", double(r.u(1)));
                writeNumberProperty("textcolor", double(r.u(4)));
                endObject();
            }
            break;
        }
        case fourCC("hlit"):
        case fourCC("blnk"):
            writeKey(type == fourCC("hlit") ? "highlight" : "blink");
            writeByte(0x03);
            writeNumberProperty("startchar", double(r.u(2)));
            writeNumberProperty("endchar", double(r.u(2)));
            endObject();
            break;
        case fourCC("hclr"):
            writeNumberProperty("highlightcolor", double(r.u(4)));
            break;
        case fourCC("krok"): {
            writeKey("karaoke");
            writeByte(0x03);
            writeNumberProperty("starttime", double(r.u(4)) / scale);
            const uint32_t count = uint32_t(r.u(2));
            const uint32_t kept = std::min<uint32_t>(count, (r.end - std::min(r.at, r.end)) / 8);
            // A record here takes 8 bytes: a four-byte end time and two character positions of two
            // bytes each.
            writeKey("highlight");
            writeByte(0x0A);
            writeU32(kept);
            for (uint32_t i = 0; i < kept; ++i) {
                writeByte(0x03);
                writeNumberProperty("endtime", double(r.u(4)) / scale);
                writeNumberProperty("startchar", double(r.u(2)));
                writeNumberProperty("endchar", double(r.u(2)));
                endObject();
            }
            endObject();
            break;
        }
        case fourCC("dlay"):
            writeNumberProperty("scrolldelay", double(r.u(4)) / scale);
            break;
        case fourCC("href"): {
            writeKey("hypertext");
            writeByte(0x03);
            writeNumberProperty("startchar", double(r.u(2)));
            writeNumberProperty("endchar", double(r.u(2)));
            // Each string is a length byte and its characters. The length is at most 255, so the
            // zeroed buffer keeps a closing NUL, and moving at finds the start of the second
            // string.
            for (const char* name : {"url", "alt"}) {
                char text[256] = {};
                const uint64_t declared = r.u(1);
                const uint32_t count = uint32_t(std::min<uint64_t>(declared, r.end - std::min(r.at, r.end)));
                std::memcpy(text, sample + std::min(r.at, r.end), count);
                r.at += count;
                writeStringProperty(name, text);
            }
            endObject();
            break;
        }
        case fourCC("tbox"):
            writeKey("textbox");
            writeByte(0x03);
            writeNumberProperty("top", double(r.u(2)));
            writeNumberProperty("left", double(r.u(2)));
            writeNumberProperty("bottom", double(r.u(2)));
            writeNumberProperty("right", double(r.u(2)));
            endObject();
            break;
        case fourCC("twrp"):
            writeNumberProperty("wrapflag", double(r.u(1)));
            break;
        case fourCC("drpo"):
            // The offsets are signed: 0xFFFE becomes -2 by way of int16_t.
            writeNumberProperty("dropshadowoffsetx", double(int16_t(uint16_t(r.u(2)))));
            writeNumberProperty("dropshadowoffsety", double(int16_t(uint16_t(r.u(2)))));
            break;
        case fourCC("drpt"):
            writeNumberProperty("dropshadowalpha", double(r.u(2)));
            break;
        default:
            break;
        }
        // Goes to the end of the box however much of it was read, so surplus payload does no harm.
        at = uint32_t(boxEnd);
    }
}

// The image bytes go out only in the amf3 form; otherwise the object just names the track.
uint8_t* MP4File::buildImageData(uint32_t track, bool amf3, const uint8_t* sample, uint32_t sampleLength,
                                 uint32_t* outLength)
{
    *outLength = 0;
    if (track >= trackCount)
        return nullptr;
    beginBuffer();
    if (amf3)
        writeByte(0x00);
    beginNamedObject("onImageData");
    writeNumberProperty("trackid", track);
    if (amf3) {
        writeKey("data");
        writeAmf3ByteArray(sample, sample ? sampleLength : 0);
    }
    endObject();
    return takeBuffer(outLength);
}
