@init(classes)
script {
package zinth.media {
    [API("670")]
    @index(106) @api(670) @cinit(constants)
    public final class VideoStatus {
        @storeSlots public function VideoStatus();
        public static const UNAVAILABLE:String = "unavailable";
        public static const SOFTWARE:String = "software";
        public static const ACCELERATED:String = "accelerated";
    }
}
}
