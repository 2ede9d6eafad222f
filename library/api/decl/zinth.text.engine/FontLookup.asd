@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(202) @cinit(constants)
    public final class FontLookup {
        @storeSlots public function FontLookup();
        public static const DEVICE:String = "device";
        public static const EMBEDDED_CFF:String = "embeddedCFF";
    }
}
}
