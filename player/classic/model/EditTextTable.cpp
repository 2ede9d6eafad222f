#include "player/classic/model/EditTextTable.h"

#include "vm/gc/SystemAlloc.h"

#include <cstring>

namespace {

char* copyBindingName(const char* name) {
    const size_t length = std::strlen(name);
    auto* key = static_cast<char*>(Krgc::systemAlloc(length + 1));
    std::memcpy(key, name, length + 1);
    return key;
}

}  // namespace

void EditTextTable::addBinding(const char* name, RichEdit* field, void* owner, SetNextLink setNext) {
    if (!name || !field) {
        return;
    }
    if (RichEdit* bound = firstRecord(name)) {
        setNext(owner, field, bound);
        remove(name);
    }
    insert(copyBindingName(name), reinterpret_cast<uintptr_t>(field));
}

void EditTextTable::removeBinding(const char* name, RichEdit* field, void* owner, NextLink next, SetNextLink setNext) {
    if (!name || !field) {
        return;
    }
    RichEdit* first = firstRecord(name);
    if (!first) {
        return;
    }
    if (first == field) {
        RichEdit* following = next(owner, field);
        remove(name);
        if (following) {
            insert(copyBindingName(name), reinterpret_cast<uintptr_t>(following));
        }
        return;
    }
    for (RichEdit* previous = first; RichEdit* current = next(owner, previous); previous = current) {
        if (current == field) {
            setNext(owner, previous, next(owner, field));
            return;
        }
    }
}
