// The event dispatcher and the weak listener closures the event system makes;
// the initialiser creates them in this order.
@include("api/events/WeakListenerClosures.h");
@include("api/events/EventDispatcherObject.h");
@init(classes)
script {
package zinth.events {
    [native(cls="EventDispatcherClass", instance="EventDispatcherObject", methods="auto")]
    @index(259)
    public class EventDispatcher implements IEventDispatcher {
        public function EventDispatcher(target:IEventDispatcher = null);

        private native function ctor(target:IEventDispatcher):void;
        public function toString():String;
        public native function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                priority:int = 0, useWeakReference:Boolean = false):void;
        public native function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        public function dispatchEvent(event:Event):Boolean;
        public native function hasEventListener(type:String):Boolean;
        public native function willTrigger(type:String):Boolean;
        private native function dispatchEventFunction(event:Event):Boolean;
        private native function get listeners():Array;
        private function dispatchHttpStatusEvent(status:uint, responseURL:String, responseHeaders:String):void;

        private static final function trimHeaderValue(value:String):String;
    }

    [native(cls="WeakMethodClosureClass", instance="WeakMethodClosure", methods="auto", customconstruct="true")]
    @index(257)
    internal class WeakMethodClosure {
        public function WeakMethodClosure();
        private native function get savedThis():Object;
    }

    [native(cls="WeakFunctionClosureClass", instance="WeakFunctionClosure", methods="auto", customconstruct="true")]
    @index(258)
    internal class WeakFunctionClosure {
        public function WeakFunctionClosure();
    }
}
}
