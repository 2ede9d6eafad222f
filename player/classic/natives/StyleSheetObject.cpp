#include "player/classic/natives/StyleSheetObject.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/classic/natives/TextFormatRecord.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <vector>

using namespace classicnatives;

namespace {

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || isLineEnd(c);
}

const char* skipBlanks(const char* p) {
    while (isBlank(*p)) {
        ++p;
    }
    return p;
}

// font-size becomes fontSize: a "-" followed by a character goes, and that
// character is raised when it is a lower-case ASCII letter.
std::string camelCase(const char* begin, const char* end) {
    std::string out;
    out.reserve(static_cast<size_t>(end - begin));
    for (const char* p = begin; p < end; ++p) {
        if (*p == '-' && p + 1 < end) {
            ++p;
            out += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 32) : *p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The CSS text parser. Each selector of a rule gets a new object in the
// result; every declaration goes into each of them. False on a syntax
// error.
class CssParser {
public:
    CssParser(ClassicPlayer* player, ScriptObject* result, int version)
        : m_player(player), m_result(result), m_version(version) {}

    bool parse(const char* text) {
        const char* p = text;
        for (;;) {
            p = skipCssSpace(p);
            if (!*p) {
                return true;
            }
            if (!parseSelectors(&p) || !parseDeclarations(&p)) {
                return false;
            }
        }
    }

private:
    bool parseSelectors(const char** cursor) {
        const char* p = *cursor;
        m_selectors.clear();
        for (;;) {
            p = skipCssSpace(p);
            const char* name = p;
            while (*p && !isBlank(*p) && *p != '{' && *p != ',') {
                ++p;
            }
            if (static_cast<int>(m_selectors.size()) >= StyleSheetObject::kMaxSelectors) {
                return false;
            }
            ScriptObject* selector = m_player->newScriptObject(0);
            if (!selector) {
                return false;
            }
            const std::string selectorText(name, p);
            const ScriptAtom selectorName = m_player->internCString(selectorText.c_str(), m_version);
            m_result->setVariable(selectorName, ScriptAtom::object(selector), 0);
            m_selectors.push_back(selectorName);
            p = skipCssSpace(p);
            if (*p == ',') {
                ++p;
                continue;
            }
            if (*p != '{') {
                return false;
            }
            *cursor = p + 1;
            return resolveSelectors();
        }
    }

    bool parseDeclarations(const char** cursor) {
        const char* p = *cursor;
        for (;;) {
            p = m_version >= StyleSheetObject::kFirstCommentSkippingVersion ? skipCssSpace(p) : skipBlanks(p);
            if (*p == '}') {
                *cursor = p + 1;
                return true;
            }
            if (!*p) {
                return false;
            }
            const char* name = p;
            while (*p && !isBlank(*p) && *p != ':') {
                ++p;
            }
            const char* nameEnd = p;
            p = skipCssSpace(p);
            if (*p != ':') {
                return false;
            }
            p = skipCssSpace(p + 1);
            const char* value = p;
            while (*p && *p != '}' && *p != ';' && !isLineEnd(*p)) {
                ++p;
            }
            const std::string valueText(value, p);
            if (*p == ';') {
                ++p;
            }
            const std::string property = camelCase(name, nameEnd);
            const ScriptAtom propertyName = m_player->internCString(property.c_str(), m_version);
            ScriptAtom valueAtom;
            valueAtom.setCString(m_player, valueText.c_str(), StyleSheetObject::kValueVersion);
            for (ScriptObject* selector : m_objects) {
                selector->setVariable(propertyName, valueAtom, 0);
            }
        }
    }

    // The objects the result holds under the rule's names. A name given
    // twice in one rule replaced its first object, and a name the result
    // could not take (the empty one) holds none: nothing can reach those,
    // so only the objects the result keeps are written.
    bool resolveSelectors() {
        m_objects.clear();
        for (const ScriptAtom selectorName : m_selectors) {
            ScriptVariable* record = m_result->findVariable(selectorName);
            if (record && record->m_value.atom().isObject()) {
                m_objects.push_back(record->m_value.atom().objectValue());
            }
        }
        return true;
    }

    ClassicPlayer* m_player;
    ScriptObject* m_result;
    int m_version;
    // The names of the rule being read, and their objects (held by the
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
    CssParser parser(player, call->result.objectValue(), player->currentVersion());
    const bool parsed = parser.parse(text ? text : "");
    Krgc::systemFree(text);
    if (!parsed) {
        call->result.setNull();
    }
}

}  // namespace

std::string StyleSheetObject::parseFontFamilies(const char* text) {
    static constexpr struct {
        const char* generic;
        const char* mapped;
    } kGenericFamilies[] = {{"sans-serif", "_sans"}, {"serif", "_serif"}, {"mono", "_typewriter"}};
    std::string joined;
    const auto add = [&](std::string entry) {
        if (entry.empty()) {
            return;
        }
        for (const auto& family : kGenericFamilies) {
            if (equalsWordIgnoringCase(entry, family.generic)) {
                entry = family.mapped;
                break;
            }
        }
        if (!joined.empty()) {
            joined += ',';
        }
        joined += entry;
    };
    const char* p = text;
    for (;;) {
        p = skipBlanks(p);
        if (!*p) {
            break;
        }
        if (*p == '"') {
            const char* begin = ++p;
            while (*p && *p != '"') {
                ++p;
            }
            const std::string entry(begin, p);
            if (*p == '"') {
                ++p;
            }
            while (*p == ' ' || isLineEnd(*p)) {
                ++p;
            }
            if (*p && *p != ',') {
                // Text after a quoted entry ends the list without it.
                break;
            }
            add(entry);
        } else {
            const char* begin = p;
            while (*p && *p != ',') {
                ++p;
            }
            add(std::string(begin, p));
        }
        if (!*p) {
            break;
        }
        ++p;
    }
    return joined;
}

int32_t StyleSheetObject::parseColor(const char* text) {
    if (!text || text[0] != '#') {
        return -1;
    }
    int32_t value = 0;
    for (int i = 1; i <= 6; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return -1;
        }
        value = value * 16 + digit;
    }
    return text[7] == '\0' ? value : -1;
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
