#include "library/api/net/StatisticsRecord.h"

#include <string>

namespace tolvane::aot::api {

String* statisticsText(MethodEnv* env, ScriptObject* self, std::initializer_list<StatisticsField> fields)
{
    AvmCore* core = coreOf(env);
    std::string text;
    for (const StatisticsField& field : fields) {
        if (!text.empty())
            text += ' ';
        text += field.label;
        text += '=';
        // The number's text is plain ASCII ("NaN", "Infinity", digits,
        // "e+21"...).
        String* value = core->doubleToString(numberSlot(env, self, field.slotId));
        for (int32_t i = 0; i < value->length(); ++i)
            text += static_cast<char>(value->charCodeAt(i));
    }
    return core->newStringLatin1(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace tolvane::aot::api
