@include("library/api/automation/AutomationClasses.h");
@init(classes)
script {
package zinth.automation {
    import zinth.events.EventDispatcher;
    import zinth.geom.Rectangle;

    [ExcludeClass]
    [native(cls="StageCaptureClass", instance="StageCaptureObject", methods="auto")]
    @index(384) @cinit(constants)
    public class StageCapture extends EventDispatcher {
        @storeSlots public function StageCapture();
        public native function capture(type:String):void;
        public native function cancel():void;
        public native function set fileNameBase(value:String):void;
        public native function get fileNameBase():String;
        public native function set clipRect(value:Rectangle):void;
        public native function get clipRect():Rectangle;

        public static const CURRENT:String = "current";
        public static const NEXT:String = "next";
        public static const MULTIPLE:String = "multiple";
    }
}
}
