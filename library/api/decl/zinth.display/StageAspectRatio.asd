@init(classes)
script {
package zinth.display {
    [Version("oxu2.0")]
    @index(100) @cinit(constants)
    public final class StageAspectRatio {
        @storeSlots public function StageAspectRatio();
        public static const PORTRAIT:String = "portrait";
        public static const LANDSCAPE:String = "landscape";
    }
}
}
