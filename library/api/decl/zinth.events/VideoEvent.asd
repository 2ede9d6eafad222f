@init(classes)
script {
package zinth.events {
    [API("670")]
    @index(284) @api(670) @cinit(constants)
    public class VideoEvent extends Event {
        public function VideoEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                   status:String = null);
        private var m_status:String;
        public function get status():String;

        public static const RENDER_STATE:String = "renderState";
        public static const RENDER_STATUS_UNAVAILABLE:String = "unavailable";
        public static const RENDER_STATUS_SOFTWARE:String = "software";
        public static const RENDER_STATUS_ACCELERATED:String = "accelerated";
    }
}
}
