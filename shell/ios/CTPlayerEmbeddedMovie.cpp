// The movie the executable carries, served for the URL of the initial
// window's content.
#include "shell/ios/CTPlayer.h"

#include "host/found/Bundle.h"
#include "host/found/Paths.h"
#include "platform/files/CTFileManager.h"
#include "player/foundation/text/ZinthFileString.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/runtime/ApplicationPaths.h"

#include <cctype>

namespace {

// One span for the whole process, shared by each CTPlayer. It refers to the bytes without owning
// them, so the caller's storage must outlive every use.
std::span<const uint8_t> s_embeddedMovie;

// Compares byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which the bytes of non-ASCII UTF-8 text can be.
bool equalNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

void CTPlayer::setEmbeddedRootMovie(std::span<const uint8_t> movie)
{
    s_embeddedMovie = movie;
}

std::span<const uint8_t> CTPlayer::embeddedRootMovieBytes()
{
    return s_embeddedMovie;
}

// Answers the carried bytes only when the URL resolves to the same path as the descriptor's
// initial content. Every mismatch or missing piece gives null, and *size is written only on
// success.
const uint8_t* CTPlayer::embeddedRootMovie(const char* url, uint32_t* size) const
{
    // The length goes out through a 32-bit *size, so a longer movie is refused rather than cut.
    if (!url || !size || s_embeddedMovie.empty() || s_embeddedMovie.size() > UINT32_MAX)
        return nullptr;
    const std::string text = url;
    if (runtime::appSchemeOf(text, false) != runtime::AppScheme::App)
        return nullptr;
    std::string current;
    {
        CTFileManager files;
        ZinthFileString directory;
        if (!files.getCurrentDirectory(directory))
            return nullptr;
        current = directory.utf8();
    }
    CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();
    std::shared_ptr<host::Bundle> bundle = host::Bundle::main();
    if (!descriptor || !bundle)
        return nullptr;
    // The empty test below must come before content.front(), which is undefined on an empty
    // string.
    const std::string content = descriptor->initialWindowContent();
    if (content.empty())
        return nullptr;
    // The content against the current directory; the URL's path against the
    // bundle (never above it).
    const std::string contentPath =
        host::Paths::standardizePath(content.front() == '/' ? content : host::Paths::appendingPathComponent(current, content));
    const std::optional<std::string> requested = runtime::appUrlToPath(text, bundle->path(), std::string());
    // Both sides are standardized before the comparison, so two spellings of one path can match.
    if (!requested || !equalNoCase(host::Paths::standardizePath(*requested), contentPath))
        return nullptr;
    *size = static_cast<uint32_t>(s_embeddedMovie.size());
    return s_embeddedMovie.data();
}
