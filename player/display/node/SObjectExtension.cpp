#include "player/display/node/SObjectExtension.h"

#include <new>

SObjectExtension::SObjectExtension() = default;

SObjectExtension::~SObjectExtension() {
    delete[] dropTargetPath;
    delete cachedSurfaceMatrix;
}

SObjectExtension* SObjectExtension::defaultRecord() {
    // Built in static storage and never destroyed: nodes of every collector
    // point at it until they need a private record, and it must outlive them
    // all. Its barriered fields are never stored into.
    alignas(SObjectExtension) static unsigned char storage[sizeof(SObjectExtension)];
    static SObjectExtension* const record = ::new (storage) SObjectExtension();
    return record;
}
