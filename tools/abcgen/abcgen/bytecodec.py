"""Little-endian byte writing and reading with the ABC variable-length integers."""

import struct


class DecodeError(Exception):
    """A block cannot be decoded; `offset` is where the reader stood."""

    def __init__(self, message, offset):
        super().__init__(f"{message} at offset {offset}")
        self.offset = offset


class ByteWriter:
    def __init__(self):
        self._out = bytearray()

    def __len__(self):
        return len(self._out)

    def bytes(self):
        return bytes(self._out)

    def u8(self, value):
        if not 0 <= value <= 0xFF:
            raise ValueError(f"byte out of range: {value}")
        self._out.append(value)

    def u16(self, value):
        self._out += struct.pack("<H", value)

    def s24(self, value):
        if not -0x800000 <= value <= 0x7FFFFF:
            raise ValueError(f"s24 out of range: {value}")
        self._out += struct.pack("<i", value)[:3]

    def varint(self, value):
        """Seven bits per byte, low group first, at most five bytes."""
        if not 0 <= value <= 0xFFFFFFFF:
            raise ValueError(f"variable-length integer out of range: {value}")
        while True:
            low = value & 0x7F
            value >>= 7
            if value == 0:
                self._out.append(low)
                return
            self._out.append(low | 0x80)

    def u30(self, value):
        if not 0 <= value < (1 << 30):
            raise ValueError(f"u30 out of range: {value}")
        self.varint(value)

    def u32(self, value):
        self.varint(value)

    def s32(self, value):
        if not -0x80000000 <= value <= 0x7FFFFFFF:
            raise ValueError(f"s32 out of range: {value}")
        self.varint(value & 0xFFFFFFFF)

    def d64(self, value):
        self._out += struct.pack("<d", value)

    def raw(self, data):
        self._out += data


class ByteReader:
    def __init__(self, data, start=0, end=None):
        self.data = data
        self.pos = start
        self.end = len(data) if end is None else end

    def at_end(self):
        return self.pos >= self.end

    def _need(self, count):
        if self.pos + count > self.end:
            raise DecodeError(f"{count} byte(s) needed, {self.end - self.pos} left", self.pos)

    def u8(self):
        self._need(1)
        value = self.data[self.pos]
        self.pos += 1
        return value

    def u16(self):
        self._need(2)
        value = struct.unpack_from("<H", self.data, self.pos)[0]
        self.pos += 2
        return value

    def s24(self):
        self._need(3)
        b = self.data[self.pos:self.pos + 3]
        self.pos += 3
        value = b[0] | (b[1] << 8) | (b[2] << 16)
        return value - 0x1000000 if value & 0x800000 else value

    def varint(self):
        """The reader of the ABC format: the fifth byte only contributes its low four bits."""
        start = self.pos
        value = 0
        for shift in (0, 7, 14, 21, 28):
            if self.pos >= self.end:
                raise DecodeError("unterminated variable-length integer", start)
            byte = self.data[self.pos]
            self.pos += 1
            value |= (byte & 0x7F) << shift
            if not byte & 0x80:
                break
        return value & 0xFFFFFFFF

    def u30(self):
        start = self.pos
        value = self.varint()
        if value >= (1 << 30):
            raise DecodeError(f"u30 value {value} is 2^30 or more", start)
        return value

    def u32(self):
        return self.varint()

    def s32(self):
        value = self.varint()
        return value - (1 << 32) if value & 0x80000000 else value

    def d64(self):
        self._need(8)
        value = struct.unpack_from("<d", self.data, self.pos)[0]
        self.pos += 8
        return value

    def raw(self, count):
        self._need(count)
        value = bytes(self.data[self.pos:self.pos + count])
        self.pos += count
        return value
