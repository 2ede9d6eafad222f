@init(classes)
script {
package zinth.events {
    @index(396) @cinit(constants)
    public class FullScreenEvent extends ActivityEvent {
        public function FullScreenEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        fullScreen:Boolean = false);
        private var m_fullScreen:Boolean;

        override public function clone():Event;
        override public function toString():String;
        public function get fullScreen():Boolean;

        public static const FULL_SCREEN:String = "fullScreen";
    }
}
}
