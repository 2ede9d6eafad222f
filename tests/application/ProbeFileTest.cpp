// The reader of probes.json: the JSON it accepts and refuses (with the offset of the fault, and
// nesting beyond 32 levels), colours, and the build's own file read whole.
#include "tests/application/ProbeFile.h"

#include <gtest/gtest.h>

#include <string>

namespace application_test {

TEST(ProbeFileTest, TheReaderAcceptsWhatTheBuilderWritesAndRefusesTheRest)
{
    const struct {
        const char* text;
        bool accepted;
    } rows[] = {
        {"{}", true},
        {" [1, -2.5e3, true, false, null, \"a\\\"b\\u00f1\"] ", true},
        {"{\"a\": {\"b\": [\"Sal\xc3\xb3n\"]}}", true},
        {"", false},
        {"[1, 2", false},
        {"{\"a\" 1}", false},
        {"{\"a\": 1,}", false},
        {"[1] 2", false},
        {"\"open", false},
        {"{1: 2}", false},
        {"nul", false},
        {"[\"\\q\"]", false},
    };
    // Refused rows must also fill the error. rfind with position 0 can match only at the start, so
    // it works as a starts-with test: "offset 5: ..." passes, and a message with the word further
    // in does not.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        const auto value = parseJson(row.text, &error);
        EXPECT_EQ(value.has_value(), row.accepted);
        if (!row.accepted) {
            EXPECT_EQ(error.rfind("offset ", 0), 0u) << error;
        }
    }
    std::string error;
    const auto parsed = parseJson("{\"x\": [3, \"\\u00bf\"], \"y\": null}", &error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ((*parsed)["x"].items.size(), 2u);
    EXPECT_EQ((*parsed)["x"].items[0].asInt(), 3);
    EXPECT_EQ((*parsed)["x"].items[1].text, "\xc2\xbf");
    EXPECT_EQ((*parsed)["y"].kind, JsonValue::Null);
    // By kind alone, an absent key reads the same as "y", which is present and null.
    EXPECT_EQ((*parsed)["absent"].kind, JsonValue::Null);
}

TEST(ProbeFileTest, NestingBeyond32LevelsIsRefused)
{
    // 32 is the deepest nesting accepted and 33 the first refused; 100000 would risk exhausting
    // the stack of a recursive reader that had no limit.
    for (const int depth : {32, 33, 100000}) {
        SCOPED_TRACE(depth);
        // The brackets balance (depth 2 gives "[[]]"), so depth is the only ground for refusing
        // the text.
        const std::string text = std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
        std::string error;
        EXPECT_EQ(parseJson(text, &error).has_value(), depth <= 32) << error;
    }
}

TEST(ProbeFileTest, ColoursAndTheBuildsFile)
{
    const struct {
        const char* text;
        uint32_t argb;
    } colours[] = {{"#FF0000", 0xFFFF0000u}, {"#009900", 0xFF009900u}, {"#F7f1E6", 0xFFF7F1E6u},
                   {"FF0000", 0}, {"#FF00", 0}, {"#GG0000", 0}, {"#FF000000", 0}};
    // A valid colour carries alpha FF, so even black is 0xFF000000 and 0 can only mean a refused
    // text.
    for (const auto& c : colours)
        EXPECT_EQ(colorOf(c.text), c.argb) << c.text;

    ProbeFile file;
    std::string error;
    ASSERT_TRUE(file.load(ZINTH_APP_PROBES, &error)) << error;
    EXPECT_EQ(file.width, 480);
    EXPECT_EQ(file.height, 320);
    // The null assertion in this loop also covers the unguarded screen(302) and screen(301)
    // lookups further down.
    for (const int32_t frame : {1, 300, 301, 302, 303, 304, 305, 306, 307}) {
        const Screen* screen = file.screen(frame);
        ASSERT_NE(screen, nullptr) << frame;
        for (const Probe& p : screen->probes) {
            EXPECT_NE(p.argb, 0u);
            // The right and bottom edges are exclusive: the last pixel is 479, 319.
            EXPECT_TRUE(p.x >= 0 && p.x < 480 && p.y >= 0 && p.y < 320);
        }
    }
    EXPECT_EQ(file.screen(302)->label, "escena1");
    EXPECT_TRUE(file.screen(301)->targets.count("boton4"));
    // Fatal, because variants[0] is read below and indexing an empty vector is undefined.
    ASSERT_EQ(file.variants.size(), 10u);
    for (const VariantPictures& v : file.variants)
        EXPECT_EQ(v.colors.size(), 10u);
    EXPECT_EQ(file.variants[0].iconId, 156);
    EXPECT_EQ(file.variants[0].selectorClass, "cosvela_qdx.S_95");
    ASSERT_EQ(file.catalogue.size(), 120u);
    EXPECT_EQ(file.catalogue[73].frame, 74);
    EXPECT_EQ(file.light.name, "semaforo");
    EXPECT_EQ(file.light.frame, 306);
    ASSERT_EQ(file.light.runs.size(), 2u);
    EXPECT_EQ(file.light.runs.at("cross").first, 2);
    EXPECT_EQ(file.light.runs.at("ring").last, 59);
    for (const auto& [name, run] : file.light.runs) {
        EXPECT_FALSE(run.probes.empty()) << name;
        // Only argb is checked, since 0 is a legal value for rest.
        for (const LightProbe& p : run.probes)
            EXPECT_NE(p.argb, 0u) << name;
    }
    for (const char* name : {"caja_nivel", "caja_reinicios", "caja_fallos", "caja_testofinal"}) {
        const FieldTexts* field = file.field(name);
        ASSERT_NE(field, nullptr) << name;
        for (const TextShown& s : field->shows) {
            EXPECT_FALSE(s.ink.empty()) << name << " " << s.text;
            EXPECT_FALSE(s.clear.empty()) << name << " " << s.text;
        }
    }
    ASSERT_NE(file.field("caja_nivel")->shown("4"), nullptr);
    // The loop above has already asserted that this field exists, so the pointer can be followed.
    EXPECT_EQ(file.field("caja_testofinal")->screen, 307);
    // This comes last because it reuses the loaded object, and nothing afterwards depends on what
    // a failed load leaves in it.
    EXPECT_FALSE(file.load("/nonexistent/probes.json", &error));
}

}  // namespace application_test
