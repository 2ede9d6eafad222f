@init(classes)
script {
package zinth.events {
    import zinth.media.MediaPromise;

    @index(305) @cinit(constants)
    public class MediaEvent extends Event {
        public function MediaEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                   data:MediaPromise = null);
        private var m_data:MediaPromise;

        override public function clone():Event;
        override public function toString():String;
        public function get data():MediaPromise;

        public static const COMPLETE:String = "complete";
        public static const SELECT:String = "select";
    }
}
}
