"""The movie's artwork, drawn by code: rooms and the room choice as bitmaps, furniture,
buttons, the intro's pictures and the two event sounds.

The movie builder (tools/moviegen) calls:
    setup(facts)                          the description's places of pieces and pictures
    picture(name, **params) -> Drawing    vector pictures (draw.Drawing, pixels)
    bitmap(name, **params) -> (w, h, argb)
    button_face(style, state, w, h) -> Drawing     state: up, over, down, hit
    caption_style(style) -> {size, color, ...}
    sound(name) -> (rate, samples)
An unknown name raises KeyError.

Furniture comes in categories, each with its own palette: a category's ten
variants differ in colour over the middle of the picture (where the probes
look) and in one proportion. Pictures of the memory game fit 34 x 34 pixels,
catalogue pieces 60 x 60.
"""

import colorsys

import draw
import sound as synth

FACTS = {}


def setup(facts):
    FACTS.clear()
    FACTS.update(facts)


# ---------------------------------------------------------------- colours

def hsv(h, s, v):
    r, g, b = colorsys.hsv_to_rgb((h % 360) / 360.0, s, v)
    return "#%02X%02X%02X" % (round(r * 255), round(g * 255), round(b * 255))


def shade(color, factor):
    r, g, b, a = draw.parse_color(color)
    if factor < 1:
        r, g, b = (round(c * factor) for c in (r, g, b))
    else:
        r, g, b = (round(c + (255 - c) * (factor - 1)) for c in (r, g, b))
    return "#%02X%02X%02X" % (r, g, b)


def palette(category):
    """Ten distinct colours of one category: hues spread around the wheel from the category's own start."""
    start = (category * 37) % 360
    saturation = 0.55 + 0.04 * (category % 4)
    value = 0.78 + 0.03 * (category % 3)
    return [hsv(start + 36 * k, saturation, value) for k in range(10)]


# ---------------------------------------------------------------- furniture drawers
# Each draws into the box (x, y, w, h) with a main colour; v (0 to 9) varies one
# proportion. The main colour covers the middle of the box.

def armchair(d, x, y, w, h, main, v=0):
    dark = shade(main, 0.7)
    back = 0.08 + 0.02 * (v % 5)
    d.rect(x + 0.12 * w, y + h * 0.9 - 0.05 * h, 0.06 * w, 0.1 * h, "#5A4030")
    d.rect(x + 0.82 * w, y + h * 0.9 - 0.05 * h, 0.06 * w, 0.1 * h, "#5A4030")
    d.rounded_rect(x + 0.18 * w, y + back * h, 0.64 * w, 0.72 * h, 0.08 * w, main)
    d.rect(x + 0.05 * w, y + 0.45 * h, 0.14 * w, 0.42 * h, dark)
    d.rect(x + 0.81 * w, y + 0.45 * h, 0.14 * w, 0.42 * h, dark)
    d.rect(x + 0.19 * w, y + 0.74 * h, 0.62 * w, 0.13 * h, shade(main, 1.25))


def sofa(d, x, y, w, h, main, v=0):
    dark = shade(main, 0.7)
    d.rect(x + 0.08 * w, y + 0.86 * h, 0.06 * w, 0.12 * h, "#4A3526")
    d.rect(x + 0.86 * w, y + 0.86 * h, 0.06 * w, 0.12 * h, "#4A3526")
    d.rounded_rect(x + 0.1 * w, y + (0.12 + 0.015 * (v % 5)) * h, 0.8 * w, 0.62 * h, 0.06 * w, main)
    d.rect(x + 0.02 * w, y + 0.4 * h, 0.12 * w, 0.48 * h, dark)
    d.rect(x + 0.86 * w, y + 0.4 * h, 0.12 * w, 0.48 * h, dark)
    d.rect(x + 0.14 * w, y + 0.72 * h, 0.72 * w, 0.15 * h, shade(main, 1.2))


def table(d, x, y, w, h, main, v=0):
    leg = "#6B4A2F"
    d.rect(x + 0.14 * w, y + 0.5 * h, 0.08 * w, 0.46 * h, leg)
    d.rect(x + 0.78 * w, y + 0.5 * h, 0.08 * w, 0.46 * h, leg)
    d.rect(x + 0.04 * w, y + (0.22 + 0.01 * (v % 5)) * h, 0.92 * w, 0.42 * h, main)
    d.rect(x + 0.04 * w, y + 0.6 * h, 0.92 * w, 0.06 * h, shade(main, 0.75))


def table_chairs(d, x, y, w, h, main, v=0):
    chair = shade(main, 0.65)
    for cx in (0.02, 0.8):
        d.rect(x + cx * w, y + 0.35 * h, 0.18 * w, 0.3 * h, chair)
        d.rect(x + (cx + 0.02) * w, y + 0.65 * h, 0.04 * w, 0.3 * h, "#5A4030")
        d.rect(x + (cx + 0.12) * w, y + 0.65 * h, 0.04 * w, 0.3 * h, "#5A4030")
    d.rect(x + 0.28 * w, y + 0.6 * h, 0.06 * w, 0.36 * h, "#6B4A2F")
    d.rect(x + 0.66 * w, y + 0.6 * h, 0.06 * w, 0.36 * h, "#6B4A2F")
    d.rect(x + 0.2 * w, y + (0.3 + 0.01 * (v % 5)) * h, 0.6 * w, 0.32 * h, main)


def side_table(d, x, y, w, h, main, v=0):
    d.rect(x + 0.22 * w, y + 0.82 * h, 0.08 * w, 0.16 * h, "#5A4030")
    d.rect(x + 0.7 * w, y + 0.82 * h, 0.08 * w, 0.16 * h, "#5A4030")
    d.rect(x + 0.18 * w, y + (0.2 + 0.02 * (v % 5)) * h, 0.64 * w, 0.64 * h, main)
    d.rect(x + 0.24 * w, y + 0.62 * h, 0.52 * w, 0.14 * h, shade(main, 0.75))
    d.ellipse(x + 0.5 * w, y + 0.69 * h, 0.04 * w, 0.04 * h, "#E8D9A0")


def vase(d, x, y, w, h, main, v=0):
    d.rect(x + 0.38 * w, y + 0.08 * h, 0.24 * w, 0.2 * h, shade(main, 0.8))
    d.ellipse(x + 0.5 * w, y + (0.58 - 0.01 * (v % 5)) * h, (0.3 + 0.01 * (v % 5)) * w, 0.36 * h, main)
    d.rect(x + 0.3 * w, y + 0.56 * h, 0.4 * w, 0.05 * h, shade(main, 1.3))


def lamp(d, x, y, w, h, main, v=0):
    d.rect(x + 0.46 * w, y + 0.5 * h, 0.08 * w, 0.38 * h, "#6E6E6E")
    d.rect(x + 0.28 * w, y + 0.88 * h, 0.44 * w, 0.08 * h, "#4E4E4E")
    top = 0.08 + 0.01 * (v % 5)
    d.polygon([(x + 0.3 * w, y + top * h), (x + 0.7 * w, y + top * h), (x + 0.86 * w, y + 0.62 * h),
               (x + 0.14 * w, y + 0.62 * h)], main)


def picture_frame(d, x, y, w, h, main, v=0):
    d.rect(x + 0.08 * w, y + 0.12 * h, 0.84 * w, 0.76 * h, "#8A5A2B")
    d.rect(x + 0.16 * w, y + 0.2 * h, 0.68 * w, 0.6 * h, main)
    d.ellipse(x + (0.3 + 0.02 * (v % 5)) * w, y + 0.33 * h, 0.07 * w, 0.07 * h, "#FFF2B0")


def plant(d, x, y, w, h, main, v=0):
    pot = "#B8643A"
    d.polygon([(x + 0.3 * w, y + 0.68 * h), (x + 0.7 * w, y + 0.68 * h), (x + 0.64 * w, y + 0.97 * h),
               (x + 0.36 * w, y + 0.97 * h)], pot)
    d.ellipse(x + 0.5 * w, y + 0.42 * h, (0.34 + 0.01 * (v % 5)) * w, 0.3 * h, main)
    d.ellipse(x + 0.3 * w, y + 0.22 * h, 0.14 * w, 0.14 * h, shade(main, 0.8))
    d.ellipse(x + 0.72 * w, y + 0.24 * h, 0.13 * w, 0.13 * h, shade(main, 0.8))


def rug(d, x, y, w, h, main, v=0):
    d.rect(x + 0.04 * w, y + 0.2 * h, 0.92 * w, 0.6 * h, shade(main, 0.7))
    d.rect(x + 0.1 * w, y + 0.26 * h, 0.8 * w, 0.48 * h, main)
    d.rect(x + 0.14 * w, y + (0.3 + 0.005 * (v % 5)) * h, 0.06 * w, 0.06 * h, shade(main, 1.3))
    d.rect(x + 0.8 * w, y + 0.64 * h, 0.06 * w, 0.06 * h, shade(main, 1.3))


def clock(d, x, y, w, h, main, v=0):
    d.ellipse(x + 0.5 * w, y + 0.5 * h, 0.46 * w, 0.46 * h, shade(main, 0.6))
    d.ellipse(x + 0.5 * w, y + 0.5 * h, 0.4 * w, 0.4 * h, main)
    d.rect(x + 0.48 * w, y + 0.18 * h, 0.04 * w, 0.14 * h, "#2A2A2A")
    d.rect(x + (0.58 + 0.01 * (v % 5)) * w, y + 0.66 * h, 0.16 * w, 0.04 * h, "#2A2A2A")


def shelf(d, x, y, w, h, main, v=0):
    d.rect(x + 0.08 * w, y + 0.06 * h, 0.84 * w, 0.9 * h, shade(main, 0.7))
    d.rect(x + 0.14 * w, y + 0.12 * h, 0.72 * w, 0.78 * h, main)
    d.rect(x + 0.14 * w, y + (0.3 - 0.01 * (v % 5)) * h, 0.72 * w, 0.04 * h, shade(main, 0.7))
    d.rect(x + 0.14 * w, y + 0.68 * h, 0.72 * w, 0.04 * h, shade(main, 0.7))
    d.rect(x + 0.2 * w, y + 0.2 * h, 0.06 * w, 0.1 * h, "#C84C3C")
    d.rect(x + 0.64 * w, y + 0.76 * h, 0.08 * w, 0.12 * h, "#3C6CC8")


def bench(d, x, y, w, h, main, v=0):
    d.rect(x + 0.1 * w, y + 0.62 * h, 0.06 * w, 0.32 * h, "#4E4E4E")
    d.rect(x + 0.84 * w, y + 0.62 * h, 0.06 * w, 0.32 * h, "#4E4E4E")
    d.rect(x + 0.06 * w, y + (0.18 + 0.01 * (v % 5)) * h, 0.88 * w, 0.5 * h, main)
    d.rect(x + 0.06 * w, y + 0.36 * h, 0.88 * w, 0.04 * h, shade(main, 0.7))


def deckchair(d, x, y, w, h, main, v=0):
    d.polygon([(x + 0.12 * w, y + 0.94 * h), (x + 0.2 * w, y + 0.94 * h), (x + 0.5 * w, y + 0.3 * h),
               (x + 0.42 * w, y + 0.3 * h)], "#8A6A40")
    d.polygon([(x + 0.1 * w, y + 0.6 * h), (x + 0.66 * w, y + 0.6 * h), (x + 0.9 * w, y + 0.94 * h),
               (x + 0.82 * w, y + 0.94 * h)], "#8A6A40")
    d.polygon([(x + 0.3 * w, y + (0.12 + 0.01 * (v % 5)) * h), (x + 0.56 * w, y + 0.12 * h),
               (x + 0.88 * w, y + 0.78 * h), (x + 0.2 * w, y + 0.78 * h)], main)


def pool(d, x, y, w, h, main, v=0):
    d.rounded_rect(x + 0.04 * w, y + 0.2 * h, 0.92 * w, 0.66 * h, 0.1 * w, "#E8E2D4")
    d.rounded_rect(x + 0.1 * w, y + 0.26 * h, 0.8 * w, 0.54 * h, 0.08 * w, main)
    d.rect(x + (0.16 + 0.01 * (v % 5)) * w, y + 0.34 * h, 0.2 * w, 0.04 * h, shade(main, 1.4))


def wardrobe(d, x, y, w, h, main, v=0):
    d.rect(x + 0.14 * w, y + 0.04 * h, 0.72 * w, 0.9 * h, shade(main, 0.7))
    d.rect(x + 0.18 * w, y + 0.08 * h, 0.3 * w, 0.82 * h, main)
    d.rect(x + 0.52 * w, y + 0.08 * h, 0.3 * w, 0.82 * h, main)
    d.rect(x + 0.42 * w, y + (0.44 + 0.01 * (v % 5)) * h, 0.04 * w, 0.1 * h, "#E8D9A0")
    d.rect(x + 0.54 * w, y + 0.44 * h, 0.04 * w, 0.1 * h, "#E8D9A0")


def bed(d, x, y, w, h, main, v=0):
    d.rect(x + 0.04 * w, y + 0.2 * h, 0.12 * w, 0.74 * h, "#7A5232")
    d.rect(x + 0.84 * w, y + 0.44 * h, 0.12 * w, 0.5 * h, "#7A5232")
    d.rect(x + 0.12 * w, y + 0.5 * h, 0.76 * w, 0.3 * h, main)
    d.rect(x + 0.16 * w, y + (0.38 + 0.01 * (v % 5)) * h, 0.24 * w, 0.14 * h, "#F4F4F4")
    d.rect(x + 0.42 * w, y + 0.46 * h, 0.46 * w, 0.1 * h, shade(main, 1.25))


def dresser(d, x, y, w, h, main, v=0):
    d.rect(x + 0.1 * w, y + 0.2 * h, 0.8 * w, 0.72 * h, shade(main, 0.7))
    for k in range(3):
        d.rect(x + 0.14 * w, y + (0.24 + 0.22 * k) * h, 0.72 * w, 0.18 * h, main)
        d.rect(x + 0.46 * w, y + (0.31 + 0.22 * k + 0.005 * (v % 5)) * h, 0.08 * w, 0.04 * h, "#E8D9A0")


def mirror(d, x, y, w, h, main, v=0):
    d.ellipse(x + 0.5 * w, y + 0.5 * h, 0.36 * w, 0.46 * h, main)
    d.ellipse(x + 0.5 * w, y + 0.5 * h, (0.28 - 0.005 * (v % 5)) * w, 0.38 * h, "#CFE8F0")
    d.polygon([(x + 0.36 * w, y + 0.3 * h), (x + 0.42 * w, y + 0.26 * h), (x + 0.5 * w, y + 0.7 * h),
               (x + 0.44 * w, y + 0.74 * h)], "#F2FAFD")


def bathtub(d, x, y, w, h, main, v=0):
    d.rect(x + 0.12 * w, y + 0.82 * h, 0.08 * w, 0.14 * h, "#8E8E8E")
    d.rect(x + 0.8 * w, y + 0.82 * h, 0.08 * w, 0.14 * h, "#8E8E8E")
    d.rounded_rect(x + 0.04 * w, y + (0.34 + 0.01 * (v % 5)) * h, 0.92 * w, 0.5 * h, 0.1 * w, main)
    d.rect(x + 0.08 * w, y + 0.4 * h, 0.84 * w, 0.08 * h, "#BFE4F2")
    d.rect(x + 0.82 * w, y + 0.14 * h, 0.05 * w, 0.22 * h, "#B0B0B0")


def basin(d, x, y, w, h, main, v=0):
    d.rect(x + 0.42 * w, y + 0.58 * h, 0.16 * w, 0.38 * h, shade(main, 0.8))
    d.ellipse(x + 0.5 * w, y + 0.45 * h, (0.42 - 0.01 * (v % 5)) * w, 0.2 * h, main)
    d.ellipse(x + 0.5 * w, y + 0.4 * h, 0.26 * w, 0.08 * h, "#D8EEF4")
    d.rect(x + 0.47 * w, y + 0.14 * h, 0.06 * w, 0.2 * h, "#A0A0A0")


def cabinet(d, x, y, w, h, main, v=0):
    d.rect(x + 0.16 * w, y + 0.1 * h, 0.68 * w, 0.84 * h, shade(main, 0.7))
    d.rect(x + 0.2 * w, y + 0.14 * h, 0.6 * w, 0.36 * h, main)
    d.rect(x + 0.2 * w, y + 0.54 * h, 0.6 * w, 0.36 * h, main)
    d.rect(x + (0.66 - 0.01 * (v % 5)) * w, y + 0.3 * h, 0.06 * w, 0.06 * h, "#E8D9A0")


def vase_group(d, x, y, w, h, main, v=0):
    d.rect(x + 0.06 * w, y + 0.78 * h, 0.88 * w, 0.12 * h, "#8A5A2B")
    vase(d, x + 0.2 * w, y + 0.06 * h, 0.6 * w, 0.74 * h, main, v)


DRAWERS = {
    "armchair": armchair, "sofa": sofa, "table": table, "table_chairs": table_chairs,
    "side_table": side_table, "vase": vase, "lamp": lamp, "picture_frame": picture_frame, "plant": plant,
    "rug": rug, "clock": clock, "shelf": shelf, "bench": bench, "deckchair": deckchair, "pool": pool,
    "wardrobe": wardrobe, "bed": bed, "dresser": dresser, "mirror": mirror, "bathtub": bathtub, "basin": basin,
    "cabinet": cabinet, "vase_group": vase_group,
}

# The memory game's ten categories, by place: chairs, lamps, tables, sofas, pictures,
# plants, rugs, clocks, shelves and vases.
GAME_CATEGORIES = ["armchair", "lamp", "table", "sofa", "picture_frame", "plant", "rug", "clock", "shelf", "vase"]

# The catalogue's 24 groups of five pieces (frames 1-120), as the catalogue buttons name them.
CATALOGUE_GROUPS = [
    "armchair", "vase_group", "table_chairs", "side_table", "sofa",  # salon
    "bench", "deckchair", "table_chairs", "pool", "plant",  # terraza
    "wardrobe", "bed", "dresser", "lamp", "clock",  # habitacion
    "rug", "bathtub", "cabinet", "mirror", "basin",  # bano
    "lamp", "mirror", "shelf", "armchair",  # varios
]


def variant(category, k):
    """Picture k (1-10) of a game category (1-10)."""
    size = FACTS.get("game", {}).get("picture_size", 34)
    d = draw.Drawing()
    DRAWERS[GAME_CATEGORIES[category - 1]](d, 0, 0, size, size, palette(category)[k - 1], k - 1)
    return d


def blank():
    """The selectors' blank picture: an empty card."""
    size = FACTS.get("game", {}).get("picture_size", 34)
    d = draw.Drawing()
    d.rounded_rect(0, 0, size, size, 4, "#9C8E78")
    d.rounded_rect(2, 2, size - 4, size - 4, 3, "#F7F1E6")
    return d


def piece(k):
    """Catalogue frame k (1-120): piece (k - 1) % 5 of its group."""
    size = FACTS.get("decoration", {}).get("piece_size", 60)
    group = (k - 1) // 5
    item = (k - 1) % 5
    d = draw.Drawing()
    color = palette(group + 11)[(item * 3 + group) % 10]
    DRAWERS[CATALOGUE_GROUPS[group]](d, 2, 2, size - 4, size - 4, color, item)
    return d


# ---------------------------------------------------------------- screens (vector)

SKY = "#BFE3F5"
GROUND = "#9BC46A"
PANEL = "#D9C7A7"
PANEL_DARK = "#B89F76"
SLOT = "#E8DCC4"
CREAM = "#F5E6CC"


def intro_background():
    w, h = FACTS["width"], FACTS["height"]
    d = draw.Drawing()
    d.rect(0, 0, w, 190, SKY)
    d.rect(0, 190, w, h - 190, GROUND)
    d.polygon([(250, 205), (270, 205), (330, h), (240, h)], "#D9C08C")
    d.ellipse(80, 60, 34, 14, "#FFFFFF")
    d.ellipse(104, 52, 24, 12, "#FFFFFF")
    return d


def house():
    d = draw.Drawing()
    d.rect(0, 40, 130, 80, "#F2C38B")
    d.polygon([(-8, 44), (65, -4), (138, 44)], "#B5523B")
    d.rect(52, 74, 26, 46, "#7A4A2A")
    for wx in (12, 92):
        d.rect(wx, 58, 28, 24, "#FFFFFF")
        d.rect(wx + 3, 61, 22, 18, "#CDEBFA")
    d.rect(98, 6, 14, 26, "#8E4030")
    return d


def sun():
    d = draw.Drawing()
    d.ellipse(0, 0, 26, 26, "#FFD34D")
    d.ellipse(0, 0, 18, 18, "#FFE27A")
    return d


# Single pieces of furniture of the intro: drawer, width, height, colour and variation.
FURNITURE_PICTURES = {
    "intro_sofa": (sofa, 90, 44, "#C0504D", 2),
    "intro_lamp": (lamp, 24, 64, "#F2B33D", 1),
    "small_lamp": (lamp, 18, 30, "#E39B2E", 3),
    "small_chair": (armchair, 30, 30, "#4D8AC0", 4),
}


def furniture_picture(name):
    drawer, width, height, color, v = FURNITURE_PICTURES[name]
    d = draw.Drawing()
    drawer(d, 0, 0, width, height, color, v)
    return d


def loading_track():
    d = draw.Drawing()
    d.rounded_rect(0, 0, 200, 16, 4, "#8A7458")
    d.rect(3, 3, 194, 10, "#F4EEE2")
    return d


def loading_fill():
    d = draw.Drawing()
    d.rect(3, 3, 194, 10, "#E07B39")
    return d


def game_background():
    w, h = FACTS["width"], FACTS["height"]
    game = FACTS["game"]
    size = game["picture_size"]
    d = draw.Drawing()
    d.rect(0, 0, w, 228, CREAM)
    d.rect(0, 212, w, 16, "#D9B38C")
    d.rect(0, 228, w, h - 228, "#E8D5B0")
    d.rect(0, 228, w, 3, PANEL_DARK)
    for x, y in game["places"]:
        d.rounded_rect(x - 2, y - 2, size + 4, size + 4, 4, "#E3CFAE")
        d.rounded_rect(x, y, size, size, 3, "#FBF3E4")
    d.rounded_rect(262, 232, 150, 84, 6, "#D4BD94")
    return d


def end_background():
    w, h = FACTS["width"], FACTS["height"]
    d = draw.Drawing()
    d.rect(0, 0, w, h, CREAM)
    d.rect(0, 0, w, 110, "#E8C98F")
    d.rect(0, 106, w, 4, PANEL_DARK)
    d.rounded_rect(30, 130, 420, 56, 10, "#FFF8EC")
    d.rect(0, 290, w, h - 290, "#D9B38C")
    return d


PICTURES = {
    "intro_background": intro_background, "house": house, "sun": sun, "loading_track": loading_track, "loading_fill": loading_fill, "game_background": game_background,
    "end_background": end_background, "blank": blank,
}


def picture(name, **params):
    if name == "variant":
        return variant(params["category"], params["k"])
    if name == "piece":
        return piece(params["k"])
    if params:
        raise KeyError("%s takes no parameters" % name)
    if name in FURNITURE_PICTURES:
        return furniture_picture(name)
    return PICTURES[name]()


# ---------------------------------------------------------------- buttons

BUTTON_STYLES = {
    "title": {"body": "#E07B39", "border": "#A84F1A", "over": "#F2A15E", "down": "#7A3510", "radius": 10,
              "caption": {"size": 18, "color": "#FFFFFF"}},
    "catalogue": {"body": "#8C6A43", "border": "#5E4326", "over": "#C39A67", "down": "#3B2916", "radius": 5,
                  "caption": {"size": 10, "color": "#FFF6E6", "margin": 3, "min_size": 6}},
    "home": {"body": "#5C9A4A", "border": "#3A6B2C", "over": "#8CC27A", "down": "#24461B", "radius": 6,
             "caption": {"size": 13, "color": "#FFFFFF"}},
    "action": {"body": "#3F7FBF", "border": "#285888", "over": "#76A9DC", "down": "#183A5C", "radius": 6,
               "caption": {"size": 13, "color": "#FFFFFF", "margin": 4}},
    "overlay": {"body": "#FFFFFF", "border": "#FFFFFF", "over": "#FFFFFF", "down": "#FFFFFF", "radius": 0,
                "caption": {"size": 12, "color": "#000000"}},
}
BORDER = 2


def button_face(style, state, width, height):
    s = BUTTON_STYLES[style]
    d = draw.Drawing()
    if state == "hit":
        return d.rect(0, 0, width, height, s["body"])
    edge = {"up": s["border"], "over": s["over"], "down": s["down"]}[state]
    if s["radius"] == 0:
        return d.rect(0, 0, width, height, s["body"])
    d.rounded_rect(0, 0, width, height, s["radius"], edge)
    d.rounded_rect(BORDER, BORDER, width - 2 * BORDER, height - 2 * BORDER, max(s["radius"] - BORDER, 1), s["body"])
    return d


def caption_style(style):
    return BUTTON_STYLES[style]["caption"]


# ---------------------------------------------------------------- bitmaps

class Canvas:
    """Opaque ARGB pixels with rectangle, span and ellipse fills (whole pixels, no blending)."""

    def __init__(self, width, height, color):
        self.width, self.height = width, height
        self.pixels = bytearray(self._argb(color) * (width * height))

    @staticmethod
    def _argb(color):
        r, g, b, _ = draw.parse_color(color)
        return bytes((255, r, g, b))

    def rect(self, x, y, w, h, color):
        x0, y0 = max(0, round(x)), max(0, round(y))
        x1, y1 = min(self.width, round(x + w)), min(self.height, round(y + h))
        if x1 <= x0 or y1 <= y0:
            return
        row = self._argb(color) * (x1 - x0)
        for yy in range(y0, y1):
            at = (yy * self.width + x0) * 4
            self.pixels[at:at + len(row)] = row

    def ellipse(self, cx, cy, rx, ry, color):
        for yy in range(max(0, int(cy - ry)), min(self.height, int(cy + ry) + 1)):
            dy = (yy + 0.5 - cy) / ry
            if abs(dy) >= 1:
                continue
            half = rx * (1 - dy * dy) ** 0.5
            x0 = round(cx - half)
            self.rect(x0, yy, round(cx + half) - x0, 1, color)

    def polygon(self, points, color):
        ys = [p[1] for p in points]
        for yy in range(max(0, int(min(ys))), min(self.height, int(max(ys)) + 1)):
            sy = yy + 0.5
            xs = []
            for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
                if (y1 > sy) != (y2 > sy):
                    xs.append(x1 + (sy - y1) * (x2 - x1) / (y2 - y1))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                self.rect(round(a), yy, round(b) - round(a), 1, color)

    def argb(self):
        return bytes(self.pixels)


class Scaled:
    """Draws on a canvas at an offset and a scale (room pictures and their thumbnails)."""

    def __init__(self, canvas, ox, oy, s):
        self.c, self.ox, self.oy, self.s = canvas, ox, oy, s

    def _x(self, x):
        return self.ox + round(x * self.s)

    def _y(self, y):
        return self.oy + round(y * self.s)

    def rect(self, x, y, w, h, color):
        x0, y0 = self._x(x), self._y(y)
        self.c.rect(x0, y0, self._x(x + w) - x0, self._y(y + h) - y0, color)

    def ellipse(self, cx, cy, rx, ry, color):
        self.c.ellipse(self.ox + cx * self.s, self.oy + cy * self.s, rx * self.s, ry * self.s, color)

    def polygon(self, points, color):
        self.c.polygon([(self.ox + x * self.s, self.oy + y * self.s) for x, y in points], color)


ROOM_W, ROOM_H = 350, 230


def window(p, x, y, w, h, frame="#FFFFFF", glass="#AEDCF5"):
    p.rect(x, y, w, h, frame)
    p.rect(x + 5, y + 5, w / 2 - 7, h - 10, glass)
    p.rect(x + w / 2 + 2, y + 5, w / 2 - 7, h - 10, glass)


def living_room(p):
    p.rect(0, 0, ROOM_W, ROOM_H, "#F2D7B6")
    for x in range(0, ROOM_W, 30):
        p.rect(x, 0, 12, 168, "#EDCFAB")
    p.rect(0, 168, ROOM_W, 62, "#B07A4A")
    for k, x in enumerate(range(0, ROOM_W, 44)):
        p.rect(x, 168, 2, 62, "#8E5E34")
        p.rect(x + 22, 168 + 31 * (k % 2), 2, 31, "#8E5E34")
    p.rect(0, 162, ROOM_W, 8, "#FFFFFF")
    window(p, 36, 34, 96, 80)
    p.rect(196, 44, 84, 60, "#8A5A2B")
    p.rect(202, 50, 72, 48, "#7FB27F")
    p.polygon([(202, 98), (236, 62), (274, 98)], "#4F8A4F")


def terrace(p):
    p.rect(0, 0, ROOM_W, 130, "#8CCBEB")
    p.rect(0, 60, ROOM_W, 70, "#A8D8F0")
    p.ellipse(290, 40, 22, 22, "#FFD34D")
    p.polygon([(0, 130), (70, 92), (150, 130)], "#7DAA6A")
    p.polygon([(110, 130), (210, 84), (320, 130)], "#6A9A5A")
    p.rect(0, 130, ROOM_W, 100, "#E3B98D")
    for row, y in enumerate(range(130, ROOM_H, 25)):
        for col, x in enumerate(range(0, ROOM_W, 25)):
            if (row + col) % 2:
                p.rect(x, y, 25, 25, "#D6A878")
    p.rect(0, 112, ROOM_W, 6, "#FFFFFF")
    for x in range(6, ROOM_W, 22):
        p.rect(x, 118, 5, 28, "#FFFFFF")
    p.rect(0, 146, ROOM_W, 5, "#FFFFFF")


def bedroom(p):
    p.rect(0, 0, ROOM_W, ROOM_H, "#DCE6F2")
    for x in range(0, ROOM_W, 18):
        p.rect(x, 0, 6, 160, "#D0DCEB")
    p.rect(0, 160, ROOM_W, 70, "#9C7FB0")
    p.rect(0, 156, ROOM_W, 6, "#F7F7F7")
    window(p, 190, 30, 100, 84)
    p.rect(176, 24, 16, 104, "#C76F8A")
    p.rect(288, 24, 16, 104, "#C76F8A")
    p.rect(170, 20, 140, 6, "#8A5A2B")
    p.rect(40, 40, 60, 48, "#F2E2A8")
    p.rect(46, 46, 48, 36, "#E8B86A")


def bathroom(p):
    p.rect(0, 0, ROOM_W, 170, "#DDF2F2")
    for y in range(0, 170, 20):
        p.rect(0, y, ROOM_W, 2, "#B9DCDC")
    for x in range(0, ROOM_W, 20):
        p.rect(x, 0, 2, 170, "#B9DCDC")
    p.rect(0, 170, ROOM_W, 60, "#F2F2F2")
    for row, y in enumerate(range(170, ROOM_H, 20)):
        for col, x in enumerate(range(0, ROOM_W, 20)):
            if (row + col) % 2:
                p.rect(x, y, 20, 20, "#BFD9E0")
    p.rect(0, 166, ROOM_W, 6, "#8FB8C0")
    window(p, 240, 30, 70, 56, glass="#C8E8F8")
    p.rect(60, 40, 70, 56, "#B0B0B0")
    p.rect(64, 44, 62, 48, "#E4F3F8")


ROOMS = [living_room, terrace, bedroom, bathroom]


def room(room):
    """A room scene: the room picture, the catalogue column and the buttons' panel."""
    w, h = FACTS["width"], FACTS["height"]
    deco = FACTS["decoration"]
    size = deco["piece_size"]
    c = Canvas(w, h, PANEL)
    ROOMS[room - 1](Scaled(c, 0, 0, 1))
    c.rect(ROOM_W, 0, w - ROOM_W, h, PANEL)
    c.rect(ROOM_W, 0, 3, h, PANEL_DARK)
    c.rect(0, ROOM_H, ROOM_W, 3, PANEL_DARK)
    c.rect(0, ROOM_H + 3, ROOM_W, h - ROOM_H - 3, "#CDB892")
    for x, y in deco["piece_places"]:
        c.rect(x - 1, y - 1, size + 2, size + 2, PANEL_DARK)
        c.rect(x + 1, y + 1, size - 2, size - 2, SLOT)
    return w, h, c.argb()


# Where the room choice shows each room, as boton1-boton4 cover them.
THUMBNAILS = [(36, 56), (248, 56), (36, 188), (248, 188)]
THUMB_SCALE = 0.56


def room_choice():
    w, h = FACTS["width"], FACTS["height"]
    c = Canvas(w, h, "#EFE4D0")
    c.rect(0, 0, w, 46, "#C98A4B")
    c.rect(0, 46, w, 3, "#9A6330")
    for k, (x, y) in enumerate(THUMBNAILS):
        tw, th = round(ROOM_W * THUMB_SCALE), round(ROOM_H * THUMB_SCALE)
        c.rect(x - 4, y - 4, tw + 8, th + 8, "#9A6330")
        ROOMS[k](Scaled(c, x, y, THUMB_SCALE))
        c.rect(x, y, 96, 22, "#FFF8EC")
    return w, h, c.argb()


BITMAPS = {"room_choice": room_choice}


def bitmap(name, **params):
    if name == "room":
        return room(params["room"])
    if params:
        raise KeyError("%s takes no parameters" % name)
    return BITMAPS[name]()


# ---------------------------------------------------------------- sounds

RATE = 22050


def fanfare():
    """A rising C major arpeggio closing on the full chord."""
    notes = [synth.Note(0.00, 0.30, 523.25, 0.30), synth.Note(0.15, 0.30, 659.25, 0.30),
             synth.Note(0.30, 0.30, 783.99, 0.30), synth.Note(0.45, 0.85, 1046.50, 0.25),
             synth.Note(0.45, 0.85, 523.25, 0.20), synth.Note(0.45, 0.85, 659.25, 0.20),
             synth.Note(0.45, 0.85, 783.99, 0.20)]
    return RATE, synth.render(notes, RATE, 1.3)


def chime():
    """Two bell chords, F major then C major."""
    bell = (1.0, 0.5, 0.25, 0.12)
    notes = [synth.Note(0.0, 0.6, 698.46, 0.25, bell), synth.Note(0.0, 0.6, 880.00, 0.2, bell),
             synth.Note(0.0, 0.6, 1046.50, 0.2, bell), synth.Note(0.4, 0.8, 523.25, 0.25, bell),
             synth.Note(0.4, 0.8, 659.25, 0.2, bell), synth.Note(0.4, 0.8, 783.99, 0.2, bell)]
    return RATE, synth.render(notes, RATE, 1.2)


SOUNDS = {"fanfare": fanfare, "chime": chime}


def sound(name):
    return SOUNDS[name]()
