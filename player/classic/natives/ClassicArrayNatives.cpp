#include "player/classic/natives/ClassicArrayNatives.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/natives/ClassicArraySorter.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

using classicnatives::argument;
using classicnatives::clampSlice;
using classicnatives::hasArgument;
using classicnatives::integerOf;
using classicnatives::reachableRecords;

namespace {

// The capacity hint of the arrays the methods make; they grow by doubling.
constexpr int kNewArrayHint = 0;
// What a new array's records can reach (hint + 3 slots, then doubling).
uint64_t newArrayReach() {
    return reachableRecords(kNewArrayHint + 3);
}

bool isArray(ScriptAtom value) {
    return value.isObject() && value.objectValue()->kind() == ScriptObject::kKindArray;
}

bool isSharedObjectArray(ScriptObject* obj) {
    return obj->kind() == ScriptObject::kKindSharedObjectData || obj->info()->sharedObjectLink;
}

ScriptAtom elementOf(ScriptObject* obj, int32_t i) {
    ScriptAtom value;
    obj->getElement(i, &value);
    return value;
}

// The indexes first ... last of obj that hold an element record, in
// increasing order.
std::vector<int32_t> presentIndexes(ClassicPlayer* player, ScriptObject* obj, int64_t first, int64_t last) {
    std::vector<int32_t> out;
    const ScriptVariable* records = obj->records();
    for (uint32_t i = 0; i < obj->recordCount(); ++i) {
        const ScriptAtom name = records[i].getName();
        int32_t index = 0;
        if (name.kind() == ScriptAtom::kName && player->cachedIndexOf(name, &index) && index >= first &&
            index <= last && player->internIndexName(index) == name) {
            out.push_back(index);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The value of element index of obj when it holds a record for it (and the
// index is below its length), as ScriptObject::getElement reads it.
bool presentElement(ClassicPlayer* player, ScriptObject* obj, int64_t index, ScriptAtom* out) {
    if (index < 0 || index >= obj->getLength()) {
        return false;
    }
    ScriptVariable* record = obj->findVariable(player->internIndexName(static_cast<int32_t>(index)));
    if (!record) {
        return false;
    }
    *out = record->m_value.atom();
    return true;
}

// Element i of source, for first <= i < end, becomes element i - first +
// offset of target (setVariable, flags 0) when source holds it; a missing
// element stays missing in target. A range no longer than the records
// source holds is walked index by index; a longer one (a sparse array whose
// length a script chose) through the records, so that the work follows the
// elements that exist and not the length. Each element is read when it is
// copied: script run by a store may change source meanwhile.
void copyPresentElements(ClassicPlayer* player, ScriptObject* source, int64_t first, int64_t end,
                         ScriptObject* target, int64_t offset) {
    if (end <= first) {
        return;
    }
    auto copy = [&](int64_t index) {
        ScriptAtom value;
        if (presentElement(player, source, index, &value)) {
            target->setVariable(player->internIndexName(static_cast<int32_t>(index - first + offset)), value, 0);
        }
    };
    if (end - first <= int64_t{source->recordCount()}) {
        for (int64_t i = first; i < end; ++i) {
            copy(i);
        }
        return;
    }
    for (const int32_t index : presentIndexes(player, source, first, end - 1)) {
        copy(index);
    }
}

// ---- join

// The text of an array's elements with a separator between them, built
// without recursion: an element whose "toString" is this table's own
// method is an array whose text is made in place, one frame per level, so
// that the depth of nested arrays never reaches the C++ stack. An array
// already being joined further out contributes the empty text (a cycle).
class ArrayJoiner {
public:
    explicit ArrayJoiner(ClassicPlayer* player)
        : m_player(player), m_root(player->gc(), nullptr, 0) {
        player->atomToZinthString(ScriptAtom::undefined(), &m_undefinedText);
    }
    ~ArrayJoiner() {
        m_root.setRange(nullptr, 0);
        for (ScriptObject* obj : m_path) {
            obj->decrementRef();
        }
    }

    // False when the text would be longer than a string can hold or could
    // not be had.
    bool join(ScriptObject* array, const ZinthString& separator, ZinthString* out) {
        if (!push(array, separator)) {
            return false;
        }
        while (!m_frames.empty()) {
            if (!step(out)) {
                return false;
            }
        }
        return true;
    }

private:
    struct Frame {
        ScriptObject* array;
        ZinthString separator;
        int64_t length;
        // The next index to write.
        int64_t next = 0;
        // Sparse arrays: the indexes holding records, and the position in them.
        bool sparse = false;
        std::vector<int32_t> present;
        size_t presentPosition = 0;
    };

    bool push(ScriptObject* array, const ZinthString& separator) {
        Frame frame;
        frame.array = array;
        frame.separator = separator;
        frame.length = std::max<int64_t>(array->getLength(), 0);
        // The separators and the text of every missing element come at
        // least: a text already too long is refused before it is built.
        const uint64_t records = array->recordCount();
        const auto holes = static_cast<uint64_t>(frame.length) > records ? frame.length - records : 0;
        const uint64_t least = static_cast<uint64_t>(std::max<int64_t>(frame.length - 1, 0)) *
                                   static_cast<uint64_t>(separator.length()) +
                               holes * static_cast<uint64_t>(m_undefinedText.length());
        if (least > static_cast<uint64_t>(ClassicArrayNatives::kMaxJoinText)) {
            return false;
        }
        if (static_cast<uint64_t>(frame.length) > records) {
            frame.sparse = true;
            frame.present = presentIndexes(m_player, array, 0, frame.length - 1);
        }
        array->incrementRef();
        m_path.push_back(array);
        m_onPath.insert(array);
        m_root.setRange(m_path.data(), m_path.size() * sizeof(ScriptObject*));
        m_frames.push_back(std::move(frame));
        return true;
    }

    void pop() {
        m_frames.pop_back();
        ScriptObject* array = m_path.back();
        m_path.pop_back();
        m_onPath.erase(array);
        m_root.setRange(m_path.data(), m_path.size() * sizeof(ScriptObject*));
        array->decrementRef();
    }

    bool append(ZinthString* out, const char* bytes, int n) {
        if (n <= 0) {
            return true;
        }
        if (int64_t{out->length()} + n > ClassicArrayNatives::kMaxJoinText) {
            return false;
        }
        const int before = out->length();
        out->appendN(bytes, n);
        return out->length() == before + n;
    }

    // The element at index: false when the text is refused. A nested array
    // joined in place pushes its frame.
    bool writeElement(ZinthString* out, int64_t index) {
        Frame& frame = m_frames.back();
        if (index > 0 && !append(out, frame.separator.buffer(), frame.separator.length())) {
            return false;
        }
        const ScriptAtom value = elementOf(frame.array, static_cast<int32_t>(index)).effective();
        if (ScriptObject* nested = nestedArray(value)) {
            if (m_onPath.count(nested)) {
                return true;
            }
            return push(nested, ZinthString(","));
        }
        ZinthString text;
        m_player->atomToZinthString(value, &text);
        return append(out, text.buffer(), text.length());
    }

    // The gap of missing elements first ... last of a sparse frame.
    bool writeMissing(ZinthString* out, int64_t first, int64_t last) {
        const Frame& frame = m_frames.back();
        if (frame.separator.length() == 0 && m_undefinedText.length() == 0) {
            return true;
        }
        for (int64_t i = first; i <= last; ++i) {
            if ((i > 0 && !append(out, frame.separator.buffer(), frame.separator.length())) ||
                !append(out, m_undefinedText.buffer(), m_undefinedText.length())) {
                return false;
            }
        }
        return true;
    }

    bool step(ZinthString* out) {
        Frame& frame = m_frames.back();
        if (frame.next >= frame.length) {
            pop();
            return true;
        }
        if (!frame.sparse) {
            return writeElement(out, frame.next++);
        }
        if (frame.presentPosition >= frame.present.size()) {
            const int64_t first = frame.next;
            frame.next = frame.length;
            return writeMissing(out, first, frame.length - 1);
        }
        const int64_t index = frame.present[frame.presentPosition++];
        const int64_t first = frame.next;
        frame.next = index + 1;
        return writeMissing(out, first, index - 1) && writeElement(out, index);
    }

    // The array whose text the conversion would make with this table's
    // toString, or null.
    ScriptObject* nestedArray(ScriptAtom value) {
        if (!value.isObject()) {
            return nullptr;
        }
        ScriptObject* obj = value.objectValue();
        if (obj->kind() == ScriptObject::kKindString && obj->info()->nativeData) {
            return nullptr;
        }
        const ScriptAtom toStringName = m_player->internName("toString");
        ScriptObject* holder = obj;
        for (int walked = 0; holder && walked < ScriptObject::kMaxPrototypeWalk; ++walked) {
            if (ScriptVariable* record = holder->findVariable(toStringName)) {
                const ScriptAtom method = record->m_value.atom().effective();
                if (!method.isObject()) {
                    return nullptr;
                }
                const ScriptObjectInfo* info = method.objectValue()->info();
                return info->nativeFunction == ClassicArrayNatives::dispatch &&
                               info->nativeData == ClassicArrayNatives::kToString
                           ? obj
                           : nullptr;
            }
            holder = holder->getProto();
        }
        return nullptr;
    }

    ClassicPlayer* m_player;
    ZinthString m_undefinedText;
    std::vector<Frame> m_frames;
    // The arrays being joined, outermost first: counted and rooted.
    std::vector<ScriptObject*> m_path;
    std::unordered_set<const ScriptObject*> m_onPath;
    Krgc::GCRoot m_root;
};

void joinInto(NativeCallInfo* call, ScriptObject* array, const ZinthString& separator) {
    ClassicPlayer* player = call->player;
    ZinthString text;
    ArrayJoiner joiner(player);
    if (!joiner.join(array, separator, &text)) {
        return;
    }
    call->result.setZinthString(player, text, player->currentVersion());
}

// ---- The methods

void construct(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    ScriptObject* target = nullptr;
    if (call->isConstructor) {
        target = classicnatives::thisObject(call);
        if (!target) {
            return;
        }
    } else {
        target = player->newArrayObject(call->argc);
        call->result = ScriptAtom::object(target);
    }
    target->setKind(ScriptObject::kKindArray);
    if (call->argc == 1 && call->argv[0].isNumberType()) {
        const ScriptAtom n = call->argv[0];
        target->setLength(n.typeCode() == ScriptAtom::kTypeInteger ? n.intValue()
                                                                   : ClassicPlayer::doubleToInt32(n.numberValue()),
                          true);
        return;
    }
    for (uint32_t i = 0; i < call->argc; ++i) {
        target->appendElement(call->argv[i], 0);
    }
    if (call->argc == 0) {
        target->setLength(0, true);
    }
}

void push(NativeCallInfo* call, ScriptObject* array) {
    ClassicPlayer* player = call->player;
    const bool shared = isSharedObjectArray(array);
    for (uint32_t i = 0; i < call->argc; ++i) {
        const int32_t index = array->getLength();
        array->appendElement(call->argv[i], 0);
        if (shared) {
            player->noteSharedElementStored(array, player->internIndexName(index));
        }
    }
    call->result.setInt(array->getLength(), player);
}

void pop(NativeCallInfo* call, ScriptObject* array) {
    RCScriptAtom popped;
    array->popElement(&popped);
    call->result = popped.atom();
}

void concat(NativeCallInfo* call, ScriptObject* array) {
    ClassicPlayer* player = call->player;
    const int64_t length = std::max<int64_t>(array->getLength(), 0);
    uint64_t needed = static_cast<uint64_t>(length) + 1;
    for (uint32_t i = 0; i < call->argc; ++i) {
        const ScriptAtom value = call->argv[i];
        needed += isArray(value) ? static_cast<uint64_t>(std::max(value.objectValue()->getLength(), 0)) : 1;
    }
    if (needed > newArrayReach()) {
        return;
    }
    ScriptObject* result = player->newArrayObject(kNewArrayHint);
    call->result = ScriptAtom::object(result);
    copyPresentElements(player, array, 0, length, result, 0);
    int64_t next = length;
    for (uint32_t i = 0; i < call->argc; ++i) {
        const ScriptAtom value = call->argv[i];
        if (isArray(value)) {
            ScriptObject* other = value.objectValue();
            const int64_t n = std::max<int64_t>(other->getLength(), 0);
            copyPresentElements(player, other, 0, n, result, next);
            next += n;
        } else if (value.typeCode() == ScriptAtom::kTypeHandle && !value.toScriptObject()) {
            // A clip that is gone: a null object is skipped.
        } else {
            result->setVariable(player->internIndexName(static_cast<int32_t>(next)), value, 0);
            ++next;
        }
    }
    // Missing elements at the end of a part still count.
    result->setLength(static_cast<int32_t>(next), true);
}

void shift(NativeCallInfo* call, ScriptObject* array) {
    RCScriptAtom first;
    first = elementOf(array, 0);
    array->shiftElements(-1);
    call->result = first.atom();
}

void unshift(NativeCallInfo* call, ScriptObject* array) {
    ClassicPlayer* player = call->player;
    const int n = call->argc;
    array->shiftElements(n);
    const bool shared = isSharedObjectArray(array);
    for (int i = 0; i < n; ++i) {
        array->setElement(i, call->argv[i]);
        if (shared) {
            player->noteSharedElementStored(array, player->internIndexName(i));
        }
    }
    call->result.setInt(array->getLength(), player);
}

void slice(NativeCallInfo* call, ScriptObject* array) {
    ClassicPlayer* player = call->player;
    const int64_t length = std::max<int64_t>(array->getLength(), 0);
    int64_t start = hasArgument(call, 0) ? integerOf(player, call->argv[0]) : 0;
    int64_t end = hasArgument(call, 1) ? integerOf(player, call->argv[1]) : length;
    clampSlice(length, &start, &end);
    if (static_cast<uint64_t>(end - start) + 1 > newArrayReach()) {
        return;
    }
    ScriptObject* result = player->newArrayObject(kNewArrayHint);
    call->result = ScriptAtom::object(result);
    result->setLength(static_cast<int32_t>(end - start), true);
    copyPresentElements(player, array, start, end, result, 0);
}

void splice(NativeCallInfo* call, ScriptObject* array) {
    ClassicPlayer* player = call->player;
    if (call->argc == 0 || call->argv[0].isUndefined()) {
        return;
    }
    const int64_t length = std::max<int64_t>(array->getLength(), 0);
    int64_t start = integerOf(player, call->argv[0]);
    int64_t ignored = length;
    clampSlice(length, &start, &ignored);
    int64_t count = length - start;
    if (call->argc > 1) {
        if (call->argv[1].isUndefined()) {
            return;
        }
        count = integerOf(player, call->argv[1]);
        if (count < 0) {
            return;
        }
        count = std::min(count, length - start);
    }
    const int items = call->argc > 2 ? static_cast<int>(call->argc - 2) : 0;
    const uint64_t kept = static_cast<uint64_t>(length - count + items) + 1;
    if (static_cast<uint64_t>(count) + 1 > newArrayReach() || kept > newArrayReach() ||
        kept > reachableRecords(array->capacity())) {
        return;
    }
    ScriptObject* removed = player->newArrayObject(kNewArrayHint);
    removed->setLength(static_cast<int32_t>(count), true);
    copyPresentElements(player, array, start, start + count, removed, 0);
    // The kept elements with the items in place of the removed ones, held
    // in a new array while this one is emptied and refilled.
    const int64_t restLength = length - count + items;
    Krgc::RCPtr<ScriptObject*> rest(player->newArrayObject(kNewArrayHint));
    rest->setLength(static_cast<int32_t>(restLength), true);
    copyPresentElements(player, array, 0, start, rest.value(), 0);
    for (int i = 0; i < items; ++i) {
        rest->setVariable(player->internIndexName(static_cast<int32_t>(start + i)), call->argv[i + 2], 0);
    }
    copyPresentElements(player, array, start + count, length, rest.value(), start + items);
    call->result = ScriptAtom::object(removed);
    array->setLength(0, true);
    // Emptying deletes an array's elements. An object of another kind keeps
    // its own: where it still holds one and the kept elements have none, it
    // reads undefined, as if the missing element had been copied.
    for (const int32_t index : presentIndexes(player, array, 0, restLength - 1)) {
        ScriptAtom value;
        if (!presentElement(player, rest.value(), index, &value)) {
            array->setElement(index, ScriptAtom::undefined());
        }
    }
    copyPresentElements(player, rest.value(), 0, restLength, array, 0);
    array->setLength(static_cast<int32_t>(restLength), true);
}

void reverse(NativeCallInfo* call, ScriptObject* array) {
    const int64_t length = array->getLength();
    if (length >= 2 && static_cast<uint64_t>(length) + 1 > reachableRecords(array->capacity())) {
        return;
    }
    for (int64_t i = 0, j = length - 1; i < j; ++i, --j) {
        RCScriptAtom low;
        low = elementOf(array, static_cast<int32_t>(i));
        array->setElement(static_cast<int32_t>(i), elementOf(array, static_cast<int32_t>(j)));
        array->setElement(static_cast<int32_t>(j), low.atom());
    }
    call->result = ScriptAtom::object(array);
}

}  // namespace

void ClassicArrayNatives::dispatch(NativeCallInfo* call) {
    const uintptr_t method = call->methodIndex;
    if (method == kConstructor) {
        construct(call);
        return;
    }
    ScriptObject* array = classicnatives::thisObject(call);
    if (!array) {
        return;
    }
    // Counted while the method runs: script run by a conversion or a compare
    // function may drop every other reference.
    const Krgc::RCPtr<ScriptObject*> held(array);
    switch (method) {
    case kPush:
    case kPop:
    case kShift:
    case kUnshift:
    case kSplice:
    case kSort:
    case kReverse:
    case kSortOn:
        if (isSharedObjectArray(array)) {
            call->player->noteSharedObjectChanging(array);
        }
        break;
    default:
        break;
    }
    switch (method) {
    case kPush:
        push(call, array);
        break;
    case kPop:
        pop(call, array);
        break;
    case kConcat:
        concat(call, array);
        break;
    case kShift:
        shift(call, array);
        break;
    case kUnshift:
        unshift(call, array);
        break;
    case kSlice:
        slice(call, array);
        break;
    case kJoin: {
        ZinthString separator(",");
        if (call->argc > 0) {
            separator = ZinthString();
            call->player->atomToZinthString(call->argv[0], &separator);
        }
        joinInto(call, array, separator);
        break;
    }
    case kSplice:
        splice(call, array);
        break;
    case kToString:
        joinInto(call, array, ZinthString(","));
        break;
    case kSort:
    case kSortOn: {
        ClassicArraySorter sorter(call->player, call->thread);
        sorter.run(call, array, method == kSortOn);
        break;
    }
    case kReverse:
        reverse(call, array);
        break;
    default:
        break;
    }
}
