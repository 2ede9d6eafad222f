// Sets of shader interpreters, with a stand-in interpreter that records its
// construction and destruction.
#include "player/foundation/platform/ShaderInterpreterSets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace {

// The two tables below differ in address and in name. The address is what the tests compare. The
// name goes into each destroy event, so the log shows which table an interpreter had when it went.
struct OperationTable {
    const char* name;
};
const OperationTable kOwnTable{"own"};
const OperationTable kSwitchedTable{"switched"};

struct Program {};
struct Description {
    int registers;
};
struct Parameters {};

// One log shared by all interpreters, in the order things happen. The tests compare it whole or by
// position, so a leftover event would shift every expectation; they clear it just before the step
// they check.
std::vector<std::string> g_events;

// What a failing construction throws: the allocator's failure or another
// exception unwinding (as the collector's out-of-memory abort does).
enum class Failure { kNone, kBadAlloc, kUnwind };
struct UnwindStandIn {};

class alignas(16) StandInInterpreter {
public:
    // The number is taken before the failure check, so a throwing construction uses one up too.
    // Since a constructor that throws is never followed by its destructor, such an attempt leaves
    // a "fail" event and no "destroy".
    StandInInterpreter(const Program*, const Description*, const Parameters*)
        : m_operationTable(&kOwnTable)
        , id(++s_made)
    {
        if (id == s_failAt) {
            g_events.push_back("fail " + std::to_string(id));
            if (s_failure == Failure::kBadAlloc)
                throw std::bad_alloc();
            throw UnwindStandIn{};
        }
        g_events.push_back("make " + std::to_string(id));
    }
    ~StandInInterpreter()
    {
        // Reads the table through the pointer at the moment of destruction, so a table swapped in
        // or put back shortly before shows up in the event.
        g_events.push_back("destroy " + std::to_string(id) + " on " + m_operationTable->name);
    }

    static int registerCount(const Description* description) { return description->registers; }

    void* m_allocation = nullptr;
    // Has no initializer, unlike the pointers around it, so constructing an interpreter gives
    // these slots no value.
    StandInInterpreter* m_interpreters[kShaderInterpreterSetSize];
    const OperationTable* m_operationTable;
    const OperationTable* m_savedOperationTable = nullptr;
    // Null means that no interpreter has been made yet, which is what leads a creation to make the
    // throw-away one. It outlives every set, so SetUp has to clear it.
    static inline const OperationTable* s_baseOperationTable = nullptr;
    // Numbers start at 1, so an s_failAt of 0 matches no construction.
    static inline int s_made = 0;
    // The construction (counted from 1) that throws, and how.
    static inline int s_failAt = 0;
    static inline Failure s_failure = Failure::kNone;

    // The vector registers the interpreter's code works on.
    alignas(16) float data[4] = {};
    int id;
};

using Events = std::vector<std::string>;

class ShaderInterpreterSetTest : public ::testing::Test {
protected:
    // The counters and the base table are static and would carry over from one test to the next.
    // The ids expected below (1 for the throw-away interpreter, 2 for the head) hold only after
    // this reset.
    void SetUp() override
    {
        g_events.clear();
        StandInInterpreter::s_baseOperationTable = nullptr;
        StandInInterpreter::s_made = 0;
        StandInInterpreter::s_failAt = 0;
        StandInInterpreter::s_failure = Failure::kNone;
    }
    const Program program{};
    const Parameters parameters{};
};

TEST_F(ShaderInterpreterSetTest, OnlyTheFirstCreationMakesAThrowAwayInterpreter)
{
    const Description description{3};
    StandInInterpreter* first = createShaderInterpreters<StandInInterpreter>(&program, &description, &parameters, false);
    EXPECT_EQ(g_events, (Events{"make 1", "destroy 1 on own", "make 2"}));
    EXPECT_EQ(StandInInterpreter::s_baseOperationTable, &kOwnTable);
    g_events.clear();
    StandInInterpreter* second = createShaderInterpreters<StandInInterpreter>(&program, &description, &parameters, false);
    // With the base table known there is no throw-away interpreter, so number 3 is the second
    // set's head itself.
    EXPECT_EQ(g_events, (Events{"make 3"}));
    destroyShaderInterpreters(first);
    destroyShaderInterpreters(second);
    // Destroying null is allowed. The type has to be spelled out because it cannot be deduced from
    // nullptr.
    destroyShaderInterpreters<StandInInterpreter>(nullptr);
}

TEST_F(ShaderInterpreterSetTest, ASetOfOneListsOnlyItsHead)
{
    const Description description{0};
    StandInInterpreter* head = createShaderInterpreters<StandInInterpreter>(&program, &description, &parameters, false);
    EXPECT_EQ(head->m_interpreters[0], head);
    for (int i = 1; i < kShaderInterpreterSetSize; ++i)
        EXPECT_EQ(head->m_interpreters[i], nullptr) << i;
    g_events.clear();
    destroyShaderInterpreters(head);
    EXPECT_EQ(g_events, (Events{"destroy 2 on own"}));
}

TEST_F(ShaderInterpreterSetTest, ASetOfSeventeenIsTakenApartFromTheLastToTheHead)
{
    const Description description{5};
    StandInInterpreter* head = createShaderInterpreters<StandInInterpreter>(&program, &description, &parameters, true);
    Events expected;
    // Runs from slot 16 down to 0, the order in which the set is to be destroyed. The ids are
    // collected now because the interpreters cannot be read afterwards.
    for (int i = kShaderInterpreterSetSize - 1; i >= 0; --i) {
        ASSERT_NE(head->m_interpreters[i], nullptr) << i;
        expected.push_back("destroy " + std::to_string(head->m_interpreters[i]->id) + " on own");
    }
    EXPECT_EQ(head->m_interpreters[0]->id, 2) << "the first made after the throw-away one";
    // Slots 0 to 16 take the numbers 2 to 18, as number 1 was the throw-away interpreter.
    EXPECT_EQ(head->m_interpreters[16]->id, 18);
    g_events.clear();
    destroyShaderInterpreters(head);
    EXPECT_EQ(g_events, expected);
}

TEST_F(ShaderInterpreterSetTest, RegistersComeFirstAndEveryInterpretersDataIsAligned)
{
    for (int registers : {0, 1, 7, 64}) {
        const Description description{registers};
        StandInInterpreter* head =
            createShaderInterpreters<StandInInterpreter>(&program, &description, &parameters, true);
        for (StandInInterpreter* interpreter : head->m_interpreters) {
            const auto address = reinterpret_cast<uintptr_t>(interpreter);
            EXPECT_EQ(address % 16, 0u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(interpreter->data) % 16, 0u);
            // The distance covers the registers and one further 16-byte unit: 16 bytes for 0
            // registers, 128 for 7, 1040 for 64.
            EXPECT_EQ(address - reinterpret_cast<uintptr_t>(interpreter->m_allocation),
                      16u * static_cast<unsigned>(registers + 1));
        }
        EXPECT_EQ(shaderInterpreterBlockSize<StandInInterpreter>(registers),
                  16u * static_cast<unsigned>(registers + 1) + sizeof(StandInInterpreter));
        destroyShaderInterpreters(head);
    }
}

TEST_F(ShaderInterpreterSetTest, AnInterpreterGetsItsOwnTableBackBeforeItGoes)
{
    const Description description{2};
    StandInInterpreter* head = createShaderInterpreters<StandInInterpreter>(&program, &description, &parameters, true);
    // The fifth interpreter runs on another table and keeps its own aside.
    StandInInterpreter* switched = head->m_interpreters[4];
    // Slot 4 gets both pointers, the saved one and the switched one; the head gets only the
    // switched one. That difference decides which name each of them logs.
    switched->m_savedOperationTable = switched->m_operationTable;
    switched->m_operationTable = &kSwitchedTable;
    // The head was left on another table without keeping its own.
    head->m_operationTable = &kSwitchedTable;
    // Copied now, since the interpreter is gone by the time the event is compared.
    const int switchedId = switched->id;
    g_events.clear();
    destroyShaderInterpreters(head);
    // Events run from slot 16 down, so event 12 belongs to slot 16 - 12 = 4.
    EXPECT_EQ(g_events[12], "destroy " + std::to_string(switchedId) + " on own");
    // The head's saved table is still null, so there is nothing to put back and it goes on the
    // table it was left on.
    EXPECT_EQ(g_events.back(), "destroy 2 on switched");
}

// A construction that fails part-way through a set: every interpreter made
// before it is destroyed (none is left over), the failure reaches the
// caller, and a later creation starts afresh.
TEST_F(ShaderInterpreterSetTest, AFailedCreationTakesApartWhatItMadeAndPassesTheFailureOn)
{
    const struct {
        const char* what;
        bool several;
        // Counts the throw-away interpreter as 1. The head is therefore 2, the fifth of a set is 6
        // and the last of seventeen is 18.
        int failAt;
        Failure failure;
    } cases[] = {
        {"the throw-away interpreter", true, 1, Failure::kBadAlloc},
        {"the head of a set of one", false, 2, Failure::kBadAlloc},
        {"the head of a set of seventeen", true, 2, Failure::kUnwind},
        {"the fifth of seventeen", true, 6, Failure::kBadAlloc},
        {"the last of seventeen", true, 18, Failure::kUnwind},
    };
    const Description description{4};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs the base table null again, or there would be no throw-away interpreter
        // and every failAt would be off by one. It also zeroes s_failAt, so the case's values are
        // set after it.
        SetUp();
        StandInInterpreter::s_failAt = c.failAt;
        StandInInterpreter::s_failure = c.failure;
        bool badAlloc = false;
        bool unwound = false;
        try {
            createShaderInterpreters<StandInInterpreter>(&program, &description, &parameters, c.several);
        } catch (const std::bad_alloc&) {
            badAlloc = true;
        } catch (const UnwindStandIn&) {
            unwound = true;
        }
        EXPECT_EQ(badAlloc, c.failure == Failure::kBadAlloc);
        EXPECT_EQ(unwound, c.failure == Failure::kUnwind);
        int made = 0;
        int destroyed = 0;
        for (const std::string& event : g_events) {
            // A comparison adds 0 or 1. The "fail" event matches neither prefix and is left out of
            // both counts.
            made += event.starts_with("make ");
            destroyed += event.starts_with("destroy ");
        }
        EXPECT_EQ(made, c.failAt - 1) << "every construction before the failing one succeeded";
        EXPECT_EQ(destroyed, made) << "nothing made is left over";
        // With failAt 6 the log ends in "fail 6", then "destroy 5" down to "destroy 2". With 2 the
        // throw-away interpreter went before the head was tried, so the failure itself is the last
        // event.
        EXPECT_EQ(g_events.back(), c.failAt > 2 ? "destroy 2 on own" : (c.failAt == 2 ? "fail 2" : "fail 1"))
            << "the head goes last";

        // Switches the failure off but keeps the other statics as the failed creation left them,
        // so the retry starts from that state and not from a reset one.
        StandInInterpreter::s_failAt = 0;
        g_events.clear();
        StandInInterpreter* head =
            createShaderInterpreters<StandInInterpreter>(&program, &description, &parameters, c.several);
        ASSERT_NE(head, nullptr);
        destroyShaderInterpreters(head);
    }
}

}  // namespace
