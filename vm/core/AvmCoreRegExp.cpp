/*
 * Creates a RegExp object from its source and options, with the VTable and prototype of the given
 * class.
 */
#include "vm/core/AvmCore.h"

#include "vm/values/regexp/RegExpClass.h"
#include "vm/values/regexp/RegExpObject.h"

namespace tolvane {

RegExpObject* AvmCore::newRegExp(RegExpClass* regExpClass, String* source, String* options)
{
    return RegExpObject::create(regExpClass->ivtable(), regExpClass->prototypePtr(), source, options);
}

}  // namespace tolvane
