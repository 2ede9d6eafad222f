// The core player's classic target paths: the text path of a timeline
// (slash and dot forms, cached per timeline), the rewriting of a path text
// into slash form, timelines found by path and frames by reference.
#include "player/core/CorePlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/model/VariableIterator.h"
#include "player/display/node/SObject.h"
#include "player/foundation/text/ZinthString.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/SystemAlloc.h"

#include <strings.h>

#include <cstdlib>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* textOf(const ZinthString& z)
{
    return z.buffer() ? z.buffer() : "";
}

void appendLevelName(ZinthString& out, int32_t level)
{
    if (level == ClassicPlayer::kGlobalsHolderDepth) {
        out.append("_global");
        return;
    }
    out.append("_level");
    out.appendInt(level, 10);
}

char* newCopy(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(Krgc::systemAlloc(length + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

}  // namespace

bool CoreClassicPart::buildTargetPath(ZinthString& out, ScriptThread* timeline, char separator, bool uncached)
{
    out.clear();
    if (!timeline)
        return false;
    const int slot = separator == '.' ? 1 : 0;
    SObject* root = timeline->rootNode();
    if (!root) {
        const int32_t level = timelineDepth(timeline);
        if (separator == '/' && level == 0)
            out.append("/");
        else
            appendLevelName(out, level);
        return out.length() > 0;
    }
    if (!uncached) {
        auto cached = m_targetPaths.find(timeline);
        if (cached != m_targetPaths.end() && cached->second[slot]) {
            out.append(cached->second[slot]);
            return out.length() > 0;
        }
    }
    // The chain from the timeline's node upward, innermost first. It ends
    // before the first node that is no named clip of the path: a level's
    // root (the node directly under the stage's root, or one without a
    // parent), a movie's own root (type 98), a node without a character, or
    // in uncached mode a node kept out of paths. The stage's root is told
    // from a movie's root, which shares its type, by having no parent: a
    // clip placed on a movie's main timeline has that movie's root as its
    // parent and still belongs to the path.
    auto isStageRoot = [&](SObject* n) {
        return n && !n->parent.value() && nodeCharacterType(n) == kCharacterPlayerRoot;
    };
    std::vector<SObject*> chain;
    SObject* node = root;
    SObject* stop = nullptr;
    while (node) {
        SObject* parent = node->parent.value();
        if (!parent || isStageRoot(parent) || !node->character || nodeCharacterType(node) == kCharacterPlayerRoot ||
            (uncached && (node->flags & 0x80))) {
            stop = node;
            break;
        }
        chain.push_back(node);
        if (static_cast<int>(chain.size()) == kMaxPathNodes)
            break;
        node = parent;
    }
    if (stop) {
        // A level's root: its depth is the level number.
        SObject* parent = stop->parent.value();
        if ((!parent || isStageRoot(parent)) && (stop->depth != 0 || separator == '.'))
            appendLevelName(out, stop->depth);
    }
    if (!chain.empty()) {
        if (out.length() == 0 && separator == '.')
            out.append("_root");
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            out.appendChar(separator);
            const ScriptAtom name = (*it)->name.atom();
            if (name.isStringType()) {
                char* text = name.toNewCString();
                out.append(text);
                Krgc::systemFree(text);
            } else {
                out.append("?");
            }
        }
    }
    if (out.length() == 0)
        out.append(separator == '.' ? "_root" : "/");
    if (!uncached) {
        auto& paths = m_targetPaths[timeline];
        Krgc::systemFree(paths[slot]);
        paths[slot] = newCopy(textOf(out), static_cast<size_t>(out.length()));
    }
    return true;
}

char* CoreClassicAnswers::buildTargetPath(ScriptThread* timeline, char separator)
{
    ZinthString path;
    if (!buildTargetPath(path, timeline, separator, false))
        return nullptr;
    return newCopy(textOf(path), static_cast<size_t>(path.length()));
}

void CoreClassicPart::dropCachedTargetPaths(ScriptThread* timeline)
{
    auto found = m_targetPaths.find(timeline);
    if (found == m_targetPaths.end())
        return;
    Krgc::systemFree(found->second[0]);
    Krgc::systemFree(found->second[1]);
    m_targetPaths.erase(found);
}

char* CoreClassicPart::normalizeTargetPath(SObject* node, const char* text, bool allowRoot)
{
    // The segments of the node's own slash path come first.
    std::vector<std::string> segments;
    std::string level;
    if (node && node->thread.value()) {
        ZinthString start;
        buildTargetPath(start, node->thread.value(), '/', true);
        std::string path = textOf(start);
        if (path.rfind("_level", 0) == 0 || path.rfind("_global", 0) == 0) {
            const size_t slash = path.find('/');
            level = path.substr(0, slash);
            path = slash == std::string::npos ? std::string() : path.substr(slash);
        }
        size_t at = 0;
        while (at < path.size()) {
            const size_t next = path.find('/', at);
            const std::string segment = path.substr(at, next == std::string::npos ? std::string::npos : next - at);
            if (!segment.empty())
                segments.push_back(segment);
            if (next == std::string::npos)
                break;
            at = next + 1;
        }
    }
    const char* p = text ? text : "";
    std::string rest;
    while (*p) {
        if (*p == ':') {
            rest = p;
            break;
        }
        std::string name;
        if (p[0] == '.' && p[1] == '.') {
            name = "..";
            p += 2;
        } else if (*p == '/' || *p == '.') {
            if (*p == '/' && p == text) {
                segments.clear();
                level.clear();
            }
            ++p;
            continue;
        } else {
            const char* end = p;
            while (*end && *end != '/' && *end != '.' && *end != ':')
                ++end;
            name.assign(p, end);
            p = end;
        }
        if (name == ".." || name == "_parent") {
            if (!segments.empty())
                segments.pop_back();
        } else if (allowRoot && name == "_root") {
            segments.clear();
        } else if (name.rfind("_level", 0) == 0 && name.size() > 6 &&
                   std::strspn(name.c_str() + 6, "0123456789") == name.size() - 6) {
            segments.clear();
            level = name;
        } else {
            if (static_cast<int>(name.size()) > kMaxPathNameLength)
                name.resize(kMaxPathNameLength);
            if (static_cast<int>(segments.size()) < kMaxPathSegments)
                segments.push_back(name);
        }
    }
    // The result grows as it needs: no fixed buffer.
    ZinthString out;
    out.append(level.c_str());
    for (const std::string& segment : segments) {
        out.appendChar('/');
        out.append(segment.c_str());
    }
    if (out.length() == 0)
        out.append("/");
    out.append(rest.c_str());
    return newCopy(textOf(out), static_cast<size_t>(out.length()));
}

namespace {

// Whether the path text begins with the root of its level: "/" or a first
// segment "_root" (any case); rest receives what follows that root.
bool startsAtLevelRoot(const char* path, const char** rest)
{
    if (path[0] == '/') {
        *rest = path + 1;
        return true;
    }
    if (strncasecmp(path, "_root", 5) == 0 && (path[5] == 0 || path[5] == '.' || path[5] == '/' || path[5] == ':')) {
        *rest = path[5] == 0 ? path + 5 : path + 6;
        return true;
    }
    return false;
}

}  // namespace

namespace {

// The timeline of the root of the timeline's level: the node directly under
// the stage's root (a node of the stage-or-movie-root type without a parent
// of its own); null without a root node.
ScriptThread* levelRootTimelineOf(ScriptThread* timeline)
{
    SObject* node = timeline ? timeline->rootNode() : nullptr;
    if (!node)
        return nullptr;
    // Up to the node directly under the stage's root (which has no parent of
    // its own): that node is the level's root.
    for (int steps = 0; steps < 1 << 16; ++steps) {
        SObject* parent = node->parent.value();
        if (!parent || (!parent->parent.value() && parent->kind == ClassicPlayer::kCharacterPlayerRoot))
            break;
        node = parent;
    }
    return node->thread.value();
}

}  // namespace

ScriptThread* CoreSwfAnswers::findTimelineByPath(ScriptThread* start, const char* path, SecurityContext*)
{
    if (!path || !*path)
        return nullptr;
    if (!start)
        start = rootTimeline();
    if (!start)
        return nullptr;
    // A path from the root ("/board", "_root.board") starts at the start's
    // _root: the root of its own level, or a clip on the way up that locks
    // itself as its movie's root (_lockroot, from SWF 7 content on, unless
    // the player's override is set); the general walk would climb past it
    // to the stage's root, under which no clip is named.
    const char* rest = nullptr;
    if (startsAtLevelRoot(path, &rest)) {
        ScriptThread* level = lockedRootTimelineOf(start);
        if (!level)
            level = levelRootTimelineOf(start);
        if (level) {
            if (!*rest)
                return level;
            start = level;
            path = rest;
        }
    }
    ScriptObject* from = ensureTimelineScriptObject(start);
    ScriptObject* found = from ? resolvePath(from, path, 0, start) : nullptr;
    return found ? found->getTimeline() : nullptr;
}

ScriptThread* CoreClassicPart::resolveTargetPath(ScriptThread* start, const char* path, SecurityContext* context)
{
    ScriptThread* found = findTimelineByPath(start, path, context);
    if (!found)
        return nullptr;
    ScriptObject* object = timelineScriptObject(found);
    if (object && !passesSameDomainTest(object, ScriptObject::kAccessVariable))
        return nullptr;
    return found;
}

ScriptThread* CoreClassicPart::resolveFrame(ScriptThread* timeline, const char* text, int32_t* frame)
{
    if (!timeline)
        timeline = rootTimeline();
    if (!timeline || !text)
        return nullptr;
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    if (end != text && *end == 0) {
        // In double precision: NaN, frames before the first and numbers
        // past the 32-bit range have no integer to stand for.
        if (!(number >= 1))
            return nullptr;
        const double index = std::trunc(number) - 1;
        *frame = index >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(index);
        return timeline;
    }
    // A target and a frame label (or a label alone), named by the found
    // timeline's FrameLabel tags; the target passed the access check.
    const char* rest = nullptr;
    ScriptThread* found = splitTargetAndRest(text, timeline, &rest);
    if (!found || !rest || !*rest)
        return nullptr;
    const int32_t index = found->findFrameLabel(rest, 0, rootMovieMatchesNamesExactly());
    if (index < 0)
        return nullptr;
    *frame = index;
    return found;
}

void CoreSwfAnswers::removeExternalCallbacks(ScriptThread* timeline)
{
    // The timeline is going: its cached paths go with it (the callback
    // registry drops its own entries).
    dropCachedTargetPaths(timeline);
}

void CoreClassicPart::releaseTimelineTree(SObject* node)
{
    if (!node)
        return;
    // Depth first without recursion: children before their parent.
    std::vector<std::pair<SObject*, bool>> work{{node, false}};
    while (!work.empty()) {
        auto [current, expanded] = work.back();
        if (!expanded) {
            work.back().second = true;
            for (SObject* child = current->firstChild.value(); child; child = child->nextSibling.value())
                work.push_back({child, false});
            continue;
        }
        work.pop_back();
        ScriptThread* timeline = current->thread.value();
        if (!timeline)
            continue;
        if (ScriptObject* object = timelineScriptObject(timeline)) {
            VariableIterator variables(object, false);
            while (ScriptVariable* record = variables.next())
                object->setRecordValue(&record->m_value, ScriptAtom::undefined());
        }
        dropCachedTargetPaths(timeline);
    }
}

// ---- Variables by path

ScriptThread* CoreClassicPart::splitTargetAndRest(const char* text, ScriptThread* start, const char** rest)
{
    if (!start)
        start = rootTimeline();
    if (!text) {
        *rest = "";
        return start;
    }
    const char* colon = std::strrchr(text, ':');
    if (!colon) {
        *rest = text;
        return start;
    }
    *rest = colon + 1;
    if (colon == text)
        return start;
    const std::string target(text, colon);
    return resolveTargetPath(start, target.c_str(), nullptr);
}

char* CoreClassicPart::absoluteVariablePath(const char* text, ScriptThread* start)
{
    if (!text)
        text = "";
    if (std::strchr(text, ':')) {
        const char* rest = nullptr;
        if (ScriptThread* target = splitTargetAndRest(text, start, &rest))
            return variablePathOf(target, rest);
    }
    if (!start)
        start = rootTimeline();
    return normalizeTargetPath(start ? start->rootNode() : nullptr, text, true);
}

ScriptThread* CoreClassicPart::targetPathForVariable(const char* text, ScriptThread* timeline, const char** name)
{
    if (!text)
        text = "";
    if (std::strchr(text, ':'))
        return splitTargetAndRest(text, timeline, name);
    // The last '.' (or '/') ends the target: "a.b.v" is v of a.b.
    const char* dot = std::strrchr(text, '.');
    const char* slash = std::strrchr(text, '/');
    const char* split = dot && (!slash || dot > slash) ? dot : slash;
    *name = split ? split + 1 : text;
    if (!split)
        return timeline ? timeline : rootTimeline();
    if (split == text)
        return resolveTargetPath(timeline, *split == '/' ? "/" : "_root", nullptr);
    const std::string target(text, split);
    return resolveTargetPath(timeline, target.c_str(), nullptr);
}

char* CoreClassicPart::variablePathOf(ScriptThread* timeline, const char* text)
{
    ZinthString target;
    buildTargetPath(target, timeline, '/', false);
    ZinthString full;
    const char* path = textOf(target);
    if (path[0] == '/')
        full.append("_level0");
    full.append(path);
    full.appendChar(':');
    full.append(text ? text : "");
    return newCopy(textOf(full), static_cast<size_t>(full.length()));
}

char* CoreClassicPart::absoluteVariablePathOfAtom(ScriptAtom value, ScriptThread* start)
{
    char* text = atomToNewCString(value);
    char* path = absoluteVariablePath(text, start);
    Krgc::systemFree(text);
    return path;
}

bool CoreClassicPart::resolveVariablePath(ScriptThread* scope, ScriptAtom name, ScriptAtom* value, ScriptObject** holder)
{
    *value = ScriptAtom::undefined();
    if (holder)
        *holder = nullptr;
    char* text = atomToNewCString(name);
    std::string path(text);
    Krgc::systemFree(text);
    if (!hasRunningActionContext() && path.find('/') != std::string::npos && path.find('.') == std::string::npos &&
        path.find(':') == std::string::npos) {
        ScriptThread* found = resolveTargetPath(scope, path.c_str(), nullptr);
        ScriptObject* object = found ? ensureTimelineScriptObject(found) : nullptr;
        if (!object)
            return false;
        *value = ScriptAtom::ofPointer(object, ScriptAtom::kObject);
        return true;
    }
    std::string target;
    ScriptAtom variable = name;
    // The last ':' (or, outside older content, '.') ends the path part.
    const bool legacy = hasRunningActionContext() && runningActionContextIsLegacy();
    const size_t separator = path.find_last_of(legacy ? ":" : ":.");
    if (separator != std::string::npos && separator > 0 && path[separator - 1] != '.') {
        target = path.substr(0, separator);
        variable = internName(path.c_str() + separator + 1);
    }
    ScriptObject* scopes[kMaxScopes + 1] = {};
    const int count = buildScopeList(scope, scopes);
    ScriptObject* global = getGlobalObject(false);
    const bool exact = rootMovieMatchesNamesExactly();
    for (int i = 0; i < count; ++i) {
        ScriptObject* object = scopes[i];
        if (!object || object == global)
            continue;
        if (!target.empty()) {
            object = resolvePath(object, target.c_str(), kPathNoColon, object->getTimeline());
            if (!object)
                continue;
        }
        const bool found = exact ? getMemberWithPrototypes(object, variable, value, nullptr)
                                 : getMember(object, variable, value, false);
        if (found) {
            if (holder)
                *holder = object;
            return true;
        }
    }
    return false;
}

ScriptAtom CoreClassicPart::getVariableByName(ScriptThread* timeline, ScriptAtom name)
{
    ScriptAtom value = ScriptAtom::undefined();
    resolveVariablePath(timeline, name, &value, nullptr);
    return value;
}

ScriptAtom CoreClassicPart::getVariableByCString(ScriptThread* timeline, const char* name)
{
    return getVariableByName(timeline, internName(name ? name : ""));
}

void CoreClassicPart::refreshBoundTextFields(ScriptObject* holder, ScriptAtom value, ScriptAtom name)
{
    ScriptThread* timeline = holder ? holder->getTimeline() : nullptr;
    if (!timeline || value.isObject() || !hasBoundTextFields())
        return;
    ZinthString target;
    buildTargetPath(target, timeline, '/', false);
    char* variable = atomToNewCString(name);
    ZinthString text;
    if (textOf(target)[0] == '/')
        text.append("_level0");
    text.append(textOf(target));
    text.appendChar(':');
    text.append(variable);
    Krgc::systemFree(variable);
    markBoundTextFieldChanged(textOf(text));
}

ScriptThread* CoreClassicPart::rootTimelineOf(ScriptObject* object, bool lockRootOverride)
{
    ScriptThread* timeline = object ? object->getTimeline() : nullptr;
    SObject* node = timeline ? timeline->rootNode() : nullptr;
    if (!node)
        return timeline;
    // Up to the level root (its parent is the player root); a locked root
    // stops the climb unless the override is set.
    while (SObject* parent = node->parent.value()) {
        if (nodeCharacterType(parent) == kCharacterPlayerRoot)
            break;
        if (!lockRootOverride && nodeIsLockedRoot(node))
            break;
        node = parent;
    }
    return node->thread.value() ? node->thread.value() : timeline;
}

void CoreClassicPart::toClassicName(ScriptAtom* out, const uint16_t* text, int32_t length)
{
    if (!text || length <= 0) {
        *out = emptyName();
        return;
    }
    std::vector<uint16_t> units(text, text + length);
    units.push_back(0);
    *out = internString16(units.data());
}

void CoreClassicPart::setBoundVariable(ScriptObject* timelineObject, const char* name, const char* text)
{
    ScriptThread* timeline = timelineObject ? timelineObject->getTimeline() : nullptr;
    const int version = timeline ? timelineMovieVersion(timeline) : currentVersion();
    RCScriptAtom value;
    value.setCString(this, text ? text : "", version);
    setVariableByPath(timeline, name, value.atom());
}

bool CoreClassicAnswers::timelineHasMovieLink(ScriptThread* timeline)
{
    return timeline && timeline->m_movie.value();
}
