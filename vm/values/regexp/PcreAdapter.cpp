#include "vm/values/regexp/PcreAdapter.h"

#include <pcre.h>

#include <climits>

namespace tolvane {

namespace {

int pcreOptions(int options)
{
    int result = 0;
    if (options & PcrePattern::kCaseless)
        result |= PCRE_CASELESS;
    if (options & PcrePattern::kMultiline)
        result |= PCRE_MULTILINE;
    if (options & PcrePattern::kDotAll)
        result |= PCRE_DOTALL;
    if (options & PcrePattern::kExtended)
        result |= PCRE_EXTENDED;
    if (options & PcrePattern::kUtf8)
        result |= PCRE_UTF8 | PCRE_NO_UTF8_CHECK;
    return result;
}

}  // namespace

PcrePattern* PcrePattern::compile(const char* pattern, int options, const char** error, int* errorOffset)
{
    const char* message = nullptr;
    int offset = 0;
    pcre* code = pcre_compile(pattern, pcreOptions(options) & ~PCRE_NO_UTF8_CHECK, &message, &offset, nullptr);
    if (error)
        *error = message;
    if (errorOffset)
        *errorOffset = offset;
    if (!code)
        return nullptr;
    int captures = 0;
    if (pcre_fullinfo(code, nullptr, PCRE_INFO_CAPTURECOUNT, &captures) != 0) {
        pcre_free(code);
        return nullptr;
    }
    const char* studyError = nullptr;
    pcre_extra* extra = pcre_study(code, 0, &studyError);
    if (!extra) {
        extra = static_cast<pcre_extra*>(pcre_malloc(sizeof(pcre_extra)));
        if (!extra) {
            pcre_free(code);
            return nullptr;
        }
        *extra = pcre_extra{};
    }
    extra->flags |= PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    extra->match_limit_recursion = kRecursionLimit;
    return new PcrePattern(code, extra, captures);
}

PcrePattern::PcrePattern(void* code, void* extra, int captureCount)
    : m_code(code)
    , m_extra(extra)
    , m_captureCount(captureCount)
{
}

PcrePattern::~PcrePattern()
{
    pcre_free_study(static_cast<pcre_extra*>(m_extra));
    pcre_free(m_code);
}

int PcrePattern::exec(const char* subject, size_t length, size_t start, std::vector<int>& offsets) const
{
    if (length > INT_MAX || start > length)
        return PCRE_ERROR_BADOFFSET;
    // PCRE uses the last third of the vector as scratch space.
    offsets.assign(static_cast<size_t>(m_captureCount + 1) * 3, -1);
    const int result = pcre_exec(static_cast<const pcre*>(m_code), static_cast<const pcre_extra*>(m_extra), subject,
                                 static_cast<int>(length), static_cast<int>(start), 0, offsets.data(),
                                 static_cast<int>(offsets.size()));
    offsets.resize(static_cast<size_t>(m_captureCount + 1) * 2);
    // A result of 0 would mean the vector was too small, which its size rules out.
    return result;
}

}  // namespace tolvane
