@init(classes)
script {
package zinth.events {
    import zinth.text.ime.IIMEClient;

    @index(401) @cinit(constants)
    public class IMEEvent extends TextEvent {
        public function IMEEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "",
                                 imeClient:IIMEClient = null);
        private var m_imeClient:IIMEClient;

        override public function clone():Event;
        override public function toString():String;
        @api(667) public function get imeClient():IIMEClient;
        @api(667) public function set imeClient(value:IIMEClient):void;

        public static const IME_COMPOSITION:String = "imeComposition";
        @api(667) public static const IME_START_COMPOSITION:String = "imeStartComposition";
    }
}
}
