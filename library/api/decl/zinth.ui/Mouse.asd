@include("library/api/ui/MouseClass.h");
@init(classes)
script {
package zinth.ui {
    [native(cls="MouseClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @index(71) @cinit(constants)
    public final class Mouse {
        public function Mouse();
        public static native function hide():void;
        public static native function show():void;
        [Version("10.1")] public static native function get supportsCursor():Boolean;
        [Version("10")] public static native function get cursor():String;
        [Version("10")] public static native function set cursor(value:String):void;
        [API("670")] @api(670) public static native function registerCursor(name:String, cursor:MouseCursorData):void;
        [API("670")] @api(670) public static native function unregisterCursor(name:String):void;
        [API("670")] @api(670) public static native function get supportsNativeCursor():Boolean;
    }
}
}
