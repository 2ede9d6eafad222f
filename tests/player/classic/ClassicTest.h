// The fixture of the classic model's tests: a collector (non-incremental by
// default) and the test player on it, torn down after each test, with small
// helpers for names, values and properties.
#pragma once

#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <functional>
#include <memory>
#include <string>

class ClassicTest : public tolvane::CollectorTest {
protected:
    explicit ClassicTest(int mode = Krgc::GC::kModeNonIncremental) : CollectorTest(mode) {}

    void SetUp() override {
        CollectorTest::SetUp();
        player = std::make_unique<TestClassicPlayer>(gc);
    }

    void TearDown() override {
        player.reset();
        CollectorTest::TearDown();
    }

    ScriptAtom name(const char* text) { return player->name(text); }
    ScriptAtom num(double x) { return player->number(x); }
    ScriptAtom str(const char* text) { return player->string(text); }
    static ScriptAtom atomOf(ScriptObject* obj) { return TestClassicPlayer::objectAtom(obj); }
    // A new plain object kept alive by the player.
    ScriptObject* newObject(int hint = 0) { return player->keep(player->newScriptObject(hint)); }
    ScriptVariable* set(ScriptObject* obj, const char* n, ScriptAtom value, uint16_t flags = 0) {
        return obj->setVariable(name(n), value, flags);
    }
    // The value of a property, or the word 0 when there is none.
    ScriptAtom get(ScriptObject* obj, const char* n) {
        ScriptVariable* record = obj->findVariable(name(n));
        return record ? record->m_value.atom() : ScriptAtom::fromWord(0);
    }
    // A native function whose result is what body answers.
    ScriptObject* function(std::function<ScriptAtom(NativeCallInfo&)> body) {
        return player->newFunction([body](NativeCallInfo& call) { call.result = body(call); });
    }
    std::string text(ScriptAtom value) { return player->text(value); }
    std::string textOf(ScriptObject* obj, const char* n) { return text(get(obj, n)); }

    std::unique_ptr<TestClassicPlayer> player;
};
