// The compiled members of File that name files: the class's constants and
// cached directories, the path model (normalised absolute paths, the path
// tests, resolution against a file and relative paths between files), the
// native path and the URL forms "file:", "app:" and "app-storage:", and the
// well-known directories. The path store and every file-system question are
// the natives' (FileObject, FileClass).
//
// Paths are worked on as UTF-16 text, as the script sees them: a redline is
// a count of its characters. The separator is the class's: '/' on this
// platform; the backslash form (drive letters, network hosts) is kept for a
// class set up with a backslash.
//
// An "app:" or "app-storage:" URL resolves inside its directory: a ".."
// that would climb above it stops at its root, and a symbolic link that
// leads out of it is refused (ArgumentError 2004).
#include "library/api/events/EventPattern.h"

#include "api/filesystem/FileObject.h"
#include "vm/core/Toplevel.h"
#include "vm/values/strings/StringUtf8Buffer.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/StringUtf16Buffer.h"
#include "vm/values/strings/UtfConversion.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::aot::api {

namespace {

using Text = std::u16string;

// Bits of a file's kind, joined with | and tested with &: an application file stored through
// storeFileInfo has 64 | 8 = 72. cinit publishes the same values to script, so a change here
// changes what script code compares against.
constexpr uint32_t kPermissionUpload = 1;
constexpr uint32_t kPermissionProgrammatic = 8;
constexpr uint32_t kPermissionLocalStore = 16;
constexpr uint32_t kPermissionTemp = 32;
constexpr uint32_t kPermissionAppResource = 64;
// Error ids. The class of the error comes from the call that raises it: in this code kInvalidParam
// goes out through throwArgumentErrorWithName, kInvalidCall through throwIllegal and kDoesNotExist
// through throwIOError.
constexpr int32_t kInvalidCall = 2037;
constexpr int32_t kNullPointer = 2007;
constexpr int32_t kInvalidParam = 2004;
constexpr int32_t kBadPathName = 3000;
constexpr int32_t kAccessDenied = 3001;
constexpr int32_t kDoesNotExist = 3003;

// Null and the empty String both come back as empty text, so a caller that must tell them apart,
// as set_nativePath and resolvePath do, has to test the pointer itself.
Text textOf(String* s)
{
    if (!s)
        return Text();
    StringUtf16Buffer units(s);
    return Text(reinterpret_cast<const char16_t*>(units.units()), static_cast<size_t>(units.length()));
}

// The length is passed along with the data, so the text needs no terminating zero.
String* stringOf(MethodEnv* env, const Text& text)
{
    return coreOf(env)->newStringFromUtf16(reinterpret_cast<const uint16_t*>(text.data()),
                                           static_cast<int32_t>(text.size()));
}

// The text a String made from the UTF-8 bytes would hold (a byte that starts
// no well-formed sequence stands for itself), decoded straight into UTF-16.
Text textOfUtf8(const std::string& utf8)
{
    // Two passes over the same bytes: the first has no output buffer and only measures, the second
    // fills a text of exactly that size. Both must get the same count and flag, or the measured
    // size would not fit the second pass.
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    // The decoder counts in int32_t, so a longer input is cut at INT32_MAX bytes instead of
    // turning into a negative count.
    const auto count = static_cast<int32_t>(std::min<size_t>(utf8.size(), INT32_MAX));
    const int32_t units = utf8ToUtf16(bytes, count, nullptr, 0, false);
    // Covers empty input (0 units) as well as a negative answer, which would become a huge size in
    // the cast below.
    if (units <= 0)
        return Text();
    Text text(static_cast<size_t>(units), u'\0');
    utf8ToUtf16(bytes, count, reinterpret_cast<uint16_t*>(text.data()), units, false);
    return text;
}

// Gives one part more than there are separators, empty parts included: "/a//b" becomes "", "a",
// "", "b", and an empty text becomes one empty part. relativePath counts on the leading empty part
// of an absolute path and removes the lone one of an empty path.
std::vector<Text> split(const Text& text, char16_t separator)
{
    std::vector<Text> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == Text::npos ? Text::npos : at - start));
        if (at == Text::npos)
            return parts;
        start = at + 1;
    }
}

// Only the text is lowered, so the prefix must be given in lower case; an upper-case letter in it
// could never match. Letters outside A to Z are compared as they are.
bool startsWithIgnoringAsciiCase(const Text& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<char16_t>(prefix[i]))
            return false;
    }
    return true;
}

// What pathIsURL matches: "file:", "app:" or "app-storage:" in any letter
// case at the start.
bool pathIsUrl(const Text& path)
{
    // "app:" does not cover "app-storage:", because the colon is part of the comparison; for the
    // same reason a plain name such as "application" is no URL.
    return startsWithIgnoringAsciiCase(path, "file:") || startsWithIgnoringAsciiCase(path, "app:") ||
           startsWithIgnoringAsciiCase(path, "app-storage:");
}

// The separator of the class (the '/' of this platform, unless a set-up
// stored another): the path members split, join and test with it, and a
// backslash selects the form with drive letters and network hosts.
char16_t separatorOf(::tolvane::FileClass* cls);
// Looks the File class up on each call. Code that already holds the class, such as resolveBelow,
// uses the other overload and skips the lookup.
char16_t separatorOf(MethodEnv* env);

// An empty path is relative in both forms. In the backslash form either slash at the start, or a
// colon anywhere, makes a path absolute: "C:\docs" and "/docs" are absolute, "docs\a" is relative.
bool isRelative(const Text& path, char16_t separator)
{
    if (separator == u'\\')
        return path.empty() || (path[0] != u'/' && path[0] != u'\\' && path.find(u':') == Text::npos);
    return path.empty() || path[0] != separator;
}

// Tests whole components, not just characters: "/a/b" is a prefix of "/a/b/c" but not of "/a/bc".
// The comparison is of plain text and respects letter case. Nothing is resolved here, so "/a/../b"
// counts as below "/a"; a caller that asks about real position must pass normalised paths.
bool hasPrefix(const Text& path, const Text& prefix, char16_t separator)
{
    if (path.size() < prefix.size())
        return false;
    if (path.size() == prefix.size())
        return path == prefix;
    if (path.compare(0, prefix.size(), prefix) != 0)
        return false;
    // A prefix that ends in the separator, such as the root "/", already includes the boundary, so
    // for "/a" the character after it is 'a' and not a separator. The index is in range because
    // the path is longer than the prefix at this point.
    return (!prefix.empty() && prefix.back() == separator) || path[prefix.size()] == separator;
}

using PathPart = std::u16string_view;

// Takes the parts of text between separators in order into kept: empty and
// "." parts are skipped, ".." drops the last kept one while more than floor
// are kept. The views point into text.
void keepParts(std::vector<PathPart>& kept, PathPart text, char16_t separator, size_t floor)
{
    // The loop runs while start <= size, so a trailing separator yields a last empty part, which
    // is skipped. The final round sets start to size + 1 and thereby ends the loop; this also
    // holds for an empty text.
    size_t start = 0;
    while (start <= text.size()) {
        size_t at = text.find(separator, start);
        if (at == PathPart::npos)
            at = text.size();
        const PathPart part = text.substr(start, at - start);
        start = at + 1;
        if (part.empty() || part == u".")
            continue;
        if (part == u"..") {
            // At the floor a ".." is swallowed rather than kept, so with a floor of 0 "/../a"
            // leaves just "a".
            if (kept.size() > floor)
                kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
}

// The same for whole components, each taken as one part.
void keepComponents(std::vector<PathPart>& kept, const std::vector<Text>& components, size_t floor)
{
    // The stored views point into the strings of components, so that vector has to outlive kept.
    // normalize meets this by joining the result before it returns.
    for (const Text& part : components) {
        if (part.empty() || part == u".")
            continue;
        if (part == u"..") {
            if (kept.size() > floor)
                kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
}

// The canonical absolute form of the path extended by the components; with
// keepDepth the components never climb above the path. In the backslash
// form a leading network host ("\\\\host\\") or drive ("C:") is kept in
// front, and a bare drive becomes its root.
Text normalize(const Text& given, const std::vector<Text>* components, bool keepDepth, char16_t separator)
{
    // Example with '/': "/a/./b/../c" leaves a, c. The components "..", "d" then drop c and add d,
    // giving "/a/d". With keepDepth the floor is the two parts of the path, so the ".." is ignored
    // and the result is "/a/c/d".
    const bool backslash = separator == u'\\';
    // Owns the rewritten copy that path, host, drive and kept may all view, so it must live in
    // this scope until the result is built.
    Text slashed;
    PathPart path = given;
    if (backslash && given.find(u'/') != Text::npos) {
        slashed = given;
        for (char16_t& c : slashed)
            if (c == u'/')
                c = u'\\';
        path = slashed;
    }
    PathPart host;
    PathPart drive;
    if (backslash) {
        // "\\host\..." (more than two parts, the first two empty, the third
        // not), else "C:\..." (more than one part, the first ending in ':').
        const size_t firstEnd = path.find(separator);
        // A network host is taken out of the path before the parts are gathered, so no ".." can
        // drop it: "\\srv\share\.." gives host "srv", no kept part, and "\\srv\" as the result. An
        // empty host ("\\\x") leaves the path as it was, and it ends up as "\x".
        if (path.size() > 2 && path[0] == separator && path[1] == separator) {
            const size_t hostEnd = path.find(separator, 2);
            const PathPart candidate = path.substr(2, hostEnd == PathPart::npos ? PathPart::npos : hostEnd - 2);
            if (!candidate.empty()) {
                host = candidate;
                path = hostEnd == PathPart::npos ? PathPart() : path.substr(hostEnd + 1);
            }
        } else if (firstEnd != PathPart::npos && firstEnd > 0 && path[firstEnd - 1] == u':') {
            // The drive is held apart for the same reason as the host: "C:\a\.." keeps no part but
            // still becomes "C:\".
            drive = path.substr(0, firstEnd);
            path = path.substr(firstEnd + 1);
        }
    }
    std::vector<PathPart> kept;
    kept.reserve(16);
    keepParts(kept, path, separator, 0);
    // The floor is taken after the path's own parts are in, so with keepDepth exactly those parts
    // are protected from the components; without it the components may climb up to the root.
    if (components)
        keepComponents(kept, *components, keepDepth ? kept.size() : 0);
    // Only a capacity: room for the leading and trailing separators, the host or drive, and a
    // separator for each part. A wrong sum would cost a reallocation, not a wrong result.
    size_t length = 4 + host.size() + drive.size();
    for (const PathPart& part : kept)
        length += part.size() + 1;
    Text result;
    result.reserve(length);
    const auto appendJoined = [&] {
        for (size_t i = 0; i < kept.size(); ++i) {
            if (i)
                result.push_back(separator);
            result.append(kept[i]);
        }
    };
    if (!backslash) {
        // The leading separator is added whatever was given, so "a" becomes "/a" and "" becomes
        // "/". A relative path is therefore silently made absolute, which is why set_nativePath
        // refuses one before it comes here.
        result.push_back(separator);
        appendJoined();
    } else if (!host.empty()) {
        result.append(u"\\\\").append(host).push_back(u'\\');
        appendJoined();
    } else if (!drive.empty()) {
        result.append(drive).push_back(u'\\');
        appendJoined();
    } else if (!kept.empty() && kept[0].find(u':') == PathPart::npos) {
        // No host and no drive: a path such as "\a\b" stays rooted with a single backslash.
        result.push_back(u'\\');
        appendJoined();
    } else if (kept.size() == 1 && kept[0].find(u':') != PathPart::npos && kept[0].find(u':') > 0) {
        // A bare "C:" has no separator, so it was not taken as a drive above and arrives here as
        // the one kept part; the backslash turns it into the root "C:\".
        appendJoined();
        result.push_back(u'\\');
    } else {
        // Reached when nothing was kept, or when the first part holds a colon and others follow:
        // "\C:\a" starts with a separator, keeps "C:" and "a", and comes out as "C:\a".
        appendJoined();
    }
    // The result is never empty. cachedPath relies on this, since it reads an empty slot as not
    // yet computed.
    return result.empty() ? Text(1, separator) : result;
}

// A null array gives no components, the same as an empty one. Elements need not be Strings, as
// each goes through atomToString.
std::vector<Text> componentsOf(ArrayObject* array, MethodEnv* env)
{
    std::vector<Text> out;
    if (!array)
        return out;
    AvmCore* core = coreOf(env);
    const uint32_t count = array->getLength();
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(textOf(core->atomToString(array->getUintProperty(i))));
    return out;
}

::tolvane::FileClass* fileClassOf(MethodEnv* env)
{
    return static_cast<::tolvane::FileClass*>(PlayerToplevel::of(env->toplevel())->resolveClassById(File::kClassIndex));
}

// Only the first character of the stored String counts, and '/' stands in while the slot is null
// or empty, so the path functions have a separator in any case.
char16_t separatorOf(::tolvane::FileClass* cls)
{
    String* separator = stringSlot(cls, File::staticSlot::_separator);
    return separator && separator->length() > 0 ? static_cast<char16_t>(separator->charCodeAt(static_cast<int32_t>(0))) : u'/';
}

char16_t separatorOf(MethodEnv* env)
{
    return separatorOf(fileClassOf(env));
}

// Does not return, so callers such as resolveBelow and schemeUrl carry on below it without a
// return of their own.
[[noreturn]] void throwIllegal(MethodEnv* env, int32_t id)
{
    ErrorClass::throwError(PlayerToplevel::of(env->toplevel())->resolveClassById(0), id);
}

// setFileInfo: a file of the application, storage or temporary kind
// without a redline is its own root.
void storeFileInfo(::tolvane::FileObject* file, String* path, uint32_t flags, uint32_t redline)
{
    // The redline is the length of the root at the front of the path. For "/data/app" it becomes
    // 9, and files resolved below inherit that 9, so their first nine characters still name the
    // root. A redline already set is left alone; otherwise each child would become its own root.
    if ((flags & (kPermissionAppResource | kPermissionLocalStore | kPermissionTemp)) && redline == 0)
        redline = path ? static_cast<uint32_t>(path->length()) : 0;
    // The programmatic bit is added whatever flags came in, so a call with flags 0 stores 8.
    file->setFileInfo(path, flags | kPermissionProgrammatic, redline);
}

// A new File of the class (looked up once by callers that make many).
::tolvane::FileObject* newFile(MethodEnv* env, ::tolvane::FileClass* cls)
{
    // Constructed without arguments, so the File has no path yet; the caller sets one through
    // storeFileInfo or returns the File as it is, as clone does.
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    return static_cast<::tolvane::FileObject*>(top->constructWithSignature(cls, ""));
}

::tolvane::FileObject* newFile(MethodEnv* env)
{
    return newFile(env, fileClassOf(env));
}

::tolvane::FileObject* fileWithInfo(MethodEnv* env, String* path, uint32_t flags, uint32_t redline)
{
    ::tolvane::FileObject* made = newFile(env);
    // The info is stored directly instead of passing the path to the constructor, because the
    // constructor goes through the path and URL setters, which would not take the given flags and
    // redline.
    storeFileInfo(made, path, flags, redline);
    return made;
}

// The stored path of a File as text (none: empty, with hasPath false).
Text storedPath(::tolvane::FileReferenceObject* file, bool* hasPath = nullptr)
{
    // Set for a null file too, so a caller can tell a File without a path from one whose path text
    // is empty.
    if (hasPath)
        *hasPath = file && file->hasPath();
    if (!file || !file->hasPath())
        return Text();
    // The native side holds UTF-8 bytes, while a redline counts UTF-16 units. The path must be
    // converted before it is cut at a redline, or a name with non-ASCII letters would be cut in
    // the wrong place.
    return textOfUtf8(file->nativePath());
}

// A cached directory path: computed when its slot is null or empty.
template <class Compute>
String* cachedPath(::tolvane::FileClass* self, uint32_t slotId, MethodEnv* env, Compute compute)
{
    // The normalised form is what gets cached. As normalize never gives an empty text, compute
    // runs again for a slot only if an earlier attempt failed before the store, or if the slot has
    // been emptied since.
    String* cached = stringSlot(self, slotId);
    if (cached && cached->length() > 0)
        return cached;
    String* computed = stringOf(env, normalize(textOf(compute()), nullptr, false, separatorOf(env)));
    storeSlot(self, slotId, computed->toAtom());
    return computed;
}

// The resolution of components below a file, as resolveComponents.
::tolvane::FileObject* resolveBelow(::tolvane::FileObject* base, const std::vector<Text>& components,
                                    ::tolvane::FileObject* target, bool keepDepth, MethodEnv* env,
                                    ::tolvane::FileClass* cls)
{
    ::tolvane::FileObject* result = target ? target : newFile(env, cls);
    // Path, redline and flags are all copied from the base before the result is written, so the
    // target may be the base itself.
    bool hasPath = false;
    const Text basePath = storedPath(base, &hasPath);
    if (!hasPath)
        throwIllegal(env, kInvalidCall);
    const char16_t separator = separatorOf(cls);
    Text resolved = normalize(basePath, &components, keepDepth, separator);
    // A redline of 0 means the base has no root to respect, and the components may lead anywhere
    // in the file system.
    uint32_t redline = base->getFileInfoValue();
    uint32_t flags = base->getSelectionFlags();
    const Text root = basePath.substr(0, redline);
    if (redline != 0 && !hasPrefix(resolved, root, separator)) {
        // Example: base "/data/app/x" with redline 9 and components "..", ".." resolves to
        // "/data", outside "/data/app". An application or storage file is put back to "/data/app"
        // and keeps its kind.
        if (flags & (kPermissionLocalStore | kPermissionAppResource)) {
            resolved = root;
        } else {
            // Any other kind, such as a temporary file, may leave its root, but then loses kind
            // and redline and goes on as a plain file. Keeping the redline would mark the first
            // characters of an unrelated path as its root.
            flags = kPermissionProgrammatic;
            redline = 0;
        }
    }
    storeFileInfo(result, stringOf(env, resolved), flags, redline);
    return result;
}

// The path relative to a file, with '/' between the components; none
// (false) for files of different kinds or not below it (without "..").
bool relativePath(::tolvane::FileObject* self, ::tolvane::FileReferenceObject* ref, bool useDotDot, MethodEnv* env,
                  Text* out)
{
    // self is the directory to start from, ref the file to reach. Only the storage and application
    // bits must agree; a difference in the upload or temporary bit does not matter.
    const uint32_t mine = self->getSelectionFlags();
    const uint32_t theirs = ref->getSelectionFlags();
    if (((mine ^ theirs) & kPermissionLocalStore) || ((mine ^ theirs) & kPermissionAppResource))
        return false;
    const char16_t separator = separatorOf(env);
    // An absolute path in the '/' form splits with an empty first part: "/a/b" gives "", "a", "b".
    // Two such paths therefore share at least one part, and the counts below include it.
    std::vector<Text> own = split(storedPath(self), separator);
    std::vector<Text> other = split(storedPath(ref), separator);
    // A File without a path gives one empty part. It is removed so that it does not match the
    // empty first part of an absolute path.
    if (own.size() == 1 && own[0].empty())
        own.clear();
    if (other.size() == 1 && other[0].empty())
        other.clear();
    if (!useDotDot && other.size() < own.size())
        return false;
    size_t common = 0;
    while (common < own.size() && common < other.size() && own[common] == other[common])
        ++common;
    // Without ".." the whole of self's path must be matched, which means ref is self or lies below
    // it.
    if (!useDotDot && common != own.size())
        return false;
    if (useDotDot) {
        // Nothing in common, as between "C:\a" and "D:\b" or when one side has no path: no chain
        // of ".." leads from one to the other.
        if (common < 1)
            return false;
        // Different network hosts, or different mounted volumes.
        if (separator == u'\\' && common < 3 && own.size() > 1 && own[0].empty() && own[1].empty())
            return false;
        // Three shared parts are needed here: the empty one, the mount directory and the volume's
        // name. "/Volumes/A/x" and "/Volumes/B/y" share only two, so there is no relative path
        // between them.
        if (separator != u'\\' && common < 3 && own.size() > 1 && own[0].empty() &&
            (own[1] == u"mnt" || own[1] == u"Volumes"))
            return false;
    }
    Text joined;
    // One ".." for each part of self that ref does not share. From "/a/b/c" to "/a/d" the shared
    // parts are "" and "a", b and c give "../..", and the result is "../../d".
    for (size_t i = common; i < own.size(); ++i) {
        if (!joined.empty())
            joined.push_back(u'/');
        joined += u"..";
    }
    for (size_t i = common; i < other.size(); ++i) {
        if (!joined.empty())
            joined.push_back(u'/');
        joined += other[i];
    }
    *out = joined;
    // Equal paths leave the text empty and still answer true. schemeUrl takes that as the
    // directory itself, and getRelativePath returns an empty String rather than null.
    return true;
}

// The parts of a URL by RFC 3986's expression: scheme, authority, path.
struct UrlParts {
    // splitUrl sets this for any input, even an empty one, since every part of the expression is
    // optional. Whether a text is usable as a URL has to be judged by its parts, as set_url does.
    bool matched = false;
    Text scheme;
    Text authority;
    Text path;
};

UrlParts splitUrl(const Text& url)
{
    UrlParts parts;
    size_t at = 0;
    const size_t colon = url.find(u':');
    const size_t stop = url.find_first_of(u"/?#");
    // A colon is the end of a scheme only if something stands before it and no '/', '?' or '#'
    // comes earlier: "/a:b" has no scheme and is all path.
    if (colon != Text::npos && colon > 0 && (stop == Text::npos || colon < stop)) {
        parts.scheme = url.substr(0, colon);
        at = colon + 1;
    }
    // compare would throw for a start beyond the end, but at is 0 or colon + 1 and so at most the
    // size; a text that ends in its colon simply does not match.
    if (url.compare(at, 2, u"//") == 0) {
        const size_t end = url.find_first_of(u"/?#", at + 2);
        parts.authority = url.substr(at + 2, end == Text::npos ? Text::npos : end - at - 2);
        at = end == Text::npos ? url.size() : end;
    }
    const size_t pathEnd = url.find_first_of(u"?#", at);
    parts.path = url.substr(at, pathEnd == Text::npos ? Text::npos : pathEnd - at);
    parts.matched = true;
    return parts;
}

// Used for the scheme alone, which may come in any letter case; the path of a URL keeps its case.
Text lowerAscii(Text text)
{
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// The URL of a file below a directory: the scheme, then "/" and each
// component escaped; the scheme and "/" alone for the directory itself.
String* schemeUrl(MethodEnv* env, ::tolvane::FileObject* self, ::tolvane::FileObject* directory, const char* scheme)
{
    // The file is asked for without "..", so one that does not lie below the directory, or is of
    // another kind, raises kInvalidCall instead of giving a URL that climbs.
    Text relative;
    if (!relativePath(directory, self, false, env, &relative))
        throwIllegal(env, kInvalidCall);
    Text url = textOfUtf8(scheme);
    bool added = false;
    // Splits on '/' and not on the class's separator, because relativePath joins with '/' in both
    // forms. The components are escaped one at a time so that the slashes between them stay:
    // "img/a b.png" under "app:" gives "app:/img/a%20b.png".
    for (const Text& component : split(relative, u'/')) {
        // split gives one empty part even for an empty text; without this exit the directory would
        // be handled as a component with an empty name.
        if (relative.empty())
            break;
        url.push_back(u'/');
        url += textOf(Toplevel::encodeURIComponent(self, stringOf(env, component)));
        added = true;
    }
    if (!added)
        url.push_back(u'/');
    return stringOf(env, url);
}

// A getter that answers what its native answers (the native makes the
// file's access check).
bool nativeAnswer(::tolvane::FileObject* self, MethodEnv* env, bool (::tolvane::FileObject::*native)())
{
    // Shared by the five plain yes-or-no getters, which differ only in the member pointer they
    // pass. The downloaded getter stays apart because it makes its access check itself.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return (self->*native)();
}

// A new File of the path a temporary-file native made: through the
// constructor, so it carries no kind and no redline.
::tolvane::FileObject* fileOfTemporary(::tolvane::FileClass* self, MethodEnv* env, String* (::tolvane::FileClass::*make)())
{
    String* path = (self->*make)();
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    return static_cast<::tolvane::FileObject*>(top->constructWithSignature(self, "S", path));
}

}  // namespace

// ---- The class

Atom File::cinit(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    AvmCore* core = coreOf(env);
    // 1. The constants.
    const struct {
        // Pairs of slot and value, all stored as unsigned numbers by the loop below. The next two
        // error ids are stored separately because they go in as signed ones.
        uint32_t slot;
        uint32_t value;
    } constants[] = {
        {staticSlot::kFilePermissionUpload, kPermissionUpload},
        {staticSlot::kFilePermissionProgrammatic, kPermissionProgrammatic},
        {staticSlot::kFilePermissionLocalStore, kPermissionLocalStore},
        {staticSlot::kFilePermissionTemp, kPermissionTemp},
        {staticSlot::kFilePermissionAppResource, kPermissionAppResource},
        {staticSlot::kInvalidCallError, static_cast<uint32_t>(kInvalidCall)},
        {staticSlot::kNullPointerError, static_cast<uint32_t>(kNullPointer)},
        {staticSlot::kInvalidParamError, static_cast<uint32_t>(kInvalidParam)},
        {staticSlot::kFileBadPathName, static_cast<uint32_t>(kBadPathName)},
    };
    for (const auto& constant : constants)
        storeSlot(self, constant.slot, atomOfUint(env, constant.value));
    storeSlot(self, staticSlot::kFileAccessDenied, atomOf(env, kAccessDenied));
    storeSlot(self, staticSlot::kFileDoesNotExist, atomOf(env, kDoesNotExist));
    // Makes the first get_applicationStorageDirectory create the directory; that getter then
    // clears the flag.
    storeSlot(self, staticSlot::ensureappStorageDir, kTrueAtom);
    // 2. The character set, the separator and the line ending.
    storeSlot(self, staticSlot::_systemCharset, self->initSystemCharset()->toAtom());
    // Asked for once and used twice: the stored separator and the line ending chosen from it have
    // to agree.
    String* separator = self->initSeparator();
    storeSlot(self, staticSlot::_separator, separator->toAtom());
    // A backslash selects "\r\n", anything else "\n".
    const bool backslash = textOf(separator) == u"\\";
    storeSlot(self, staticSlot::_lineEnding, core->internConstantCString(backslash ? "\r\n" : "\n")->toAtom());
    // 3-8. The expressions and the parent component.
    ClassClosure* regExp = env->toplevel()->regExpClass();
    const auto expression = [&](const char* source, const char* flags) {
        // Three atoms but a count of 2: the first is the class itself and is not counted as an
        // argument.
        Atom argv[] = {regExp->toAtom(), core->newStringFromUtf8CString(source)->toAtom(),
                       core->newStringFromUtf8CString(flags)->toAtom()};
        return regExp->construct(2, argv);
    };
    // The x flag makes the spaces in the pattern meaningless and i ignores letter case. pathIsUrl
    // is the compiled form of this test, so the two have to change together.
    storeSlot(self, staticSlot::pathIsURL, expression("^ (file | app | app-storage ) : ", "xi"));
    ArrayObject* parent = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray();
    const Atom dotDot = core->internConstantCString("..")->toAtom();
    parent->push(&dotDot, 1);
    // Holds the single component ".."; get_parent resolves it to find the directory above a file.
    storeSlot(self, staticSlot::parentComps, parent->toAtom());
    // Null marks these paths as not yet computed, so each is worked out by cachedPath when first
    // asked for and not while the class is set up.
    for (uint32_t slot : {staticSlot::m_userDirectoryPath, staticSlot::m_documentsDirectoryPath,
                          staticSlot::m_desktopDirectoryPath, staticSlot::m_appDataDirectoryPath,
                          staticSlot::m_appStorageDirectoryPath, staticSlot::m_appResourceDirectoryPath})
        storeSlot(self, slot, kNullStringAtom);
    // splitUrl follows the same grammar by hand. In this pattern group 2 is the scheme, group 4
    // the authority and group 5 the path.
    storeSlot(self, staticSlot::uriParts,
              expression("^ (([^:\\/?#]+):)? (\\/\\/([^\\/?#]*))? ([^?#]*) (\\?([^#]*))? (\\#(.*))? $", "xi"));
    storeSlot(self, staticSlot::fileUrlLocalhostPrefix, expression("^ file:\\/\\/localhost\\/ ", "xi"));
    storeSlot(self, staticSlot::m_allColons, expression(":", "g"));
    storeSlot(self, staticSlot::m_allSlashes, expression("\\/", "g"));
    // Escaped twice, once for C++ and once for the expression: the four backslashes are two in the
    // pattern, which match a single one in a path.
    storeSlot(self, staticSlot::m_allBackSlashes, expression("\\\\", "g"));
    return kUndefinedAtom;
}

String* File::get_separator(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, staticSlot::_separator);
}

String* File::get_lineEnding(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, staticSlot::_lineEnding);
}

String* File::get_systemCharset(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // There is no file to check here, hence the null. The check comes before the slot is read, so
    // a refusal gives nothing away.
    self->_checkAccessFor(nullptr);
    return stringSlot(self, staticSlot::_systemCharset);
}

String* File::get_userDirectoryPath(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The native is called from inside cachedPath and only when the slot holds nothing. The
    // documents, desktop and application directories work the same way, each with its own slot.
    return cachedPath(self, staticSlot::m_userDirectoryPath, env, [&] { return self->initUserDir(); });
}

String* File::get_documentsDirectoryPath(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return cachedPath(self, staticSlot::m_documentsDirectoryPath, env, [&] { return self->initDocumentsDir(); });
}

String* File::get_desktopDirectoryPath(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return cachedPath(self, staticSlot::m_desktopDirectoryPath, env, [&] { return self->initDesktopDir(); });
}

String* File::get_appResourceDirectoryPath(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return cachedPath(self, staticSlot::m_appResourceDirectoryPath, env, [&] { return self->initAppResourceDir(); });
}

String* File::get_appDataDirectoryPath(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return cachedPath(self, staticSlot::m_appDataDirectoryPath, env, [&] {
        // With root "/home/u", id "app" and publisher "P1" the path is "/home/u/app.P1". If the
        // root already ends in the separator, the doubled one disappears when cachedPath
        // normalises the result.
        Text path = textOf(self->initAppDataDirRoot());
        path.push_back(separatorOf(env));
        path += textOf(self->_getAppId());
        const Text publisher = textOf(self->_getPubId());
        // Without a publisher the name is the id alone, with no dot at its end.
        if (!publisher.empty()) {
            path.push_back(u'.');
            path += publisher;
        }
        return stringOf(env, path);
    });
}

String* File::get_appStorageDirectoryPath(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return cachedPath(self, staticSlot::m_appStorageDirectoryPath, env, [&] {
        // Built on the cached data directory, so "/home/u/app.P1" gives "/home/u/app.P1/Local
        // Store". The name is part of where stored files live: another name here would leave
        // existing ones behind. The getter is handed its own method environment, not this one's.
        Text path = textOf(get_appDataDirectoryPath(self, apiDirectEnv(staticMethod::get_appDataDirectoryPath)));
        path.push_back(separatorOf(env));
        path += u"Local Store";
        return stringOf(env, path);
    });
}

::tolvane::FileObject* File::get_applicationDirectory(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    String* path = get_appResourceDirectoryPath(self, apiDirectEnv(staticMethod::get_appResourceDirectoryPath));
    // A redline of 0 is replaced by the path's length in storeFileInfo, which makes the directory
    // the root of everything resolved from it.
    return fileWithInfo(env, path, kPermissionAppResource, 0);
}

::tolvane::FileObject* File::get_applicationStorageDirectory(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    String* path = get_appStorageDirectoryPath(self, apiDirectEnv(staticMethod::get_appStorageDirectoryPath));
    ::tolvane::FileObject* directory = fileWithInfo(env, path, kPermissionLocalStore, 0);
    // The flag is cleared only after createDirectory has returned, so a creation that throws is
    // tried again on the next call. get_url and set_url reach this getter too, so working with an
    // "app-storage:" URL can create the directory.
    if (booleanSlot(env, self, staticSlot::ensureappStorageDir)) {
        directory->createDirectory();
        storeSlot(self, staticSlot::ensureappStorageDir, kFalseAtom);
    }
    return directory;
}

::tolvane::FileObject* File::get_userDirectory(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Flags and redline of 0 give a plain file without a root, so ".." may lead out of the user
    // directory. The documents and desktop directories are made the same way.
    return fileWithInfo(env, get_userDirectoryPath(self, apiDirectEnv(staticMethod::get_userDirectoryPath)), 0, 0);
}

::tolvane::FileObject* File::get_documentsDirectory(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return fileWithInfo(env, get_documentsDirectoryPath(self, apiDirectEnv(staticMethod::get_documentsDirectoryPath)),
                        0, 0);
}

::tolvane::FileObject* File::get_desktopDirectory(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return fileWithInfo(env, get_desktopDirectoryPath(self, apiDirectEnv(staticMethod::get_desktopDirectoryPath)), 0,
                        0);
}

bool File::pathIsRelative(::tolvane::FileClass* self, String* path, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A null path is read as empty and so counts as relative.
    return isRelative(textOf(path), separatorOf(env));
}

Atom File::pathHasPrefix(::tolvane::FileClass* self, String* path, String* prefix, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return hasPrefix(textOf(path), textOf(prefix), separatorOf(env)) ? kTrueAtom : kFalseAtom;
}

String* File::normalizePath(::tolvane::FileClass* self, String* path, ArrayObject* components, bool keepDepth,
                            MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const std::vector<Text> extra = componentsOf(components, env);
    // A relative path is not refused here but comes out absolute, since normalize puts the root in
    // front of it.
    return stringOf(env, normalize(textOf(path), components ? &extra : nullptr, keepDepth, separatorOf(env)));
}

::tolvane::FileObject* File::getFile(::tolvane::FileClass* self, String* path, uint32_t flags, uint32_t redline,
                                     MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The path is stored as given, without normalising, so the caller should pass one that is
    // absolute and normalised; a redline is compared with it character by character.
    return fileWithInfo(env, path, flags, redline);
}

// ---- The instance

Atom File::iinit(::tolvane::FileObject* self, String* path, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    FileReference::iinit(self, apiDirectEnv(FileReference::kIinit));
    // Without a path the File stays empty. Resolving from it raises kInvalidCall until a path or
    // URL is set.
    if (!path)
        return kUndefinedAtom;
    initProperty(env, self, pathIsUrl(textOf(path)) ? "url" : "nativePath", path->toAtom());
    return kUndefinedAtom;
}

void File::setFileInfo(::tolvane::FileObject* self, String* path, uint32_t flags, uint32_t redline, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeFileInfo(self, path, flags, redline);
}

String* File::get_nativePath(::tolvane::FileObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::FileClass* cls = fileClassOf(env);
    // The check must come before the path is read. This getter and canonicalize use the check for
    // paths, where most others here use the general one.
    cls->_checkPathAccessFor(self);
    return cls->_getNativePath(self);
}

void File::set_nativePath(::tolvane::FileObject* self, String* path, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    fileClassOf(env)->_checkAccessFor(nullptr);
    // Null and empty are told apart: null raises kNullPointer, an empty path kInvalidParam below.
    if (!path)
        env->toplevel()->throwArgumentErrorWithName(kNullPointer, nullptr);
    const Text text = textOf(path);
    // A zero byte would end the path early and name another file.
    const char16_t separator = separatorOf(env);
    if (text.empty() || isRelative(text, separator) || text.find(u'\0') != Text::npos)
        env->toplevel()->throwArgumentErrorWithName(kInvalidParam, nullptr);
    // Whatever kind and root the File had are dropped: a path set by hand is a plain file, even
    // when it names a place inside the application directory.
    self->setFileInfo(stringOf(env, normalize(text, nullptr, false, separator)), kPermissionProgrammatic, 0);
}

String* File::get_url(::tolvane::FileObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::FileClass* cls = fileClassOf(env);
    cls->_checkAccessFor(self);
    const uint32_t flags = self->getSelectionFlags();
    // The kind decides the scheme, not the place: a plain File inside the storage directory still
    // answers with a "file:" URL.
    if (flags & kPermissionLocalStore)
        return schemeUrl(env, self, get_applicationStorageDirectory(cls, apiDirectEnv(staticMethod::get_applicationStorageDirectory)),
                         "app-storage:");
    if (flags & kPermissionAppResource) {
        String* root = get_appResourceDirectoryPath(cls, apiDirectEnv(staticMethod::get_appResourceDirectoryPath));
        return schemeUrl(env, self, fileWithInfo(env, root, kPermissionAppResource, 0), "app:");
    }
    Text url = textOf(cls->urlFromPath(stringOf(env, storedPath(self))));
    if (url == u"file:")
        return stringOf(env, u"file:///");
    if (startsWithIgnoringAsciiCase(url, "file://localhost/"))
        url = u"file:///" + url.substr(std::strlen("file://localhost/"));
    return stringOf(env, url);
}

void File::set_url(::tolvane::FileObject* self, String* url, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Toplevel* top = env->toplevel();
    const UrlParts parts = splitUrl(textOf(url));
    // A null URL has already been split as an empty text, which gives an empty scheme, so null and
    // a text without a scheme end in the same error.
    if (!url || !parts.matched || parts.scheme.empty())
        top->throwArgumentErrorWithName(kInvalidParam, nullptr);
    const Text scheme = lowerAscii(parts.scheme);
    if (!parts.authority.empty() && parts.authority != u"localhost")
        top->throwArgumentErrorWithName(kInvalidParam, nullptr);
    // The path has to start at the root of its scheme: "app:/img" is accepted, "app:img" is not.
    if (parts.path.empty() || parts.path[0] != u'/')
        top->throwArgumentErrorWithName(kInvalidParam, nullptr);
    ::tolvane::FileClass* cls = fileClassOf(env);
    if (scheme == u"file") {
        // Put together again from the path alone, so host, query and fragment do not reach the
        // native. set_nativePath then applies its own checks for access, relative paths and zero
        // characters to the decoded result.
        String* path = cls->pathFromUrl(stringOf(env, u"file://" + parts.path));
        set_nativePath(self, path, apiDirectEnv(method::set_nativePath));
        return;
    }
    ::tolvane::FileObject* directory = nullptr;
    if (scheme == u"app-storage")
        directory = get_applicationStorageDirectory(cls, apiDirectEnv(staticMethod::get_applicationStorageDirectory));
    else if (scheme == u"app")
        directory = fileWithInfo(
            env, get_appResourceDirectoryPath(cls, apiDirectEnv(staticMethod::get_appResourceDirectoryPath)),
            kPermissionAppResource, 0);
    else
        top->throwArgumentErrorWithName(kInvalidParam, nullptr);
    // Decoded whole, so an encoded '/' separates too.
    const Text decoded = textOf(Toplevel::decodeURIComponent(self, stringOf(env, parts.path)));
    // Tested after decoding, because "%00" turns into a zero character only there.
    if (decoded.find(u'\0') != Text::npos)
        top->throwArgumentErrorWithName(kInvalidParam, nullptr);
    // The directory's own root bounds the resolution: a ".." above it is
    // dropped there; a symbolic link that leads out of it is refused, and
    // the File keeps what it had.
    ::tolvane::FileObject* candidate = newFile(env);
    // The first part of the split is empty, as the path starts with '/', and is skipped. With
    // keepDepth on, "/../../x" ends as x directly below the directory.
    resolveBelow(directory, split(decoded, u'/'), candidate, true, env, fileClassOf(env));
    if (!::tolvane::FileObject::pathStaysWithin(directory->nativePath(), candidate->nativePath()))
        top->throwArgumentErrorWithName(kInvalidParam, nullptr);
    // The redline carried over is the directory's length, so the File's root is the directory and
    // not the File itself.
    storeFileInfo(self, stringOf(env, storedPath(candidate)), candidate->getSelectionFlags(),
                  candidate->getFileInfoValue());
}

::tolvane::FileObject* File::resolvePath(::tolvane::FileObject* self, String* path, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!path)
        env->toplevel()->throwArgumentErrorWithName(kNullPointer, nullptr);
    const Text text = textOf(path);
    ::tolvane::FileClass* cls = fileClassOf(env);
    const char16_t separator = separatorOf(cls);
    // A relative path may hold ".." that climbs above self; how far it gets is decided by self's
    // redline in resolveBelow.
    if (isRelative(text, separator)) {
        // In the backslash form both slashes separate, so they are brought to '/' first, because
        // split knows a single separator.
        Text slashed = text;
        if (separator == u'\\')
            for (char16_t& c : slashed)
                if (c == u'\\')
                    c = u'/';
        return resolveBelow(self, split(slashed, u'/'), nullptr, false, env, cls);
    }
    // An absolute path has nothing to do with self: the new File takes neither its kind nor its
    // root, and the constructor's setter checks the path.
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    return static_cast<::tolvane::FileObject*>(top->constructWithSignature(cls, "S", path));
}

::tolvane::FileObject* File::resolveComponents(::tolvane::FileObject* self, ArrayObject* components,
                                               ::tolvane::FileObject* target, bool keepDepth, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // With null or empty components the result names the same place as self, in normalised form. A
    // target that is passed in is filled and returned instead of a new File.
    return resolveBelow(self, componentsOf(components, env), target, keepDepth, env, fileClassOf(env));
}

String* File::getRelativePath(::tolvane::FileObject* self, ::tolvane::FileReferenceObject* ref, bool useDotDot,
                              MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!ref)
        env->toplevel()->throwArgumentErrorWithName(kNullPointer, nullptr);
    ::tolvane::FileClass* cls = fileClassOf(env);
    // Both files are checked before their paths are compared, so a refusal for either comes before
    // any answer about the other.
    cls->_checkAccessFor(self);
    cls->_checkAccessFor(ref);
    Text relative;
    // Null means that no such path exists; an empty String means that both name the same place.
    if (!relativePath(self, ref, useDotDot, env, &relative))
        return nullptr;
    return stringOf(env, relative);
}

::tolvane::FileObject* File::get_parent(::tolvane::FileObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::FileClass* cls = fileClassOf(env);
    // For an application file at its root "/data/app" the ".." leads to "/data" and is put back,
    // so the paths compare equal below and the answer is null. A temporary file at its root does
    // get a parent, but one without the temporary kind.
    const std::vector<Text> up = componentsOf(objectSlot<ArrayObject>(cls, staticSlot::parentComps), env);
    ::tolvane::FileObject* parent = resolveBelow(self, up, nullptr, false, env, cls);
    // The root of the file system, or of a redline, has no parent.
    if (parent->nativePath() == self->nativePath())
        return nullptr;
    return parent;
}

void File::canonicalize(::tolvane::FileObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    fileClassOf(env)->_checkPathAccessFor(self);
    const char16_t separator = separatorOf(env);
    // The native's answer is normalised once more, so that the comparison with the root works on
    // the same form as the stored paths.
    const Text canonical = normalize(textOf(self->_getCanonicalPath()), nullptr, false, separator);
    uint32_t flags = self->getSelectionFlags();
    uint32_t redline = self->getFileInfoValue();
    // Links followed out of the root leave the file without its kind; the
    // root is the one the file had, so a link never widens it.
    if (redline != 0 && !hasPrefix(canonical, storedPath(self).substr(0, redline), separator)) {
        // Unlike resolveBelow, which puts application and storage files back to their root, this
        // keeps the place the links lead to and gives up the kind: a file below "/data/app" that
        // links to "/etc/x" becomes a plain file "/etc/x".
        flags = kPermissionProgrammatic;
        redline = 0;
    }
    self->_setFileInfo(stringOf(env, canonical), flags, redline);
}

::tolvane::FileObject* File::clone(::tolvane::FileObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    String* path = fileClassOf(env)->_getNativePathFor(self);
    // Without a path there is nothing to give a kind or root to, so the copy is simply an empty
    // File.
    if (!path || path->length() == 0)
        return newFile(env);
    // The redline is copied along with the flags, so the clone keeps the original root. With 0 an
    // application file would become its own root.
    return fileWithInfo(env, path, self->getSelectionFlags(), self->getFileInfoValue());
}

bool File::get_exists(::tolvane::FileObject* self, MethodEnv* env)
{
    return nativeAnswer(self, env, &::tolvane::FileObject::_exists);
}

bool File::get_isHidden(::tolvane::FileObject* self, MethodEnv* env)
{
    return nativeAnswer(self, env, &::tolvane::FileObject::_isHidden);
}

bool File::get_isDirectory(::tolvane::FileObject* self, MethodEnv* env)
{
    return nativeAnswer(self, env, &::tolvane::FileObject::_isDirectory);
}

bool File::get_isPackage(::tolvane::FileObject* self, MethodEnv* env)
{
    return nativeAnswer(self, env, &::tolvane::FileObject::_isPackage);
}

bool File::get_isSymbolicLink(::tolvane::FileObject* self, MethodEnv* env)
{
    return nativeAnswer(self, env, &::tolvane::FileObject::_isSymbolicLink);
}

bool File::get_downloaded(::tolvane::FileObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The access check is made here, before the native is asked; the setter below does the same.
    fileClassOf(env)->_checkAccessFor(self);
    return self->_getDownloadedStatus();
}

void File::set_downloaded(::tolvane::FileObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    fileClassOf(env)->_checkAccessFor(self);
    self->_setDownloadedStatus(value);
}

String* File::toString(::tolvane::FileObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return EventDispatcher::toString(self, apiDirectEnv(EventDispatcher::method::toString));
}

// ---- The operations compiled over natives

void File::cancel(::tolvane::FileObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->_cancel();
}

bool File::_isInApplicationStorageDirectory(::tolvane::FileObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Despite the name: whether the file lies in the application directory.
    ::tolvane::FileClass* cls = fileClassOf(env);
    String* root = get_appResourceDirectoryPath(cls, apiDirectEnv(staticMethod::get_appResourceDirectoryPath));
    // Goes by the path's text, not by the file's flags, so a plain File that points into the
    // application directory counts as well, and so does the directory itself.
    return hasPrefix(storedPath(self), textOf(root), separatorOf(env));
}

void File::openWithDefaultApplication(::tolvane::FileObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The order decides which error is seen: a file in the application directory gives
    // kBadPathName before access is even checked, and whether the file exists is asked only after
    // every refusal has been passed.
    if (_isInApplicationStorageDirectory(self, apiDirectEnv(method::_isInApplicationStorageDirectory)))
        throwIllegal(env, kBadPathName);
    fileClassOf(env)->_checkAccessFor(self);
    if (self->_isBlackListed())
        throwIllegal(env, kAccessDenied);
    // A missing file is an IOError, unlike the refusals above, which go through throwIllegal.
    if (!self->_exists())
        env->toplevel()->throwIOError(kDoesNotExist);
    self->_openWithDefaultApplication();
}

::tolvane::FileObject* File::createTempFile(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // self is the File class, which serves both as the receiver of the native and as the class
    // that is constructed; createTempDirectory differs only in the native it passes.
    return fileOfTemporary(self, env, &::tolvane::FileClass::_createTempFile);
}

::tolvane::FileObject* File::createTempDirectory(::tolvane::FileClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return fileOfTemporary(self, env, &::tolvane::FileClass::_createTempDirectory);
}

}  // namespace tolvane::aot::api
