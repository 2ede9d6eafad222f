// Hostile locale names: random and mutated names (delimiters, every byte,
// megabyte names, long runs of tokens) through parsing, keyword reads,
// resolution and ranking. Nothing may crash, read past a record's name, or
// take more than 10 ms of processor time a call. A fixed seed;
// ZINTH_GLOBALIZATION_LOCALE_FUZZ_ITERATIONS runs longer.
#include "api/globalization/LocaleRanking.h"
#include "api/globalization/LocaleServices.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace locale_name_fuzz_test {

using namespace tolvane;

// Drives the locale functions with random, edited, repeated-byte and megabyte names and checks
// bounds, termination and time rather than parsed values. Most names go through exercise, which
// opens a record, reads its keywords, resolves it for two services and closes the records it got;
// expectSound checks the records and timed the cost of a call. The number of rounds comes from the
// environment, and an absent, non-numeric or non-positive value gives 400.
int iterations()
{
    const char* text = std::getenv("ZINTH_GLOBALIZATION_LOCALE_FUZZ_ITERATIONS");
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : 400;
}

const std::chrono::duration<double, std::milli> kCallBound{10.0 * testsupport::kSanitizerSlowdown};

// The calling thread's processor time: a loaded machine does not stretch it.
std::chrono::nanoseconds threadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The clock counts the calling thread only, so the body has to do its work on this thread to be
// measured. A call over the bound is reported without ending the test.
template <class Body>
void timed(const char* what, const std::string& name, Body&& body)
{
    const auto start = threadTime();
    body();
    const auto spent = threadTime() - start;
    EXPECT_LT(spent, kCallBound) << what << " of a name of " << name.size() << " bytes";
}

// The record's invariants: a terminated name, components inside it.
void expectSound(const LocaleRecord* record)
{
    ASSERT_NE(record, nullptr);
    // The search is bounded by the array, so a name without a terminator gives the full array
    // size, which the next check refuses, instead of reading on past it.
    const size_t length = strnlen(record->name, sizeof record->name);
    ASSERT_LT(length, sizeof record->name);
    for (const LocaleComponent* c :
         {&record->language, &record->script, &record->region, &record->variant, &record->keywords}) {
        if (!c->present())
            continue;
        EXPECT_GE(c->length, 0);
        // A component may end exactly at the terminator: offset 3 and length 2 fit a name of five
        // bytes.
        EXPECT_LE(static_cast<size_t>(c->offset) + static_cast<size_t>(c->length), length);
    }
    EXPECT_LT(strnlen(record->derivedScript, sizeof record->derivedScript), sizeof record->derivedScript);
    EXPECT_LT(strnlen(record->derivedRegion, sizeof record->derivedRegion), sizeof record->derivedRegion);
}

class LocaleNameFuzzTest : public ::testing::Test {
protected:
    // The registry is built once per process, before the calls are timed.
    void SetUp() override { ensureLocaleRegistry(); }

    void exercise(const std::string& name)
    {
        GlobalizationStatus status = 0;
        LocaleRecord* record = nullptr;
        timed("openLocaleRecord", name, [&] { record = openLocaleRecord(name.c_str(), &status); });
        expectSound(record);
        // The fatal check in expectSound returns only from that function, so null has to be caught
        // again before the record is used.
        if (!record)
            return;
        // Nothing fills this buffer beforehand, so the check after the first read holds only if
        // getKeywordValue writes a terminator itself, also for a key the name lacks.
        char value[64];
        for (const char* key : {"calendar", "collation", "", "a"}) {
            timed("getKeywordValue", name, [&] { getKeywordValue(record, key, value, sizeof value, &status); });
            EXPECT_LT(strnlen(value, sizeof value), sizeof value);
        }
        GlobalizationStatus counted = 0;
        const int32_t count = getKeywordCount(record, &counted);
        // At most eight names are read, which keeps a name packed with keywords from stretching
        // the round.
        for (int32_t i = 0; i < count && i < 8; ++i)
            getKeywordName(record, i, value, sizeof value, &status);
        for (const char* service : {kCollationService, kCalendarService}) {
            LocaleRecord* best = nullptr;
            timed("findBestLocale", name, [&] { best = findBestLocale(record, service, &status); });
            if (best)
                expectSound(best);
            // The best match is a record of its own, closed apart from the requested one. It can
            // be null here, so the close must accept null.
            closeLocaleRecord(best);
        }
        closeLocaleRecord(record);
    }

    // Each test runs on a fresh fixture object, so its draws start from this seed whatever ran
    // before. Adding or moving a draw changes all the names that follow it.
    std::mt19937 random{20260202};
};

// Users subtract one from the size to leave out the terminating zero, which would cut a name short
// at c_str. The bytes above 0x7F are drawn singly, so broken UTF-8 comes up too.
const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_@;,=.* \t\xc3\xa9\xff";

TEST_F(LocaleNameFuzzTest, RandomAndMutatedNamesAreHandledSafely)
{
    const std::vector<std::string> seeds = {"de-DE@collation=phonebook;calendar=gregorian", "zh_Hant_TW", "i-default",
                                            "en-US-x", "sl-rozaj-biske", "de@calendar=civil-arabic",
                                            "es-419@currency=EUR", "ar"};
    const int rounds = iterations();
    for (int round = 0; round < rounds; ++round) {
        std::string name;
        // Odd rounds edit a well-formed seed, which gets deeper into the parser than the plain
        // noise of even rounds.
        if (round % 2) {
            name = seeds[random() % seeds.size()];
            const int edits = 1 + static_cast<int>(random() % 6);
            // Erasing can empty the name, and a remainder by a size of zero is undefined, so the
            // edits stop there.
            for (int e = 0; e < edits && !name.empty(); ++e) {
                const size_t at = random() % name.size();
                switch (random() % 3) {
                case 0: name[at] = kAlphabet[random() % (sizeof kAlphabet - 1)]; break;
                case 1: name.insert(at, 1, kAlphabet[random() % (sizeof kAlphabet - 1)]); break;
                default: name.erase(at, 1); break;
                }
            }
        } else {
            const size_t length = random() % 240;
            for (size_t i = 0; i < length; ++i)
                name.push_back(kAlphabet[random() % (sizeof kAlphabet - 1)]);
        }
        SCOPED_TRACE(name);
        exercise(name);
    }
}

TEST_F(LocaleNameFuzzTest, EveryByteAndEveryDelimiterRun)
{
    // Zero is left out because it would end the C string; 255 is the last byte value.
    for (int byte = 1; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        exercise(std::string(1, c));
        exercise(std::string("de") + c + "DE");
        exercise(std::string("de@calendar") + c + "gregorian");
        exercise(std::string(199, c));
    }
    // The longest names a record keeps, made of many small tokens.
    std::string tokens;
    while (tokens.size() + 2 < 199)
        tokens += "-a";
    exercise("de" + tokens);
    std::string keywords = "de@";
    // Ends at 195 bytes: "de@" and 48 pairs that all repeat one key.
    while (keywords.size() + 4 < 199)
        keywords += "k=v;";
    exercise(keywords);
}

TEST_F(LocaleNameFuzzTest, MegabyteNamesAreRefusedQuickly)
{
    const std::string megabyte(1 << 20, 'a');
    std::string delimited;
    delimited.reserve(1 << 20);
    // Whole ten-byte pieces are added, so the text ends at 1048580 bytes, four over the megabyte.
    while (delimited.size() < (1u << 20))
        delimited += "en-US@k=v;";
    for (const std::string* name : {&megabyte, const_cast<const std::string*>(&delimited)}) {
        GlobalizationStatus status = 0;
        LocaleRecord* record = nullptr;
        timed("openLocaleRecord", *name, [&] { record = openLocaleRecord(name->c_str(), &status); });
        // A refused name still yields a record that must be sound and closed, and resolving that
        // record must leave the same error.
        EXPECT_EQ(status, kStatusIllegalArgumentError);
        expectSound(record);
        LocaleRecord* best = nullptr;
        timed("findBestLocale", *name, [&] { best = findBestLocale(record, kCollationService, &status); });
        EXPECT_EQ(status, kStatusIllegalArgumentError);
        closeLocaleRecord(best);
        closeLocaleRecord(record);
    }
}

TEST_F(LocaleNameFuzzTest, RankingTakesHostileLists)
{
    const std::string megabyte(1 << 20, 'f');
    // With the default 400 this gives 21 rounds; the added one keeps a round when fewer than 20
    // iterations are asked for.
    const int rounds = iterations() / 20 + 1;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::optional<std::string>> want;
        std::vector<std::optional<std::string>> have;
        for (int i = 0; i < 6; ++i) {
            std::string name;
            const size_t length = random() % 24;
            for (size_t k = 0; k < length; ++k)
                name.push_back(kAlphabet[random() % (sizeof kAlphabet - 1)]);
            if (random() % 5 == 0)
                want.emplace_back(std::nullopt);
            else
                want.emplace_back(name);
            // The suffix keeps the six entries distinct yet close to the wanted names, so there is
            // something to rank; about one in seven is a megabyte long instead.
            have.emplace_back(random() % 7 == 0 ? megabyte : name + "-" + std::to_string(i));
        }
        have.emplace_back(std::nullopt);
        const size_t before = have.size();
        int32_t moved = 0;
        // The bound covers ranking the whole list as one call. The label stands in for a name, so
        // a failure message gives the label's size, not the list's.
        timed("rankPreferredLocales", "(list)",
              [&] { moved = rankPreferredLocales(want, have, kUserInterfaceKeyword); });
        EXPECT_GE(moved, 0);
        EXPECT_LE(static_cast<size_t>(moved), before);
        EXPECT_EQ(have.size(), before) << "ranking only reorders";
    }
}

}  // namespace locale_name_fuzz_test
