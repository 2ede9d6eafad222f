@init(classes)
script {
package zinth.events {
    [Version("10.1")]
    @index(288) @cinit(constants)
    public class StageVideoEvent extends Event {
        public function StageVideoEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                        status:String = null, colorSpace:String = null);
        private var m_status:String;
        private var m_colorSpace:String;
        public function get status():String;
        public function get colorSpace():String;

        public static const RENDER_STATE:String = "renderState";
        [Deprecated(since="Zinth Player 10.2", replacement="zinth.media.VideoStatus.UNAVAILABLE.")]
        public static const RENDER_STATUS_UNAVAILABLE:String = "unavailable";
        [Deprecated(since="Zinth Player 10.2", replacement="zinth.media.VideoStatus.SOFTWARE.")]
        public static const RENDER_STATUS_SOFTWARE:String = "software";
        [Deprecated(since="Zinth Player 10.2", replacement="zinth.media.VideoStatus.ACCELERATED.")]
        public static const RENDER_STATUS_ACCELERATED:String = "accelerated";
    }
}
}
