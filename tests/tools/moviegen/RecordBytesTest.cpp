// The movie builder's record writers against the C++ test builder (tests/support/swf/), which
// shares no code with them: a table of records, each written by both, must give the same bytes.
// The builder's side runs as its command line does ("moviegen.py records" with the records as
// JSON on its input, one hexadecimal line per record out).
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfRecords.h"
#include "tests/support/swf/SwfTagWriter.h"
#include "tests/support/swf/SwfTextTags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace moviegen_test {
namespace {

using Bytes = std::vector<uint8_t>;

// One record: its JSON for the builder and its bytes from the test builder.
struct RecordCase {
    // Shown by SCOPED_TRACE when a comparison fails, so it should tell one case from the others.
    std::string name;
    std::string json;
    // Stays empty in the refusal test, where no bytes are compared. The comparing test asserts
    // that it is not empty.
    Bytes bytes;
};

// Two lowercase digits per byte, high half first, so 0x2F gives "2f". The result is compared as
// text with the builder's line, so case and spacing matter.
std::string hexOf(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Formats a JSON array of integers. A size above 1 means something already follows the opening
// bracket, so a comma is due: {0, 5} gives "[0, 5]" and no values give "[]".
std::string list(std::initializer_list<long long> values)
{
    std::string out = "[";
    for (long long v : values)
        out += (out.size() > 1 ? ", " : "") + std::to_string(v);
    return out + "]";
}

std::string colorJson(const swftest::Rgba& c)
{
    return list({c.red, c.green, c.blue, c.alpha});
}

// Passes the fields on in the units the test builder holds: translations in twips, scales and
// skews as 16.16 fixed point, where 65536 is 1.0.
std::string matrixJson(const swftest::Matrix& m)
{
    std::ostringstream s;
    s << "{\"tx\": " << m.translateX << ", \"ty\": " << m.translateY << ", \"sx\": " << m.scaleX << ", \"sy\": "
      << m.scaleY << ", \"r0\": " << m.rotateSkew0 << ", \"r1\": " << m.rotateSkew1 << "}";
    return s.str();
}

// The argument order is that of the RECT record, xmin, xmax, ymin, ymax, not two corner points.
// The same four values feed the name, the JSON and the expected bytes.
RecordCase rectCase(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    return {"rect " + list({xmin, xmax, ymin, ymax}), "{\"rect\": " + list({xmin, xmax, ymin, ymax}) + "}",
            swftest::rectBytes({xmin, xmax, ymin, ymax, {}})};
}

RecordCase matrixCase(const std::string& name, const swftest::Matrix& m)
{
    return {"matrix " + name, "{\"matrix\": " + matrixJson(m) + "}", swftest::matrixBytes(m)};
}

// The JSON lists the alpha terms even when withAlpha is false; the separate "alpha" key is what
// tells the builder to leave them out.
RecordCase cxformCase(const std::string& name, const swftest::ColorTransform& c, bool withAlpha)
{
    const std::string json = "{\"cxform\": {\"mult\": " + list({c.redMult, c.greenMult, c.blueMult, c.alphaMult}) +
                             ", \"add\": " + list({c.redAdd, c.greenAdd, c.blueAdd, c.alphaAdd}) +
                             ", \"alpha\": " + (withAlpha ? "true" : "false") + "}}";
    return {"cxform " + name, json, swftest::colorTransformBytes(c, withAlpha)};
}

// A shape: styles, then moves, lines and curves, written through both writers.
struct ShapeStep {
    // End is the default, so a value-initialised step is the end of the shape; endOfShape() relies
    // on this.
    enum Kind { Move, Line, Curve, End } kind = End;
    // Move and Line use a and b only. Curve takes its control point from a and b and its anchor
    // from c and d.
    int32_t a = 0, b = 0, c = 0, d = 0;
    // Unset means the move does not touch that style, which differs from 0, the index that selects
    // no style. Real styles count from 1.
    std::optional<uint32_t> fill0, line;
};

// The position is absolute within the shape, while lineBy and curveBy take distances from the
// current point.
ShapeStep moveTo(int32_t x, int32_t y, std::optional<uint32_t> fill0 = {}, std::optional<uint32_t> line = {})
{
    return {ShapeStep::Move, x, y, 0, 0, fill0, line};
}
ShapeStep lineBy(int32_t dx, int32_t dy)
{
    return {ShapeStep::Line, dx, dy, 0, 0, {}, {}};
}
// The control point is relative to the pen, the anchor relative to the control point, as in the
// SWF curved edge record.
ShapeStep curveBy(int32_t cx, int32_t cy, int32_t ax, int32_t ay)
{
    return {ShapeStep::Curve, cx, cy, ax, ay, {}, {}};
}
ShapeStep endOfShape()
{
    return {};
}

// Each style comes as a pair of its JSON and its test-builder value, and the caller must keep the
// two halves describing the same style. The steps need no such care: one loop drives both writers
// from the same values.
RecordCase shapeCase(const std::string& name, int version, const std::vector<std::pair<std::string, swftest::FillStyle>>& fills,
                     const std::vector<std::pair<std::string, swftest::LineStyle>>& lines, const std::vector<ShapeStep>& steps)
{
    swftest::ShapeStyles styles;
    std::string json = "{\"shape\": {\"version\": " + std::to_string(version) + ", \"fills\": [";
    for (size_t k = 0; k < fills.size(); ++k) {
        styles.fills.push_back(fills[k].second);
        json += (k ? ", " : "") + fills[k].first;
    }
    json += "], \"lines\": [";
    for (size_t k = 0; k < lines.size(); ++k) {
        styles.lines.push_back(lines[k].second);
        json += (k ? ", " : "") + lines[k].first;
    }
    json += "], \"records\": [";
    swftest::ShapeRecordWriter w(version);
    // The style arrays come before the shape records in the format, so they are written before any
    // step.
    w.styles(styles);
    for (size_t k = 0; k < steps.size(); ++k) {
        const ShapeStep& s = steps[k];
        json += k ? ", " : "";
        switch (s.kind) {
        case ShapeStep::Move: {
            swftest::StyleChange change;
            change.moveTo = std::pair{s.a, s.b};
            change.fill0 = s.fill0;
            change.line = s.line;
            w.styleChange(change);
            json += "[\"move\", " + std::to_string(s.a) + ", " + std::to_string(s.b);
            // Style arguments are positional in the JSON, so if either is set both are written,
            // with null for the unset one: moveTo(511, -4670, nullopt, 1) gives ["move", 511,
            // -4670, null, 1].
            if (s.fill0 || s.line)
                json += ", " + (s.fill0 ? std::to_string(*s.fill0) : "null") + ", " +
                        (s.line ? std::to_string(*s.line) : "null");
            json += "]";
            break;
        }
        case ShapeStep::Line:
            w.straightEdge(s.a, s.b);
            json += "[\"line\", " + std::to_string(s.a) + ", " + std::to_string(s.b) + "]";
            break;
        case ShapeStep::Curve:
            w.curvedEdge(s.a, s.b, s.c, s.d);
            // Dropping the first character of "[100, -50, 3084, -1719]" lets the numbers continue
            // the array that "curve" opened, instead of nesting a second one.
            json += "[\"curve\", " + list({s.a, s.b, s.c, s.d}).substr(1);
            json.pop_back();
            json += "]";
            break;
        // Neither side gets an end record unless the steps contain one, so a step list has to
        // finish with endOfShape().
        case ShapeStep::End:
            w.end();
            json += "[\"end\"]";
            break;
        }
    }
    json += "]}}";
    return {"shape " + name, json, w.bytes()};
}

std::string solidJson(const swftest::Rgba& c)
{
    return "{\"solid\": " + colorJson(c) + "}";
}

// The kind becomes the JSON key, "linear" or "radial". It is not read from the fill, so the caller
// must pass the one that matches.
std::string gradientJson(const char* kind, const swftest::FillStyle& f)
{
    std::string stops = "[";
    for (size_t k = 0; k < f.stops.size(); ++k)
        stops += (k ? ", " : "") + std::string("[") + std::to_string(f.stops[k].ratio) + ", " +
                 colorJson(f.stops[k].color) + "]";
    return std::string("{\"") + kind + "\": {\"matrix\": " + matrixJson(f.matrix) + ", \"stops\": " + stops + "]}}";
}

// Every flag is written, defaults included. The miter limit goes out as the raw 8.8 fixed-point
// number, so 0x0480 appears as 1152, which means 4.5.
std::string lineJson(const swftest::LineStyle& l)
{
    return "{\"width\": " + std::to_string(l.width) + ", \"color\": " + colorJson(l.color) +
           ", \"start_cap\": " + std::to_string(l.flags.startCap) + ", \"end_cap\": " +
           std::to_string(l.flags.endCap) + ", \"join\": " + std::to_string(l.flags.join) +
           ", \"no_hscale\": " + (l.flags.noHScale ? "true" : "false") +
           ", \"pixel_hinting\": " + (l.flags.pixelHinting ? "true" : "false") +
           ", \"no_close\": " + (l.flags.noClose ? "true" : "false") +
           ", \"miter\": " + std::to_string(l.flags.miterLimit) + "}";
}

// Optional fields appear in the JSON only when set, so the cases also check what the builder does
// when a key is absent. The font height goes with the font id and is left out without one.
RecordCase editTextCase(const std::string& name, const swftest::DefineEditText& t)
{
    std::ostringstream s;
    s << "{\"edittext\": {\"id\": " << t.id << ", \"bounds\": " << list({t.bounds.xmin, t.bounds.xmax, t.bounds.ymin, t.bounds.ymax});
    // A false flag writes no key at all, so the builder has to take a missing flag as false.
    const auto flag = [&](const char* key, bool value) {
        if (value)
            s << ", \"" << key << "\": true";
    };
    flag("word_wrap", t.wordWrap);
    flag("multiline", t.multiline);
    flag("password", t.password);
    flag("read_only", t.readOnly);
    flag("auto_size", t.autoSize);
    flag("no_select", t.noSelect);
    flag("border", t.border);
    flag("was_static", t.wasStatic);
    flag("html", t.html);
    flag("use_outlines", t.useOutlines);
    if (t.fontId)
        s << ", \"font_id\": " << *t.fontId << ", \"font_height\": " << t.fontHeight;
    if (t.color)
        s << ", \"color\": " << colorJson(*t.color);
    if (t.maxLength)
        s << ", \"max_length\": " << *t.maxLength;
    if (t.layout)
        s << ", \"layout\": " << list({t.layout->align, t.layout->leftMargin, t.layout->rightMargin, t.layout->indent,
                                       t.layout->leading});
    // The variable name is written even when empty. Both texts are inserted as they are, so a case
    // must use characters that need no JSON escape.
    s << ", \"variable_name\": \"" << t.variableName << "\"";
    if (t.initialText)
        s << ", \"initial_text\": \"" << *t.initialText << "\"";
    s << "}}";
    return {"edit text " + name, s.str(), swftest::defineEditText(t).bytes()};
}

// The test builder gets a body of zeros, while the JSON names only its length.
RecordCase tagCase(uint16_t code, size_t length)
{
    return {"tag " + std::to_string(code) + " of " + std::to_string(length) + " bytes",
            "{\"tag\": {\"code\": " + std::to_string(code) + ", \"length\": " + std::to_string(length) + "}}",
            swftest::makeTag(code, Bytes(length, 0)).bytes()};
}

// The order here is the order of the builder's output lines, which are matched to cases by index
// alone.
std::vector<RecordCase> cases()
{
    std::vector<RecordCase> out;
    // RECT: zero, mixed signs and widths, the stage, the widest field.
    out.push_back(rectCase(0, 0, 0, 0));
    out.push_back(rectCase(-1, 1, -1, 1));
    // In twips, 20 to the pixel: a stage of 480 by 320 pixels.
    out.push_back(rectCase(0, 9600, 0, 6400));
    // The four values share one bit width, set by the widest: 70000 needs 17 bits and a sign, so
    // even -5 is written in 18.
    out.push_back(rectCase(-16384, 16383, -5, 70000));
    out.push_back(rectCase(-3536, 4429, -4900, 7009));
    // -2^30 and 2^30 - 1 both fit in 31 signed bits, the largest width the 5-bit width field can
    // state.
    out.push_back(rectCase(-1073741824, 1073741823, 0, 1));

    // MATRIX: translation alone, scale, rotation with and without scale, negative terms.
    out.push_back(matrixCase("identity", swftest::Matrix{}));
    out.push_back(matrixCase("translation", swftest::Matrix::translation(4429, 7009)));
    out.push_back(matrixCase("negative translation", swftest::Matrix::translation(-3536, -1)));
    out.push_back(matrixCase("scale", swftest::Matrix::scaling(0.04, 1.0)));
    swftest::Matrix rotated = swftest::Matrix::translation(100, -200);
    // A turn of 30 degrees in 16.16: 56756 / 65536 is about 0.866, the cosine, and 32768 / 65536
    // is 0.5, the sine.
    rotated.scaleX = 56756;
    rotated.scaleY = 56756;
    rotated.rotateSkew0 = 32768;
    rotated.rotateSkew1 = -32768;
    out.push_back(matrixCase("scale and rotation", rotated));
    swftest::Matrix rotation;
    rotation.rotateSkew0 = 65536;
    rotation.rotateSkew1 = -65536;
    rotation.scaleX = 0x10000;
    out.push_back(matrixCase("rotation alone", rotation));
    swftest::Matrix gradient;
    // With both scales zero the skews alone carry the size: the gradient square is 32768 units
    // wide, and 32768 * 1280 / 65536 gives 640 twips, or 32 pixels. The radial fill below uses
    // this matrix again.
    gradient.scaleX = 0;
    gradient.scaleY = 0;
    gradient.rotateSkew0 = 1280;
    gradient.rotateSkew1 = -1280;
    gradient.translateX = 4800;
    gradient.translateY = 400;
    out.push_back(matrixCase("a quarter turn of a gradient", gradient));

    // CXFORMWITHALPHA and CXFORM.
    swftest::ColorTransform alpha;
    // Multipliers are 8.8 fixed point with 256 as 1.0, so 46 is an alpha of about 0.18.
    alpha.alphaMult = 46;
    out.push_back(cxformCase("alpha 46", alpha, true));
    out.push_back(cxformCase("identity", swftest::ColorTransform{}, true));
    swftest::ColorTransform added;
    added.redAdd = -255;
    added.blueAdd = 255;
    added.alphaAdd = 12;
    out.push_back(cxformCase("addends", added, true));
    swftest::ColorTransform both = added;
    // 512 doubles the green and needs 11 signed bits, where the addends of 255 need 9. Multipliers
    // and addends share one width, so this widens them all.
    both.greenMult = 512;
    both.alphaMult = 0;
    out.push_back(cxformCase("multipliers and addends", both, true));
    out.push_back(cxformCase("without alpha", both, false));

    // Shapes: every fill kind, a line, straight edges of all three forms and curves.
    const swftest::Rgba red{255, 0, 0, 255};
    const swftest::Rgba translucent{0, 153, 0, 128};
    // Shrinks the 32768-unit gradient square to 480 twips, 24 pixels. The square is centred on the
    // origin, so the translation by 240 makes it cover 0 to 480.
    swftest::Matrix across = swftest::Matrix::scaling(24 * 20 / 32768.0, 24 * 20 / 32768.0);
    across.translateX = 240;
    across.translateY = 240;
    const swftest::FillStyle linear = swftest::FillStyle::linear(across, {{0, red}, {128, translucent}, {255, {0, 0, 255, 255}}});
    const swftest::FillStyle radial = swftest::FillStyle::radial(gradient, {{0, red}, {255, translucent}});
    swftest::Matrix texels = swftest::Matrix::scaling(20.0, 20.0);
    texels.translateX = -200;
    // The JSON of this fill is written by hand in the case below, so the id 600 and the clipped
    // and smoothed settings must be changed in both places.
    const swftest::FillStyle bitmap = swftest::FillStyle::bitmap(swftest::kClippedBitmapNoSmoothing, 600, texels);
    swftest::LineStyle line;
    line.width = 317;
    line.color = {0xCC, 0, 0, 255};
    out.push_back(shapeCase(
        "fills and edges", 3,
        {{solidJson(red), swftest::FillStyle::solid(red)},
         {gradientJson("linear", linear), linear},
         {gradientJson("radial", radial), radial},
         {"{\"bitmap\": {\"id\": 600, \"matrix\": " + matrixJson(texels) + ", \"clipped\": true, \"smoothed\": false}}", bitmap}},
        {{lineJson(line), line}},
        {moveTo(0, 0, 1u, 0u), lineBy(9600, 0), lineBy(0, 6400), lineBy(-9600, -6400), moveTo(363, -4700, 2u, 1u),
         curveBy(100, -50, 3084, -1719), curveBy(-1, 1, 0, -2), moveTo(-20000, 20000, 4u, 0u), lineBy(3, -3),
         endOfShape()}));
    swftest::LineStyle ring = line;
    ring.color = {0, 0x99, 0, 255};
    ring.flags.join = swftest::kMiterJoin;
    ring.flags.miterLimit = 0x0480;
    ring.flags.pixelHinting = true;
    // Copied from line rather than ring, so the join, miter limit and pixel hinting keep their
    // defaults and only the caps and the two flags below differ.
    swftest::LineStyle capped = line;
    capped.flags.startCap = swftest::kSquareCap;
    capped.flags.endCap = swftest::kNoCap;
    capped.flags.noClose = true;
    capped.flags.noHScale = true;
    // There are no fills, so the moves leave the fill unset and select only a line style, first 1
    // and then 2.
    out.push_back(shapeCase("LINESTYLE2", 4, {}, {{lineJson(ring), ring}, {lineJson(capped), capped}},
                            {moveTo(511, -4670, std::nullopt, 1u), curveBy(2190, 0, 0, 1700),
                             moveTo(0, 0, std::nullopt, 2u), lineBy(1, 1), endOfShape()}));

    // DefineEditText: the fields of the movie, and each flag around them.
    swftest::DefineEditText counter;
    counter.id = 640;
    counter.bounds = {0, 1120, 0, 480, {}};
    counter.readOnly = true;
    counter.noSelect = true;
    counter.useOutlines = true;
    counter.fontId = 600;
    counter.fontHeight = 320;
    counter.color = swftest::Rgba{0x2F, 0x2F, 0x2F, 255};
    // All zeros but present, which is not the same as no layout: the JSON still gets "layout": [0,
    // 0, 0, 0, 0].
    counter.layout = swftest::EditTextLayout{0, 0, 0, 0, 0};
    out.push_back(editTextCase("counter", counter));
    swftest::DefineEditText verdict = counter;
    verdict.layout = swftest::EditTextLayout{2, 40, 60, 20, -2};
    verdict.initialText = "Bien hecho.";
    out.push_back(editTextCase("verdict with a text", verdict));
    // Sets the seven flags that counter leaves off, so the two cases together turn on all ten. It
    // also leaves out the font, colour and layout.
    swftest::DefineEditText input;
    input.id = 7;
    input.bounds = {-20, 20, -40, 40, {}};
    input.wordWrap = true;
    input.multiline = true;
    input.password = true;
    input.autoSize = true;
    input.border = true;
    input.wasStatic = true;
    input.html = true;
    input.maxLength = 12;
    input.variableName = "campo";
    out.push_back(editTextCase("input without a font", input));

    // Tag headers on both sides of the short form's limit.
    out.push_back(tagCase(1, 0));
    // 62 is the longest body the short header can state: its low 6 bits hold the length, and 63
    // there announces a 32-bit length instead. The next case, at 63, is thus the first long form.
    out.push_back(tagCase(26, 62));
    out.push_back(tagCase(26, 63));
    out.push_back(tagCase(83, 64));
    // 1023 is the largest code that fits the header's 10 bits, and 70000 is a length that needs
    // more than 16 bits.
    out.push_back(tagCase(1023, 70000));
    return out;
}

// The builder's lines for the cases: runs its command line with the JSON on its input.
std::vector<std::string> builderLines(const std::vector<RecordCase>& table, std::string* errors)
{
    // mkstemp replaces the X characters in place, so this must be a writable array.
    char name[] = "/tmp/moviegen-records-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return {};
    close(fd);
    {
        // The enclosing block closes the stream, and so flushes the file, before the command below
        // reads it.
        std::ofstream in(name);
        in << "[";
        for (size_t k = 0; k < table.size(); ++k)
            in << (k ? ",\n" : "\n") << table[k].json;
        in << "\n]\n";
    }
    // Standard error is merged into the pipe so that a failure's message can be handed back. In a
    // successful run, anything printed there would count as record lines.
    const std::string command = std::string("\"") + ZINTH_PYTHON3 + "\" \"" + ZINTH_MOVIEGEN + "\" records < \"" +
                                name + "\" 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe) {
        std::string all;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            all.append(buffer, n);
        // Waits for the command to finish, which also makes it right to remove its input file
        // afterwards.
        const int status = pclose(pipe);
        // Only a failed run writes to errors, so callers must pass in an empty string. If the file
        // or the pipe cannot be opened, errors stays empty and the missing lines are the only
        // sign.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            *errors = all;
        std::istringstream split(all);
        for (std::string line; std::getline(split, line);)
            lines.push_back(line);
    }
    std::remove(name);
    return lines;
}

TEST(RecordBytesTest, TheBuilderAndTheTestBuilderWriteTheSameRecords)
{
    const std::vector<RecordCase> table = cases();
    std::string errors;
    const std::vector<std::string> lines = builderLines(table, &errors);
    // Checked before the count, so that a failed run reports the builder's own message rather than
    // a mismatch in lines.
    ASSERT_TRUE(errors.empty()) << errors;
    // Has to stop the test, since the loop indexes lines by the table's positions.
    ASSERT_EQ(lines.size(), table.size());
    for (size_t k = 0; k < table.size(); ++k) {
        SCOPED_TRACE(table[k].name);
        ASSERT_FALSE(table[k].bytes.empty());
        EXPECT_EQ(lines[k], hexOf(table[k].bytes));
    }
}

TEST(RecordBytesTest, AFieldTheFormatCannotHoldIsRefused)
{
    // An edge of 2^17 twips needs 18 bits, one more than an edge may have; a RECT value of
    // 2^30 needs 32 bits, one more than its 5-bit width can say.
    const std::vector<RecordCase> table = {
        {"edge", "{\"shape\": {\"version\": 3, \"records\": [[\"move\", 0, 0], [\"line\", 131072, 0], [\"end\"]]}}", {}},
        {"rect", "{\"rect\": [0, 1073741824, 0, 0]}", {}},
    };
    // Each record gets a run of its own, so that the refusal of one cannot hide that the other was
    // accepted.
    for (const RecordCase& c : table) {
        SCOPED_TRACE(c.name);
        std::string errors;
        builderLines({c}, &errors);
        // An accepted record leaves errors empty and fails here. Looking for "bits" also tells a
        // refusal over field width from an unrelated failure such as a script that does not start.
        EXPECT_NE(errors.find("bits"), std::string::npos) << errors;
    }
}

}  // namespace
}  // namespace moviegen_test
