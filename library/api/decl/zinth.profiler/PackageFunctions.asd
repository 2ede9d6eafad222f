@include("api/net/PackageFunctions.h");
// The package-level functions of zinth.profiler.
@init(classes)
script {
package zinth.profiler {
    @handler("ZinthProfilerScript::showRedrawRegions")
    public native function showRedrawRegions(on:Boolean, color:uint = 0xFF0000):void;
    @handler("ZinthProfilerScript::profile")
    public native function profile(on:Boolean):void;
}
}
