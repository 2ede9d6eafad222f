"""The bytes of a SWF file: bit fields, tags and the file around them.

Bit fields go most significant bit first; byte-aligned integers are
little-endian. Every field keeps the width the format gives it (UI16 ids and
depths, UI32 lengths, SB fields with the smallest width that holds the
values); a value that does not fit its field raises SwfError rather than being
cut, so the file never says something other than what was meant.

The tag writers below take plain values and return Tag objects; records.py
writes the bit-packed records (RECT, MATRIX, colour transforms, styles and
shape records) that the tags carry.
"""

import struct
import zlib

from errors import SwfError

# Tag codes of the tags this writer produces.
END = 0
SHOW_FRAME = 1
SET_BACKGROUND_COLOR = 9
START_SOUND = 15
DEFINE_SOUND = 14
DEFINE_TEXT2 = 33
DEFINE_BUTTON2 = 34
DEFINE_BITS_LOSSLESS2 = 36
DEFINE_EDIT_TEXT = 37
DEFINE_SPRITE = 39
FRAME_LABEL = 43
REMOVE_OBJECT2 = 28
PLACE_OBJECT2 = 26
DEFINE_SHAPE3 = 32
PLACE_OBJECT3 = 70
FILE_ATTRIBUTES = 69
DEFINE_FONT3 = 75
SYMBOL_CLASS = 76
DO_ABC = 82
DEFINE_SHAPE4 = 83
DEFINE_FONT_NAME = 88

# The largest body a short tag header can state; longer bodies take the long
# form (the 0x3F marker, then a UI32 length).
MAX_SHORT_TAG_LENGTH = 62
LONG_TAG_MARKER = 0x3F

# The file header: signature, version, UI32 file length.
FILE_HEADER_BYTES = 8
UINT32_MAX = 0xFFFFFFFF

# FileAttributes flags.
ATTR_ACTION_SCRIPT3 = 0x08
# DoABC flags: the block is parsed when first used.
DO_ABC_LAZY_INITIALIZE = 1


def unsigned_bits(value):
    """The width of the smallest UB field that holds value (0 for 0)."""
    if value < 0:
        raise SwfError("unsigned field given %d" % value)
    return value.bit_length()


def signed_bits(value):
    """The width of the smallest SB field that holds value, sign included (0 for 0)."""
    if value == 0:
        return 0
    if value > 0:
        return value.bit_length() + 1
    return (-value - 1).bit_length() + 1


class BitWriter:
    """Bit fields from the most significant bit of each byte, and byte-aligned fields."""

    def __init__(self):
        self._bytes = bytearray()
        self._pending = 0
        self._pending_bits = 0

    def ub(self, value, width):
        if width < 0 or width > 32:
            raise SwfError("bit field of %d bits" % width)
        if value < 0 or (width < 32 and value >> width) or value > UINT32_MAX:
            raise SwfError("value %d needs more than %d bits" % (value, width))
        for i in range(width - 1, -1, -1):
            self._pending |= ((value >> i) & 1) << (7 - self._pending_bits)
            self._pending_bits += 1
            if self._pending_bits == 8:
                self._bytes.append(self._pending)
                self._pending = 0
                self._pending_bits = 0

    def sb(self, value, width):
        if width < 0 or width > 32:
            raise SwfError("bit field of %d bits" % width)
        if signed_bits(value) > width:
            raise SwfError("value %d needs more than %d signed bits" % (value, width))
        self.ub(value & ((1 << width) - 1) if width else 0, width)

    def fb(self, fixed, width):
        """A signed 16.16 field given by its raw 32-bit value."""
        self.sb(fixed, width)

    def bit(self, flag):
        self.ub(1 if flag else 0, 1)

    def flush(self):
        if self._pending_bits:
            self._bytes.append(self._pending)
            self._pending = 0
            self._pending_bits = 0

    def _aligned(self, fmt, value, low, high, what):
        if not low <= value <= high:
            raise SwfError("%s field given %d" % (what, value))
        self.flush()
        self._bytes += struct.pack(fmt, value)

    def u8(self, value):
        self._aligned("<B", value, 0, 0xFF, "UI8")

    def u16(self, value):
        self._aligned("<H", value, 0, 0xFFFF, "UI16")

    def u32(self, value):
        self._aligned("<I", value, 0, UINT32_MAX, "UI32")

    def s16(self, value):
        self._aligned("<h", value, -0x8000, 0x7FFF, "SI16")

    def s32(self, value):
        self._aligned("<i", value, -0x80000000, 0x7FFFFFFF, "SI32")

    def string(self, text):
        """A UTF-8 string with its terminating zero."""
        data = text.encode("utf-8")
        if b"\0" in data:
            raise SwfError("a string holds a zero byte: %r" % text)
        self.raw(data + b"\0")

    def raw(self, data):
        self.flush()
        self._bytes += data

    def data(self):
        self.flush()
        return bytes(self._bytes)


class Tag:
    """A tag code and its body; the header is chosen when the tag is written."""

    __slots__ = ("code", "body")

    def __init__(self, code, body=b""):
        if not 0 <= code < 1 << 10:
            raise SwfError("tag code %d needs more than 10 bits" % code)
        self.code = code
        self.body = bytes(body)

    def header(self):
        return tag_header(self.code, len(self.body))

    def bytes(self):
        return self.header() + self.body

    def __repr__(self):
        return "Tag(%d, %d bytes)" % (self.code, len(self.body))


def tag_header(code, length, form="auto"):
    """The header of a tag: short (code << 6 | length) below 63 bytes, long otherwise."""
    if length > UINT32_MAX:
        raise SwfError("a tag body of %d bytes" % length)
    if form == "short" or (form == "auto" and length <= MAX_SHORT_TAG_LENGTH):
        if length > MAX_SHORT_TAG_LENGTH:
            raise SwfError("a short tag header cannot state %d bytes" % length)
        return struct.pack("<H", (code << 6) | length)
    return struct.pack("<HI", (code << 6) | LONG_TAG_MARKER, length)


def frame_rate_8_8(frames_per_second):
    """The header's 8.8 frame rate (24 -> 0x1800)."""
    value = round(frames_per_second * 256)
    if not 0 <= value <= 0xFFFF:
        raise SwfError("frame rate %r outside 8.8" % frames_per_second)
    return value


def check_file_length(length):
    """The length of a whole file, which its header states in 32 bits (and the platform answers
    in 32 bits too): a longer movie cannot be written."""
    if length > UINT32_MAX:
        raise SwfError("the movie is %d bytes; its header states a 32-bit length" % length)
    return length


def file_bytes(version, frame_rect, frame_rate, frame_count, tags, compressed=False):
    """A whole SWF file: "FWS" (or "CWS" with the body through zlib) and the tags.

    frame_rect is the RECT record's bytes, frame_rate the raw 8.8 value. The
    stated length is that of the uncompressed file, which must fit UI32.
    """
    body = bytearray(frame_rect)
    body += struct.pack("<HH", frame_rate, frame_count)
    for tag in tags:
        body += tag.bytes()
    length = check_file_length(FILE_HEADER_BYTES + len(body))
    if not 0 <= version <= 0xFF:
        raise SwfError("SWF version %d" % version)
    if compressed:
        return b"CWS" + bytes([version]) + struct.pack("<I", length) + zlib.compress(bytes(body), 9)
    return b"FWS" + bytes([version]) + struct.pack("<I", length) + bytes(body)


def tag_list_bytes(tags):
    return b"".join(tag.bytes() for tag in tags)


def split_tags(data, offset=0, end=None):
    """The (code, body) pairs of a tag stream (for tests and tools)."""
    end = len(data) if end is None else end
    out = []
    while offset < end:
        if offset + 2 > end:
            raise SwfError("a tag header cut at %d" % offset)
        (word,) = struct.unpack_from("<H", data, offset)
        offset += 2
        code, length = word >> 6, word & 0x3F
        if length == LONG_TAG_MARKER:
            if offset + 4 > end:
                raise SwfError("a long tag header cut at %d" % offset)
            (length,) = struct.unpack_from("<I", data, offset)
            offset += 4
        if offset + length > end:
            raise SwfError("tag %d runs past the end" % code)
        out.append((code, bytes(data[offset:offset + length])))
        offset += length
    return out
