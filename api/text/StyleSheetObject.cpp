#include "api/text/StyleSheetObject.h"

#include "api/text/StyleSheetObjectImpl.h"
#include "api/text/TextFormatObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/natives/CssReader.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "text/classic/RichEdit.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

namespace {

void lowerAscii(std::string* text)
{
    for (char& c : *text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

String* internUtf8(AvmCore* core, std::string_view text)
{
    return core->internUtf8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                            false, false);
}

ScriptObject* newPlainObject(Toplevel* toplevel)
{
    return ScriptObject::create(toplevel->objectVTable(), toplevel->objectClass->prototypePtr());
}

// The VM objects of the rules: each selector of a rule gets a new plain
// object, stored in the result under the selector lower-cased (an empty
// selector stores none), and every declaration goes into each of them as a
// String.
class ScriptCssSink final : public CssReader::Sink {
public:
    ScriptCssSink(Toplevel* toplevel, ScriptObject* result) : m_toplevel(toplevel), m_result(result) {}

    bool selector(std::string_view name) override
    {
        if (name.empty())
            return true;
        std::string key(name);
        lowerAscii(&key);
        String* interned = internUtf8(m_toplevel->core(), key);
        m_result->setAtomProperty(interned->toAtom(), newPlainObject(m_toplevel)->toAtom());
        // The result keeps the interned name alive as its key.
        m_names.push_back(interned);
        return true;
    }

    // The objects the result holds under the rule's names: a name given
    // twice in one rule replaced its first object, which nothing reaches,
    // so only the objects the result keeps are written.
    void selectorsEnd() override
    {
        m_objects.clear();
        for (String* name : m_names) {
            const Atom held = m_result->getAtomProperty(name->toAtom());
            if (isNonNullObject(held))
                m_objects.push_back(atomToObject(held));
        }
        m_names.clear();
    }

    void declaration(std::string_view name, std::string_view value) override
    {
        AvmCore* core = m_toplevel->core();
        const Atom key = internUtf8(core, name)->toAtom();
        const Atom text =
            core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(value.data()), static_cast<int32_t>(value.size()),
                                    false)
                ->toAtom();
        for (ScriptObject* selector : m_objects)
            selector->setAtomProperty(key, text);
    }

private:
    Toplevel* m_toplevel;
    ScriptObject* m_result;
    std::vector<String*> m_names;
    std::vector<ScriptObject*> m_objects;
};

}  // namespace

StyleSheetObject::~StyleSheetObject()
{
    styles = nullptr;
}

Atom StyleSheetObject::get__styles()
{
    ScriptObject* table = styles;
    return table ? table->toAtom() : kNullObjectAtom;
}

void StyleSheetObject::set__styles(Atom value)
{
    if (!isNonNullObject(value)) {
        AvmCore* c = core();
        toplevel()->throwArgumentErrorArgs2(PlayerToplevel::kIncorrectType, c->newStringFromConstantCString("0"),
                                            c->newStringFromConstantCString("Object"));
    }
    styles = atomToObject(value);
}

bool StyleSheetObject::isUsedBy(const RichEdit* field) const
{
    const auto* binding = field ? dynamic_cast<const StyleSheetObjectImpl*>(field->getStyleSheet()) : nullptr;
    return binding && binding->sheet.value() == this;
}

void StyleSheetObject::_update()
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    DisplayList* list = player ? player->mainDisplayList() : nullptr;
    SObject* root = list ? list->getRootNode() : nullptr;
    if (!root)
        return;
    // Depth first, children before their parent, without a stack: the
    // display tree's depth comes from content.
    const auto deepest = [](SObject* n) {
        while (SObject* child = n->firstChild)
            n = child;
        return n;
    };
    for (SObject* n = deepest(root);;) {
        RichEdit* field = n->ext().editText;
        if (field && isUsedBy(field)) {
            field->reapplyStyleSheet();
            n->setDirty(SObject::Changed);
        }
        if (n == root)
            return;
        if (SObject* next = n->nextSibling) {
            n = deepest(next);
        } else {
            // An inline image's class may take the field off the display
            // while it imports: the walk ends with the tree it left.
            n = n->parent;
            if (!n)
                return;
        }
    }
}

Atom StyleSheetObject::_parseCSSInternal(String* cssText)
{
    if (!cssText)
        return kNullObjectAtom;
    const StringUtf8Buffer utf8(cssText);
    ScriptObject* result = newPlainObject(toplevel());
    ScriptCssSink sink(toplevel(), result);
    if (!CssReader::readRules(utf8.c_str(), CssReader::Dialect::script(), sink))
        return kNullObjectAtom;
    return result->toAtom();
}

String* StyleSheetObject::_parseCSSFontFamily(String* fontFamily)
{
    if (!fontFamily)
        return nullptr;
    const StringUtf8Buffer utf8(fontFamily);
    const std::string joined = CssReader::readFontFamilies(utf8.c_str(), true);
    if (joined.empty())
        return nullptr;
    return core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(joined.data()),
                                     static_cast<int32_t>(joined.size()), false);
}

uint32_t StyleSheetObject::_parseColor(String* color)
{
    if (!color)
        return 0;
    const StringUtf8Buffer utf8(color);
    const CssReader::HexColor read = CssReader::readHexColor(utf8.c_str());
    if (!read.hash)
        return 0;
    for (const char* p = read.rest; *p; ++p) {
        if (!CssReader::isBlank(*p))
            return 0;
    }
    return read.value;
}

const TextFormatRecord* StyleSheetObject::getStyleFormat(const char* name)
{
    ScriptObject* table = styles;
    if (!table || !name)
        return nullptr;
    const TextFormatRecord* found = nullptr;
    PlayerAvmCore* player = playerCore();
    ExceptionFrame guard;
    guard.run(
        core(),
        [&] {
            std::string key(name);
            lowerAscii(&key);
            AvmCore* c = core();
            const Multiname styleName(c->publicNamespaceForCurrentApi(), internUtf8(c, key));
            const Atom value = toplevel()->getProperty(table->toAtom(), &styleName, table->vtable);
            if (atomIsNullOrUndefined(value))
                return;
            auto* format = isNonNullObject(value) ? dynamic_cast<TextFormatObject*>(atomToObject(value)) : nullptr;
            if (!format) {
                toplevel()->throwArgumentErrorArgs2(PlayerToplevel::kIncorrectType,
                                                    c->newStringFromConstantCString("0"),
                                                    c->newStringFromConstantCString("TextFormat"));
            }
            found = format->record();
        },
        [&](Exception* exception) {
            if (player)
                player->reportUncaughtError(exception, toplevel());
        });
    return found;
}

}  // namespace tolvane
