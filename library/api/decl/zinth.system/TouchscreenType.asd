@init(classes)
script {
package zinth.system {
    [Version("10.1")]
    @cinit(constants)
    public final class TouchscreenType {
        @storeSlots public function TouchscreenType();
        public static const FINGER:String = "finger";
        public static const STYLUS:String = "stylus";
        public static const NONE:String = "none";
    }
}
}
