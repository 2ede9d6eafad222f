// XMLDoc: the document node of the classic XML tree (the native side of a
// classic XML object, kind 10). It adds the parse settings and results to
// its node: the white-space and content-type settings (which fall back on
// the script prototype until set natively), the XML and document-type
// declarations, the script-set "loaded" flag and the status of the last
// parse.
#pragma once

#include "player/classic/xml/XMLNode.h"

#include <cstdint>

class XMLDoc : public XMLNode {
public:
    // ignoreWhiteMode values.
    static constexpr int32_t kIgnoreWhite = 0;
    static constexpr int32_t kKeepWhite = 1;
    static constexpr int32_t kAskPrototype = 2;
    // loaded values: "loaded" reads undefined until script sets it.
    enum Loaded : uint8_t { kLoadedUnset = 0, kLoadedFalse = 1, kLoadedTrue = 2 };
    // Parse results (0 success; -2 to -8 come from the tokenizer).
    static constexpr int32_t kStatusOk = 0;
    static constexpr int32_t kStatusUnclosedElement = -9;
    static constexpr int32_t kStatusUnmatchedEndTag = -10;

    // An element node without text holding object; parses source when it is
    // not empty.
    XMLDoc(StringRep16* source, ClassicPlayer* player, ScriptObject* object);
    ~XMLDoc() override;

    // Replaces the document's contents by the tree of source and sets the
    // status, the declarations and the id index.
    void parseXML(StringRep16* source);
    // The declarations, then the tree.
    void print(StringBuffer16& buffer);

    bool getIgnoreWhite();
    void setIgnoreWhite(bool on) { ignoreWhiteMode = on ? kIgnoreWhite : kKeepWhite; }
    StringRep16* getContentType();
    void setContentType(StringRep16* type);
    int32_t getStatus() const { return status; }

    static XMLDoc* fromObject(ScriptAtom value);
    static void bindObject(ScriptAtom object, XMLDoc* doc);
    // The document accessors ("contentType" ... "xmlDecl") on the object's
    // prototype, once per prototype.
    static void installProperties(ScriptObject* object);
    // The document accessors: getter 2k, setter 2k + 1 for property k.
    static void propertyHandler(NativeCallInfo* call);

    int32_t ignoreWhiteMode = kAskPrototype;
    int32_t contentTypeUnset = 1;
    Krgc::WriteBarrier<StringRep16*> contentType;
    Krgc::WriteBarrier<StringRep16*> xmlDecl;
    Krgc::WriteBarrier<StringRep16*> docTypeDecl;
    uint8_t loaded = kLoadedUnset;
    int32_t status = kStatusOk;

private:
    // The id index step of a new element with an "id" attribute.
    void indexElementId(XMLNode* element, ScriptAtom idName, ScriptAtom idMapName);
};
