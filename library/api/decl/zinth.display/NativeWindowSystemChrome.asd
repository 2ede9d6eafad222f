@init(classes)
script {
package zinth.display {
    [API("661")]
    @index(153) @api(661) @cinit(constants)
    public final class NativeWindowSystemChrome {
        @storeSlots public function NativeWindowSystemChrome();
        public static const NONE:String = "none";
        public static const STANDARD:String = "standard";
        public static const ALTERNATE:String = "alternate";
    }
}
}
