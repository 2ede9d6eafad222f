@include("library/api/automation/AutomationClasses.h");
@init(classes)
script {
package zinth.automation {
    import zinth.events.Event;

    [native(cls="StageCaptureEventClass", instance="StageCaptureEventObject", methods="auto")]
    @index(303) @cinit(constants)
    public class StageCaptureEvent extends Event {
        public function StageCaptureEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                          url:String = "", checksum:uint = 0);
        private var m_url:String;
        private var m_checksum:uint;

        override public function clone():Event;
        override public function toString():String;
        public function get url():String;
        public function get checksum():uint;

        public static const CAPTURE:String = "capture";
    }
}
}
