@init(classes)
script {
package zinth.display {
    [Version("oxu2.0")]
    @index(101) @cinit(constants)
    public final class StageOrientation {
        @storeSlots public function StageOrientation();
        public static const DEFAULT:String = "default";
        public static const ROTATED_RIGHT:String = "rotatedRight";
        public static const ROTATED_LEFT:String = "rotatedLeft";
        public static const UPSIDE_DOWN:String = "upsideDown";
        public static const UNKNOWN:String = "unknown";
    }
}
}
