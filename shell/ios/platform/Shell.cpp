/*
 * Sets the counted reference to null on construction and again on destruction.
 */
#include "shell/ios/platform/Shell.h"

Shell::Shell(void* owner) : m_owner(owner)
{
    m_reference = nullptr;
}

Shell::~Shell() noexcept(false)
{
    m_reference = nullptr;
}
