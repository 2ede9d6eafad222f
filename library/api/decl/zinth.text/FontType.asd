@init(classes)
script {
package zinth.text {
    @index(46) @cinit(constants)
    public final class FontType {
        @storeSlots public function FontType();
        public static const EMBEDDED:String = "embedded";
        public static const EMBEDDED_CFF:String = "embeddedCFF";
        public static const DEVICE:String = "device";
    }
}
}
