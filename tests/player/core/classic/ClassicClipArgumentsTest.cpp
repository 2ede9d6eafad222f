// The argument table over every method index of the four display classes
// (MovieClip 900, Button 105, Video 667, Stage 666): NaN, the infinities,
// huge numbers, texts and paths, foreign objects, a removed clip and the
// empty values, on every kind of receiver. Nothing may crash or reach
// memory it should not (the sanitizer build watches), no clip may land on
// a reserved depth, and the player still plays a frame afterwards.
//
// Tens of thousands of calls run collections on the way: every value the
// table uses hangs off the root timeline's object (where the collector
// finds it), and the calls' functions and answers are not kept.
#include "player/core/classic/ClassicClipNatives.h"
#include "tests/player/core/classic/ClassicClipMovie.h"

#include <cmath>
#include <string>

namespace {

std::vector<int32_t> indexRange(std::initializer_list<std::pair<int32_t, int32_t>> ranges)
{
    std::vector<int32_t> out;
    for (const auto& [first, last] : ranges)
        for (int32_t k = first; k <= last; ++k)
            out.push_back(k);
    return out;
}

class ClipArgumentsTest : public ClassicClipMovieTest {
protected:
    // The value kept where the collector sees it.
    ScriptAtom rooted(ScriptAtom value)
    {
        const std::string name = "v" + std::to_string(count++);
        set(table, name.c_str(), value);
        return value;
    }
    // A call whose function and answer nobody keeps.
    void callUnkept(ScriptAtom fn, ScriptObject* receiver, const std::vector<ScriptAtom>& args)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            player->pushArgument(*it);
        player->callFunctionFromTimeline(movie, receiver, player->emptyName(), fn.toScriptObject(),
                                         static_cast<int>(args.size()), false);
        player->popResult();
    }
    // ASnative(classId, index), held by the table until the next one.
    ScriptAtom nativeFunction(int32_t classId, int32_t index)
    {
        player->pushArgument(i(index));
        player->pushArgument(i(classId));
        player->callFunctionFromTimeline(movie, nullptr, player->emptyName(), get(global, "ASnative").toScriptObject(),
                                         2, false);
        const ScriptAtom fn = player->popResult();
        set(table, "fn", fn);
        return fn;
    }

    ScriptObject* table = nullptr;
    int count = 0;
};

TEST_F(ClipArgumentsTest, EveryIndexTakesEveryArgument)
{
    table = newObject();
    set(root, "argumentTable", ScriptAtom::object(table));
    // A clip that is gone by the time it is passed.
    SObject* doomed = attachSymbol("square", "doomed", 30);
    ASSERT_NE(doomed, nullptr);
    const ScriptAtom removed = rooted(handleOf(doomed));
    clipNative(19, doomed, {});
    ASSERT_EQ(childAt(30 + kScriptDepthOffset), nullptr);

    ScriptObject* foreign = rooted(ScriptAtom::object(newObject())).objectValue();
    foreign->setKind(kClassicNetStreamKind);
    ScriptObject* rect = rooted(ScriptAtom::object(newObject())).objectValue();
    set(rect, "x", num(NAN));
    set(rect, "y", num(1e20));
    set(rect, "width", num(-INFINITY));
    set(rect, "height", str("tall"));
    std::vector<ScriptAtom> values;
    for (const double n : {double(NAN), double(INFINITY), -double(INFINITY), 1e20, -1e20, 2147483647.0, -2147483648.0, 0.5})
        values.push_back(rooted(num(n)));
    for (const int32_t n : {0, -1, (1 << 28) - 1})
        values.push_back(i(n));
    for (const char* s : {"", "a", "_root", "../../nothing", "ALWAYS", "1e20"})
        values.push_back(rooted(str(s)));
    values.push_back(ScriptAtom::object(foreign));
    values.push_back(ScriptAtom::object(rect));
    values.push_back(rooted(ScriptAtom::object(arrayOf({i(1), str("x")}))));
    values.push_back(removed);
    values.push_back(ScriptAtom::null());
    values.push_back(ScriptAtom::undefined());
    values.push_back(ScriptAtom::boolean(true));

    // The receivers: a timeline clip, the root, the button and the video
    // (with their kinds), the removed clip, a plain object and none.
    ScriptObject* button = objectOf(named("btn"));
    button->setKind(kClassicButtonKind);
    ScriptObject* video = objectOf(named("vid"));
    video->setKind(kClassicVideoKind);
    ScriptObject* plain = rooted(ScriptAtom::object(newObject())).objectValue();
    const std::vector<ScriptObject*> receivers = {objectOf(named("a")), root, button, video,
                                                  removed.toScriptObject(), plain, nullptr};
    const struct {
        int32_t classId;
        std::vector<int32_t> indexes;
    } classes[] = {
        {900, indexRange({{0, 27}, {199, 202}, {300, 301}, {400, 407}, {416, 421}, {500, 504}})},
        {105, indexRange({{0, 12}})},
        {667, indexRange({{0, 3}, {31, 40}})},
        {666, indexRange({{0, 13}, {99, 107}})},
    };
    int calls = 0;
    for (const auto& cls : classes) {
        for (const int32_t index : cls.indexes) {
            // The removal keeps the receivers in place.
            if (cls.classId == 900 && index == 19)
                continue;
            const ScriptAtom fn = nativeFunction(cls.classId, index);
            for (ScriptObject* receiver : receivers) {
                for (const ScriptAtom& value : values) {
                    callUnkept(fn, receiver, {value});
                    callUnkept(fn, receiver, {value, value, value, value, value});
                    calls += 2;
                }
                callUnkept(fn, receiver, {});
                ++calls;
            }
        }
    }
    callUnkept(nativeFunction(900, 21), nullptr, {});
    EXPECT_GT(calls, 10000);
    for (SObject* n = rootNode()->firstChild.value(); n; n = n->nextSibling.value())
        EXPECT_TRUE(n->depth <= kHighestScriptDepth) << n->depth;
    coreplayer_test::tickOneFrame(player.get(), clock);
    list->refreshTree();
    EXPECT_GE(movie->m_currentFrame, 0) << "the movie still plays";
}

}  // namespace
