/*
 * Frames tag codes and bodies as a byte stream. The write methods all reach header(), which picks
 * the short or long form, and raw(), which appends to the one buffer the writer holds.
 * SwfTag::bytes() runs a single tag through a temporary writer.
 */
#include "tests/support/swf/SwfTagWriter.h"

#include "tests/support/swf/SwfBitWriter.h"
#include "tests/support/swf/SwfTagCodes.h"

#include <stdexcept>

namespace swftest {

SwfTag makeTag(uint16_t code, std::vector<uint8_t> body)
{
    SwfTag tag;
    tag.code = code;
    tag.body = std::move(body);
    return tag;
}

uint16_t countFrames(std::span<const SwfTag> tags)
{
    // Counting in size_t lets the total pass 65535 and be rejected, where a 16-bit counter would
    // wrap to 0.
    size_t frames = 0;
    for (const auto& tag : tags)
        frames += tag.code == kShowFrame ? 1 : 0;
    if (frames > 0xFFFF)
        throw std::out_of_range("more than 65535 frames");
    return static_cast<uint16_t>(frames);
}

SwfTag SwfTag::withHeader(TagHeader form) const
{
    // Works on a copy, so one tag can be reused with several header forms.
    SwfTag copy = *this;
    copy.header = form;
    return copy;
}

SwfTag SwfTag::withDeclaredLength(uint32_t length) const
{
    SwfTag copy = *this;
    copy.declaredLength = length;
    return copy;
}

std::vector<uint8_t> SwfTag::bytes() const
{
    SwfTagWriter w;
    w.write(*this);
    return w.take();
}

std::vector<uint8_t> SwfTagWriter::header(uint16_t code, uint32_t length, TagHeader form)
{
    // Ten bits is what remains above the 6-bit length: 1023 << 6 is 0xFFC0, the last value that
    // fits the word.
    if (code > kMaxTagCode)
        throw std::invalid_argument("tag code needs more than 10 bits");
    const bool fitsShort = length <= kMaxShortTagLength;
    if (form == TagHeader::Short && !fitsShort)
        throw std::invalid_argument("a short tag header holds lengths up to 62");
    // Auto turns long at 63, because 0x3F in the length bits is the long marker. Code 14 with
    // length 10 gives 0x038A; with length 63 it gives 0x03BF and then the 32-bit length.
    const bool isLong = form == TagHeader::Long || (form == TagHeader::Auto && !fitsShort);

    SwfBitWriter w;
    const auto word = static_cast<uint16_t>(code << 6);
    if (isLong) {
        w.u16(static_cast<uint16_t>(word | kLongTagMarker));
        w.u32(length);
    } else {
        w.u16(static_cast<uint16_t>(word | length));
    }
    return w.take();
}

size_t SwfTagWriter::write(const SwfTag& tag)
{
    const size_t at = m_bytes.size();
    // A declared length changes only the header, including the form Auto picks; the body is still
    // appended in full.
    const auto length = tag.declaredLength.value_or(static_cast<uint32_t>(tag.body.size()));
    // The header is built before anything is appended, so a rejected tag leaves the buffer as it
    // was.
    raw(header(tag.code, length, tag.header));
    raw(tag.body);
    return at;
}

size_t SwfTagWriter::write(uint16_t code, std::span<const uint8_t> body, TagHeader form)
{
    SwfTag tag = makeTag(code, {body.begin(), body.end()});
    tag.header = form;
    return write(tag);
}

void SwfTagWriter::writeAll(std::span<const SwfTag> tags)
{
    for (const auto& tag : tags)
        write(tag);
}

void SwfTagWriter::raw(std::span<const uint8_t> bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

}  // namespace swftest
