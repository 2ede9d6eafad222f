@init(classes)
script {
package zinth.display {
    [API("661")]
    @index(139) @api(661) @cinit(constants)
    public final class NativeWindowType {
        @storeSlots public function NativeWindowType();
        public static const NORMAL:String = "normal";
        public static const LIGHTWEIGHT:String = "lightweight";
        public static const UTILITY:String = "utility";
    }
}
}
