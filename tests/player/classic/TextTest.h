// The fixture of the classic text natives' tests: the natives fixture with
// the TextFormat class and a StyleSheet object defined on the globals as a
// prelude would, a fake text engine served as the player's text services,
// and helpers that call tables 110 and 113 directly.
#pragma once

#include "player/classic/model/VariableIterator.h"
#include "player/classic/natives/StyleSheetObject.h"
#include "player/classic/natives/TextFormat.h"
#include "player/classic/natives/TextFormatRecord.h"
#include "tests/player/classic/NativesTest.h"
#include "tests/support/classic/FakeTextEngine.h"
#include "vm/gc/SystemAlloc.h"

#include <string>
#include <vector>

class TextTest : public NativesTest {
protected:
    void SetUp() override {
        NativesTest::SetUp();
        player->textEngine = &engine;
        engine.setPlayer(player.get());
        textFormatClass = asNative(TextFormat::kTable, 0, true);
        ASSERT_TRUE(textFormatClass.isObject());
        set(global, "TextFormat", textFormatClass);
    }

    // new TextFormat(arguments...) as script makes it.
    ScriptObject* newTextFormat(std::vector<ScriptAtom> arguments = {}) {
        ScriptObject* object = newObject();
        player->setObjectClassByCString(object, "TextFormat", false);
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
            player->pushArgument(*it);
        }
        player->callFunction(object, ScriptAtom::undefined(), textFormatClass.objectValue(),
                             static_cast<int>(arguments.size()), true);
        player->popResult();
        return object;
    }
    TextFormatRecord* recordOf(ScriptObject* object) { return TextFormat::recordOf(atomOf(object)); }
    // Property k's getter (2k + 1) and setter (2k + 2).
    ScriptAtom getFormat(ScriptObject* object, int property) {
        Call c;
        c.thisValue = atomOf(object);
        return callTable(TextFormat::kTable, 2 * property + 1, c);
    }
    void setFormat(ScriptObject* object, int property, ScriptAtom value) {
        Call c;
        c.thisValue = atomOf(object);
        c.arguments = {value};
        callTable(TextFormat::kTable, 2 * property + 2, c);
    }
    ScriptAtom styleSheet(uintptr_t index, std::vector<ScriptAtom> arguments) {
        Call c;
        c.thisValue = atomOf(newObject());
        c.arguments = std::move(arguments);
        return callTable(StyleSheetObject::kTable, index, c);
    }
    // The names of an object's properties, in order, joined by ",".
    std::string names(ScriptAtom object) {
        std::string out;
        VariableIterator it(object.isObject() ? object.objectValue() : nullptr, false);
        while (ScriptVariable* record = it.next()) {
            char* text = record->nameString()->toNewUtf8();
            out += (out.empty() ? "" : ",") + std::string(text ? text : "");
            Krgc::systemFree(text);
        }
        return out;
    }
    // The property numbers of the TextFormat list.
    enum FormatProperty {
        kFont, kSize, kColor, kUrl, kTarget, kBold, kItalic, kUnderline, kAlign, kLeftMargin, kRightMargin,
        kIndent, kLeading, kBlockIndent, kTabStops, kBullet, kDisplay, kKerning, kLetterSpacing,
    };

    FakeTextEngine engine;
    ScriptAtom textFormatClass;
};
