// The character classes of XML names (XML 1.0, Appendix B) over UTF-16 code
// units: what may start a name and what may continue it.
#pragma once

#include <cstdint>

namespace tolvane {

// BaseChar or Ideographic.
bool isXMLLetter(uint32_t unit);
bool isXMLDigit(uint32_t unit);
bool isXMLCombiningChar(uint32_t unit);
bool isXMLExtender(uint32_t unit);

}  // namespace tolvane
