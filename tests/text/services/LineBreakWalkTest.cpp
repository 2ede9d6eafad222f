// The break finder over a byte of classes a glyph (tykLineBreaksIn) finds
// every break that walking tykFindLineBreak from break to break finds, of
// the same kind, whatever the classes around the breaks.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/layout/tykLines.h"
#include "text/services/tykUnicode.h"

namespace tyk {
namespace {

struct ByteClasses : tykClassSource {
    const std::vector<std::uint8_t>* values = nullptr;
    explicit ByteClasses(const std::vector<std::uint8_t>& v) : values(&v)
    {
        classAt = [](tykClassSource* self, std::uint32_t i) {
            return std::uint32_t((*static_cast<ByteClasses*>(self)->values)[i]);
        };
    }
};

// The breaks of the one-at-a-time finder, written as tykLineBreaksIn writes them.
std::vector<std::uint32_t> walkedBreaks(const std::vector<std::uint8_t>& classes)
{
    ByteClasses source(classes);
    std::vector<std::uint32_t> out;
    const std::uint32_t count = std::uint32_t(classes.size());
    for (std::uint32_t at = 0; at < count;) {
        std::uint32_t kind = 0;
        const std::uint32_t next = tykFindLineBreak(at, count, &source, &kind);
        if (next <= at)
            break;
        out.push_back(next | (kind == tykBreakMandatory ? tykLineBreakMandatoryBit : 0));
        at = next;
    }
    return out;
}

std::vector<std::uint32_t> foundBreaks(const std::vector<std::uint8_t>& classes)
{
    std::vector<std::uint32_t> out(classes.size() + 1);
    out.resize(tykLineBreaksIn(classes.data(), std::uint32_t(classes.size()), out.data()));
    return out;
}

// The boundaries' break classes of the walk through the step table: the
// boundary before every glyph but the first (1 no break, 2 opportunity, 3
// mandatory), written as tykLineBreaksIn writes its breaks.
std::vector<std::uint32_t> steppedBreaks(const std::vector<std::uint8_t>& classes)
{
    const std::uint16_t* steps = tykLineBreakSteps();
    std::vector<std::uint32_t> out;
    std::uint32_t state = tykLineBreakStepStart;
    std::uint32_t unset = 0;  // boundaries the table leaves without a class
    for (std::uint32_t i = 0; i < classes.size(); i++) {
        const std::uint32_t step = steps[state + classes[i]];
        const std::uint32_t boundaryClass = (step >> 3) & 3;
        unset += boundaryClass == 0;
        if (i > 0 && boundaryClass != 1)
            out.push_back(i | (boundaryClass == 3 ? tykLineBreakMandatoryBit : 0));
        state = step >> tykLineBreakStepShift;
    }
    EXPECT_EQ(unset, 0u);
    // The paragraph's end is a mandatory break.
    out.push_back(std::uint32_t(classes.size()) | tykLineBreakMandatoryBit);
    return out;
}

std::string describe(const std::vector<std::uint8_t>& classes)
{
    std::string text;
    for (std::uint8_t c : classes)
        text += std::to_string(c) + " ";
    return text;
}

// The classes the finders read: those tykLineBreakClassMapped gives.
constexpr std::uint8_t kMappedCount = tykLbSP + 1;

TEST(LineBreakWalk, BreaksAtLineEndsSpacesAndMarksAreThoseOfTheWalkFromBreakToBreak)
{
    using C = std::vector<std::uint8_t>;
    const std::uint8_t AL = tykLbAL, SP = tykLbSP, CR = tykLbCR, LF = tykLbLF, BK = tykLbBK, NL = tykLbNL,
                       CM = tykLbCM, ZW = tykLbZW, OP = tykLbOP, CL = tykLbCL, HY = tykLbHY, ID = tykLbID,
                       NU = tykLbNU, GL = tykLbGL, BA = tykLbBA, B2 = tykLbB2;
    const struct {
        const char* name;
        C classes;
    } rows[] = {
        {"one letter", {AL}},
        {"a space alone", {SP}},
        {"spaces first", {SP, SP, AL, AL, SP, AL}},
        {"a line end first", {LF, AL, BK, NL}},
        {"a return last", {AL, AL, CR}},
        {"a return and a line feed", {AL, CR, LF, AL}},
        {"returns in a row", {CR, CR, LF, CR, AL}},
        {"a return before a space", {AL, CR, SP, AL}},
        {"a line end after spaces", {AL, SP, SP, LF, SP, AL}},
        {"a mark after an opportunity", {AL, SP, CM, AL, ID, CM, CM, ID}},
        {"a mark after spaces", {AL, SP, CM, CM, AL}},
        {"a mark first", {CM, AL, SP, CM}},
        {"ideographs", {ID, ID, ID, SP, ID, CL, ID}},
        {"zero width spaces", {AL, ZW, AL, ZW, SP, ZW, ZW}},
        {"a mark after a zero width space", {AL, ZW, CM, CM, AL, ZW, CM, SP, AL}},
        {"brackets and numbers", {OP, NU, NU, CL, SP, OP, SP, AL, HY, NU}},
        {"glue and after", {AL, GL, SP, AL, BA, AL, B2, B2, SP, B2}},
        {"long words", {AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, AL, SP, AL, AL, AL, AL, AL, AL, AL, AL, AL, HY, AL}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(foundBreaks(row.classes), walkedBreaks(row.classes));
        EXPECT_EQ(steppedBreaks(row.classes), walkedBreaks(row.classes));
    }
}

TEST(LineBreakWalk, RandomClassesBreakAsTheWalkFromBreakToBreak)
{
    std::mt19937 random(121);
    // Most draws from the classes around breaks, so that line ends, marks and
    // spaces meet each other often; the rest from every class.
    const std::uint8_t common[] = {tykLbAL, tykLbAL, tykLbAL, tykLbSP, tykLbSP, tykLbCR, tykLbLF, tykLbBK,
                                   tykLbNL, tykLbCM, tykLbID, tykLbZW, tykLbWJ, tykLbGL, tykLbOP, tykLbCL};
    for (int round = 0; round < 4000; round++) {
        std::vector<std::uint8_t> classes(1 + random() % 40);
        for (std::uint8_t& c : classes)
            c = random() % 3 ? common[random() % sizeof common] : std::uint8_t(random() % kMappedCount);
        SCOPED_TRACE(describe(classes));
        ASSERT_EQ(foundBreaks(classes), walkedBreaks(classes));
        ASSERT_EQ(steppedBreaks(classes), walkedBreaks(classes));
    }
}

// A megabyte of classes (long runs of letters, then stretches of everything)
// takes its breaks in linear time.
TEST(LineBreakWalk, AMegabyteOfClassesWithinTime)
{
    std::mt19937 random(7);
    std::vector<std::uint8_t> classes;
    while (classes.size() < (1u << 20)) {
        classes.insert(classes.end(), random() % 5000, std::uint8_t(tykLbAL));
        for (std::uint32_t k = random() % 300; k > 0; k--)
            classes.push_back(std::uint8_t(random() % kMappedCount));
    }
    double start = testsupport::threadCpuSeconds();
    const std::vector<std::uint32_t> found = foundBreaks(classes);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(found, walkedBreaks(classes));
    EXPECT_GT(found.size(), 1000u);
    // The walk through the step table, likewise.
    start = testsupport::threadCpuSeconds();
    const std::vector<std::uint32_t> stepped = steppedBreaks(classes);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
    EXPECT_EQ(stepped, found);
}

} // namespace
} // namespace tyk
