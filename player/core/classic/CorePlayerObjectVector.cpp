// The player's kept object vector: a Vector.<Object> of the root movie's
// toplevel that the platform fills (setObjectVector) and reads back as a
// copy (copyObjectVector). The globals' flags word tells with bit 2 whether
// a player keeps a non-empty one. The vector is held by a counted reference
// in one of the player's collector roots, and dropped before the script core
// that made it goes.
#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/Toplevel.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <vector>

namespace {

// Appends the elements of from to to, in order (from, another vector, holds
// them while they are stored).
void appendElements(tolvane::ObjectVectorObject* to, tolvane::ObjectVectorObject* from)
{
    const uint32_t length = from->get_length();
    std::vector<tolvane::Atom> elements;
    elements.reserve(length);
    for (uint32_t i = 0; i < length; ++i)
        elements.push_back(from->getUintProperty(i));
    to->push(elements.data(), length);
}

}  // namespace

tolvane::ObjectVectorObject* CoreClassicPart::createObjectVector()
{
    if (tolvane::ObjectVectorObject* kept = m_keptObjects.vector.value())
        return kept;
    ScriptPlayer* root = rootMovie();
    tolvane::Toplevel* toplevel = root ? toplevelForMovie(root) : nullptr;
    if (!toplevel)
        return nullptr;
    m_keptObjects.vector = tolvane::VectorClass::of(toplevel)->newVector(toplevel->objectClass, 0);
    return m_keptObjects.vector.value();
}

void CoreClassicPart::setObjectVector(tolvane::ObjectVectorObject* vector)
{
    tolvane::ObjectVectorObject* kept = m_keptObjects.vector.value();
    const bool filled = vector && vector->get_length() != 0;
    // The kept vector given back already holds exactly its elements:
    // emptying it first would let go of the very elements to store.
    if (filled && vector == kept) {
        if (m_glob)
            m_glob->setFlag(CoreGlobals::kFlagObjectVectorKept, true);
        return;
    }
    if (!filled) {
        if (kept)
            kept->setLength(0);
        if (m_glob)
            m_glob->setFlag(CoreGlobals::kFlagObjectVectorKept, false);
        return;
    }
    kept = createObjectVector();
    if (!kept)
        return;
    kept->setLength(0);
    appendElements(kept, vector);
    if (m_glob)
        m_glob->setFlag(CoreGlobals::kFlagObjectVectorKept, true);
}

tolvane::ObjectVectorObject* CoreClassicPart::copyObjectVector()
{
    tolvane::ObjectVectorObject* kept = m_keptObjects.vector.value();
    if (!kept && (allowsDisplayState() & kAllowsObjectVector))
        kept = createObjectVector();
    if (!kept || kept->get_length() == 0)
        return nullptr;
    auto* copy = static_cast<tolvane::ObjectVectorObject*>(kept->newSameTypeVector(0));
    appendElements(copy, kept);
    return copy;
}

void CoreClassicPart::releaseKeptObjectVector()
{
    m_keptObjects.vector = nullptr;
}
