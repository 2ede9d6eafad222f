// The kinds of media a camera screen or a media promise deals in.
@init(classes)
script {
package zinth.media {
    [API("669")]
    @api(669) @cinit(constants)
    public final class MediaType {
        @storeSlots public function MediaType();
        public static const IMAGE:String = "image";
        public static const VIDEO:String = "video";
    }
}
}
