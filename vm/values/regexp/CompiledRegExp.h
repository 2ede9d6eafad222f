// A compiled regular expression shared, counted, by the RegExp instances and
// the core's cache entries made from the same pattern. It owns the PCRE
// pattern, which is null when PCRE refused the source: such an expression
// never matches.
#pragma once

#include "vm/gc/RCObject.h"

namespace tolvane {

class PcrePattern;

class CompiledRegExp final : public Krgc::RCObject {
public:
    explicit CompiledRegExp(PcrePattern* pattern) : regex(pattern) {}
    ~CompiledRegExp() override;

    PcrePattern* regex;
};

}  // namespace tolvane
