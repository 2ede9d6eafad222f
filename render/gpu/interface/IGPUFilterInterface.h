// A bitmap filter's counterpart on the GPU: made by the render interface
// (IGPURenderInterface::createGPUFilter) on the filter's first GPU use, owned
// by the filter record and deleted with it.
#pragma once

class IGPUFilterInterface {
public:
    virtual ~IGPUFilterInterface() = default;
};
