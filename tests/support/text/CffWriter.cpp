#include "tests/support/text/CffWriter.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace tyk::test {

ByteVector cffOperand(const CffOperand& operand)
{
    Writer w;
    std::int32_t v = operand.value;
    switch (operand.kind) {
    case CffOperand::Short:
        if (v >= -107 && v <= 107)
            return {std::uint8_t(v + 139)};
        if (v >= 108 && v <= 1131)
            return {std::uint8_t((v - 108) / 256 + 247), std::uint8_t((v - 108) % 256)};
        if (v >= -1131 && v <= -108)
            return {std::uint8_t((-v - 108) / 256 + 251), std::uint8_t((-v - 108) % 256)};
        if (v >= -32768 && v <= 32767)
            return w.u8(28).s16(v).bytes;
        return w.u8(29).u32(std::uint32_t(v)).bytes;
    case CffOperand::Int16:
        return w.u8(28).s16(v).bytes;
    case CffOperand::Int32:
        return w.u8(29).u32(std::uint32_t(v)).bytes;
    case CffOperand::Real: {
        std::vector<std::uint8_t> nibbles;
        const std::string& s = operand.real;
        for (std::size_t i = 0; i < s.size(); ++i) {
            char ch = s[i];
            if (ch >= '0' && ch <= '9')
                nibbles.push_back(std::uint8_t(ch - '0'));
            else if (ch == '.')
                nibbles.push_back(0xA);
            else if (ch == 'E' && i + 1 < s.size() && s[i + 1] == '-') {
                nibbles.push_back(0xC);
                ++i;
            } else if (ch == 'E')
                nibbles.push_back(0xB);
            else if (ch == '-')
                nibbles.push_back(0xE);
            else
                throw std::invalid_argument("real operand text");
        }
        nibbles.push_back(0xF);
        if (nibbles.size() % 2)
            nibbles.push_back(0xF);
        w.u8(30);
        for (std::size_t i = 0; i < nibbles.size(); i += 2)
            w.u8(std::uint32_t(nibbles[i]) << 4 | nibbles[i + 1]);
        return w.bytes;
    }
    }
    return {};
}

ByteVector cffDict(const std::vector<CffDictEntry>& entries)
{
    Writer w;
    for (const CffDictEntry& entry : entries) {
        for (const CffOperand& operand : entry.operands)
            w.append(cffOperand(operand));
        if (entry.op >= 1200)
            w.u8(12).u8(entry.op - 1200);
        else
            w.u8(entry.op);
    }
    return w.bytes;
}

ByteVector cffIndex(const std::vector<ByteVector>& items, std::uint32_t offSize)
{
    Writer w;
    w.u16(std::uint32_t(items.size()));
    if (items.empty())
        return w.bytes;
    std::uint64_t last = 1;
    for (const ByteVector& item : items)
        last += item.size();
    if (offSize == 0)
        offSize = last < 0x100 ? 1 : last < 0x10000 ? 2 : last < 0x1000000 ? 3 : 4;
    w.u8(offSize);
    std::uint64_t offset = 1;
    auto put = [&](std::uint64_t v) {
        for (std::uint32_t i = offSize; i-- > 0;)
            w.u8(std::uint32_t(v >> (8 * i)) & 0xFF);
    };
    put(offset);
    for (const ByteVector& item : items) {
        offset += item.size();
        put(offset);
    }
    for (const ByteVector& item : items)
        w.append(item);
    return w.bytes;
}

namespace {

CffOperand at(std::uint64_t position) { return CffOperand(CffOperand::Int32, std::int32_t(position)); }

// A Private DICT followed by its Subrs INDEX (offset relative to the DICT).
ByteVector privateWithSubrs(std::vector<CffDictEntry> entries, const std::vector<ByteVector>& subrs,
                            std::size_t* dictSize)
{
    if (!subrs.empty()) {
        entries.push_back({{at(0)}, 19});
        std::size_t size = cffDict(entries).size();
        entries.back().operands[0] = at(size);
    }
    ByteVector bytes = cffDict(entries);
    *dictSize = bytes.size();
    if (!subrs.empty()) {
        ByteVector index = cffIndex(subrs);
        bytes.insert(bytes.end(), index.begin(), index.end());
    }
    return bytes;
}

} // namespace

ByteVector cffTable(const CffFontSpec& spec)
{
    ByteVector header = {std::uint8_t(spec.major), 0, 4, 4};
    ByteVector names = cffIndex({ByteVector{'F', 'i', 'x', 't', 'u', 'r', 'e'}});
    ByteVector strings = cffIndex({});
    ByteVector globals = cffIndex(spec.globalSubrs);
    ByteVector charStrings = cffIndex(spec.charStrings);

    // The Top DICT's offsets are written in five bytes, so its size does not
    // depend on their values: lay it out once with zeros, then for real.
    auto topDict = [&](std::uint64_t charStringsAt, std::uint64_t privateAt, std::size_t privateSize,
                       std::uint64_t fdArrayAt, std::uint64_t fdSelectAt, std::uint64_t charsetAt) {
        std::vector<CffDictEntry> entries;
        if (!spec.charset.empty())
            entries.push_back({{at(charsetAt)}, 15});
        if (spec.cid)
            entries.push_back({{1, 2, 0}, cffEscape(30)});
        entries.insert(entries.end(), spec.top.begin(), spec.top.end());
        if (spec.charStringsOperator)
            entries.push_back({{at(charStringsAt)}, 17});
        if (spec.cid) {
            entries.push_back({{at(fdArrayAt)}, cffEscape(36)});
            if (!spec.fdSelect.empty())
                entries.push_back({{at(fdSelectAt)}, cffEscape(37)});
        } else if (spec.privateOperator) {
            entries.push_back({{at(privateSize), at(privateAt)}, 18});
        }
        return cffIndex({cffDict(entries)});
    };
    std::size_t topSize = topDict(0, 0, 0, 0, 0, 0).size();
    std::uint64_t charStringsAt = header.size() + names.size() + topSize + strings.size() + globals.size();
    std::uint64_t after = charStringsAt + charStrings.size();

    ByteVector tail;
    std::uint64_t privateAt = after, fdArrayAt = 0, fdSelectAt = 0;
    std::size_t privateSize = 0;
    if (!spec.cid) {
        tail = privateWithSubrs(spec.priv, spec.localSubrs, &privateSize);
    } else {
        // Font DICTs name their Private DICTs, laid out after the FDArray.
        std::vector<std::size_t> sizes;
        std::vector<ByteVector> privates;
        for (const CffFontDict& fd : spec.fontDicts) {
            std::size_t size = 0;
            privates.push_back(privateWithSubrs(fd.priv, fd.localSubrs, &size));
            sizes.push_back(size);
        }
        auto fdArray = [&](std::uint64_t firstPrivate) {
            std::vector<ByteVector> dicts;
            std::uint64_t p = firstPrivate;
            for (std::size_t i = 0; i < spec.fontDicts.size(); ++i) {
                std::vector<CffDictEntry> entries = spec.fontDicts[i].dict;
                entries.push_back({{at(sizes[i]), at(p)}, 18});
                dicts.push_back(cffDict(entries));
                p += privates[i].size();
            }
            return cffIndex(dicts);
        };
        fdArrayAt = after;
        std::uint64_t firstPrivate = after + fdArray(0).size();
        tail = fdArray(firstPrivate);
        for (const ByteVector& p : privates)
            tail.insert(tail.end(), p.begin(), p.end());
        fdSelectAt = after + tail.size();
        tail.insert(tail.end(), spec.fdSelect.begin(), spec.fdSelect.end());
    }

    const std::uint64_t charsetAt = after + tail.size();
    tail.insert(tail.end(), spec.charset.begin(), spec.charset.end());
    Writer w;
    w.append(header).append(names).append(
        topDict(charStringsAt, privateAt, privateSize, fdArrayAt, fdSelectAt, charsetAt));
    w.append(strings).append(globals).append(charStrings).append(tail);
    return w.bytes;
}

ByteVector cffCharset2(std::uint32_t glyphs)
{
    Writer w;
    w.u8(2).u16(1).u16(glyphs - 2);
    return w.bytes;
}

ByteVector cffFdSelect0(const std::vector<std::uint8_t>& fds)
{
    Writer w;
    w.u8(0);
    for (std::uint8_t fd : fds)
        w.u8(fd);
    return w.bytes;
}

ByteVector cffFdSelect3(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& ranges, std::uint32_t sentinel)
{
    Writer w;
    w.u8(3).u16(std::uint32_t(ranges.size()));
    for (const auto& [first, fd] : ranges)
        w.u16(first).u8(fd);
    w.u16(sentinel);
    return w.bytes;
}

} // namespace tyk::test

namespace tyk::test {

namespace {

struct Type2Operator {
    const char* name;
    std::uint32_t code;  // 1200 + x for 12 x
};

constexpr Type2Operator kType2Operators[] = {
    {"hstem", 1},       {"vstem", 3},        {"vmoveto", 4},     {"rlineto", 5},    {"hlineto", 6},
    {"vlineto", 7},     {"rrcurveto", 8},    {"callsubr", 10},   {"return", 11},    {"endchar", 14},
    {"hstemhm", 18},    {"hintmask", 19},    {"cntrmask", 20},   {"rmoveto", 21},   {"hmoveto", 22},
    {"vstemhm", 23},    {"rcurveline", 24},  {"rlinecurve", 25}, {"vvcurveto", 26}, {"hhcurveto", 27},
    {"callgsubr", 29},  {"vhcurveto", 30},   {"hvcurveto", 31},  {"dotsection", 1200}, {"and", 1203},
    {"or", 1204},       {"not", 1205},       {"abs", 1209},      {"add", 1210},     {"sub", 1211},
    {"div", 1212},      {"neg", 1214},       {"eq", 1215},       {"drop", 1218},    {"put", 1220},
    {"get", 1221},      {"ifelse", 1222},    {"random", 1223},   {"mul", 1224},     {"sqrt", 1226},
    {"dup", 1227},      {"exch", 1228},      {"index", 1229},    {"roll", 1230},    {"hflex", 1234},
    {"flex", 1235},     {"hflex1", 1236},    {"flex1", 1237},
};

} // namespace

ByteVector type2(const std::string& text)
{
    Writer w;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        std::size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])))
            ++j;
        if (i == j)
            break;
        const std::string token = text.substr(i, j - i);
        i = j;
        const char first = token[0];
        if (std::isdigit(static_cast<unsigned char>(first)) || (first == '-' && token.size() > 1)) {
            if (token.find('.') != std::string::npos) {
                const double v = std::stod(token);
                w.u8(255).u32(std::uint32_t(std::int32_t(std::llround(v * 65536.0))));
            } else {
                const long v = std::stol(token);
                if (v < -32768 || v > 32767)
                    throw std::invalid_argument("type2: integer out of range: " + token);
                w.append(cffOperand(CffOperand(std::int32_t(v))));
            }
        } else if (token.rfind("i16:", 0) == 0) {
            w.u8(28).s16(std::stoi(token.substr(4)));
        } else if (token.rfind("op:", 0) == 0) {
            w.u8(std::uint32_t(std::stoi(token.substr(3))));
        } else if (token.rfind("esc:", 0) == 0) {
            w.u8(12).u8(std::uint32_t(std::stoi(token.substr(4))));
        } else if (token.rfind("hex:", 0) == 0) {
            const std::string hex = token.substr(4);
            if (hex.size() % 2 != 0)
                throw std::invalid_argument("type2: odd hex bytes: " + token);
            for (std::size_t k = 0; k < hex.size(); k += 2)
                w.u8(std::uint32_t(std::stoul(hex.substr(k, 2), nullptr, 16)));
        } else {
            const Type2Operator* found = nullptr;
            for (const Type2Operator& op : kType2Operators)
                if (token == op.name)
                    found = &op;
            if (!found)
                throw std::invalid_argument("type2: unknown token: " + token);
            if (found->code >= 1200)
                w.u8(12).u8(found->code - 1200);
            else
                w.u8(found->code);
        }
    }
    return w.bytes;
}

} // namespace tyk::test

namespace tyk::test {

CffFontSpec cffTestGlyphs()
{
    CffFontSpec spec;
    const CffOperand scale = CffOperand::realText("0.0009765625");  // 1/1024
    spec.top = {{{scale, 0, 0, scale, 0, 0}, cffEscape(7)}};
    spec.priv = {{{-15, 15, 500, 15}, 6}, {{500}, 20}, {{0}, 21}};
    // Local subroutine k < 9 calls k + 1 (bias 107); subroutine 9 draws.
    for (int k = 0; k < 9; ++k)
        spec.localSubrs.push_back(type2(std::to_string(k + 1 - 107) + " callsubr return"));
    spec.localSubrs.push_back(type2("50 50 rmoveto 300 hlineto 400 vlineto -300 hlineto return"));
    spec.globalSubrs = {type2("-106 callsubr return")};  // level 1 calls level 2 ... level 10 draws
    spec.charStrings = {
        type2("50 50 rmoveto 400 hlineto 600 vlineto -400 hlineto 50 50 rmoveto 300 vlineto 300 hlineto -300 "
              "vlineto endchar"),
        type2("300 20 10 rmoveto 260 hlineto 490 vlineto -260 hlineto endchar"),
        type2("9 -21 524 -20 hstem 250 -12 rmoveto 138 0 112 112 0 150 0 150 -112 112 -138 0 -138 0 -112 -112 0 "
              "-150 0 -150 112 -112 138 0 rrcurveto 0 90 rmoveto -76 0 -62 62 0 88 0 88 62 62 76 0 76 0 62 -62 0 "
              "-88 0 -88 -62 -62 -76 0 rrcurveto endchar"),
        type2("600 100 256 244 256 hstemhm 100 100 vstemhm hintmask hex:A0 100 100 rmoveto 400 hlineto 256 "
              "vlineto -400 hlineto hintmask hex:60 0 244 rmoveto 400 hlineto 256 vlineto -400 hlineto endchar"),
        type2("700 0 100 rmoveto 50 20 50 30 50 40 50 -40 50 -30 50 -20 50 flex 50 0 rlineto 20 30 40 10 20 "
              "40 50 hflex 0 -150 rlineto 20 10 30 20 40 30 40 10 30 hflex1 -30 -30 -30 -30 -30 -30 -30 "
              "30 -30 30 -20 flex1 endchar"),
        type2("400 -107 callgsubr endchar"),
    };
    return spec;
}

} // namespace tyk::test

namespace tyk::test {

CffFontSpec cffGeneratedFont(std::uint32_t count, bool apart)
{
    CffFontSpec spec;
    spec.priv = {{{-12, 12, 500, 12, 700, 12}, 6}, {{80}, 10}, {{90}, 11}, {{550}, 20}, {{500}, 21}};
    for (int k = 0; k < 50; ++k)
        spec.localSubrs.push_back(type2("0 " + std::to_string(40 + k) + " rmoveto " + std::to_string(300 + k) +
                                        " hlineto " + std::to_string(60 + k % 7) + " vlineto " +
                                        std::to_string(-300 - k) + " hlineto return"));
    for (std::uint32_t g = 0; g < count; ++g) {
        const int a = int(g % 37), b = int(g % 23), c = int(g % 11);
        const int w = 450 + a * 3, h = 480 + b * 2;
        std::string s = std::to_string(w - 500) + " 0 " + std::to_string(60 + c) + " 540 " + std::to_string(60 + b) +
                        " hstemhm 80 " + std::to_string(70 + a) + " vstemhm hintmask hex:E0 ";
        // An oval of eight curves.
        const int rx = 150 + a * 2, ry = h / 2, k1 = rx * 55 / 100, k2 = ry * 55 / 100;
        s += std::to_string(80 + rx) + " 0 rmoveto ";
        s += std::to_string(k1) + " 0 " + std::to_string(rx - k1) + " " + std::to_string(ry - k2) + " 0 " +
             std::to_string(k2) + " ";
        s += "0 " + std::to_string(k2) + " " + std::to_string(k1 - rx) + " " + std::to_string(ry - k2) + " " +
             std::to_string(-k1) + " 0 ";
        s += std::to_string(-k1) + " 0 " + std::to_string(k1 - rx) + " " + std::to_string(k2 - ry) + " 0 " +
             std::to_string(-k2) + " ";
        s += "0 " + std::to_string(-k2) + " " + std::to_string(rx - k1) + " " + std::to_string(k2 - ry) + " " +
             std::to_string(k1) + " 0 rrcurveto ";
        // A bar from a subroutine (bias 107), under a new mask. Apart, the
        // bar starts 100 units above the oval's top (the subroutine adds
        // 40 + k of its own).
        s += "hintmask hex:60 ";
        if (apart)
            s += std::to_string(-rx) + " " + std::to_string(h + 60) + " rmoveto ";
        s += std::to_string(int(g % 50) - 107) + " callsubr ";
        // A stroke of alternating curves. Apart, it starts 200 units right
        // of the oval, at height 100: the bar ended at x 80, height
        // h + 160 + k + k % 7 (the stroke reaches 90 units left of its start).
        if (apart) {
            const int k = int(g % 50);
            s += std::to_string(2 * rx + 200 + c) + " " + std::to_string(100 - (h + 160 + k + k % 7)) + " rmoveto ";
        } else {
            s += std::to_string(-100 - c) + " 200 rmoveto ";
        }
        s += "40 30 20 50 50 20 30 40 hvcurveto 30 -20 -40 -60 -30 -50 -20 -40 vhcurveto -60 0 rlineto endchar";
        spec.charStrings.push_back(type2(s));
    }
    spec.charset = cffCharset2(count);
    return spec;
}

} // namespace tyk::test

namespace tyk::test {

ByteVector cffOpenType(const ByteVector& cffTable, std::uint32_t glyphs, std::uint32_t unitsPerEm)
{
    HeadSpec headSpec;
    headSpec.unitsPerEm = unitsPerEm;
    return sfnt({{tag("head"), head(headSpec)},
                 {tag("hhea"), hhea(std::int32_t(unitsPerEm) * 4 / 5, -std::int32_t(unitsPerEm) / 5, 0, 1)},
                 {tag("maxp"), maxp(glyphs)},
                 {tag("cmap"), cmap({{3, 1, cmapFormat4({{0x41, 1}})}})},
                 {tag("CFF "), cffTable}},
                0x4F54544F);
}

} // namespace tyk::test
