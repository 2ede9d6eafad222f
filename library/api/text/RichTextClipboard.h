// The rich-text exchange format of text fields: a document whose root
// "zinthrichtext" (version "1") holds one "textformat" element per format run
// of the text, the run's format as attributes (the TextFormat properties the
// class lists in richTextFields, those that are set) and the run's characters
// between an added "(" and ")" as element text, so that white space at either
// end survives the XML parser.
//
// Both directions work on the field through its natives and on the document
// through the core E4X classes, so the XML class's settings apply as they do
// to a script's own XML values. The reader walks the document's tree with its
// own stack: a document nested thousands of elements deep costs no native
// stack.
#pragma once

#include "vm/compiled/CompiledEntry.h"

namespace tolvane {
class MethodEnv;
class String;
class TextFieldObject;
}  // namespace tolvane

namespace tolvane::aot::api {

// The document of the field's characters from begin to end (the runs
// getTextRuns gives for those indexes). TypeError 1009 when the natives answer
// null, 1034 for a run that is not a TextRun.
::tolvane::String* writeRichTextXML(::tolvane::TextFieldObject* field, int32_t begin, int32_t end, MethodEnv* env);

// Replaces the range begin..end (either order) with the runs of a document,
// each with its own format, one after the other. A document whose root has
// no version "1" raises Error 2138; a parse error of the XML class, or an
// attribute TextFormat does not have, raises after the runs before it went
// in; so does a run whose text holds elements (2138: this format writes
// none). A document without any "textformat" element deletes the range.
// pasting: maxChars is applied (a run is cut to the room left; without room
// the reading stops) and the caret follows each inserted run.
void readRichTextXML(::tolvane::TextFieldObject* field, int32_t begin, int32_t end, ::tolvane::String* richText,
                     bool pasting, MethodEnv* env);

// The error a document without version "1" raises.
constexpr int32_t kRichTextXMLParseError = 2138;

}  // namespace tolvane::aot::api
