/*
 * Routes calls from three static dispatchers, one per group, to whichever recorder is current,
 * which logs the call and then looks up a scripted answer by group and selector. One-time answers
 * are used first, in the order scripted; a standing answer serves once they run out. With no
 * recorder alive, a dispatcher does nothing.
 */
#include "tests/support/net/RecordingNetCore.h"

#include "player/classic/model/ClassicPlayer.h"
#include "vm/gc/SystemAlloc.h"

namespace testsupport {

namespace {

RecordingNetCore*& currentCore()
{
    static RecordingNetCore* core = nullptr;
    return core;
}

}  // namespace

RecordingNetCore::RecordingNetCore() : m_previous(currentCore())
{
    currentCore() = this;
}

// Recorders nest like a stack, so they must be destroyed in reverse order of creation for the
// right one to become current again.
RecordingNetCore::~RecordingNetCore()
{
    currentCore() = m_previous;
}

RecordingNetCore* RecordingNetCore::current()
{
    return currentCore();
}

void RecordingNetCore::script(int32_t group, int32_t selector, Answer answer, bool always)
{
    // A second standing answer replaces the first, while one-time answers pile up.
    Queue& queue = m_answers[{group, selector}];
    if (always)
        queue.always = std::move(answer);
    else
        queue.once.push_back(std::move(answer));
}

void RecordingNetCore::reply(int32_t group, int32_t selector, ::ScriptAtom result, bool always)
{
    script(group, selector, [result](NativeCallInfo* call) { call->result = result; }, always);
}

std::vector<int32_t> RecordingNetCore::selectors(int32_t group) const
{
    std::vector<int32_t> out;
    for (const Call& call : m_calls) {
        if (call.group == group)
            out.push_back(call.selector);
    }
    return out;
}

void RecordingNetCore::connectionDispatcher(NativeCallInfo* call)
{
    if (RecordingNetCore* core = current())
        core->dispatch(kConnectionGroup, call);
}

void RecordingNetCore::streamDispatcher(NativeCallInfo* call)
{
    if (RecordingNetCore* core = current())
        core->dispatch(kStreamGroup, call);
}

void RecordingNetCore::peerGroupDispatcher(NativeCallInfo* call)
{
    if (RecordingNetCore* core = current())
        core->dispatch(kPeerGroup, call);
}

void RecordingNetCore::dispatch(int32_t group, NativeCallInfo* call)
{
    Call record;
    record.group = group;
    record.selector = static_cast<int32_t>(call->methodIndex);
    record.receiver = call->thisAtom.toScriptObject();
    for (uint32_t i = 0; i < call->argc; ++i) {
        record.values.push_back(call->argv[i]);
        char* text = call->player->atomToNewCString(call->argv[i]);
        record.texts.emplace_back(text ? text : "");
        // The text was copied into the record above, so the allocated string can go.
        Krgc::systemFree(text);
    }
    // Recorded before any answer runs, so an answer that makes further calls leaves them in the
    // order they began.
    m_calls.push_back(std::move(record));

    auto found = m_answers.find({group, static_cast<int32_t>(call->methodIndex)});
    if (found == m_answers.end())
        return;
    Queue& queue = found->second;
    if (!queue.once.empty()) {
        // Taken off the queue before it runs, so an answer may script the same selector again.
        Answer answer = std::move(queue.once.front());
        queue.once.pop_front();
        answer(call);
        return;
    }
    if (queue.always)
        queue.always(call);
}

}  // namespace testsupport
