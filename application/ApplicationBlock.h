// The application's compiled block: the descriptor that the movie's DoABC stub names by its
// digest, with its compiled bodies and interface functions. The block has no native methods
// or classes of its own; its classes are MovieClip subclasses of the API block.
#pragma once

namespace tolvane {
struct AotAbcInfo;
}

namespace tolvane::aot::app {

// Makes the application's descriptor the only entry of the table of application descriptors
// (ApplicationDescriptors), so that a movie whose DoABC stub carries its digest loads the
// block. Called once before the first movie is loaded.
void installApplicationBlock();

// The application's descriptor.
const AotAbcInfo& applicationDescriptor();

}  // namespace tolvane::aot::app
