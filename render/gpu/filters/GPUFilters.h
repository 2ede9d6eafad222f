// The GPU filters by filter type: the counterpart the renderer makes for a
// filter record, null for types it has none for (the shader filter).
#pragma once

class IGPUFilterInterface;
class Opengles2RenderInterface;
class SurfaceFilter;

IGPUFilterInterface* createGLES2Filter(Opengles2RenderInterface* renderer, SurfaceFilter* filter);
