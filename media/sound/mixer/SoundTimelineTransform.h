// The sound transform a timeline's clip hierarchy gives the sounds it
// starts: the transforms of the timeline's display node and its ancestors
// (sprites and movie roots) up to the root of the display list, combined
// into result. A timeline without a node gives its own transform.
#pragma once

class ScriptThread;
struct SoundXform;

void combineTimelineTransforms(ScriptThread* timeline, SoundXform* result);
