// A stand-in for the player core's connection, stream and peer group (the
// classic native groups 2100, 2101 and 2108) for tests of the script front
// ends: every call the front ends make is recorded (group, selector, receiver, the arguments as
// classic text and as values) and answered by what the test scripted for
// that selector, in order; an answer may also play back what the core would
// report on its own (status events, results, server calls). A call nobody
// scripted answers undefined, as a core with no such command would.
//
// One recording core is current at a time: its dispatchers are plain
// functions, as classic dispatchers are.
#pragma once

#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptAtom.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class RecordingNetCore {
public:
    static constexpr int32_t kConnectionGroup = 2100;
    static constexpr int32_t kStreamGroup = 2101;
    static constexpr int32_t kPeerGroup = 2108;

    struct Call {
        int32_t group = 0;
        int32_t selector = 0;
        ::ScriptObject* receiver = nullptr;
        // Each argument as the classic rules print it.
        std::vector<std::string> texts;
        // The arguments themselves, valid while the call runs (the answer
        // reads them); kept afterwards only as words to compare.
        std::vector<::ScriptAtom> values;
    };
    using Answer = std::function<void(NativeCallInfo* call)>;

    RecordingNetCore();
    ~RecordingNetCore();
    RecordingNetCore(const RecordingNetCore&) = delete;
    RecordingNetCore& operator=(const RecordingNetCore&) = delete;

    // The next call of the selector in the group runs the answer; answers
    // queue per selector. always: the answer serves every later call.
    void script(int32_t group, int32_t selector, Answer answer, bool always = false);
    // The answer sets this result.
    void reply(int32_t group, int32_t selector, ::ScriptAtom result, bool always = false);

    const std::vector<Call>& calls() const { return m_calls; }
    // The selectors called in the group, in order.
    std::vector<int32_t> selectors(int32_t group) const;
    void clear() { m_calls.clear(); }

    static void connectionDispatcher(NativeCallInfo* call);
    static void streamDispatcher(NativeCallInfo* call);
    static void peerGroupDispatcher(NativeCallInfo* call);
    static RecordingNetCore* current();

private:
    void dispatch(int32_t group, NativeCallInfo* call);

    struct Queue {
        std::deque<Answer> once;
        Answer always;
    };
    std::map<std::pair<int32_t, int32_t>, Queue> m_answers;
    std::vector<Call> m_calls;
    RecordingNetCore* m_previous = nullptr;
};

}  // namespace testsupport
