// The fixture of the classic native table's tests on the core player: a
// built SWF movie of the given version (its frame holds a DoAction whose
// classic byte code the player drops: no classic interpreter runs here) is
// the root movie, its security context is active, and the classic globals
// are made. Natives are reached as classic content reaches them: through the
// globals' "ASnative" and "ASconstructor" and the core player's call, with
// arguments on the argument stack.
#pragma once

#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// One frame with a DoAction (push "done", trace, stop) and a ShowFrame.
inline std::vector<uint8_t> classicNativesMovie(uint8_t version)
{
    static constexpr uint8_t kActions[] = {0x96, 0x06, 0x00, 0x00, 'd', 'o', 'n', 'e', 0x00, 0x26, 0x07, 0x00};
    swftest::SwfMovieBuilder b;
    b.version(version).frameRate(0x1800);
    b.frameRect({0, 400 * 20, 0, 300 * 20, {}});
    b.add(swftest::doAction(kActions));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class ClassicNativesMovieTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        const std::string url = movieUrl();
        own = player->securityContextTable().contextForUrl(url.empty() ? "http://one.test/natives.swf" : url.c_str(),
                                                          version());
        player->setActiveSecurityContext(own);
        file = movieBytes();
        movie = coreplayer_test::loadRootMovie(player.get(), file, url.empty() ? nullptr : url.c_str());
        ASSERT_NE(movie, nullptr);
        root = player->ensureTimelineScriptObject(movie);
        ASSERT_NE(root, nullptr);
        root->setSecurityContext(own);
        global = player->getGlobalObject(true);
        ASSERT_NE(global, nullptr);
    }
    void TearDown() override
    {
        releaseHeld();
        player->setActiveSecurityContext(nullptr);
        CoreTest::TearDown();
    }
    virtual int version() const { return 8; }
    // Where the root movie comes from (its security context is that
    // place's); empty: a movie of its own without a URL, run in the context
    // of "http://one.test/natives.swf".
    virtual std::string movieUrl() const { return {}; }
    // The root movie the natives run in.
    virtual std::vector<uint8_t> movieBytes() const { return classicNativesMovie(static_cast<uint8_t>(version())); }

    // ---- Values
    ScriptAtom keep(ScriptAtom value) { return holdAtom(value); }
    ScriptObject* keep(ScriptObject* object) { return keep(ScriptAtom::object(object)).objectValue(); }
    ScriptObject* newObject() { return keep(player->newScriptObject(0)); }
    ScriptAtom str(const char* text)
    {
        ScriptAtom a;
        a.setCString(player.get(), text, version());
        return a;
    }
    ScriptAtom num(double value)
    {
        ScriptAtom a;
        a.setDouble(value, player.get());
        return a;
    }
    static ScriptAtom i(int32_t value) { return ScriptAtom::integer(value); }
    std::string text(ScriptAtom value)
    {
        char* t = player->atomToNewCString(value);
        std::string out = t ? t : "";
        Krgc::systemFreeIfSet(t);
        return out;
    }
    double number(ScriptAtom value) { return value.isNumberType() ? value.numberValue() : NAN; }
    ScriptAtom get(ScriptObject* object, const char* name)
    {
        ScriptVariable* record = object ? object->findVariableByCString(name) : nullptr;
        return record ? record->m_value.atom() : ScriptAtom::undefined();
    }
    void set(ScriptObject* object, const char* name, ScriptAtom value, uint16_t flags = 0)
    {
        object->setVariableByCString(name, value, flags);
    }

    // ---- Calls as content makes them
    // fn called on thisObject from the movie's timeline; its value.
    ScriptAtom call(ScriptAtom fn, ScriptObject* thisObject, std::vector<ScriptAtom> args, bool construct = false)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            player->pushArgument(*it);
        player->callFunctionFromTimeline(movie, thisObject, player->emptyName(), fn.toScriptObject(),
                                         static_cast<int>(args.size()), construct);
        return keep(player->popResult());
    }
    // A method of an object called by name, found on its prototypes.
    ScriptAtom invoke(ScriptObject* object, const char* method, std::vector<ScriptAtom> args)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            player->pushArgument(*it);
        player->callFunctionFromTimeline(movie, object, player->internName(method), nullptr,
                                         static_cast<int>(args.size()), false);
        return keep(player->popResult());
    }
    // new fn(args).
    ScriptAtom construct(ScriptAtom fn, std::vector<ScriptAtom> args)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            player->pushArgument(*it);
        player->constructNewObject(fn.toScriptObject(), static_cast<int>(args.size()));
        return keep(player->popResult());
    }
    ScriptAtom asNative(std::vector<ScriptAtom> args) { return call(get(global, "ASnative"), nullptr, args); }
    ScriptAtom asNative(int32_t classId, int32_t index) { return asNative({i(classId), i(index)}); }
    ScriptAtom asConstructor(int32_t classId, int32_t index)
    {
        return call(get(global, "ASconstructor"), nullptr, {i(classId), i(index)});
    }
    // A native of the table called directly with a receiver.
    ScriptAtom native(int32_t classId, int32_t index, ScriptObject* thisObject, std::vector<ScriptAtom> args)
    {
        return call(asNative(classId, index), thisObject, std::move(args));
    }
    // A native test function: body sees the call record and answers.
    ScriptObject* function(std::function<ScriptAtom(NativeCallInfo&)> body)
    {
        bodies.push_back(std::make_unique<std::function<ScriptAtom(NativeCallInfo&)>>(std::move(body)));
        ScriptObject* f = newObject();
        f->setNativeFunction([](NativeCallInfo* c) {
            auto* fn = reinterpret_cast<std::function<ScriptAtom(NativeCallInfo&)>*>(c->methodIndex);
            c->result = (*fn)(*c);
        });
        f->setNativeData(reinterpret_cast<uintptr_t>(bodies.back().get()));
        return f;
    }
    ScriptObject* arrayOf(std::initializer_list<ScriptAtom> elements)
    {
        ScriptObject* a = keep(player->newArrayObject(0));
        for (const ScriptAtom e : elements)
            a->appendElement(e, 0);
        return a;
    }

    SecurityContext* own = nullptr;
    std::vector<uint8_t> file;
    ScriptPlayer* movie = nullptr;
    ScriptObject* root = nullptr;
    ScriptObject* global = nullptr;
    std::vector<std::unique_ptr<std::function<ScriptAtom(NativeCallInfo&)>>> bodies;
};
