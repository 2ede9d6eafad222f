// XML values from markup text: the tree builder behind XML(...) and new
// XML(...), and the shell's reading of its application descriptor. The
// tokenizer and its tag are locals, so a raise from anywhere in a parse
// frees them on the way out.

#include "vm/xml/XMLObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/values/strings/String.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLErrorIds.h"
#include "vm/xml/XMLParser.h"

namespace tolvane {

namespace {

// Text tokens this short are interned.
constexpr int32_t kInternedTextLength = 31;

// run() calls this only after ruling out kOk and kEndOfDocument, so the default covers every
// remaining failure, including statuses with no error of their own.
int32_t errorOfStatus(int32_t status)
{
    switch (status) {
    case XMLParser::kUnterminatedCData: return kXMLUnterminatedCData;
    case XMLParser::kUnterminatedXMLDeclaration: return kXMLUnterminatedXMLDecl;
    case XMLParser::kUnterminatedDocTypeDeclaration: return kXMLUnterminatedDocTypeDecl;
    case XMLParser::kUnterminatedComment: return kXMLUnterminatedComment;
    case XMLParser::kUnterminatedAttributeValue: return kXMLUnterminatedAttribute;
    case XMLParser::kUnterminatedProcessingInstruction: return kXMLUnterminatedProcessingInstruction;
    default: return kXMLMalformedElement;
    }
}

// The building state of one parse.
class TreeBuilder {
public:
    TreeBuilder(XMLObject* object, String* text, Namespace* defaultNamespace)
        : m_object(object)
        , m_core(object->core())
        , m_toplevel(object->toplevel())
        , m_settings(xmlClassOf(m_toplevel))
        , m_parser(m_core, text)
        , m_tag(m_core->gc)
    {
        m_parser.setIgnoreWhitespace(m_settings->get_ignoreWhitespace());
        m_parser.setTrimText(true);
        // With a default namespace the tree hangs under a made-up element "parent", which binds
        // the empty prefix to that URI so unprefixed names in the text can resolve to it. Because
        // the wrapper is already the object's node and the current element, the text may hold
        // several top-level nodes or bare text: "x<a/>" gives it two children. Without it, the
        // same text raises at <a/>.
        if (defaultNamespace) {
            E4XNode* wrapper = ElementE4XNode::create(m_core->gc, nullptr);
            Namespace* ns = m_core->internNamespace(m_core->newNamespaceFromPrefixAndUri(
                m_core->kEmptyString->toAtom(), defaultNamespace->getURI()->toAtom(), Namespace::kPublic));
            wrapper->addInScopeNamespace(m_core, ns, object->getPublicNS());
            wrapper->setQName(m_core, m_core->internConstantCString("parent"), ns);
            m_object->setNode(wrapper);
            m_current = wrapper;
            m_wrapped = true;
            m_scopes.open(wrapper);
        }
        m_strictEndTags = *m_core->currentCompatibilityFlags() & XMLObject::kCompatXmlStrictEndTags;
    }

    // Pulls tags until the parser stops. A parser failure is raised before the check for open
    // elements, so broken markup reports its own error. On a good end, m_current must be back at
    // its starting value: the wrapper, or null without one. For "<a><b></b>" it is still a, and
    // the error names a.
    void run()
    {
        int32_t status;
        while ((status = m_parser.getNext(m_tag)) == XMLParser::kOk)
            takeTag();
        if (status != XMLParser::kEndOfDocument)
            m_toplevel->throwTypeError(errorOfStatus(status));
        // An element still open; without a wrapper the root itself counts.
        if (m_current && (m_current != m_object->getNode() || !m_wrapped))
            raiseUnterminated(m_current);
    }

private:
    // The name is passed twice because the error takes two arguments.
    [[noreturn]] void raiseUnterminated(const E4XNode* element)
    {
        String* localName = element->localName();
        m_toplevel->throwTypeErrorArgs2(kXMLUnterminatedElement, localName, localName);
    }

    // A node the tree takes: the first becomes the object's node; the others
    // go under the current element, and there must be one (text before the
    // root, or anything after a closed root, has no place).
    void place(E4XNode* node)
    {
        // Relies on the object starting with no node. A first node that is not an open element
        // leaves m_current null, so for "<a/><b/>" the second element raises below.
        if (!m_object->getNode()) {
            m_object->setNode(node);
            return;
        }
        if (!m_current)
            m_toplevel->throwTypeError(kXMLMarkupAfterRoot);
        m_current->appendNode(node);
    }

    void takeTag()
    {
        Krgc::GC* gc = m_core->gc;
        switch (m_tag.type) {
        case XMLTag::kElement:
            // End tags arrive as elements too, with the slash kept as the first character of the
            // value. The length test keeps charCodeAt off an empty value.
            if (m_tag.value->length() > 0 && m_tag.value->charCodeAt(0) == '/')
                endTag();
            else
                startTag();
            return;
        case XMLTag::kText: {
            String* text = m_tag.value;
            // The limit is inclusive: 31 characters are interned, 32 are not. CDATA text is stored
            // as it came.
            if (text->length() <= kInternedTextLength)
                text = m_core->internString(text);
            place(TextE4XNode::create(gc, nullptr, text));
            return;
        }
        case XMLTag::kCDataSection:
            place(CDATAE4XNode::create(gc, nullptr, m_tag.value));
            return;
        case XMLTag::kProcessingInstruction:
            if (!m_settings->get_ignoreProcessingInstructions())
                processingInstruction();
            return;
        case XMLTag::kComment:
            if (!m_settings->get_ignoreComments())
                place(CommentE4XNode::create(gc, nullptr, m_tag.value));
            return;
        default:
            return;
        }
    }

    void startTag()
    {
        // The element is placed first, so a misplaced one raises before its attributes are read.
        // Its declarations are copied before its own prefix is resolved, since <p:a xmlns:p="u">
        // uses a prefix that it declares itself.
        ElementE4XNode* element = ElementE4XNode::create(m_core->gc, nullptr);
        place(element);
        Namespace* publicNS = m_object->getPublicNS();
        XMLParser::copyAttributesAndNamespaces(element, m_core, m_toplevel, m_tag, publicNS, &m_scopes);
        String* localName = m_tag.value;
        Namespace* ns = XMLParser::resolveTagPrefix(element, m_core, m_toplevel, localName, false, &m_scopes);
        // A tag that resolves to no namespace gets the public one of the current API.
        element->setQName(m_core, localName, ns ? ns : m_core->publicNamespaceForCurrentApi());
        // An empty tag has no end tag to undo this step, so the parent stays current. Each scope
        // opened here is closed by endTag() together with the move of m_current.
        if (!m_tag.empty) {
            m_current = element;
            m_scopes.open(element);
        }
    }

    void endTag()
    {
        if (!m_current)
            m_toplevel->throwTypeError(kXMLMarkupAfterRoot);
        E4XNode* node = m_object->getNode();
        Multiname qname;
        m_current->getQName(qname, m_object->getPublicNS());
        String* localName = qname.getName();
        const Namespace* ns = qname.getNamespace();
        String* written = m_tag.value;
        // The 1 skips the slash. A mismatch is not yet an error, as the compatibility flag decides
        // below.
        if (!XMLObject::endTagMatches(written, 1, localName, ns)) {
            // Compares the whole written name with the bare local name. The null and length tests
            // come first, so compareRange sees only ranges of fitting length.
            const bool namesDiffer =
                !localName || written->length() - 1 != localName->length()
                || localName->compareRange(written, 1, localName->length()) != 0;
            const String* elementUri = ns ? ns->getURI() : m_core->kEmptyString;
            const bool otherNamespace = elementUri != m_toplevel->currentDefaultNamespace()->getURI();
            // Strict mode refuses if either test fails; otherwise only a differing name on an
            // element in the default namespace is refused. So </a> closing <p:a>, with p bound to
            // another URI, passes in the lenient mode and raises in the strict one.
            const bool refused = m_strictEndTags ? (namesDiffer || otherNamespace) : (namesDiffer && !otherNamespace);
            if (refused) {
                if (m_current != node)
                    raiseUnterminated(m_current);
                m_toplevel->throwTypeError(kXMLMarkupAfterRoot);
            }
        }
        // The text cannot close the wrapper: even "</parent>", which matches its name, raises
        // here.
        if (m_current == node) {
            if (m_wrapped)
                m_toplevel->throwTypeError(kXMLMarkupAfterRoot);
            // The root is closed: nothing more may follow.
            m_current = nullptr;
            m_scopes.close();
            return;
        }
        m_current = m_current->getParent();
        m_scopes.close();
    }

    void processingInstruction()
    {
        String* value = m_tag.value;
        const int32_t space = value->indexOfCharCode(' ', 0, value->length());
        String* target = value;
        String* body = m_core->kEmptyString;
        // Splits at the first space and drops further white space before the body: "a  b c" gives
        // target "a" and body "b c". With no space the whole value is the target and the body is
        // empty.
        if (space >= 0) {
            target = value->substringByIndex(0, space);
            int32_t start = space + 1;
            while (start < value->length() && isXmlSpace(value->charCodeAt(start)))
                ++start;
            body = value->substringByIndex(start, value->length());
        }
        E4XNode* node = PIE4XNode::create(m_core->gc, nullptr, body);
        node->setQName(m_core, target, m_core->publicNamespaceForCurrentApi());
        place(node);
    }

    // The four white space characters of XML.
    static bool isXmlSpace(uint32_t c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

    XMLObject* m_object;
    // Members are initialized in declaration order, and m_settings, m_parser and m_tag are built
    // from m_toplevel and m_core, so these two must stay above them.
    AvmCore* m_core;
    Toplevel* m_toplevel;
    XMLClass* m_settings;
    XMLParser m_parser;
    XMLTag m_tag;
    // The declarations of the open elements (m_current and its ancestors).
    XMLPrefixScopes m_scopes;
    // The innermost open element, under which place() appends. Without a wrapper it is null before
    // the root opens and after it closes.
    E4XNode* m_current = nullptr;
    bool m_wrapped = false;
    bool m_strictEndTags = false;
};

}  // namespace

// The object starts with a null node, which place() takes as the sign that the root is still to
// come. When defaultNamespace is given, the result's node is the wrapper and the parsed nodes are
// its children.
XMLObject* XMLObject::createFromText(Toplevel* toplevel, String* text, Namespace* defaultNamespace)
{
    XMLObject* object = create(toplevel, nullptr);
    TreeBuilder(object, text, defaultNamespace).run();
    return object;
}

// Compares the tag text from start on with the name as it would be written, prefix included. For
// "/p:a", start 1, prefix "p" and name "a", rest is 3 = 1 + 1 + 1, the colon is at 2 and the name
// at 3.
bool XMLObject::endTagMatches(const String* tagText, int32_t start, const String* localName, const Namespace* ns)
{
    if (!localName)
        return false;
    const int32_t rest = tagText->length() - start;
    const Atom prefixAtom = ns ? ns->getPrefix() : kUndefinedAtom;
    // An undefined or null prefix counts as none, and so does an empty one below.
    const String* prefix =
        isStringAtom(prefixAtom) && !atomIsNull(prefixAtom) ? static_cast<const String*>(atomPointer(prefixAtom)) : nullptr;
    if (prefix && !prefix->isEmpty()) {
        const int32_t prefixLength = prefix->length();
        // The length test must stay first: it keeps the reads after it inside the text.
        return rest == prefixLength + 1 + localName->length()
               && prefix->compareRange(tagText, start, prefixLength) == 0
               && tagText->charCodeAt(start + prefixLength) == ':'
               && localName->compareRange(tagText, start + prefixLength + 1, localName->length()) == 0;
    }
    return rest == localName->length() && localName->compareRange(tagText, start, localName->length()) == 0;
}

}  // namespace tolvane
