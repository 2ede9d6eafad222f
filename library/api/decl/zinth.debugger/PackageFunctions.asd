@include("api/net/PackageFunctions.h");
// The package-level function of zinth.debugger.
@init(classes)
script {
package zinth.debugger {
    @handler("ZinthDebuggerScript::enterDebugger")
    public native function enterDebugger():void;
}
}
