@init(classes)
script {
package zinth.events {
    [API("661")]
    @index(293) @api(661) @cinit(constants)
    public class NativeWindowDisplayStateEvent extends Event {
        public function NativeWindowDisplayStateEvent(type:String, bubbles:Boolean = true,
                                                      cancelable:Boolean = false, beforeDisplayState:String = "",
                                                      afterDisplayState:String = "");
        private var m_beforeDisplayState:String;
        private var m_afterDisplayState:String;

        override public function clone():Event;
        public function get beforeDisplayState():String;
        public function get afterDisplayState():String;
        override public function toString():String;

        public static const DISPLAY_STATE_CHANGING:String = "displayStateChanging";
        public static const DISPLAY_STATE_CHANGE:String = "displayStateChange";
    }
}
}
