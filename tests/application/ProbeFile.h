// probes.json as the application's tests read it: for each screen of the movie (a frame of the
// main timeline) the points whose colour every renderer must give exactly, with the named object
// that shows there (empty for the screen's unnamed pictures), and each named object's box and
// tap point; the probe point and colours of the memory game's pictures; one probe per frame of
// the catalogue clip in a piece's own coordinates; the result light's runs (points where a run's
// picture shows, with what the screen shows there at rest); and the texts the code writes into
// edit-text fields (ink points, which are not the colour under the field while the text shows,
// and clear points, which keep that colour exactly).
//
// The file is the movie builder's own output, read by a small JSON reader that accepts what
// the builder writes (objects, arrays, strings, numbers, true, false, null) and refuses anything
// else with the offset of the fault; nesting deeper than 32 levels is refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace application_test {

struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    const JsonValue* find(const std::string& key) const;
    // The member (a null value when absent).
    const JsonValue& operator[](const std::string& key) const;
    int32_t asInt() const { return static_cast<int32_t>(number); }
};

// The value of a JSON text, or nothing with *error set ("offset N: ...").
std::optional<JsonValue> parseJson(const std::string& text, std::string* error);

struct Probe {
    int32_t x = 0, y = 0;
    uint32_t argb = 0;    // 0xFFRRGGBB
    std::string owner;  // the named object, empty for the screen's unnamed pictures
};

struct Target {
    int32_t depth = 0;
    double x = 0, y = 0;     // the placement's origin, pixels
    double box[4] = {};      // xmin, ymin, xmax, ymax
    int32_t tapX = 0, tapY = 0;
};

struct Screen {
    int32_t frame = 0;
    std::string label;
    std::vector<Probe> probes;
    std::map<std::string, Target> targets;
};

struct VariantPictures {
    int32_t iconId = 0, selectorId = 0;
    std::string iconClass, selectorClass;
    int32_t x = 0, y = 0;
    std::vector<uint32_t> colors;  // variant k at index k - 1
    uint32_t blank = 0;
};

struct CatalogueProbe {
    int32_t frame = 0, x = 0, y = 0;
    uint32_t argb = 0;
};

// A point of a light run's picture: its colour during the run, and what the screen shows there
// while the light rests (0 where nothing is promised).
struct LightProbe {
    int32_t x = 0, y = 0;
    uint32_t argb = 0;
    uint32_t rest = 0;
};

struct LightRun {
    int32_t first = 0, last = 0;  // frames of the light's clip
    std::vector<LightProbe> probes;
};

struct LightProbes {
    std::string name;  // the light's instance name
    int32_t frame = 0;  // the main timeline's frame it stands on
    std::map<std::string, LightRun> runs;  // "cross", "ring"
};

// A stage pixel and the colour under the field there.
struct TextPoint {
    int32_t x = 0, y = 0;
    uint32_t under = 0;
};

struct TextShown {
    std::string text;
    std::vector<TextPoint> ink;    // some other colour than `under` while the text shows
    std::vector<TextPoint> clear;  // exactly `under` while the text shows
};

struct FieldTexts {
    std::string field;
    int32_t screen = 0;
    std::vector<TextShown> shows;

    const TextShown* shown(const std::string& text) const;
};

struct ProbeFile {
    int32_t width = 0, height = 0;
    std::vector<Screen> screens;
    std::vector<VariantPictures> variants;  // place k at index k - 1
    std::vector<CatalogueProbe> catalogue;  // frame k at index k - 1
    LightProbes light;
    std::vector<FieldTexts> texts;

    const Screen* screen(int32_t frame) const;
    const FieldTexts* field(const std::string& name) const;
    // Reads the file; false with *error set when it cannot be read or is not what the builder writes.
    bool load(const std::string& path, std::string* error);
};

// "#RRGGBB" as 0xFFRRGGBB (0 for anything else).
uint32_t colorOf(const std::string& text);

}  // namespace application_test
