// Host commands: the package function forwards to the static native of the
// package-internal class defined before it.
@include("api/system/QXCommandClass.h");
@init(classes)
script {
package zinth.system {
    [native(cls="QXCommandClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @index(15)
    internal final class QXCommand {
        public function QXCommand();
        internal static native function _qxcommand(command:String, args:String):void;
    }

    public function qxcommand(command:String, args:String = ""):void;
}
}
