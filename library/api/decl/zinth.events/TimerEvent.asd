@include("api/events/TimerObject.h");
@init(classes)
script {
package zinth.events {
    [native(cls="TimerEventClass", instance="TimerEventObject", methods="auto")]
    @index(285) @cinit(constants)
    public class TimerEvent extends Event {
        public function TimerEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false);
        override public function clone():Event;
        override public function toString():String;
        public native function updateAfterEvent():void;

        public static const TIMER:String = "timer";
        public static const TIMER_COMPLETE:String = "timerComplete";
    }
}
}
