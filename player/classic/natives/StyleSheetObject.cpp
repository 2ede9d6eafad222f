#include "player/classic/natives/StyleSheetObject.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/natives/CssReader.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/classic/natives/TextFormatRecord.h"
#include "vm/gc/SystemAlloc.h"

#include <string>
#include <string_view>
#include <vector>

using namespace classicnatives;

namespace {

// The classic objects of the rules: each selector of a rule gets a new object
// in the result, stored under the selector as written; every declaration
// goes into each of them.
class ClassicCssSink final : public CssReader::Sink {
public:
    ClassicCssSink(ClassicPlayer* player, ScriptObject* result, int version)
        : m_player(player), m_result(result), m_version(version) {}

    bool selector(std::string_view name) override {
        ScriptObject* selector = m_player->newScriptObject(0);
        if (!selector) {
            return false;
        }
        const std::string selectorText(name);
        const ScriptAtom selectorName = m_player->internCString(selectorText.c_str(), m_version);
        m_result->setVariable(selectorName, ScriptAtom::object(selector), 0);
        m_selectors.push_back(selectorName);
        return true;
    }

    // The objects the result holds under the rule's names. A name given
    // twice in one rule replaced its first object, and a name the result
    // could not take (the empty one) holds none: nothing can reach those,
    // so only the objects the result keeps are written.
    void selectorsEnd() override {
        m_objects.clear();
        for (const ScriptAtom selectorName : m_selectors) {
            ScriptVariable* record = m_result->findVariable(selectorName);
            if (record && record->m_value.atom().isObject()) {
                m_objects.push_back(record->m_value.atom().objectValue());
            }
        }
        m_selectors.clear();
    }

    void declaration(std::string_view name, std::string_view value) override {
        const std::string property(name);
        const std::string valueText(value);
        const ScriptAtom propertyName = m_player->internCString(property.c_str(), m_version);
        ScriptAtom valueAtom;
        valueAtom.setCString(m_player, valueText.c_str(), StyleSheetObject::kValueVersion);
        for (ScriptObject* selector : m_objects) {
            selector->setVariable(propertyName, valueAtom, 0);
        }
    }

private:
    ClassicPlayer* m_player;
    ScriptObject* m_result;
    int m_version;
    // The names of the rule being read, and then their objects (held by the
    // result, which the call's result holds).
    std::vector<ScriptAtom> m_selectors;
    std::vector<ScriptObject*> m_objects;
};

void parseCss(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    if (call->argc < 1) {
        call->result.setNull();
        return;
    }
    call->result.setNewObject(player);
    if (!call->result.isObject()) {
        return;
    }
    char* text = player->atomToNewCString(call->argv[0]);
    const int version = player->currentVersion();
    ClassicCssSink sink(player, call->result.objectValue(), version);
    const bool parsed = CssReader::readRules(text ? text : "", CssReader::Dialect::classic(version), sink);
    Krgc::systemFree(text);
    if (!parsed) {
        call->result.setNull();
    }
}

}  // namespace

std::string StyleSheetObject::parseFontFamilies(const char* text) {
    return CssReader::readFontFamilies(text, false);
}

int32_t StyleSheetObject::parseColor(const char* text) {
    const CssReader::HexColor color = CssReader::readHexColor(text);
    return color.hash && color.digits == 6 && *color.rest == '\0' ? static_cast<int32_t>(color.value) : -1;
}

void StyleSheetObject::classicNatives(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    switch (call->methodIndex) {
    case kConstructor:
        if (ScriptObject* self = thisObject(call); self && call->isConstructor) {
            self->setKind(ScriptObject::kKindStyleSheet);
        }
        return;
    case kApply: {
        ClassicTextServices* services = player->textServices();
        ScriptObject* self = thisObject(call);
        if (!services || !self) {
            return;
        }
        for (SObject* root : services->movieRootNodes()) {
            applyStyleSheetToTree(player, services, root, self);
        }
        return;
    }
    case kParseCss:
        parseCss(call);
        return;
    case kParseFontFamily: {
        if (call->argc < 1) {
            call->result.setNull();
            return;
        }
        char* text = player->atomToNewCString(call->argv[0]);
        const std::string joined = parseFontFamilies(text ? text : "");
        Krgc::systemFree(text);
        call->result.setCString(player, joined.c_str(), kValueVersion);
        return;
    }
    case kParseColor: {
        char* text = call->argc > 0 ? player->atomToNewCString(call->argv[0]) : nullptr;
        const int32_t color = parseColor(text);
        Krgc::systemFree(text);
        if (color < 0) {
            call->result.setNull();
        } else {
            call->result.setInt(color, player);
        }
        return;
    }
    default:
        return;
    }
}
