"""Variable-length integers, s24 offsets and doubles as the block format encodes them."""

import math
import struct
import unittest

import abcgen_testing  # noqa: F401  (sets the import path)
from abcgen.bytecodec import ByteReader, ByteWriter, DecodeError


class VarintTest(unittest.TestCase):
    CASES = (  # (writer method, value, bytes)
        ("u30", 0, b"\x00"),
        ("u30", 127, b"\x7F"),
        ("u30", 128, b"\x80\x01"),
        ("u30", 300, b"\xAC\x02"),
        ("u30", (1 << 21) - 1, b"\xFF\xFF\x7F"),
        ("u30", (1 << 30) - 1, b"\xFF\xFF\xFF\xFF\x03"),
        ("u32", 0xFFFFFFFF, b"\xFF\xFF\xFF\xFF\x0F"),
        ("s32", -1, b"\xFF\xFF\xFF\xFF\x0F"),
        ("s32", -0x80000000, b"\x80\x80\x80\x80\x08"),
        ("s32", 0x7FFFFFFF, b"\xFF\xFF\xFF\xFF\x07"),
    )

    def test_encodings_and_their_decodings(self):
        for method, value, data in self.CASES:
            with self.subTest(method=method, value=value):
                w = ByteWriter()
                getattr(w, method)(value)
                self.assertEqual(data, w.bytes())
                r = ByteReader(data)
                self.assertEqual(value, getattr(r, method)())
                self.assertTrue(r.at_end())

    def test_out_of_range_values_are_refused_by_the_writer(self):
        for method, value in (("u30", 1 << 30), ("u30", -1), ("u32", 1 << 32), ("s32", 1 << 31)):
            with self.subTest(method=method, value=value):
                with self.assertRaises(ValueError):
                    getattr(ByteWriter(), method)(value)

    def test_fifth_byte_contributes_only_its_low_four_bits(self):
        # Bits above the 32nd are dropped, exactly as the loader reads them.
        self.assertEqual(0xFFFFFFFF, ByteReader(b"\xFF\xFF\xFF\xFF\xFF").u32())
        self.assertEqual(0x10000000, ByteReader(b"\x80\x80\x80\x80\x71").u32())

    def test_reader_stops_after_five_bytes(self):
        r = ByteReader(b"\x80\x80\x80\x80\x80\x05")
        r.varint()
        self.assertEqual(5, r.pos)

    def test_u30_of_two_to_the_thirty_is_an_error(self):
        with self.assertRaises(DecodeError) as cm:
            ByteReader(b"\x80\x80\x80\x80\x04").u30()
        self.assertEqual(0, cm.exception.offset)

    def test_unterminated_and_short_fields_name_their_offset(self):
        for data, reader, offset in ((b"\x01\x80\x80", "varint", 1), (b"\x00\x00", "d64", 1),
                                     (b"\x00\x01\x02", "s24", 1)):
            with self.subTest(reader=reader):
                r = ByteReader(data)
                r.u8()
                with self.assertRaises(DecodeError) as cm:
                    getattr(r, reader)()
                self.assertEqual(offset, cm.exception.offset)


class FixedWidthTest(unittest.TestCase):
    def test_s24_round_trips_its_whole_range(self):
        for value in (-0x800000, -1, 0, 1, 0x7FFFFF):
            with self.subTest(value=value):
                w = ByteWriter()
                w.s24(value)
                self.assertEqual(3, len(w))
                self.assertEqual(value, ByteReader(w.bytes()).s24())
        with self.assertRaises(ValueError):
            ByteWriter().s24(0x800000)

    def test_doubles_keep_their_bits(self):
        for bits in (0x7FF8000000000000, 0x7FF0000000000000, 0x8000000000000000, 0x3FF0000000000000):
            with self.subTest(bits=hex(bits)):
                value = struct.unpack("<d", struct.pack("<Q", bits))[0]
                w = ByteWriter()
                w.d64(value)
                self.assertEqual(struct.pack("<Q", bits), w.bytes())
                back = ByteReader(w.bytes()).d64()
                self.assertEqual(bits, struct.unpack("<Q", struct.pack("<d", back))[0])
        self.assertTrue(math.isnan(ByteReader(struct.pack("<Q", 0x7FF8000000000000)).d64()))


if __name__ == "__main__":
    unittest.main()
