#include "player/classic/xml/XMLDoc.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/XMLTokenizer16.h"
#include "vm/gc/RCPtr.h"

namespace {

// The content type of a document that has none of its own.
constexpr const char* kDefaultContentType = "application/x-www-form-urlencoded";
// From this content version on, ids are indexed in the document's "idMap".
constexpr int kFirstIdMapVersion = 8;
// The tokenizer's end of text, which the parse reports as success.
constexpr int32_t kTokenizerEndOfText = -1;

}  // namespace

XMLDoc::XMLDoc(StringRep16* source, ClassicPlayer* player, ScriptObject* object)
    : XMLNode(kElement, 0, 0, nullptr, player, object) {
    if (source && !source->isEmpty()) {
        parseXML(source);
    }
}

XMLDoc::~XMLDoc() {
    contentType = nullptr;
    xmlDecl = nullptr;
    docTypeDecl = nullptr;
}

bool XMLDoc::getIgnoreWhite() {
    if (ignoreWhiteMode == kIgnoreWhite) {
        return true;
    }
    if (ignoreWhiteMode == kKeepWhite) {
        return false;
    }
    ClassicPlayer* owner = player();
    ScriptObject* object = scriptObject;
    ScriptObject* proto = owner && object ? object->getProto() : nullptr;
    ScriptVariable* record = proto ? proto->findVariableByCString("ignoreWhite") : nullptr;
    if (!record || record->m_value.atom().isUndefined()) {
        return false;
    }
    return owner->atomToBoolean(record->m_value.atom());
}

StringRep16* XMLDoc::getContentType() {
    if (contentTypeUnset == 0) {
        return contentType;
    }
    ClassicPlayer* owner = player();
    if (!owner) {
        return nullptr;
    }
    const int version = owner->currentVersion();
    ScriptObject* object = scriptObject;
    if (object && version > 5) {
        ScriptObject* proto = object->getProto();
        ScriptVariable* record = proto ? proto->findVariableByCString("contentType") : nullptr;
        if (record && !record->m_value.atom().isUndefined()) {
            return owner->atomToStringRep16(record->m_value.atom());
        }
    }
    return StringRep16::createFromCString(owner, kDefaultContentType, version);
}

void XMLDoc::setContentType(StringRep16* type) {
    contentTypeUnset = 0;
    contentType = type;
}

void XMLDoc::parseXML(StringRep16* source) {
    ClassicPlayer* owner = player();
    if (!owner) {
        return;
    }
    const int version = owner->currentVersion();
    const ScriptAtom idName = owner->internName("id");
    const ScriptAtom idMapName = owner->internName("idMap");

    nodeType = kElement;
    docTypeDecl = nullptr;
    xmlDecl = nullptr;
    // A document that script appended below another node leaves it
    // properly: clearing only its own links would leave it in the parent's
    // array with no parent, where appending the parent below it would make
    // a cycle that no ancestor test sees.
    if (XMLNode* parent = parentNode) {
        parent->removeChild(this);
    }
    nextSibling = nullptr;
    previousSibling = nullptr;
    parentNode = nullptr;
    removeAllChildren();
    attributes = nullptr;
    text = source;
    textKind = kNoText;
    textStart = 0;
    textLength = 0;

    // The tokenizer reads the flat units up to their zero terminator; every
    // node keeps source as its text with a window of its own.
    static const uint16_t kNoUnits[1] = {0};
    const uint16_t* units = source ? source->chars() : nullptr;
    if (!units) {
        units = kNoUnits;
    }
    XMLTokenizer16 tokenizer;
    tokenizer.init(units, version, owner->useCodePage(), getIgnoreWhite());
    XMLToken16 token;
    StringRep16* empty = owner->emptyStringRep16();
    XMLNode* current = this;
    for (;;) {
        status = tokenizer.nextToken(token);
        if (status != kStatusOk) {
            break;
        }
        switch (token.type) {
        case XMLTOKEN_DECLARATION: {
            StringRep16* declaration =
                StringRep16::createFromUtf16N(owner, units + token.offset, token.length, version);
            // Declarations gather across parses of one document; one that
            // would make the text longer than a string can hold is dropped.
            StringRep16* joined = xmlDecl.value() ? xmlDecl.value() : empty;
            if (StringRep16::append(joined, declaration)) {
                xmlDecl = joined;
            }
            if (version == kPlaceholderVersion) {
                current->appendChild(create(this, kXMLDeclarationPlaceholder, 0, 0, empty, owner));
            }
            break;
        }
        case XMLTOKEN_DOCTYPE:
            docTypeDecl = StringRep16::createFromUtf16N(owner, units + token.offset, token.length, version);
            if (version == kPlaceholderVersion) {
                current->appendChild(create(this, kDocTypePlaceholder, 0, 0, empty, owner));
            }
            break;
        case XMLTOKEN_TAG:
            if (token.endTag) {
                if (current->endTagMatches(token, units)) {
                    // Script run while indexing ids may have taken the node
                    // out of the tree; the parse then goes on at the top.
                    XMLNode* parent = current->parentNode;
                    current = parent ? parent : this;
                    break;
                }
                XMLNode* parent = current->parentNode;
                status = parent && parent->endTagMatches(token, units) ? kStatusUnclosedElement
                                                                        : kStatusUnmatchedEndTag;
                break;
            } else {
                XMLNode* element = createElement(this, token.offset, token.length, source, owner);
                element->setAttributesFromToken(token);
                current->appendChild(element);
                if (!token.emptyTag) {
                    current = element;
                }
                indexElementId(element, idName, idMapName);
            }
            break;
        default: {
            XMLNode* node = createTextNode(this, token.offset, token.length, source, owner);
            if (token.hasEntity && token.type != XMLTOKEN_CDATA) {
                node->textKind = kTextIsEncodedValue;
            }
            current->appendChild(node);
            break;
        }
        }
        if (status != kStatusOk) {
            break;
        }
    }
    if (status == kTokenizerEndOfText) {
        status = kStatusOk;
    }
    if (current != this && status == kStatusOk) {
        status = kStatusUnclosedElement;
    }
}

void XMLDoc::indexElementId(XMLNode* element, ScriptAtom idName, ScriptAtom idMapName) {
    StringRep16* id = nullptr;
    if (!element->getAttribute(idName, &id)) {
        return;
    }
    ClassicPlayer* owner = player();
    ScriptObject* document = getScriptObject(true);
    ScriptObject* object = element->getScriptObject(true);
    if (!owner || !document || !object || !id || id->isEmpty()) {
        return;
    }
    const ScriptAtom name = owner->internStringRep16(id);
    if (owner->currentVersion() < kFirstIdMapVersion) {
        document->setVariable(name, ScriptAtom::object(object), 0);
        return;
    }
    ScriptVariable* record = document->findVariable(idMapName);
    Krgc::RCPtr<ScriptObject*> map(record ? owner->atomToObject(record->m_value.atom()) : nullptr);
    if (!map) {
        map = owner->newScriptObject(0);
        document->setVariable(idMapName, ScriptAtom::object(map), 0);
    }
    map->setVariable(name, ScriptAtom::object(object), 0);
}
