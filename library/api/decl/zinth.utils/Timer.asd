@include("api/events/TimerObject.h");
@init(classes)
script {
package zinth.utils {
    import zinth.events.EventDispatcher;

    [Event(name="timerComplete", type="zinth.events.TimerEvent")]
    [Event(name="timer", type="zinth.events.TimerEvent")]
    [native(cls="TimerClass", instance="TimerObject", methods="auto")]
    @index(368) @cinit(constants)
    public class Timer extends EventDispatcher {
        public function Timer(delay:Number, repeatCount:int = 0);
        private var m_delay:Number;
        private var m_repeatCount:int;
        private var m_iteration:int;

        public function get delay():Number;
        public function set delay(value:Number):void;
        public function get repeatCount():int;
        public function set repeatCount(value:int):void;
        public function get currentCount():int;
        public native function get running():Boolean;
        public function start():void;
        public function reset():void;
        public native function stop():void;
        private function tick():void;
        private native function _start(delay:Number, closure:Function):void;
        private native function _timerDispatch():void;
    }
}
}
