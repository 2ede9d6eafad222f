// The instance of CSMSettings: one font size's inside and outside cut-offs of
// the stroke-modulation anti-aliasing. It has no native data of its own:
// fontSize, insideCutoff and outsideCutoff are the compiled class's slots,
// kept in the generated slot structure at its end, where the text natives
// read them without a property lookup.
#pragma once

#include "api/geom/GeometryClasses.h"

#include "api.slots.h"

namespace tolvane {

class CSMSettingsObject final : public GeometryObject {
public:
    using GeometryObject::GeometryObject;

    aot::api::CSMSettingsObjectSlots slots;
};

}  // namespace tolvane
