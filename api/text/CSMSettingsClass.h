// The class object of CSMSettings: it adds nothing to a class object but the
// kind of record it makes. Its constructor is compiled (it stores its three
// arguments into the instance's slots); there are no natives. Included by the
// compiled class library, whose generated creator builds it.
//
// The geometry value classes share a base class object and instance
// (GeometryClass, GeometryObject) that add nothing either; this pair derives
// from ClassClosure and ScriptObject directly until that base exists.
#pragma once

#include "api/text/CSMSettingsObject.h"

namespace tolvane {

class CSMSettingsClass final : public GeometryClass {
public:
    using GeometryClass::GeometryClass;

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<CSMSettingsObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
