/*
 * Builds small sfnt fonts in memory, with empty outlines and round metrics, and saves them where
 * fontconfig can find them. Each font builder gives its character map, its advances by glyph id
 * and, where it has them, its layout rules to finish, whose table list sfnt turns into bytes.
 * Glyph ids come from the enums in the header, so an advances list must follow its enum in order
 * and length. writeFixtureFonts runs the builders and writes their files before the configuration
 * that points at them.
 */
#include "tests/support/text/ShapingFonts.h"

#include "tests/support/text/PrivateFontConfig.h"

#include <algorithm>
#include <fstream>

namespace tyk::test {

namespace {

// Name records of platform 3, encoding 1 hold UTF-16 big-endian, so each character becomes a zero
// byte and its code: "Zinth" gives 10 bytes. The input must be ASCII, since a UTF-8 sequence would
// come out as one character a byte.
ByteVector utf16be(const std::string& ascii)
{
    ByteVector out;
    for (char c : ascii) {
        out.push_back(0);
        out.push_back(std::uint8_t(c));
    }
    return out;
}

// The tables every fixture has besides cmap, hmtx and layout: a name table
// with family and PostScript name, OS/2, and empty outlines.
std::vector<Table> finish(const std::string& family, const std::string& postscript, std::uint32_t glyphs,
                          const CharMap& map, const std::vector<std::int32_t>& advances, std::vector<Table> extra,
                          std::uint32_t unitsPerEm = 1000)
{
    std::vector<std::pair<std::uint32_t, std::int32_t>> metrics;
    // advances needs an entry for each glyph id below glyphs. The second value, the left side
    // bearing, is 0 for all.
    for (std::uint32_t g = 0; g < glyphs; g++)
        metrics.emplace_back(std::uint32_t(advances[g]), 0);
    Writer loca;
    // loca has one entry more than there are glyphs, because an outline's length is the next
    // offset minus its own. With all offsets 0 each outline is empty; the 14 Latin glyphs take 15
    // entries.
    for (std::uint32_t g = 0; g <= glyphs; g++)
        loca.u16(0);
    HeadSpec h;
    h.unitsPerEm = unitsPerEm;
    extra.push_back({tag("head"), head(h)});
    extra.push_back({tag("hmtx"), hmtx(metrics)});
    extra.push_back({tag("OS/2"), os2()});
    extra.push_back({tag("loca"), loca.bytes});
    // No offset in loca goes past 0, so no glyph uses these bytes; they keep the table from being
    // empty.
    extra.push_back({tag("glyf"), ByteVector(4, 0)});
    // The fourth number is the name id: 1 family, 2 style, 4 full name, 6 PostScript name. The
    // aliases in writeFixtureFonts refer to the family, so the two must agree.
    extra.push_back({tag("name"), name({{3, 1, 0x409, 1, utf16be(family)},
                                        {3, 1, 0x409, 2, utf16be("Regular")},
                                        {3, 1, 0x409, 4, utf16be(family)},
                                        {3, 1, 0x409, 6, utf16be(postscript)}})});
    return basicFont(glyphs, map, std::move(extra));
}

// Every script gets all the features, so a feature cannot be limited to one script here. Features
// name their lookups by index into lookups: {liga, {0}} runs the first. The count of features is
// taken before the list is moved away.
LayoutSpec spec(std::vector<std::uint32_t> scripts, std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> features,
                std::vector<LayoutLookup> lookups)
{
    LayoutSpec s;
    std::vector<std::uint32_t> all;
    for (std::uint32_t i = 0; i < features.size(); i++)
        all.push_back(i);
    for (std::uint32_t script : scripts)
        s.scripts.push_back({script, all, {}});
    // OpenType keeps script records in tag order, and a shaper may search them by bisection.
    // Sorting here lets callers pass scripts in any order.
    std::sort(s.scripts.begin(), s.scripts.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
    s.features = std::move(features);
    s.lookups = std::move(lookups);
    return s;
}

} // namespace

ByteVector latinFontBytes()
{
    using namespace latin;
    CharMap map = {{' ', SPACE}, {'o', O}, {'f', F}, {'i', I}, {'c', C}, {'e', E}, {0x301, ACUTE},
                   {0xE9, EACUTE}, {'0', ZERO}, {'.', PERIOD}};
    std::vector<std::int32_t> advances = {500, 250, 520, 310, 260, 450, 470, 0, 470, 820, 500, 240, 510, 560};
    // In GSUB, lookup type 4 forms ligatures and type 1 swaps single glyphs. "ffi" shrinks from
    // 310 + 310 + 260 = 880 to 820, and "fi" from 570 to 560. ZERO_LINING has no character of its
    // own, so it is reached only through lnum.
    LayoutSpec gsub = spec({tag("DFLT"), tag("latn")}, {{tag("liga"), {0}}, {tag("lnum"), {1}}},
                           {{4, 0, {ligatureSubstitution({{{F, F, I}, FFI}, {{F, I}, FI}})}},
                            {1, 0, {singleSubstitution2({{ZERO, ZERO_LINING}})}}});
    Anchors onE = {{{235, 480}}};
    // In GPOS, type 4 attaches a mark to a base and type 2 adjusts a pair. ACUTE's anchor (120, 0)
    // is laid on E's (235, 480), which puts its origin 115 right of E's and 480 above. Value
    // format 4 stores just the x advance: O before F narrows from 520 to 480.
    LayoutSpec gpos = spec({tag("DFLT"), tag("latn")}, {{tag("mark"), {0}}, {tag("kern"), {1}}},
                           {{4, 0, {markAttachment({{ACUTE, 0, 120, 0}}, 1, {{E, onE}, {O, {{{260, 500}}}}})}},
                            {2, 0, {pairAdjustment1({{O, F, {0, 0, -40, 0}, {}}}, 4, 0)}}});
    // GDEF classes are 1 for a base, 2 for a ligature and 3 for a mark. Mark attachment relies on
    // them to step over marks when it looks for the base.
    GdefSpec g;
    for (std::uint32_t glyph : {O, F, I, C, E, EACUTE, ZERO, PERIOD, ZERO_LINING})
        g.glyphClasses[glyph] = 1;
    g.glyphClasses[FFI] = 2;
    g.glyphClasses[FI] = 2;
    g.glyphClasses[ACUTE] = 3;
    return sfnt(finish("Zinth Latin", "ZinthLatin", GLYPHS, map, advances,
                       {{tag("GSUB"), layout(gsub)}, {tag("GPOS"), layout(gpos)}, {tag("GDEF"), gdef(g)}}));
}

ByteVector arabicFontBytes()
{
    using namespace arabic;
    CharMap map = {{' ', SPACE}, {0x627, ALEF}, {0x628, BEH}, {0x64E, FATHA}};
    std::vector<std::int32_t> advances = {500, 250, 220, 240, 600, 420, 380, 560, 0};
    // The character map reaches just the unjoined letters; the joined forms come from these
    // lookups. There is no isol feature, so a lone BEH stays BEH. ALEF has only a final form, as
    // it does not join the letter after it.
    LayoutSpec gsub = spec({tag("arab")},
                           {{tag("init"), {0}}, {tag("medi"), {1}}, {tag("fina"), {2}}},
                           {{1, 0, {singleSubstitution2({{BEH, BEH_INIT}})}},
                            {1, 0, {singleSubstitution2({{BEH, BEH_MEDI}})}},
                            {1, 0, {singleSubstitution2({{BEH, BEH_FINA}, {ALEF, ALEF_FINA}})}}});
    // Joins lie at x = 0 and at the glyph's advance (380, 560, 240), so joined letters meet edge
    // to edge. Flag 1 keeps the last letter on the baseline and moves the earlier ones: in BEH
    // BEH, BEH_INIT rises by 30 so that its join at y 0 meets BEH_FINA's at y 30.
    LayoutSpec gpos = spec({tag("arab")}, {{tag("curs"), {0}}, {tag("mark"), {1}}},
                           {{3, 1, {cursiveAttachment({{BEH_INIT, {{0, 0}}, std::nullopt},
                                                       {BEH_MEDI, {{0, 30}}, {{380, 0}}},
                                                       {BEH_FINA, std::nullopt, {{560, 30}}},
                                                       {ALEF_FINA, std::nullopt, {{240, 0}}}})}},
                            {4, 0, {markAttachment({{FATHA, 0, 50, -20}}, 1,
                                                   {{BEH_INIT, {{{200, 600}}}}, {BEH_MEDI, {{{190, 620}}}},
                                                    {BEH_FINA, {{{280, 610}}}}, {BEH, {{{300, 640}}}}})}}});
    GdefSpec g;
    for (std::uint32_t glyph : {ALEF, ALEF_FINA, BEH, BEH_INIT, BEH_MEDI, BEH_FINA})
        g.glyphClasses[glyph] = 1;
    g.glyphClasses[FATHA] = 3;
    return sfnt(finish("Zinth Arabic", "ZinthArabic", GLYPHS, map, advances,
                       {{tag("GSUB"), layout(gsub)}, {tag("GPOS"), layout(gpos)}, {tag("GDEF"), gdef(g)}}));
}

ByteVector devanagariFontBytes(bool newerTag)
{
    using namespace devanagari;
    CharMap map = {{0x915, KA}, {0x937, SSA}, {0x94D, VIRAMA}, {0x93F, I_MATRA}, {0x930, RA}, {0x25CC, DOTTED}};
    std::vector<std::int32_t> advances = {500, 600, 620, 0, 280, 520, 380, 0, 500};
    // The script tag picks the shaper's older or newer Indic rules; the lookups are the same for
    // both. KA VIRAMA SSA measures 380 + 620 = 1000 with the half form, against 1220 without it.
    LayoutSpec gsub = spec({newerTag ? tag("dev2") : tag("deva")}, {{tag("rphf"), {0}}, {tag("half"), {1}}},
                           {{4, 0, {ligatureSubstitution({{{RA, VIRAMA}, REPH}})}},
                            {4, 0, {ligatureSubstitution({{{KA, VIRAMA}, KA_HALF}})}}});
    return sfnt(finish(newerTag ? "Zinth Devanagari" : "Zinth Devanagari Old",
                       newerTag ? "ZinthDevanagari" : "ZinthDevanagariOld", GLYPHS, map, advances,
                       {{tag("GSUB"), layout(gsub)}}));
}

ByteVector thaiFontBytes(bool withGsub)
{
    using namespace thai;
    CharMap map = {{' ', SPACE},         {0xE01, KO_KAI},        {0xE1B, PO_PLA},  {0xE48, MAI_EK},
                   {0xE4D, NIKHAHIT},    {0xE32, SARA_AA},       {0xE33, SARA_AM}, {0xE34, SARA_I},
                   {0xF705, MAI_EK_SHIFTED}, {0xF70A, MAI_EK_LOWERED}, {0xF701, SARA_I_SHIFTED}};
    std::vector<std::int32_t> advances = {500, 250, 560, 560, 0, 0, 420, 600, 0, 0, 0, 0};
    std::vector<Table> extra;
    // Shapers use the private-use forms only for a font without Thai layout rules, so the mere
    // presence of this script record turns them off.
    if (withGsub) {
        // A ccmp that only touches a glyph the text never has.
        LayoutSpec gsub = spec({tag("thai")}, {{tag("ccmp"), {0}}}, {{1, 0, {singleSubstitution2({{SARA_AM, SARA_AM}})}}});
        extra.push_back({tag("GSUB"), layout(gsub)});
    }
    return sfnt(finish(withGsub ? "Zinth Thai" : "Zinth Thai Plain", withGsub ? "ZinthThai" : "ZinthThaiPlain", GLYPHS,
                       map, advances, std::move(extra)));
}

// Each advance equals the em of 1000 units, so a run of n characters is n ems long. Without GSUB
// the font offers no vertical forms for its punctuation.
ByteVector cjkFontBytes()
{
    using namespace cjk;
    CharMap map = {{0x4E00, ONE}, {0x4E8C, TWO}, {0x3042, A_KANA}, {0x3001, COMMA},
                   {0x300C, CORNER_OPEN}, {0x3002, STOP}, {0xFF08, PAREN_OPEN}};
    std::vector<std::int32_t> advances = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    return sfnt(finish("Zinth CJK", "ZinthCJK", GLYPHS, map, advances, {}));
}

std::string writeFixtureFonts(const std::string& dir)
{
    const std::pair<const char*, ByteVector> files[] = {
        {"latin.ttf", latinFontBytes()},          {"arabic.ttf", arabicFontBytes()},
        {"devanagari.ttf", devanagariFontBytes(true)}, {"devanagari-old.ttf", devanagariFontBytes(false)},
        {"thai.ttf", thaiFontBytes(true)},        {"thai-plain.ttf", thaiFontBytes(false)},
        {"cjk.ttf", cjkFontBytes()},
    };
    for (const auto& [file, bytes] : files) {
        // The stream closes at the end of each pass, so every file is flushed before the
        // configuration is written. dir must exist already, since opening a file does not create
        // it.
        std::ofstream out(dir + "/" + file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Fallback family names of the default lists, mapped to the fixtures.
    // The registry asks for the face names of its alias table.
    const std::pair<const char*, const char*> aliases[] = {
        {"TimesNewRomanPSMT", "Zinth Latin"},   {"Thonburi", "Zinth Thai"},
        {"STHeitiTC-Light", "Zinth CJK"},       {"STHeitiSC-Light", "Zinth CJK"},
        {"HiraKakuProN-W3", "Zinth CJK"},       {"GeezaPro", "Zinth Arabic"},
        {"Arial-BoldItalicMT", "DejaVu Sans"},  {"Arial Hebrew", "DejaVu Sans"},
    };

    FontAliases table;
    for (const auto& [from, to] : aliases)
        table.emplace_back(from, to);
    return writeFontConfig(dir, {dir, kDejaVuDir}, table);
}

} // namespace tyk::test
