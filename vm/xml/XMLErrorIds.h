// The ids of the errors the XML subsystem raises (their texts are in the
// core's message table).
#pragma once

#include <cstdint>

namespace tolvane {

enum XMLErrorId : int32_t {
    kXMLOutOfMemory = 1000,
    kXMLStackOverflow = 1023,
    kXMLUnboundPrefix = 1083,
    kXMLBadQName = 1084,
    kXMLUnterminatedElement = 1085,
    kXMLAssignmentToIndexedXML = 1087,
    kXMLMarkupAfterRoot = 1088,
    kXMLAssignmentToLists = 1089,
    kXMLMalformedElement = 1090,
    kXMLUnterminatedCData = 1091,
    kXMLUnterminatedXMLDecl = 1092,
    kXMLUnterminatedDocTypeDecl = 1093,
    kXMLUnterminatedComment = 1094,
    kXMLUnterminatedAttribute = 1095,
    kXMLUnterminatedElementText = 1096,
    kXMLUnterminatedProcessingInstruction = 1097,
    kXMLDuplicateAttribute = 1104,
    kXMLInvalidName = 1117,
    kXMLIllegalCyclicalLoop = 1118,
};

}  // namespace tolvane
