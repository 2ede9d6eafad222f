/*
 * Reads and frames the tagged byte image of a stored object. On the read side a bounds-checked
 * cursor steps over the bytes: one function validates the first tag and reports where its body
 * lies, another walks the tags looking for the long name. On the write side two functions bracket
 * a body that the caller writes between them with the same writer, so their order matters. The
 * properties themselves are neither decoded nor encoded here.
 */
#include "storage/sharedobjects/SharedObjectFile.h"

#include "player/classic/serialize/WKDataParser.h"
#include "player/foundation/text/CStringMatch.h"

#include <cstring>

namespace sharedobjectfile {

namespace {

// A bounds-checked big-endian cursor over the file: every read first checks
// that its bytes are there and fails (without moving) when they are not.
class FileCursor {
public:
    FileCursor(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    size_t position() const { return m_position; }
    // Cannot wrap below zero, because the position moves only after a check against this value.
    // Checks compare a wanted length with it instead of adding to the position, which a huge
    // length could overflow.
    size_t left() const { return m_size - m_position; }
    bool u16(uint16_t* out) {
        if (left() < 2) {
            return false;
        }
        *out = static_cast<uint16_t>(m_bytes[m_position] << 8 | m_bytes[m_position + 1]);
        m_position += 2;
        return true;
    }
    bool u32(uint32_t* out) {
        if (left() < 4) {
            return false;
        }
        const uint8_t* p = m_bytes + m_position;
        *out = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
        m_position += 4;
        return true;
    }
    bool bytes(size_t n, const uint8_t** out) {
        if (left() < n) {
            return false;
        }
        *out = m_bytes + m_position;
        m_position += n;
        return true;
    }
    // A tag header: its code and body length.
    bool tag(uint16_t* code, uint32_t* length) {
        // For the word 0x00BF the code is 0xBF >> 6 = 2 and the low six bits are 0x3F, so the real
        // length is the u32 that follows. A failure there leaves the cursor past the word, so
        // callers give up on the first false.
        uint16_t word = 0;
        if (!u16(&word)) {
            return false;
        }
        *code = static_cast<uint16_t>(word >> WKDataParser::kTagCodeShift);
        *length = word & WKDataParser::kTagLengthMask;
        return *length != WKDataParser::kTagLengthMask || u32(length);
    }
    // A text of a u16 length.
    bool shortText(std::string* out) {
        uint16_t n = 0;
        const uint8_t* at = nullptr;
        if (!u16(&n) || !bytes(n, &at)) {
            return false;
        }
        out->assign(reinterpret_cast<const char*>(at), n);
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_position = 0;
};

}  // namespace

bool equalsNoCaseAscii(const std::string& a, const std::string& b) {
    // The sizes are compared first, since a comparison limited to a.size() characters would accept
    // "abc" against "abcd".
    return a.size() == b.size() && compareNoCaseN(a.c_str(), b.c_str(), static_cast<int>(a.size())) == 0;
}

bool readHeader(const uint8_t* bytes, size_t size, Header* out) {
    if (!bytes || size <= kMinimumFileSize) {
        return false;
    }
    FileCursor cursor(bytes, size);
    uint16_t code = 0;
    uint32_t length = 0;
    if (!cursor.tag(&code, &length) || code != kObjectTag || length > cursor.left()) {
        return false;
    }
    // The position is 6 after a long tag header and 2 after a short one. The length was checked
    // against the bytes left, so the end never passes the file's size.
    const uint64_t end = cursor.position() + uint64_t{length};
    // The header fields must lie inside tag 2 as well as inside the file.
    FileCursor body(bytes, static_cast<size_t>(end));
    const uint8_t* tagHeader = nullptr;
    body.bytes(cursor.position(), &tagHeader);
    const uint8_t* magic = nullptr;
    uint16_t version = 0;
    if (!body.bytes(sizeof kMagic, &magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
        !body.u16(&version) || version < kFirstReadVersion || version > kWrittenVersion) {
        return false;
    }
    // Filled locally and moved out at the end, so a refused file leaves the caller's header
    // untouched. For versions 2 and 3 the reserved word stays 0.
    Header h;
    h.version = version;
    if (version >= kReservedWordVersion && !body.u32(&h.reserved)) {
        return false;
    }
    if (!body.shortText(&h.name)) {
        return false;
    }
    // With a long tag header, version 4 and a 3-byte name this is 6 + 4 + 2 + 4 + 2 + 3 = 21, and
    // the properties start at 25.
    h.encodingOffset = static_cast<uint32_t>(body.position());
    if (!body.u32(&h.encoding)) {
        return false;
    }
    h.propertiesOffset = static_cast<uint32_t>(body.position());
    h.endOffset = static_cast<uint32_t>(end);
    *out = std::move(h);
    return true;
}

bool holdsLongName(const uint8_t* bytes, size_t size, const std::string& wanted) {
    if (!bytes || size <= kMinimumFileSize) {
        return false;
    }
    FileCursor cursor(bytes, size);
    // Ends on any input, since each round consumes at least the two bytes of a tag word.
    for (;;) {
        uint16_t code = 0;
        uint32_t length = 0;
        if (!cursor.tag(&code, &length)) {
            return false;
        }
        if (code == kLongNameTag) {
            std::string name;
            return cursor.shortText(&name) && equalsNoCaseAscii(name, wanted);
        }
        const uint8_t* skipped = nullptr;
        // A tag that reaches exactly to the end of the file also stops the search, as no other tag
        // can follow it.
        if (length >= cursor.left() || !cursor.bytes(length, &skipped)) {
            return false;
        }
    }
}

void beginImage(WKDataParser& writer, uint32_t reserved, const std::string& name) {
    // The tag stays open on return; finishImage closes it once the body is written.
    writer.beginTag(kObjectTag, true);
    writer.writeBytes(kMagic, sizeof kMagic);
    writer.writeU16(kWrittenVersion);
    writer.writeU32(reserved);
    writer.writeString(name.c_str(), static_cast<uint32_t>(name.size()), WKDataParser::kShortString);
}

void finishImage(WKDataParser& writer, const std::string& longName) {
    writer.endTag();
    if (longName.empty()) {
        return;
    }
    writer.beginTag(kLongNameTag, true);
    writer.writeString(longName.c_str(), static_cast<uint32_t>(longName.size()), WKDataParser::kShortString);
    writer.endTag();
}

}  // namespace sharedobjectfile
