@init(classes)
script {
package zinth.media {
    [API("670")]
    @index(137) @api(670) @cinit(constants)
    public final class StageVideoAvailability {
        @storeSlots public function StageVideoAvailability();
        public static const AVAILABLE:String = "available";
        public static const UNAVAILABLE:String = "unavailable";
    }
}
}
