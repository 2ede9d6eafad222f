// Two players, each with its own collector and script core, on two threads:
// both make a thousand Collator and a thousand LocaleID objects at the same
// time through the classes' natives, as content's constructors run them; in
// a second run both format and parse numbers, currency amounts and dates
// with formatters of their own.
// The process's registry of platform locales is built once, by whichever
// player asks first. The players are built and taken down one after the
// other (each on its own thread, which enters its collector); the work runs
// at once, released by a gate, never by timing.
#include "api/globalization/DateTimeFormatterClasses.h"
#include "api/globalization/GlobalizationClasses.h"
#include "api/globalization/LocaleServices.h"
#include "api/globalization/NumberFormatterClasses.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCRoot.h"
#include "vm/values/strings/StringBuffer.h"

#include "tests/support/foundation/ThreadGate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace globalization_players_threads_test {

using namespace tolvane;

constexpr int kObjectsPerPlayer = 1000;
constexpr int32_t kCollatorClassId = 228;
constexpr int32_t kLocaleIDClassId = 243;
constexpr int32_t kCurrencyParseResultClassId = 240;
constexpr int32_t kCurrencyFormatterClassId = 241;
constexpr int32_t kDateTimeFormatterClassId = 242;
constexpr int32_t kNumberFormatterClassId = 250;

using Gate = testsupport::ThreadGate;

// What a player saw, read by the test after the joins.
struct Outcome {
    bool started = false;
    bool gateTimedOut = false;
    int collators = 0;
    int localeIDs = 0;
    int formatted = 0;
    int raised = 0;
    int wrong = 0;
};

std::string text(AvmCore* core, const String* string)
{
    if (!string)
        return "null";
    StringBuffer buffer(core);
    buffer.writeString(string);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

// One player's life on its thread: built there (its collector entered by
// that thread), its classes resolved, the work, then taken down there.
class PlayerRun {
public:
    PlayerRun(CoreGlobals* globals, Krgc::GCHeap* heap, Outcome* outcome) : m_outcome(outcome)
    {
        m_gc = new Krgc::GC(heap, Krgc::GC::kModeIncremental);
        m_player = std::make_unique<coreplayer_test::HeadlessCorePlayer>(globals, m_gc);
        if (!m_player->enteredRuntime())
            return;
        m_root = std::make_unique<Krgc::GCRoot>(m_gc, &m_held, sizeof m_held);
        m_player->createVmCore();
        m_core = PlayerAvmCore::of(m_player->scriptCore());
        if (!m_core)
            return;
        m_core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
        const bool failed = catchRaise(m_core, [&] {
                                m_held.toplevel = m_core->newToplevel(nullptr);
                                m_held.collatorClass = m_held.toplevel->resolveClassById(kCollatorClassId);
                                m_held.localeIDClass = m_held.toplevel->resolveClassById(kLocaleIDClassId);
                                m_held.numberClass = m_held.toplevel->resolveClassById(kNumberFormatterClassId);
                                m_held.currencyClass = m_held.toplevel->resolveClassById(kCurrencyFormatterClassId);
                                m_held.dateClass = m_held.toplevel->resolveClassById(kDateTimeFormatterClassId);
                                m_held.currencyResultClass =
                                    m_held.toplevel->resolveClassById(kCurrencyParseResultClassId);
                            }).has_value();
        m_outcome->started = !failed && m_held.collatorClass && m_held.localeIDClass && m_held.numberClass &&
                             m_held.currencyClass && m_held.dateClass && m_held.currencyResultClass;
    }
    ~PlayerRun()
    {
        m_held = {};
        m_root.reset();
        m_player.reset();
        delete m_gc;
    }
    PlayerRun(const PlayerRun&) = delete;
    PlayerRun& operator=(const PlayerRun&) = delete;

    // Collators of locale compare "z" with "ä" (zAgainstAUmlaut expected);
    // every LocaleID reads back its region and normalised name.
    void work(const char* locale, int32_t zAgainstAUmlaut)
    {
        String* sorting = m_core->internConstantCString("sorting");
        for (int i = 0; i < kObjectsPerPlayer; ++i) {
            const bool raised = catchRaise(m_core, [&] {
                                    auto* collator = static_cast<CollatorObject*>(make(m_held.collatorClass));
                                    collator->ctor(m_core->newStringFromUtf8CString(locale), sorting);
                                    ++m_outcome->collators;
                                    String* z = m_core->newStringFromUtf8CString("z");
                                    String* aUmlaut = m_core->newStringFromUtf8CString("\xC3\xA4");
                                    if (collator->compare(z, aUmlaut) != zAgainstAUmlaut)
                                        ++m_outcome->wrong;
                                    auto* id = static_cast<LocaleIDObject*>(make(m_held.localeIDClass));
                                    id->ctor(m_core->newStringFromUtf8CString("zh_hant_tw"));
                                    ++m_outcome->localeIDs;
                                    if (text(m_core, id->get_name()) != "zh-Hant-TW"
                                        || text(m_core, id->getRegion()) != "TW")
                                        ++m_outcome->wrong;
                                }).has_value();
            m_outcome->raised += raised;
            // The objects of the round are garbage now: some collections run
            // while the other player works.
            if (i % 250 == 249)
                m_gc->collect(false);
        }
    }

    // The texts a player's locale gives (measured with ICU 72).
    struct Expected {
        const char* locale;
        const char* number;    // 1234567.891
        const char* currency;  // -12 with the currency symbol
        const char* date;      // 2024-02-29 13:05:09 UTC, medium styles
    };
    // Formatters of the player's own format, parse back and format a date.
    void workFormatters(const Expected& expected)
    {
        String* medium = m_core->internConstantCString("medium");
        for (int i = 0; i < kObjectsPerPlayer; ++i) {
            const bool raised =
                catchRaise(m_core, [&] {
                    String* locale = m_core->newStringFromUtf8CString(expected.locale);
                    auto* numbers = static_cast<NumberFormatterObject*>(make(m_held.numberClass));
                    numbers->ctor(locale);
                    String* number = numbers->formatNumber(1234567.891);
                    auto* amounts = static_cast<CurrencyFormatterObject*>(make(m_held.currencyClass));
                    amounts->ctor(locale);
                    String* amount = amounts->formatImplementation(-12, true);
                    auto* dates = static_cast<DateTimeFormatterObject*>(make(m_held.dateClass));
                    dates->ctor(locale, medium, medium);
                    // The handle formats the fields a UTC Date of that instant gives.
                    const DateFields fields{2024, 2, 29, 13, 5, 9, 1};
                    uint16_t units[128];
                    GlobalizationStatus status = 0;
                    formatDate(dates->handle(), &fields, units, 128, &status);
                    String* when = m_core->newStringFromUtf16(units, static_cast<int32_t>(
                                                                         std::char_traits<char16_t>::length(
                                                                             reinterpret_cast<char16_t*>(units))));
                    if (text(m_core, number) != expected.number || text(m_core, amount) != expected.currency ||
                        text(m_core, when) != expected.date || numbers->parseNumber(number) != 1234567.891 ||
                        amounts->parse(amount)->get_value() != -12)
                        ++m_outcome->wrong;
                    ++m_outcome->formatted;
                }).has_value();
            m_outcome->raised += raised;
            if (i % 250 == 249)
                m_gc->collect(false);
        }
    }

private:
    tolvane::ScriptObject* make(ClassClosure* cls) { return cls->createInstance(cls->ivtable(), cls->prototypePtr()); }

    struct Held {
        PlayerToplevel* toplevel = nullptr;
        ClassClosure* collatorClass = nullptr;
        ClassClosure* localeIDClass = nullptr;
        ClassClosure* numberClass = nullptr;
        ClassClosure* currencyClass = nullptr;
        ClassClosure* dateClass = nullptr;
        ClassClosure* currencyResultClass = nullptr;
    };
    Outcome* m_outcome;
    Krgc::GC* m_gc = nullptr;
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> m_player;
    PlayerAvmCore* m_core = nullptr;
    Held m_held;
    std::unique_ptr<Krgc::GCRoot> m_root;
};

class GlobalizationPlayersThreadsTest : public CollectorTest {
protected:
    CoreGlobals globals;
};

// Builds two players one after the other on two threads and runs their work
// at once (the second player's work starts while the first one's may still
// run), then takes them down one after the other.
void runTwoPlayers(CoreGlobals* globals, Krgc::GCHeap* heap, Outcome* first, Outcome* second,
                   const std::function<void(PlayerRun&, bool isFirst)>& work)
{
    Gate firstBuilt;
    Gate secondBuilt;
    Gate firstGone;
    std::thread a([&] {
        {
            PlayerRun run(globals, heap, first);
            firstBuilt.open();
            if (!secondBuilt.waitOpen())
                first->gateTimedOut = true;
            else if (first->started)
                work(run, true);
        }
        firstGone.open();
    });
    std::thread b([&] {
        if (!firstBuilt.waitOpen())
            second->gateTimedOut = true;
        {
            PlayerRun run(globals, heap, second);
            secondBuilt.open();
            if (second->started)
                work(run, false);
            if (!firstGone.waitOpen())
                second->gateTimedOut = true;
        }
    });
    a.join();
    b.join();
}

TEST_F(GlobalizationPlayersThreadsTest, TwoPlayersMakeCollatorsAndLocaleIDsAtOnceAndTheRegistryIsBuiltOnce)
{
    registerCoreLibrary();
    registerApiLibrary();
    releaseLocaleRegistry();
    const int32_t builds = localeRegistryBuildCount();
    Outcome swedish;
    Outcome german;
    // z sorts before a-umlaut in Swedish and after it in German.
    runTwoPlayers(&globals, heap, &swedish, &german,
                  [](PlayerRun& run, bool isFirst) { run.work(isFirst ? "sv-SE" : "de-DE", isFirst ? -1 : 1); });
    for (const Outcome* outcome : {&swedish, &german}) {
        SCOPED_TRACE(outcome == &swedish ? "Swedish player" : "German player");
        ASSERT_TRUE(outcome->started);
        EXPECT_FALSE(outcome->gateTimedOut);
        EXPECT_EQ(outcome->collators, kObjectsPerPlayer);
        EXPECT_EQ(outcome->localeIDs, kObjectsPerPlayer);
        EXPECT_EQ(outcome->raised, 0);
        EXPECT_EQ(outcome->wrong, 0);
    }
    EXPECT_EQ(localeRegistryBuildCount(), builds + 1) << "the registry is built once for both players";
    EXPECT_EQ(globals.playerCount(), 0u);
}

TEST_F(GlobalizationPlayersThreadsTest, TwoPlayersFormatAndParseWithTheirOwnFormattersAtOnce)
{
    registerCoreLibrary();
    registerApiLibrary();
    Outcome german;
    Outcome japanese;
    const PlayerRun::Expected expected[] = {
        {"de-DE", "1.234.567,891", "-12,00\xC2\xA0\xE2\x82\xAC", "29.02.2024, 13:05:09"},
        {"ja-JP", "1,234,567.891", "-\xEF\xBF\xA5" "12", "2024/02/29 13:05:09"},
    };
    runTwoPlayers(&globals, heap, &german, &japanese,
                  [&](PlayerRun& run, bool isFirst) { run.workFormatters(expected[isFirst ? 0 : 1]); });
    for (const Outcome* outcome : {&german, &japanese}) {
        SCOPED_TRACE(outcome == &german ? "German player" : "Japanese player");
        ASSERT_TRUE(outcome->started);
        EXPECT_FALSE(outcome->gateTimedOut);
        EXPECT_EQ(outcome->formatted, kObjectsPerPlayer);
        EXPECT_EQ(outcome->raised, 0);
        EXPECT_EQ(outcome->wrong, 0);
    }
    EXPECT_EQ(globals.playerCount(), 0u);
}

}  // namespace globalization_players_threads_test
