@include("api/ui/CustomActionsClass.h");
// An authoring-tool API: its static natives refuse outside the authoring tool.
@init(classes)
script {
package telvo.utils {
    [native(cls="CustomActionsClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @index(35) @cinit(constants)
    public final class CustomActions {
        public function CustomActions();
        public static native function installActions(name:String, data:String):void;
        public static native function uninstallActions(name:String):void;
        public static native function getActions(name:String):String;
        public static native function get actionsList():Array;
    }
}
}
