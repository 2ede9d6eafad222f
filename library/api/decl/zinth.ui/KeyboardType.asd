@init(classes)
script {
package zinth.ui {
    [Version("10.1")]
    @cinit(constants)
    public final class KeyboardType {
        @storeSlots public function KeyboardType();
        public static const ALPHANUMERIC:String = "alphanumeric";
        public static const KEYPAD:String = "keypad";
        public static const NONE:String = "none";
    }
}
}
