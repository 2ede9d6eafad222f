@include("api/system/AccessibilityClass.h");
@init(classes)
script {
package zinth.accessibility {
    import zinth.display.DisplayObject;

    [native(cls="AccessibilityClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @index(24)
    public final class Accessibility {
        public function Accessibility();
        public static native function get active():Boolean;
        public static native function sendEvent(source:DisplayObject, childID:uint, eventType:uint,
                                                nonHTML:Boolean = false):void;
        public static native function updateProperties():void;
    }
}
}
