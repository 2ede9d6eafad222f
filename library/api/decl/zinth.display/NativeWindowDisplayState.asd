@init(classes)
script {
package zinth.display {
    [API("661")]
    @index(155) @api(661) @cinit(constants)
    public final class NativeWindowDisplayState {
        @storeSlots public function NativeWindowDisplayState();
        public static const NORMAL:String = "normal";
        public static const MAXIMIZED:String = "maximized";
        public static const MINIMIZED:String = "minimized";
    }
}
}
