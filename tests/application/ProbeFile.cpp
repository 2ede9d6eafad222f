/*
 * Reads a JSON text by recursive descent into a tree of values, then copies that tree into the
 * typed screens, variants, light runs and field texts that tests look up by frame, name or text.
 * Loading runs in one direction: file bytes, JsonReader, JsonValue tree, ProbeFile members. Syntax
 * errors stop the load with an offset, while absent members read as a shared empty value and so
 * pass quietly until the closing check on the stage and screens. The lookups return pointers into
 * the loaded vectors, or null when nothing matches.
 */
#include "tests/application/ProbeFile.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace application_test {

namespace {

// The outermost value is depth 0 and each array or object adds one, so depths 0 to 31 pass and a
// value at depth 32 is refused. This bounds the recursion between value, array and object. The
// error message in value spells out the same number and has to change with it.
constexpr int kMaxJsonDepth = 32;

// One cursor, m_at, is shared by all the parsing methods: each starts at it and, on success,
// leaves it just past what it consumed. A false return is passed straight up, so the output may be
// half filled after a failure. The text is held by reference and must outlive the reader.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : m_text(text) {}

    bool document(JsonValue* out)
    {
        if (!value(out, 0))
            return false;
        // Trailing white space is allowed, but a second value is not: "1 2" fails here at offset
        // 2.
        skipSpace();
        if (m_at != m_text.size())
            return fail("text after the value");
        return true;
    }
    const std::string& error() const { return m_error; }

private:
    // Always returns false so that callers can return its result directly. Only the first message
    // is kept, with the cursor's offset at that moment, which for an unterminated string is the
    // end of the text rather than its opening quote.
    bool fail(const std::string& message)
    {
        if (m_error.empty())
            m_error = "offset " + std::to_string(m_at) + ": " + message;
        return false;
    }
    void skipSpace()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' ||
                                        m_text[m_at] == '\t'))
            ++m_at;
    }
    bool literal(const char* word)
    {
        const std::string w(word);
        // compare clips at the end of the text, so a cut "tru" simply doesn't match. It needs m_at
        // within the text, which value has checked before calling.
        if (m_text.compare(m_at, w.size(), w) != 0)
            return fail("unexpected text");
        m_at += w.size();
        return true;
    }
    // The first character after white space picks the parser, and anything unrecognised falls
    // through to number, which reports it as not a value.
    bool value(JsonValue* out, int depth)
    {
        if (depth >= kMaxJsonDepth)
            return fail("nested deeper than 32 levels");
        skipSpace();
        if (m_at >= m_text.size())
            return fail("a value is missing");
        const char c = m_text[m_at];
        if (c == '{')
            return object(out, depth);
        if (c == '[')
            return array(out, depth);
        if (c == '"') {
            out->kind = JsonValue::String;
            return string(&out->text);
        }
        if (c == 't' || c == 'f') {
            out->kind = JsonValue::Bool;
            out->flag = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            out->kind = JsonValue::Null;
            return literal("null");
        }
        return number(out);
    }
    bool number(JsonValue* out)
    {
        // strtod needs a terminated string, which c_str gives, and it finds the end of the number
        // itself: for "12.5," it stops at the comma and the cursor moves on by 4.
        const char* begin = m_text.c_str() + m_at;
        char* end = nullptr;
        const double v = std::strtod(begin, &end);
        if (end == begin)
            return fail("not a value");
        out->kind = JsonValue::Number;
        out->number = v;
        m_at += static_cast<size_t>(end - begin);
        return true;
    }
    // Serves both string values and member names, and expects the cursor on the opening quote.
    // Bytes outside escapes are copied unchanged, so UTF-8 text passes through as it is.
    bool string(std::string* out)
    {
        ++m_at;  // the opening quote
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            // A backslash as the last character leaves the loop and ends in the unterminated
            // string error.
            if (m_at >= m_text.size())
                break;
            const char e = m_text[m_at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out->push_back(e);
                break;
            case 'n':
                out->push_back('\n');
                break;
            case 't':
                out->push_back('\t');
                break;
            case 'u': {
                if (m_at + 4 > m_text.size())
                    return fail("a cut \\u escape");
                const unsigned long code = std::strtoul(m_text.substr(m_at, 4).c_str(), nullptr, 16);
                m_at += 4;
                // The builder escapes nothing beyond the Basic Multilingual Plane.
                if (code < 0x80) {
                    out->push_back(static_cast<char>(code));
                } else if (code < 0x800) {
                    // Two-byte UTF-8: code 0xE9 gives 0xC3 0xA9.
                    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
                    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
                } else {
                    // Three-byte UTF-8: code 0x20AC gives 0xE2 0x82 0xAC.
                    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
                    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
                }
                break;
            }
            default:
                return fail("an unknown escape");
            }
        }
        return fail("an unterminated string");
    }
    bool array(JsonValue* out, int depth)
    {
        out->kind = JsonValue::Array;
        ++m_at;
        skipSpace();
        // The empty array is handled before the loop because the loop demands a value on each
        // pass. For the same reason "[1,]" fails: after the comma, the bracket is read as a value.
        if (m_at < m_text.size() && m_text[m_at] == ']') {
            ++m_at;
            return true;
        }
        for (;;) {
            // The element is parsed in place. The pointer to it stays good because nothing is
            // added to this vector until value returns.
            out->items.emplace_back();
            if (!value(&out->items.back(), depth + 1))
                return false;
            skipSpace();
            if (m_at < m_text.size() && m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_at < m_text.size() && m_text[m_at] == ']') {
                ++m_at;
                return true;
            }
            return fail("an array is not closed");
        }
    }
    // Members are kept in text order and repeated names are all stored; find then returns the
    // first of them.
    bool object(JsonValue* out, int depth)
    {
        out->kind = JsonValue::Object;
        ++m_at;
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            skipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != '"')
                return fail("a member name is missing");
            std::string key;
            if (!string(&key))
                return false;
            skipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != ':')
                return fail("a colon is missing");
            ++m_at;
            out->members.emplace_back(std::move(key), JsonValue{});
            if (!value(&out->members.back().second, depth + 1))
                return false;
            skipSpace();
            if (m_at < m_text.size() && m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_at < m_text.size() && m_text[m_at] == '}') {
                ++m_at;
                return true;
            }
            return fail("an object is not closed");
        }
    }

    const std::string& m_text;
    size_t m_at = 0;
    std::string m_error;
};

// Stands in for every absent member, so chained lookups such as ["stage"]["width"] need no null
// checks.
const JsonValue kNullValue;

}  // namespace

const JsonValue* JsonValue::find(const std::string& key) const
{
    for (const auto& [name, value] : members) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

const JsonValue& JsonValue::operator[](const std::string& key) const
{
    const JsonValue* v = find(key);
    return v ? *v : kNullValue;
}

// The error pointer may be null and is written only on failure.
std::optional<JsonValue> parseJson(const std::string& text, std::string* error)
{
    JsonValue value;
    JsonReader reader(text);
    if (!reader.document(&value)) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return value;
}

// Turns "#102030" into 0xFF102030. Since a parsed colour has its top byte set, even black is
// 0xFF000000, and 0 can only mean that the text was malformed.
uint32_t colorOf(const std::string& text)
{
    if (text.size() != 7 || text[0] != '#')
        return 0;
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(text.c_str() + 1, &end, 16);
    // The conversion must reach the end of the text: "#12G456" stops at the G and gives 0.
    if (end != text.c_str() + 7)
        return 0;
    return 0xFF000000u | static_cast<uint32_t>(rgb);
}

// The first screen with this frame wins. The pointer aims into the screens vector, so a later load
// that adds screens can invalidate it.
const Screen* ProbeFile::screen(int32_t frame) const
{
    for (const Screen& s : screens) {
        if (s.frame == frame)
            return &s;
    }
    return nullptr;
}

const FieldTexts* ProbeFile::field(const std::string& name) const
{
    for (const FieldTexts& f : texts) {
        if (f.field == name)
            return &f;
    }
    return nullptr;
}

const TextShown* FieldTexts::shown(const std::string& text) const
{
    for (const TextShown& s : shows) {
        if (s.text == text)
            return &s;
    }
    return nullptr;
}

namespace {

// [[x, y, "#RRGGBB"], ...]
std::vector<TextPoint> textPoints(const JsonValue& list)
{
    std::vector<TextPoint> out;
    // Entries without exactly three items are skipped.
    for (const JsonValue& p : list.items) {
        if (p.items.size() == 3)
            out.push_back({p.items[0].asInt(), p.items[1].asInt(), colorOf(p.items[2].text)});
    }
    return out;
}

}  // namespace

// Needs a non-null error, which is written without a check. Lists are appended to and never
// cleared, so an object should be loaded once. On failure it may already be partly filled.
bool ProbeFile::load(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::optional<JsonValue> doc = parseJson(text, error);
    if (!doc)
        return false;
    width = (*doc)["stage"]["width"].asInt();
    height = (*doc)["stage"]["height"].asInt();
    for (const JsonValue& s : (*doc)["screens"].items) {
        Screen screen;
        screen.frame = s["frame"].asInt();
        screen.label = s["label"].text;
        for (const JsonValue& p : s["probes"].items)
            screen.probes.push_back({p["x"].asInt(), p["y"].asInt(), colorOf(p["color"].text), p["owner"].text});
        for (const auto& [name, t] : s["targets"].members) {
            Target target;
            target.depth = t["depth"].asInt();
            target.x = t["x"].number;
            target.y = t["y"].number;
            // Reads at most four numbers; a shorter box leaves the remaining entries as Target
            // initialised them.
            for (size_t k = 0; k < 4 && k < t["box"].items.size(); ++k)
                target.box[k] = t["box"].items[k].number;
            // Pairs here and below are taken only when they have exactly two items; otherwise the
            // fields keep their initial values.
            if (t["tap"].items.size() == 2) {
                target.tapX = t["tap"].items[0].asInt();
                target.tapY = t["tap"].items[1].asInt();
            }
            screen.targets[name] = target;
        }
        screens.push_back(std::move(screen));
    }
    // The member name isn't stored, so a variant is identified only by its position, which follows
    // the order in the file.
    for (const auto& [place, v] : (*doc)["variants"].members) {
        VariantPictures pictures;
        pictures.iconId = v["icon"]["id"].asInt();
        pictures.iconClass = v["icon"]["class"].text;
        pictures.selectorId = v["selector"]["id"].asInt();
        pictures.selectorClass = v["selector"]["class"].text;
        if (v["point"].items.size() == 2) {
            pictures.x = v["point"].items[0].asInt();
            pictures.y = v["point"].items[1].asInt();
        }
        for (const JsonValue& c : v["colors"].items)
            pictures.colors.push_back(colorOf(c.text));
        pictures.blank = colorOf(v["blank"].text);
        variants.push_back(std::move(pictures));
    }
    for (const JsonValue& c : (*doc)["catalogue"].items)
        catalogue.push_back({c["frame"].asInt(), c["x"].asInt(), c["y"].asInt(), colorOf(c["color"].text)});
    const JsonValue& lightValue = (*doc)["light"];
    light.name = lightValue["name"].text;
    light.frame = lightValue["frame"].asInt();
    for (const auto& [name, r] : lightValue["runs"].members) {
        LightRun run;
        if (r["frames"].items.size() == 2) {
            run.first = r["frames"].items[0].asInt();
            run.last = r["frames"].items[1].asInt();
        }
        for (const JsonValue& p : r["probes"].items)
            run.probes.push_back({p["x"].asInt(), p["y"].asInt(), colorOf(p["color"].text), colorOf(p["rest"].text)});
        light.runs[name] = std::move(run);
    }
    for (const JsonValue& f : (*doc)["texts"].items) {
        FieldTexts field;
        field.field = f["field"].text;
        field.screen = f["screen"].asInt();
        for (const JsonValue& s : f["shows"].items)
            field.shows.push_back({s["text"].text, textPoints(s["ink"]), textPoints(s["clear"])});
        texts.push_back(std::move(field));
    }
    // Absent or non-numeric stage sizes and a missing screens list get this far without an error,
    // so this is where an unrelated but well-formed JSON file is turned down.
    if (width <= 0 || height <= 0 || screens.empty()) {
        *error = path + " holds no stage or no screens";
        return false;
    }
    return true;
}

}  // namespace application_test
