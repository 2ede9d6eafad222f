// The bytes of a local shared object file. Big-endian tags in the style of
// SWF tags (a u16 of code << 6 | length, the length 0x3F followed by a u32;
// this writer always uses that long form):
//
//   tag 2, long form          0x00 0xBF, u32 L
//   "WKSO"                    4 bytes
//   file version              u16: 4 written; 2, 3 and 4 read
//   reserved word             u32, version 4 only
//   object name               u16 n, n bytes (no leading "/")
//   body                      u32 encoding (0 AMF0, above 2 AMF3), then the
//                             properties up to offset 6 + L
//   tag 3, long form          optional: 0x00 0xFF, u32 length,
//                             u16 m, m bytes: the relative storage path of an
//                             object kept in a hashed folder
//
// The file is outside input: the reader checks every length against the
// file before it uses it, walks the tags in a loop and never recurses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class WKDataParser;

namespace sharedobjectfile {

constexpr uint16_t kObjectTag = 2;
constexpr uint16_t kLongNameTag = 3;
constexpr uint16_t kWrittenVersion = 4;
constexpr uint16_t kFirstReadVersion = 2;
constexpr uint16_t kReservedWordVersion = 4;
constexpr char kMagic[4] = {'W', 'K', 'S', 'O'};
// The long tag header: the u16 word and the u32 length.
constexpr uint32_t kLongHeaderSize = 6;
// A file of this many bytes or fewer is ignored without being parsed.
constexpr size_t kMinimumFileSize = 9;
// Body encodings.
constexpr uint32_t kEncodingAmf0 = 0;
constexpr uint32_t kEncodingAmf3 = 3;
// The largest file the store reads (bigger ones are ignored unread): 100 MB
// is far beyond what a storage limit admits.
constexpr uint64_t kReadLimit = 64ull << 20;

// What the header of a file holds, with the positions of its body.
struct Header {
    uint16_t version = 0;
    uint32_t reserved = 0;
    std::string name;
    // The encoding word and where the properties start and end (6 + L).
    uint32_t encoding = 0;
    uint32_t encodingOffset = 0;
    uint32_t propertiesOffset = 0;
    uint32_t endOffset = 0;
};

// Checks the header of a whole file; false when the file is to be ignored.
bool readHeader(const uint8_t* bytes, size_t size, Header* out);

// Whether a file's first tag 3 holds the wanted relative path (ASCII case
// ignored); tags before it are skipped by their lengths while they stay
// inside the file.
bool holdsLongName(const uint8_t* bytes, size_t size, const std::string& wanted);

// The framing of a written image: begin opens tag 2 and writes the magic,
// the version, the reserved word and the name; the body follows; finish
// closes tag 2 and adds tag 3 when a long name is given.
void beginImage(WKDataParser& writer, uint32_t reserved, const std::string& name);
void finishImage(WKDataParser& writer, const std::string& longName);

// Case-blind equality of ASCII letters.
bool equalsNoCaseAscii(const std::string& a, const std::string& b);

}  // namespace sharedobjectfile
