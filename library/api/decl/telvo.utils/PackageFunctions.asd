@include("api/net/PackageFunctions.h");
// The authoring commands of telvo.utils, which the player refuses.
@init(classes)
script {
package telvo.utils {
    @handler("QuillanovaUtilScript::KrEndCommand")
    public native function KrEndCommand(...args):void;
    @handler("QuillanovaUtilScript::KrExecute")
    public native function KrExecute(command:String):*;
}
}
