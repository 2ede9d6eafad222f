#pragma once

// ID3 version 2.3 and 2.4 tags for the tag reader's tests and benchmark:
// frames with any flags (compression through zlib, grouping, encryption,
// per-frame unsynchronisation in 2.4), whole-tag unsynchronisation in 2.3,
// an extended header, texts in the four ID3 encodings (UTF-16 with or
// without a byte-order mark, surrogate pairs), and a seeded generator of
// random tags that records the text each text frame carries.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace mediatest {

struct Id3TagFrame {
    std::string id;  // four characters
    std::vector<uint8_t> payload;  // the frame's data before compression
    bool compressed = false;
    bool grouped = false;
    bool encrypted = false;
    bool unsynchronised = false;  // 2.4: the frame's own flag
    uint16_t extraFlags = 0;      // or-ed into the two flag bytes as they are
};

struct Id3TagSpec {
    uint8_t version = 3;         // 3 or 4
    bool unsynchronised = false;  // the header's flag (2.3: the whole tag)
    bool extendedHeader = false;
    std::vector<Id3TagFrame> frames;
    size_t padding = 0;
};

std::vector<uint8_t> writeId3Tag(const Id3TagSpec& spec);

// The unsynchronisation scheme: 0x00 after every 0xFF that is followed by a
// byte of the form 111xxxxx or 0x00, or that ends the data.
std::vector<uint8_t> unsynchroniseId3(const std::vector<uint8_t>& bytes);

// Text in an ID3 encoding (0 ISO-8859-1: code points up to 0xFF; 1 UTF-16
// little-endian after FF FE, or big-endian without a mark when withMark is
// false; 2 UTF-16 big-endian; 3 UTF-8), zero-terminated when terminate.
std::vector<uint8_t> encodeId3Text(const std::u32string& text, int encoding, bool terminate, bool withMark = true);
std::string utf8Of(const std::u32string& text);

// A text frame: the encoding byte, then the text.
Id3TagFrame id3Text(std::string_view id, const std::u32string& text, int encoding = 0);
// A "COMM" frame: encoding, language "eng", description, text.
Id3TagFrame id3Comment(const std::u32string& description, const std::u32string& text, int encoding = 0);
// A "TXXX" frame: encoding, description, value.
Id3TagFrame id3UserText(const std::u32string& description, const std::u32string& value, int encoding = 0);

// One generated tag and the (frame id, UTF-8 text) of its text frames in
// order: for "COMM" and "TXXX" the value after the description.
struct GeneratedId3Tag {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<std::string, std::string>> texts;
};

// A random tag: version 2.3 or 2.4, unsynchronised or not, compressed
// frames, all four encodings, surrogate pairs, texts up to maxTextLength
// characters, until the frames reach minBytes.
GeneratedId3Tag generateId3Tag(std::mt19937& random, size_t minBytes = 0, size_t maxTextLength = 64);

}  // namespace mediatest
