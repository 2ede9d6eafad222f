// What classic script sees of the XML tree: the binding of node and
// document objects, the natives of table 253 and the node and document
// accessors.
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/classic/xml/XMLDoc.h"
#include "player/classic/xml/XMLNode.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/text/StringBuffer16.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/GC.h"

namespace {

// The node accessors, property k with getter 2k and setter 2k + 1 (a list
// of names ended by an empty one).
constexpr const char kNodeProperties[] =
    "attributes\0childNodes\0firstChild\0lastChild\0nextSibling\0nodeName\0nodeType\0nodeValue\0"
    "parentNode\0previousSibling\0prefix\0localName\0namespaceURI\0";
enum NodeProperty : uint32_t {
    kAttributes,
    kChildNodes,
    kFirstChild,
    kLastChild,
    kNextSibling,
    kNodeName,
    kNodeType,
    kNodeValue,
    kParentNode,
    kPreviousSibling,
    kPrefix,
    kLocalName,
    kNamespaceURI,
};

// The document accessors, numbered the same way.
constexpr const char kDocumentProperties[] = "contentType\0docTypeDecl\0ignoreWhite\0loaded\0status\0xmlDecl\0";
enum DocumentProperty : uint32_t {
    kContentType,
    kDocTypeDecl,
    kIgnoreWhiteProperty,
    kLoadedProperty,
    kStatusProperty,
    kXmlDecl,
};

// The natives of table 253, by index.
enum NativeMethod : uintptr_t {
    kNodeConstructor = 0,
    kCloneNode = 1,
    kRemoveNode = 2,
    kInsertBefore = 3,
    kAppendChild = 4,
    kHasChildNodes = 5,
    kToString = 6,
    kGetNamespaceForPrefix = 7,
    kGetPrefixForNamespace = 8,
    kDocumentConstructor = 9,
    kCreateElement = 10,
    kCreateTextNode = 11,
    kParseXML = 12,
    kDataObjectConstructor = 13,
};

// toString's first buffer capacity, in characters.
constexpr int kPrintCapacity = 128;

ScriptAtom stringOrNull(StringRep16* s) {
    return s ? ScriptAtom::string(s) : ScriptAtom::null();
}

ScriptAtom nodeOrNull(XMLNode* node) {
    ScriptObject* object = node ? node->getScriptObject(true) : nullptr;
    return object ? ScriptAtom::object(object) : ScriptAtom::null();
}

// The prototype of a global class, or null.
ScriptObject* classPrototype(ClassicPlayer* player, const char* className) {
    ScriptObject* global = player->getGlobalObject(false);
    ScriptVariable* classRecord = global ? global->findVariableByCString(className) : nullptr;
    if (!classRecord || !classRecord->m_value.atom().isObject()) {
        return nullptr;
    }
    ScriptObject* classObject = classRecord->m_value.atom().objectValue();
    ScriptVariable* protoRecord =
        classObject->findVariable(player->constantName(ClassicPlayer::kNamePrototype));
    return protoRecord && protoRecord->m_value.atom().isObject() ? protoRecord->m_value.atom().objectValue()
                                                                  : nullptr;
}

// A new node of the given type and text below the document, answered as
// its object.
void createChildObject(NativeCallInfo* call, XMLDoc* doc, int type) {
    if (!classicnatives::hasArgument(call, 0)) {
        return;
    }
    ClassicPlayer* player = call->player;
    StringRep16* text = player->atomToStringRep16(call->argv[0]);
    XMLNode* node = XMLNode::create(doc, type, 0, 0, text, player);
    call->result = nodeOrNull(node);
}

}  // namespace

// ---- Binding

XMLNode* XMLNode::fromObject(ScriptAtom value) {
    if (!value.isObject()) {
        return nullptr;
    }
    ScriptObject* object = value.objectValue();
    if (object->kind() != ScriptObject::kKindXMLDocument && object->kind() != ScriptObject::kKindXMLNode) {
        return nullptr;
    }
    return reinterpret_cast<XMLNode*>(object->info()->nativeData);
}

XMLDoc* XMLDoc::fromObject(ScriptAtom value) {
    if (!value.isObject() || value.objectValue()->kind() != ScriptObject::kKindXMLDocument) {
        return nullptr;
    }
    return reinterpret_cast<XMLDoc*>(value.objectValue()->info()->nativeData);
}

void XMLNode::bindObject(ScriptAtom object, XMLNode* node) {
    if (!object.isObject() || !node) {
        return;
    }
    object.objectValue()->setNativeGCObject(node);
    object.objectValue()->setKind(ScriptObject::kKindXMLNode);
}

void XMLDoc::bindObject(ScriptAtom object, XMLDoc* doc) {
    if (!object.isObject() || !doc) {
        return;
    }
    object.objectValue()->setNativeGCObject(doc);
    object.objectValue()->setKind(ScriptObject::kKindXMLDocument);
}

void XMLNode::installProperties(ScriptObject* object) {
    if (!object || object->addPrototypePropertyByCString(kNodeProperties, propertyHandler, 0)) {
        return;
    }
    // A document's prototype (XML's) takes the document accessors, and the
    // accessors go once on a prototype: the node accessors of a document
    // then belong on the prototype XML's prototype inherits from, when that
    // is XMLNode's. Without this a document read no "firstChild" until some
    // node object had been made.
    ClassicPlayer* player = object->player();
    ScriptObject* proto = player ? object->getProto() : nullptr;
    ScriptObject* inherited = proto ? proto->getProto() : nullptr;
    if (!inherited) {
        return;
    }
    player->inSecurityContextScope(object->securityContext(), [&] {
        if (inherited == classPrototype(player, "XMLNode")) {
            proto->addPrototypePropertyByCString(kNodeProperties, propertyHandler, 0);
        }
    });
}

void XMLDoc::installProperties(ScriptObject* object) {
    if (object) {
        object->addPrototypePropertyByCString(kDocumentProperties, propertyHandler, 0);
    }
}

// ---- Accessors

void XMLNode::propertyHandler(NativeCallInfo* call) {
    XMLNode* node = fromObject(call->thisAtom);
    ClassicPlayer* player = call->player;
    if (!node || !player) {
        return;
    }
    const auto index = static_cast<uint32_t>(call->methodIndex);
    const uint32_t property = index / 2;
    if (index % 2 == 1) {
        const ScriptAtom value = classicnatives::argument(call, 0);
        switch (property) {
        case kAttributes:
            if (value.isObject()) {
                node->setAttributesFrom(value.objectValue());
            }
            break;
        case kNodeName:
            if (classicnatives::hasArgument(call, 0)) {
                node->setName(player->atomToStringRep16(value), true);
            }
            break;
        case kNodeValue:
            if (classicnatives::hasArgument(call, 0)) {
                node->setValue(player->atomToStringRep16(value), true);
            }
            break;
        default:
            break;
        }
        return;
    }
    StringRep16* text = nullptr;
    switch (property) {
    case kAttributes: {
        ScriptObject* attrs = node->getAttributes();
        call->result = attrs ? ScriptAtom::object(attrs) : ScriptAtom::null();
        break;
    }
    case kChildNodes: {
        ScriptObject* array = node->getChildNodes();
        call->result = array ? ScriptAtom::object(array) : ScriptAtom::null();
        break;
    }
    case kFirstChild:
        call->result = nodeOrNull(node->firstChild);
        break;
    case kLastChild:
        call->result = nodeOrNull(node->lastChild());
        break;
    case kNextSibling:
        call->result = nodeOrNull(node->nextSibling);
        break;
    case kNodeName:
        call->result = stringOrNull(node->getName(&text) ? text : nullptr);
        break;
    case kNodeType:
        call->result = ScriptAtom::integer(node->nodeType);
        break;
    case kNodeValue:
        call->result = stringOrNull(node->getValue(&text) ? text : nullptr);
        break;
    case kParentNode:
        call->result = nodeOrNull(node->parentNode);
        break;
    case kPreviousSibling:
        call->result = nodeOrNull(node->previousSibling);
        break;
    case kPrefix:
        call->result = stringOrNull(node->getPrefix(&text) ? text : nullptr);
        break;
    case kLocalName:
        call->result = stringOrNull(node->getLocalName(&text) ? text : nullptr);
        break;
    case kNamespaceURI:
        call->result = stringOrNull(node->getNamespaceURI(&text) ? text : nullptr);
        break;
    default:
        break;
    }
}

void XMLDoc::propertyHandler(NativeCallInfo* call) {
    XMLDoc* doc = fromObject(call->thisAtom);
    ClassicPlayer* player = call->player;
    if (!doc || !player) {
        return;
    }
    const auto index = static_cast<uint32_t>(call->methodIndex);
    const uint32_t property = index / 2;
    if (index % 2 == 1) {
        if (!classicnatives::hasArgument(call, 0)) {
            return;
        }
        const ScriptAtom value = call->argv[0];
        switch (property) {
        case kContentType:
            doc->setContentType(player->atomToStringRep16(value));
            break;
        case kDocTypeDecl:
            doc->docTypeDecl = player->atomToStringRep16(value);
            break;
        case kIgnoreWhiteProperty:
            doc->setIgnoreWhite(player->atomToBoolean(value));
            break;
        case kLoadedProperty:
            doc->loaded = player->atomToBoolean(value) ? kLoadedTrue : kLoadedFalse;
            break;
        case kStatusProperty:
            doc->status = saturatingTruncateToInt32(classicnatives::numberOf(player, value));
            break;
        case kXmlDecl:
            doc->xmlDecl = player->atomToStringRep16(value);
            break;
        default:
            break;
        }
        return;
    }
    switch (property) {
    case kContentType:
        call->result = stringOrNull(doc->getContentType());
        break;
    case kDocTypeDecl:
        call->result = doc->docTypeDecl.value() ? ScriptAtom::string(doc->docTypeDecl) : ScriptAtom::undefined();
        break;
    case kIgnoreWhiteProperty:
        call->result = ScriptAtom::boolean(doc->getIgnoreWhite());
        break;
    case kLoadedProperty:
        call->result = doc->loaded == kLoadedUnset ? ScriptAtom::undefined()
                                                   : ScriptAtom::boolean(doc->loaded == kLoadedTrue);
        break;
    case kStatusProperty:
        call->result.setInt(doc->status, player);
        break;
    case kXmlDecl:
        call->result = doc->xmlDecl.value() ? ScriptAtom::string(doc->xmlDecl) : ScriptAtom::undefined();
        break;
    default:
        break;
    }
}

// ---- Table 253

void XMLNode::nativeMethods(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    if (!player) {
        return;
    }
    const uintptr_t index = call->methodIndex;
    XMLNode* node = fromObject(call->thisAtom);
    XMLDoc* doc = XMLDoc::fromObject(call->thisAtom);
    if (index >= kCloneNode && index <= kGetPrefixForNamespace && !node) {
        return;
    }
    if (index >= kCreateElement && index <= kParseXML && !doc) {
        return;
    }
    switch (index) {
    case kNodeConstructor: {
        ScriptObject* object = classicnatives::thisObject(call);
        if (!call->isConstructor || !object || !classicnatives::hasArgument(call, 0) || !classicnatives::hasArgument(call, 1)) {
            return;
        }
        const int32_t type = ClassicPlayer::doubleToInt32(classicnatives::numberOf(player, call->argv[0]));
        StringRep16* text = player->atomToStringRep16(call->argv[1]);
        auto* made = new (player->gc(), Krgc::GC::kZero | Krgc::GC::kContainsPointers)
            XMLNode(static_cast<uint8_t>(type), 0, 0, text, player, object);
        bindObject(call->thisAtom, made);
        installProperties(object);
        break;
    }
    case kCloneNode: {
        const bool deep = classicnatives::hasArgument(call, 0) && player->atomToBoolean(call->argv[0]);
        call->result = nodeOrNull(node->cloneNode(deep));
        break;
    }
    case kRemoveNode:
        if (XMLNode* parent = node->parentNode) {
            parent->removeChild(node);
        }
        break;
    case kInsertBefore: {
        XMLNode* child = classicnatives::hasArgument(call, 0) ? fromObject(call->argv[0]) : nullptr;
        if (!child || call->argc < 2 || call->argv[1].isNull()) {
            return;
        }
        node->insertBefore(child, fromObject(call->argv[1]));
        break;
    }
    case kAppendChild:
        if (XMLNode* child = classicnatives::hasArgument(call, 0) ? fromObject(call->argv[0]) : nullptr) {
            node->appendChild(child);
        }
        break;
    case kHasChildNodes:
        call->result = ScriptAtom::boolean(node->hasChildNodes());
        break;
    case kToString: {
        StringBuffer16 buffer(kPrintCapacity);
        if (doc) {
            doc->print(buffer);
        } else {
            node->print(buffer);
        }
        call->result = ScriptAtom::string(
            StringRep16::createFromUtf16N(player, buffer.items(), buffer.count(), player->currentVersion()));
        break;
    }
    case kGetNamespaceForPrefix: {
        if (!classicnatives::hasArgument(call, 0)) {
            call->result = ScriptAtom::null();
            return;
        }
        StringRep16* uri = player->emptyStringRep16();
        node->lookupNamespaceURI(player->atomToStringRep16(call->argv[0]), &uri);
        call->result = uri && !uri->isEmpty() ? ScriptAtom::string(uri) : ScriptAtom::null();
        break;
    }
    case kGetPrefixForNamespace:
        if (!classicnatives::hasArgument(call, 0)) {
            call->result = ScriptAtom::null();
            return;
        }
        call->result = stringOrNull(node->lookupPrefix(player->atomToStringRep16(call->argv[0])));
        break;
    case kDocumentConstructor: {
        ScriptObject* object = classicnatives::thisObject(call);
        if (!call->isConstructor || !object) {
            return;
        }
        StringRep16* text =
            classicnatives::hasArgument(call, 0) ? player->atomToStringRep16(call->argv[0]) : player->emptyStringRep16();
        auto* made = new (player->gc(), Krgc::GC::kZero | Krgc::GC::kContainsPointers) XMLDoc(text, player, object);
        XMLDoc::bindObject(call->thisAtom, made);
        XMLDoc::installProperties(object);
        installProperties(object);
        break;
    }
    case kCreateElement:
        createChildObject(call, doc, kElement);
        break;
    case kCreateTextNode:
        createChildObject(call, doc, kText);
        break;
    case kParseXML:
        if (classicnatives::hasArgument(call, 0)) {
            doc->parseXML(player->atomToStringRep16(call->argv[0]));
        }
        break;
    case kDataObjectConstructor:
        if (ScriptObject* object = classicnatives::thisObject(call); call->isConstructor && object) {
            object->setKind(ScriptObject::kKindLoadsAsXML);
        }
        break;
    default:
        break;
    }
}
