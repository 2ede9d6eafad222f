"""Writers of the tags the application's movie is made of.

Each function takes plain values and returns a swf.Tag. Shapes arrive as
their SHAPEWITHSTYLE bytes (records.ShapeWriter), placements as records
values (records.Matrix, records.ColorTransform).
"""

import struct
import zlib

import records
import swf
from errors import SwfError


def file_attributes(flags=swf.ATTR_ACTION_SCRIPT3):
    return swf.Tag(swf.FILE_ATTRIBUTES, struct.pack("<I", flags))


def set_background_color(rgb):
    w = swf.BitWriter()
    records.write_rgb(w, rgb)
    return swf.Tag(swf.SET_BACKGROUND_COLOR, w.data())


def show_frame():
    return swf.Tag(swf.SHOW_FRAME)


def end():
    return swf.Tag(swf.END)


def frame_label(name):
    w = swf.BitWriter()
    w.string(name)
    return swf.Tag(swf.FRAME_LABEL, w.data())


def define_shape(version, char_id, bounds, shape, edge_bounds=None, non_scaling_strokes=False,
                 scaling_strokes=False):
    """DefineShape3 (version 3) or DefineShape4 (version 4, with its edge bounds and flags)."""
    if version not in (3, 4):
        raise SwfError("DefineShape version %d is not written" % version)
    w = swf.BitWriter()
    w.u16(char_id)
    records.write_rect(w, *bounds)
    if version == 4:
        records.write_rect(w, *(edge_bounds or bounds))
        w.ub(0, 6)  # reserved
        w.bit(non_scaling_strokes)
        w.bit(scaling_strokes)
    w.raw(shape)
    return swf.Tag(swf.DEFINE_SHAPE4 if version == 4 else swf.DEFINE_SHAPE3, w.data())


# DefineBitsLossless2's format of 32-bit ARGB pixels.
LOSSLESS_ARGB = 5


def define_bits_lossless2(char_id, width, height, argb):
    """A 32-bit bitmap: argb holds width * height pixels as premultiplied A, R, G, B bytes.

    The pixel data goes through zlib at level 9 (the standard library's), so
    the same pixels always give the same bytes.
    """
    if len(argb) != width * height * 4:
        raise SwfError("bitmap %d: %d bytes for %d x %d pixels" % (char_id, len(argb), width, height))
    w = swf.BitWriter()
    w.u16(char_id)
    w.u8(LOSSLESS_ARGB)
    w.u16(width)
    w.u16(height)
    w.raw(zlib.compress(bytes(argb), 9))
    return swf.Tag(swf.DEFINE_BITS_LOSSLESS2, w.data())


def define_sprite(char_id, frame_count, inner_tags):
    w = swf.BitWriter()
    w.u16(char_id)
    w.u16(frame_count)
    w.raw(swf.tag_list_bytes(inner_tags))
    return swf.Tag(swf.DEFINE_SPRITE, w.data())


def place_object2(depth, char_id=None, matrix=None, color_transform=None, ratio=None, name=None,
                  clip_depth=None, move=False):
    w = swf.BitWriter()
    w.bit(False)  # PlaceFlagHasClipActions
    w.bit(clip_depth is not None)
    w.bit(name is not None)
    w.bit(ratio is not None)
    w.bit(color_transform is not None)
    w.bit(matrix is not None)
    w.bit(char_id is not None)
    w.bit(move)
    w.u16(depth)
    if char_id is not None:
        w.u16(char_id)
    if matrix is not None:
        records.write_matrix(w, matrix)
    if color_transform is not None:
        records.write_color_transform(w, color_transform, True)
    if ratio is not None:
        w.u16(ratio)
    if name is not None:
        w.string(name)
    if clip_depth is not None:
        w.u16(clip_depth)
    return swf.Tag(swf.PLACE_OBJECT2, w.data())


def place_object3(depth, char_id=None, matrix=None, color_transform=None, name=None, class_name=None,
                  blend_mode=None, visible=None, move=False):
    """PlaceObject3 with the fields this movie uses (no filters, no clip actions)."""
    w = swf.BitWriter()
    w.bit(False)  # HasClipActions
    w.bit(False)  # HasClipDepth
    w.bit(name is not None)
    w.bit(False)  # HasRatio
    w.bit(color_transform is not None)
    w.bit(matrix is not None)
    w.bit(char_id is not None)
    w.bit(move)
    w.ub(0, 1)  # reserved
    w.bit(False)  # OpaqueBackground
    w.bit(visible is not None)
    w.bit(False)  # HasImage
    w.bit(class_name is not None)
    w.bit(False)  # CacheAsBitmap
    w.bit(blend_mode is not None)
    w.bit(False)  # HasFilterList
    w.u16(depth)
    if class_name is not None:
        w.string(class_name)
    if char_id is not None:
        w.u16(char_id)
    if matrix is not None:
        records.write_matrix(w, matrix)
    if color_transform is not None:
        records.write_color_transform(w, color_transform, True)
    if name is not None:
        w.string(name)
    if blend_mode is not None:
        w.u8(blend_mode)
    if visible is not None:
        w.u8(1 if visible else 0)
    return swf.Tag(swf.PLACE_OBJECT3, w.data())


def remove_object2(depth):
    return swf.Tag(swf.REMOVE_OBJECT2, struct.pack("<H", depth))


# Button record states.
STATE_UP, STATE_OVER, STATE_DOWN, STATE_HIT = 0x01, 0x02, 0x04, 0x08


def define_button2(char_id, button_records, track_as_menu=False):
    """DefineButton2 without actions.

    button_records: (states, char_id, depth, matrix, color_transform) tuples;
    states is an OR of STATE_UP ... STATE_HIT.
    """
    w = swf.BitWriter()
    w.u16(char_id)
    w.ub(0, 7)
    w.bit(track_as_menu)
    w.u16(0)  # ActionOffset: no condition actions follow
    for states, record_char, depth, matrix, cx in button_records:
        w.ub(0, 2)  # reserved
        w.bit(False)  # ButtonHasBlendMode
        w.bit(False)  # ButtonHasFilterList
        w.ub(states, 4)
        w.u16(record_char)
        w.u16(depth)
        records.write_matrix(w, matrix)
        records.write_color_transform(w, cx or records.ColorTransform(), True)
    w.u8(0)  # CharacterEndFlag
    return swf.Tag(swf.DEFINE_BUTTON2, w.data())


FONT_HAS_LAYOUT = 0x80
FONT_WIDE_OFFSETS = 0x08
FONT_WIDE_CODES = 0x04


def define_font3(char_id, name, glyphs, ascent, descent, leading=0, language=1):
    """DefineFont3 with its layout block and no kerning.

    glyphs: (code, shape, advance, bounds) in code order; shape is a SHAPE
    (one fill bit, no line bits) in the 20480-unit em square; advance and
    bounds in the same units.
    """
    name_bytes = name.encode("utf-8")
    if len(name_bytes) > 0xFF:
        raise SwfError("font name of %d bytes" % len(name_bytes))
    count = len(glyphs)
    narrow_end = (count + 1) * 2 + sum(len(g[1]) for g in glyphs)
    wide = narrow_end > 0xFFFF
    entry = 4 if wide else 2
    offsets = []
    at = (count + 1) * entry
    for glyph in glyphs:
        offsets.append(at)
        at += len(glyph[1])
    offsets.append(at)  # CodeTableOffset
    w = swf.BitWriter()
    w.u16(char_id)
    w.u8(FONT_HAS_LAYOUT | FONT_WIDE_CODES | (FONT_WIDE_OFFSETS if wide else 0))
    w.u8(language)
    w.u8(len(name_bytes))
    w.raw(name_bytes)
    w.u16(count)
    for offset in offsets:
        (w.u32 if wide else w.u16)(offset)
    for glyph in glyphs:
        w.raw(glyph[1])
    for glyph in glyphs:
        w.u16(glyph[0])
    w.u16(ascent)
    w.u16(descent)
    w.s16(leading)
    for glyph in glyphs:
        w.s16(glyph[2])
    for glyph in glyphs:
        records.write_rect(w, *glyph[3])
    w.u16(0)  # KerningCount
    return swf.Tag(swf.DEFINE_FONT3, w.data())


def define_font_name(font_id, name, copyright_text):
    w = swf.BitWriter()
    w.u16(font_id)
    w.string(name)
    w.string(copyright_text)
    return swf.Tag(swf.DEFINE_FONT_NAME, w.data())


class TextRecord:
    """One run of glyphs: font and height (twips), RGBA colour, offsets, (index, advance) entries."""

    __slots__ = ("font_id", "height", "color", "x", "y", "glyphs")

    def __init__(self, font_id, height, color, x, y, glyphs):
        self.font_id, self.height, self.color = font_id, height, color
        self.x, self.y, self.glyphs = x, y, glyphs


def define_text2(char_id, bounds, matrix, text_records):
    glyph_bits = max([swf.unsigned_bits(i) for r in text_records for i, _ in r.glyphs] + [0])
    advance_bits = max([swf.signed_bits(a) for r in text_records for _, a in r.glyphs] + [0])
    w = swf.BitWriter()
    w.u16(char_id)
    records.write_rect(w, *bounds)
    records.write_matrix(w, matrix)
    w.u8(glyph_bits)
    w.u8(advance_bits)
    for r in text_records:
        if len(r.glyphs) > 0xFF:
            raise SwfError("a text record of %d glyphs" % len(r.glyphs))
        w.ub(1, 1)  # TextRecordType
        w.ub(0, 3)
        w.bit(r.font_id is not None)
        w.bit(r.color is not None)
        w.bit(r.y is not None)
        w.bit(r.x is not None)
        if r.font_id is not None:
            w.u16(r.font_id)
        if r.color is not None:
            records.write_rgba(w, r.color)
        if r.x is not None:
            w.s16(r.x)
        if r.y is not None:
            w.s16(r.y)
        if r.font_id is not None:
            w.u16(r.height)
        w.u8(len(r.glyphs))
        for index, advance in r.glyphs:
            w.ub(index, glyph_bits)
            w.sb(advance, advance_bits)
        w.flush()
    w.u8(0)  # EndOfRecordsFlag
    return swf.Tag(swf.DEFINE_TEXT2, w.data())


ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTER = 0, 1, 2


def define_edit_text(char_id, bounds, font_id=None, font_height=None, color=None, read_only=False,
                     no_select=False, use_outlines=False, word_wrap=False, multiline=False, password=False,
                     auto_size=False, border=False, was_static=False, html=False, max_length=None,
                     layout=None, variable_name="", initial_text=None, font_class=None):
    """DefineEditText; layout is (align, left margin, right margin, indent, leading) in twips."""
    w = swf.BitWriter()
    w.u16(char_id)
    records.write_rect(w, *bounds)
    has_font = font_id is not None
    for flag in (initial_text is not None, word_wrap, multiline, password, read_only, color is not None,
                 max_length is not None, has_font, font_class is not None, auto_size, layout is not None,
                 no_select, border, was_static, html, use_outlines):
        w.bit(flag)
    if has_font:
        w.u16(font_id)
    if font_class is not None:
        w.string(font_class)
    if has_font or font_class is not None:
        w.u16(font_height)
    if color is not None:
        records.write_rgba(w, color)
    if max_length is not None:
        w.u16(max_length)
    if layout is not None:
        align, left, right, indent, leading = layout
        w.u8(align)
        w.u16(left)
        w.u16(right)
        w.u16(indent)
        w.s16(leading)
    w.string(variable_name)
    if initial_text is not None:
        w.string(initial_text)
    return swf.Tag(swf.DEFINE_EDIT_TEXT, w.data())


# DefineSound fields: format 3 is uncompressed little-endian.
SOUND_FORMAT_PCM_LE = 3
SOUND_RATES = {5512: 0, 11025: 1, 22050: 2, 44100: 3}


def define_sound(char_id, rate, samples_16bit_mono):
    """An uncompressed 16-bit little-endian mono sound of the given samples."""
    if rate not in SOUND_RATES:
        raise SwfError("sound rate %d" % rate)
    w = swf.BitWriter()
    w.u16(char_id)
    w.ub(SOUND_FORMAT_PCM_LE, 4)
    w.ub(SOUND_RATES[rate], 2)
    w.ub(1, 1)  # 16-bit samples
    w.ub(0, 1)  # mono
    w.u32(len(samples_16bit_mono))
    w.raw(struct.pack("<%dh" % len(samples_16bit_mono), *samples_16bit_mono))
    return swf.Tag(swf.DEFINE_SOUND, w.data())


def start_sound(sound_id):
    """StartSound with a plain SOUNDINFO: no envelope, no loops, no in or out point."""
    w = swf.BitWriter()
    w.u16(sound_id)
    w.u8(0)
    return swf.Tag(swf.START_SOUND, w.data())


def do_abc(flags, name, block):
    w = swf.BitWriter()
    w.u32(flags)
    w.string(name)
    w.raw(block)
    return swf.Tag(swf.DO_ABC, w.data())


def symbol_class(entries):
    """SymbolClass of (character id, class name) pairs, written in the order given."""
    w = swf.BitWriter()
    w.u16(len(entries))
    for char_id, name in entries:
        w.u16(char_id)
        w.string(name)
    return swf.Tag(swf.SYMBOL_CLASS, w.data())
