@init(classes)
script {
package zinth.events {
    @index(263) @cinit(constants)
    public class ActivityEvent extends Event {
        public function ActivityEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                      activating:Boolean = false);
        private var m_activating:Boolean;
        public function get activating():Boolean;
        public function set activating(value:Boolean):void;
        override public function clone():Event;
        override public function toString():String;

        public static const ACTIVITY:String = "activity";
    }
}
}
