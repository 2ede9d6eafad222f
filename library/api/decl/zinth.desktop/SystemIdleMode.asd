@init(classes)
script {
package zinth.desktop {
    @cinit(constants)
    public final class SystemIdleMode {
        @storeSlots public function SystemIdleMode();
        public static const NORMAL:String = "normal";
        public static const KEEP_AWAKE:String = "keepAwake";
    }
}
}
