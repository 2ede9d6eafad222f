@init(classes)
script {
package zinth.system {
    @api(671) @cinit(constants)
    public final class ImageDecodingPolicy {
        @storeSlots public function ImageDecodingPolicy();
        public static const ON_DEMAND:String = "onDemand";
        public static const ON_LOAD:String = "onLoad";
    }
}
}
