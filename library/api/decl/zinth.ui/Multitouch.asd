@include("api/ui/MultitouchClass.h");
@init(classes)
script {
package zinth.ui {
    [Version("10.1")]
    [native(cls="MultitouchClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @index(72) @cinit(constants)
    public final class Multitouch {
        public function Multitouch();
        public static native function get inputMode():String;
        public static native function set inputMode(value:String):void;
        public static native function get supportsTouchEvents():Boolean;
        public static native function get supportsGestureEvents():Boolean;
        public static native function get supportedGestures():Vector.<String>;
        public static native function get maxTouchPoints():int;
    }
}
}
