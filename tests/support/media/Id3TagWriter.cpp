/*
 * Builds ID3v2 tags in memory, from a spec the caller fills in or from random draws. Text goes
 * through encodeId3Text into a frame's payload; writeId3Tag then compresses and unsynchronises as
 * the flags ask, puts a header before each frame, and writes the tag header last, when the body
 * size is known. generateId3Tag drives the same path and keeps a UTF-8 copy of each value to
 * compare a reader's result with. A wrong version, id length or encoding number throws
 * std::invalid_argument.
 */
#include "tests/support/media/Id3TagWriter.h"

#include <stdexcept>

#include <zlib.h>

namespace mediatest {
namespace {

// Appends exactly four bytes, high group first. The syncsafe form puts 7 bits in each byte, so
// none can be 0xFF, and drops bits above the 28th. 300 is 00 00 01 2C plain and 00 00 02 2C
// syncsafe (2 × 128 + 44).
void putBigEndian(std::vector<uint8_t>& out, uint32_t value, bool syncsafe)
{
    const int shift = syncsafe ? 7 : 8;
    const uint32_t mask = syncsafe ? 0x7F : 0xFF;
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t((value >> (shift * i)) & mask));
}

std::vector<uint8_t> deflateBytes(const std::vector<uint8_t>& bytes)
{
    // compressBound gives the worst-case length; compress2 overwrites size with the length it
    // used, and the vector is cut to that.
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib compress2 failed");
    out.resize(size);
    return out;
}

void putUtf16(std::vector<uint8_t>& out, char32_t c, bool littleEndian)
{
    auto unit = [&](uint32_t u) {
        if (littleEndian) {
            out.push_back(uint8_t(u));
            out.push_back(uint8_t(u >> 8));
        } else {
            out.push_back(uint8_t(u >> 8));
            out.push_back(uint8_t(u));
        }
    };
    // Code points from 0x10000 up become a surrogate pair: the high 10 bits of the offset, then
    // the low 10. U+1F600 has the offset 0xF600, which gives D83D, then DE00.
    if (c >= 0x10000) {
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        unit(c);
    }
}

} // namespace

// Each continuation byte carries six bits: U+20AC gives E2 82 AC. Surrogates and values above
// 0x10FFFF are not rejected, so callers must pass valid code points.
std::string utf8Of(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<uint8_t> encodeId3Text(const std::u32string& text, int encoding, bool terminate, bool withMark)
{
    std::vector<uint8_t> out;
    switch (encoding) {
    case 0:
        for (char32_t c : text) {
            if (c > 0xFF)
                throw std::invalid_argument("ISO-8859-1 holds code points up to 0xFF");
            out.push_back(uint8_t(c));
        }
        if (terminate)
            out.push_back(0);
        break;
    case 1:
    case 2: {
        // Little-endian goes with the mark alone: encoding 1 without it comes out big-endian, like
        // encoding 2. An empty text still gets its mark.
        const bool littleEndian = encoding == 1 && withMark;
        if (littleEndian)
            out.insert(out.end(), {0xFF, 0xFE});
        for (char32_t c : text)
            putUtf16(out, c, littleEndian);
        if (terminate)
            out.insert(out.end(), {0, 0});
        break;
    }
    case 3: {
        const std::string utf8 = utf8Of(text);
        out.assign(utf8.begin(), utf8.end());
        if (terminate)
            out.push_back(0);
        break;
    }
    default:
        throw std::invalid_argument("ID3 encodings are 0 to 3");
    }
    return out;
}

Id3TagFrame id3Text(std::string_view id, const std::u32string& text, int encoding)
{
    Id3TagFrame frame;
    frame.id = std::string(id);
    frame.payload.push_back(uint8_t(encoding));
    const auto bytes = encodeId3Text(text, encoding, false);
    frame.payload.insert(frame.payload.end(), bytes.begin(), bytes.end());
    return frame;
}

static Id3TagFrame describedFrame(std::string_view id, bool language, const std::u32string& description,
                                  const std::u32string& value, int encoding)
{
    Id3TagFrame frame;
    frame.id = std::string(id);
    frame.payload.push_back(uint8_t(encoding));
    if (language)
        frame.payload.insert(frame.payload.end(), {'e', 'n', 'g'});
    // In encoding 1 both strings get a byte-order mark of their own. Only the description is
    // terminated, since a reader splits the two there; the value runs to the end of the frame.
    const auto head = encodeId3Text(description, encoding, true);
    const auto tail = encodeId3Text(value, encoding, false);
    frame.payload.insert(frame.payload.end(), head.begin(), head.end());
    frame.payload.insert(frame.payload.end(), tail.begin(), tail.end());
    return frame;
}

Id3TagFrame id3Comment(const std::u32string& description, const std::u32string& text, int encoding)
{
    return describedFrame("COMM", true, description, text, encoding);
}

Id3TagFrame id3UserText(const std::u32string& description, const std::u32string& value, int encoding)
{
    return describedFrame("TXXX", false, description, value, encoding);
}

std::vector<uint8_t> unsynchroniseId3(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out;
    out.reserve(bytes.size() + bytes.size() / 64);
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] != 0xFF)
            continue;
        // A reader drops the zero after each FF, so a zero that belongs to the data needs one
        // before it: FF 00 becomes FF 00 00. FF FF becomes FF 00 FF 00, while FF 41 stays as it
        // is.
        if (i + 1 == bytes.size() || bytes[i + 1] == 0 || (bytes[i + 1] & 0xE0) == 0xE0)
            out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> writeId3Tag(const Id3TagSpec& spec)
{
    if (spec.version != 3 && spec.version != 4)
        throw std::invalid_argument("ID3v2 versions 3 and 4");
    const bool v4 = spec.version == 4;
    std::vector<uint8_t> body;
    if (spec.extendedHeader) {
        // 2.3: size 6 excluding itself, two flag bytes, four padding-size
        // bytes; 2.4: size 6 including itself, one flag-byte count, flags 0.
        if (v4)
            body.insert(body.end(), {0, 0, 0, 6, 1, 0});
        else
            body.insert(body.end(), {0, 0, 0, 6, 0, 0, 0, 0, 0, 0});
    }
    for (const Id3TagFrame& f : spec.frames) {
        if (f.id.size() != 4)
            throw std::invalid_argument("ID3v2 frame ids have four characters");
        std::vector<uint8_t> data = f.compressed ? deflateBytes(f.payload) : f.payload;
        std::vector<uint8_t> extras;
        uint16_t flags = f.extraFlags;
        // The extra bytes between frame header and data have a fixed order that differs by
        // version: group, encryption, length in 2.4, but length, encryption, group in 2.3. The
        // length is that of the payload before compression. Grouping and encryption add a flag and
        // a byte and leave the data unchanged.
        if (v4) {
            if (f.grouped) {
                flags |= 0x40;
                extras.push_back(0x01);
            }
            if (f.encrypted) {
                flags |= 0x04;
                extras.push_back(0x80);
            }
            if (f.compressed) {
                flags |= 0x08 | 0x01;
                putBigEndian(extras, uint32_t(f.payload.size()), true);
            }
            if (f.unsynchronised || spec.unsynchronised) {
                flags |= 0x02;
                data = unsynchroniseId3(data);
            }
        } else {
            if (f.compressed) {
                flags |= 0x80;
                putBigEndian(extras, uint32_t(f.payload.size()), false);
            }
            if (f.encrypted) {
                flags |= 0x40;
                extras.push_back(0x80);
            }
            if (f.grouped) {
                flags |= 0x20;
                extras.push_back(0x01);
            }
        }
        for (char c : f.id)
            body.push_back(uint8_t(c));
        // The size leaves out the ten header bytes. In 2.4 it counts the zeros that
        // unsynchronisation inserted; in 2.3 it does not, because the whole body is treated only
        // after the loop.
        putBigEndian(body, uint32_t(extras.size() + data.size()), v4);
        body.push_back(uint8_t(flags >> 8));
        body.push_back(uint8_t(flags));
        body.insert(body.end(), extras.begin(), extras.end());
        body.insert(body.end(), data.begin(), data.end());
    }
    // This covers the extended header and the frame headers as well, since a size byte can be 0xFF
    // too. The padding added afterwards is all zeros and needs no treatment.
    if (!v4 && spec.unsynchronised)
        body = unsynchroniseId3(body);
    body.resize(body.size() + spec.padding, 0);

    std::vector<uint8_t> out = {'I', 'D', '3', spec.version, 0};
    out.push_back(uint8_t((spec.unsynchronised ? 0x80 : 0) | (spec.extendedHeader ? 0x40 : 0)));
    putBigEndian(out, uint32_t(body.size()), true);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

namespace {

// Never returns 0, so no text holds a zero character that reads as its terminator, and leaves out
// the surrogates 0xD800 to 0xDFFF. In encodings 1 to 3, bands 8 and 9 give code points that take a
// surrogate pair in UTF-16.
char32_t randomChar(std::mt19937& random, int encoding)
{
    std::uniform_int_distribution<int> pick(0, 9);
    const int band = pick(random);
    if (encoding == 0 || band < 3) {
        // ISO-8859-1, with 0xFF and 0xE0..0xFF often, so that
        // unsynchronisation inserts bytes.
        if (band < 2)
            return char32_t(0xE0 + random() % 0x20);
        return char32_t(0x20 + random() % 0xE0);
    }
    if (band < 6)
        return char32_t(0x100 + random() % (0xD800 - 0x100));
    if (band < 8)
        return char32_t(0xE000 + random() % (0xFFFE - 0xE000));
    return char32_t(0x10000 + random() % (0x110000 - 0x10000));
}

std::u32string randomText(std::mt19937& random, int encoding, size_t maxLength)
{
    std::u32string text;
    // maxLength is a divisor and must not be 0; the text has at least one character.
    const size_t n = 1 + random() % maxLength;
    for (size_t i = 0; i < n; ++i) {
        char32_t c = randomChar(random, encoding);
        // A leading U+FEFF reads as a byte-order mark in UTF-16.
        if (i == 0 && c == 0xFEFF)
            c = 'x';
        text += c;
    }
    return text;
}

} // namespace

GeneratedId3Tag generateId3Tag(std::mt19937& random, size_t minBytes, size_t maxTextLength)
{
    static const char* const kIds[] = {"TIT2", "TPE1", "TALB", "TCOM", "TIT3", "TPE2", "COMM", "TXXX"};
    Id3TagSpec spec;
    spec.version = (random() & 1) ? 4 : 3;
    spec.unsynchronised = random() % 3 == 0;
    spec.padding = random() % 3 == 0 ? random() % 64 : 0;
    GeneratedId3Tag tag;
    size_t bytes = 0;
    const size_t frames = 1 + random() % 8;
    // Goes on past the drawn frame count until minBytes is met. The sum takes payloads before
    // compression plus ten bytes per frame header, so the written tag can be shorter than
    // minBytes.
    for (size_t i = 0; i < frames || bytes < minBytes; ++i) {
        const char* id = kIds[random() % std::size(kIds)];
        const int encoding = int(random() % 4);
        const std::u32string value = randomText(random, encoding, maxTextLength);
        Id3TagFrame frame;
        if (std::string_view(id) == "COMM")
            frame = id3Comment(randomText(random, encoding, 8), value, encoding);
        else if (std::string_view(id) == "TXXX")
            frame = id3UserText(randomText(random, encoding, 8), value, encoding);
        else
            frame = id3Text(id, value, encoding);
        frame.compressed = random() % 4 == 0;
        frame.unsynchronised = spec.version == 4 && random() % 4 == 0;
        bytes += frame.payload.size() + 10;
        tag.texts.emplace_back(id, utf8Of(value));
        spec.frames.push_back(std::move(frame));
    }
    tag.bytes = writeId3Tag(spec);
    return tag;
}

}  // namespace mediatest
