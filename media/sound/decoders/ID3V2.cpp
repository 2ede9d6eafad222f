/*
 * Reads an ID3v2 tag in place and hands out its text, comment and link frames one by one as UTF-8.
 * parseHeader comes first: it binds the bytes and sets the version, the tag's end and the read
 * position. Each nextFrame call then moves that position on, passing over frames it cannot use,
 * and decodes the next usable one into a shared text buffer. The read helpers also share lastByte,
 * which lets them undo unsynchronisation (a 0x00 inserted after 0xFF) across separate reads.
 */
#include "media/sound/decoders/ID3V2.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace {

// Frame kinds: bits 0x01 and 0x02 decode as text, 0x04 a description comes
// first and the value follows, 0x08 or 0x10 an encoding byte starts the
// data, 0x10 with 0x04 the value is ISO-8859-1 whatever the encoding says.
constexpr int kKindText = 0x01;
constexpr int kKindDescribed = 0x04;
constexpr int kKindEncoded = 0x08;
constexpr int kKindUrl = 0x10;

// Answers 0 for a frame that is not handed out. TIT2 gives 0x0B, while TXXX gives 0x0F because a
// description precedes its value.
int frameKind(const char* id)
{
    int kind = 0;
    if (id[0] == 'T')
        kind = 0x0B;
    else if (id[0] == 'W')
        kind = 0x13;
    else if (std::memcmp(id, "COMM", 4) == 0)
        kind = 0x0F;
    if (kind != 0 && id[1] == 'X' && id[2] == 'X' && id[3] == 'X')
        kind |= kKindDescribed;
    return kind;
}

// Version 2.4 format flags.
constexpr uint32_t kV4Unsynchronised = 0x02;
constexpr uint32_t kV4Grouped = 0x40;
constexpr uint32_t kV4Encrypted = 0x04;
constexpr uint32_t kV4Compressed = 0x08;
constexpr uint32_t kV4LengthIndicator = 0x01;
// Tested against the whole 16-bit flag word, status byte above format byte. The low 0xB0 is what
// remains when the five format flags above, 0x4F together, are taken out.
constexpr uint32_t kV4UnknownFlags = 0x8FB0;
// Version 2.3 format flags.
constexpr uint32_t kV3Compressed = 0x80;
constexpr uint32_t kV3Encrypted = 0x40;
constexpr uint32_t kV3Grouped = 0x20;
constexpr uint32_t kV3UnknownFlags = 0xFFFF1F1F;

// Header flags.
constexpr uint8_t kTagUnsynchronised = 0x80;
constexpr uint8_t kTagExtendedHeader = 0x40;
constexpr uint8_t kTagFooter = 0x10;

} // namespace

ID3V2::ID3V2() = default;
ID3V2::~ID3V2() = default;

int32_t ID3V2::readLimit() const
{
    // end may lie beyond the bytes given, so both bounds are needed.
    return std::min(end, length);
}

// Answers false for an inserted 0x00 that must be dropped. Clearing lastByte then lets a second
// zero through: FF 00 00 becomes FF 00.
bool ID3V2::keepsByte(uint8_t byte)
{
    if (lastByte == 0xFF && byte == 0x00) {
        lastByte = 0;
        return false;
    }
    lastByte = byte;
    return true;
}

// Needed before a raw read, which does not drop bytes itself: if the last kept byte was 0xFF, its
// inserted zero may still be waiting at pos.
void ID3V2::dropInsertedByte()
{
    if (lastByte == 0xFF && pos < readLimit() && data[pos] == 0x00) {
        ++pos;
        lastByte = 0;
    }
}

// Here count is in stored bytes. Reading FF 00 E0 with count 3 and unsynchronised set moves pos by
// 3 but answers 2, the bytes kept. A null destination only passes over the bytes.
int32_t ID3V2::readBytes(int32_t count, uint8_t* destination, bool unsynchronised)
{
    const int32_t limit = readLimit();
    const int32_t available = std::max(0, std::min(count, limit - pos));
    if (!unsynchronised) {
        lastByte = 0;
        if (destination && available > 0)
            std::memcpy(destination, data + pos, size_t(available));
        pos += available;
        return available;
    }
    int32_t stored = 0;
    const int32_t stop = pos + available;
    while (pos < stop) {
        const uint8_t byte = data[pos++];
        if (!keepsByte(byte))
            continue;
        if (destination)
            destination[stored] = byte;
        ++stored;
    }
    return stored;
}

// Here count is in kept bytes, so pos may move further than the answer: two bytes kept from FF 00
// E0 move it by 3. With count 1 it stops after FF, and lastByte remembers that the zero is still
// to be dropped.
int32_t ID3V2::readKept(int32_t count, uint8_t* destination)
{
    const int32_t limit = readLimit();
    int32_t kept = 0;
    while (kept < count && pos < limit) {
        const uint8_t* from = data + pos;
        // Runs without 0xFF are copied whole.
        const int32_t run = std::min(count - kept, limit - pos);
        // After a 0xFF the next byte must go through keepsByte, so the run is forced to length 0.
        const void* ff = lastByte == 0xFF ? from : std::memchr(from, 0xFF, size_t(run));
        const int32_t plain = ff ? int32_t(static_cast<const uint8_t*>(ff) - from) : run;
        if (plain > 0) {
            if (destination)
                std::memcpy(destination + kept, from, size_t(plain));
            kept += plain;
            pos += plain;
            lastByte = from[plain - 1];
            continue;
        }
        const uint8_t byte = data[pos++];
        if (!keepsByte(byte))
            continue;
        if (destination)
            destination[kept] = byte;
        ++kept;
    }
    return kept;
}

uint32_t ID3V2::readInt(int32_t count, bool unsynchronised)
{
    uint8_t bytes[4] = {};
    count = std::clamp(count, 0, 4);
    int32_t got = 0;
    if (unsynchronised) {
        dropInsertedByte();
        got = readKept(count, bytes);
    } else {
        got = readBytes(count, bytes, false);
    }
    uint32_t value = 0;
    // Big-endian. When the data ends early, only the bytes actually read make up the value.
    for (int32_t i = 0; i < got; ++i)
        value = value << 8 | bytes[i];
    return value;
}

uint32_t ID3V2::readSyncsafe(int32_t count)
{
    dropInsertedByte();
    uint8_t bytes[4] = {};
    const int32_t got = readBytes(std::clamp(count, 0, 4), bytes, false);
    uint32_t value = 0;
    // Each byte carries seven bits: 00 00 02 01 gives 2 * 128 + 1 = 257. Four bytes stay below
    // 2^28, so adding the header size in parseHeader cannot overflow.
    for (int32_t i = 0; i < got; ++i)
        value = value << 7 | (bytes[i] & 0x7F);
    return value;
}

int32_t ID3V2::parseHeader(const uint8_t* bytes, int32_t byteLength)
{
    data = bytes;
    length = byteLength;
    end = -1;
    pos = 0;
    version = 4;
    lastByte = 0;
    if (byteLength < kHeaderSize || std::memcmp(bytes, "ID3", 3) != 0)
        return -1;
    pos = 3;
    // readBytes stops at end, so a provisional end covering just the header is needed until the
    // real size is known.
    end = kHeaderSize;
    uint8_t major = 0;
    readBytes(1, &major, false);
    if (major < 2 || major > 4)
        return -1;
    version = major;
    readBytes(1, nullptr, false);
    uint8_t flags = 0;
    readBytes(1, &flags, false);
    if ((flags & ~(kTagUnsynchronised | kTagExtendedHeader | kTagFooter)) != 0)
        return -1;
    end = int32_t(readSyncsafe(4)) + kHeaderSize;
    // The answer 0 tells a tag that reaches beyond the bytes given from -1, no usable tag.
    if (end > length)
        return 0;
    unsync = (flags & kTagUnsynchronised) ? 1 : 0;
    if (flags & kTagExtendedHeader) {
        if (version == 4) {
            // In version 2.4 the size includes its own four bytes, in 2.3 it does not: a size of 6
            // passes 2 more bytes here, but 6 in the other branch.
            const int64_t size = readSyncsafe(4);
            readBytes(int32_t(std::max<int64_t>(0, size - 4)), nullptr, false);
        } else {
            const uint32_t size = readInt(4, unsync != 0);
            readKept(int32_t(std::min<uint32_t>(size, 0x7FFFFFFF)), nullptr);
        }
    }
    return end;
}

// Replaces m_frame with its inflated content. On false the caller must not use the frame.
bool ID3V2::inflateFrame(int64_t declared)
{
    const int64_t stored = int64_t(m_frame.size());
    // The declared size comes from the tag, so it is checked against the stored size and a fixed
    // cap before any memory is taken for it.
    if (declared <= 0 || declared > stored * kMaxInflateRatio || declared > kMaxBufferSize)
        return false;
    m_inflated.resize(size_t(declared));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = m_frame.data();
    stream.avail_in = uInt(stored);
    stream.next_out = m_inflated.data();
    stream.avail_out = uInt(declared);
    const int status = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    // The output must fill the declared size exactly; a stream that ends early or does not finish
    // is refused.
    if (status != Z_STREAM_END || int64_t(produced) != declared)
        return false;
    m_frame.swap(m_inflated);
    return true;
}

bool ID3V2::ensureTextCapacity(size_t dataBytes)
{
    // Six output bytes per input byte plus two is the most any encoding
    // needs; in 64 bits, since frame sizes reach 2^28.
    const int64_t need = int64_t(dataBytes) * 6 + 2;
    if (need > kMaxBufferSize)
        return false;
    if (textCapacity < need) {
        auto grown = std::make_unique<char[]>(size_t(need));
        // The old text is carried over because a frame with nothing to decode can leave it as its
        // value; see the contentVersion test in nextFrame.
        if (text && textCapacity > 0)
            std::memcpy(grown.get(), text.get(), size_t(textCapacity));
        else
            grown[0] = 0;
        text = std::move(grown);
        textCapacity = int32_t(need);
    }
    return true;
}

// Answers false at the end of the tag or at a frame it cannot read past. The pointers given out
// refer to this object's own buffers, so they hold only until the next call.
bool ID3V2::nextFrame(const char** id, const char** value, int32_t contentVersion)
{
    if (version == 2 || end < 0)
        return false;
    while (pos < end && pos < length) {
        uint32_t frameTag = readInt(4, false);
        // A zero tag is padding, which ends the frames.
        if (frameTag == 0)
            return false;
        int64_t size = version == 4 ? readSyncsafe(4) : readInt(4, unsync != 0);
        if (size > int64_t(end) - pos)
            return false;
        const uint32_t flags = readInt(2, version == 3 && unsync != 0);
        const uint32_t format = flags & 0xFF;
        bool frameUnsync = unsync != 0;
        bool decodable = true;
        bool compressed = false;
        int64_t declared = 0;
        if (version == 4) {
            if (format & kV4Unsynchronised)
                frameUnsync = true;
            // The extra fields are part of the frame's size, so each one read is taken off to
            // leave the size of the content alone.
            if (format & kV4Grouped)
                size -= readBytes(1, nullptr, false);
            if (format & kV4Encrypted) {
                size -= readBytes(1, nullptr, false);
                decodable = false;
            } else {
                decodable = (flags & kV4UnknownFlags) == 0;
            }
            if (format & kV4LengthIndicator) {
                const int32_t before = pos;
                declared = readSyncsafe(4);
                size -= pos - before;
            }
            // Without a length indicator declared stays 0, and inflateFrame then refuses the
            // compressed frame.
            compressed = (format & kV4Compressed) != 0;
        } else {
            const bool headerUnsync = unsync != 0;
            const int32_t before = pos;
            if (format & kV3Compressed) {
                declared = readInt(4, headerUnsync);
                compressed = true;
            }
            if (format & kV3Encrypted) {
                readInt(1, headerUnsync);
                decodable = false;
            } else {
                decodable = (flags & kV3UnknownFlags) == 0;
            }
            if (format & kV3Grouped)
                readInt(1, headerUnsync);
            // The extras count as kept bytes: their number, not the stored one.
            const int32_t extras = ((format & kV3Compressed) ? 4 : 0) + ((format & kV3Encrypted) ? 1 : 0)
                                   + ((format & kV3Grouped) ? 1 : 0);
            size -= headerUnsync ? extras : pos - before;
        }
        // Extras larger than the frame: the frame header is broken.
        if (size < 0)
            return false;
        char frameName[5] = {char(frameTag >> 24), char(frameTag >> 16), char(frameTag >> 8), char(frameTag), 0};
        const int kind = decodable ? frameKind(frameName) : 0;
        const int32_t frameSize = int32_t(size);
        // Version 2.4 counts stored bytes, 2.3 under tag unsynchronisation
        // counts the bytes kept after the drop.
        const bool countsKept = version == 3 && frameUnsync;
        // The content still has to be passed over, in the same unit its size is counted in, or the
        // next frame header would be read from the wrong place.
        if (!decodable || !(kind & kKindText) || frameSize == 0) {
            if (countsKept)
                readKept(frameSize, nullptr);
            else
                readBytes(frameSize, nullptr, frameUnsync);
            continue;
        }
        std::memcpy(frameId, frameName, sizeof frameName);
        // A frame cut by the end of the data given is not read.
        if (!countsKept && int64_t(pos) + frameSize > length)
            return false;
        m_frame.resize(size_t(frameSize));
        int32_t got = countsKept ? readKept(frameSize, m_frame.data())
                                 : readBytes(frameSize, m_frame.data(), frameUnsync);
        if (countsKept && got < frameSize)
            return false;
        m_frame.resize(size_t(got));
        if (compressed && !inflateFrame(declared))
            return false;
        const uint8_t* from = m_frame.data();
        const uint8_t* to = from + m_frame.size();
        int32_t encoding = 0;
        if (kind & (kKindEncoded | kKindUrl)) {
            encoding = from < to ? *from++ : 0;
            // A comment has a three-byte language code between the encoding byte and the
            // description.
            if (std::memcmp(frameName, "COMM", 4) == 0)
                from += std::min<ptrdiff_t>(3, to - from);
            if (encoding > 3)
                continue;
        }
        if (!ensureTextCapacity(m_frame.size()))
            return false;
        // decodeText writes nothing for an empty range. Above content version 8 such a frame
        // therefore gives an empty string; otherwise the text of an earlier frame stays.
        if (contentVersion > 8)
            text[0] = 0;
        const uint8_t* after = decodeText(text.get(), from, to, encoding);
        // The value is decoded over the description. If nothing follows the description, that text
        // remains as the value.
        if (kind & kKindDescribed)
            decodeText(text.get(), after, to, (kind & kKindUrl) ? 0 : encoding);
        *id = frameId;
        *value = text.get();
        return true;
    }
    return false;
}

// Writes one UTF-16 unit as UTF-8 and answers the new end of the output. A high surrogate writes
// nothing and waits for the next call: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600, written as F0 9F 98 80. A low surrogate without a partner is encoded like any other
// unit.
char* ID3V2::utf8Encode(uint32_t unit, char* output)
{
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pendingHighSurrogate = uint16_t(unit);
        return output;
    }
    uint32_t code = unit;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (pendingHighSurrogate != 0) {
            code = 0x10000 + ((uint32_t(pendingHighSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
            pendingHighSurrogate = 0;
        }
    } else if (pendingHighSurrogate != 0) {
        // An unpaired high surrogate takes the character after it with it.
        pendingHighSurrogate = 0;
        return output;
    }
    auto* out = reinterpret_cast<unsigned char*>(output);
    if (code < 0x80) {
        *out++ = uint8_t(code);
        return reinterpret_cast<char*>(out);
    }
    // trail counts the continuation bytes of six bits each; the lead byte takes the bits above
    // them. 0xE9 has one: C0 | 3 and 80 | 0x29, that is C3 A9.
    int trail = 0;
    unsigned char lead = 0;
    if (code < 0x800) {
        trail = 1;
        lead = 0xC0;
    } else if (code < 0x10000) {
        trail = 2;
        lead = 0xE0;
    } else if (code < 0x200000) {
        trail = 3;
        lead = 0xF0;
    } else if (code < 0x4000000) {
        trail = 4;
        lead = 0xF8;
    } else {
        trail = 5;
        lead = 0xFC;
    }
    *out++ = uint8_t(lead | (code >> (6 * trail)));
    for (int i = trail - 1; i >= 0; --i)
        *out++ = uint8_t(0x80 | ((code >> (6 * i)) & 0x3F));
    return reinterpret_cast<char*>(out);
}

// Decodes one string, ends it with a zero and answers where the next one starts: just after the
// terminator, or to when there is none. Encoding 3 is copied byte by byte, 0 is widened through
// utf8Encode, and the others are read as 16-bit units, where an odd last byte is ignored.
const uint8_t* ID3V2::decodeText(char* output, const uint8_t* from, const uint8_t* to, int32_t encoding)
{
    if (from >= to)
        return to;
    // A high surrogate left at the end of an earlier string would otherwise swallow this string's
    // first character.
    pendingHighSurrogate = 0;
    char* out = output;
    if (encoding == 0 || encoding == 3) {
        while (from < to) {
            const uint8_t byte = *from++;
            if (byte == 0) {
                *out = 0;
                return from;
            }
            if (encoding == 3 || byte < 0x80)
                *out++ = char(byte);
            else
                out = utf8Encode(byte, out);
        }
        *out = 0;
        return to;
    }
    bool littleEndian = false;
    bool first = encoding == 1;
    while (to - from >= 2) {
        uint32_t unit = littleEndian ? uint32_t(from[1]) << 8 | from[0] : uint32_t(from[0]) << 8 | from[1];
        from += 2;
        if (first) {
            first = false;
            // The first unit is read big-endian, so the bytes FF FE appear as 0xFFFE and switch
            // the rest to little-endian; 41 00 then reads as 0x0041.
            if (unit == 0xFFFE) {
                littleEndian = true;
                continue;
            }
            if (unit == 0xFFFF)
                continue;
        }
        // The terminator ends the string even after an unpaired surrogate.
        if (unit == 0) {
            pendingHighSurrogate = 0;
            *out = 0;
            return from;
        }
        out = utf8Encode(unit, out);
    }
    *out = 0;
    return to;
}

void trimTrailingSpaces(char* text)
{
    size_t n = std::strlen(text);
    // The test of n comes first, so a string of blanks alone ends up empty without a read before
    // its start.
    while (n > 0 && (text[n - 1] == '\t' || text[n - 1] == ' ' || text[n - 1] == '\n' || text[n - 1] == '\r'))
        --n;
    text[n] = 0;
}
