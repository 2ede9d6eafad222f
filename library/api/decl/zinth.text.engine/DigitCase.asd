@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(199) @cinit(constants)
    public final class DigitCase {
        @storeSlots public function DigitCase();
        public static const DEFAULT:String = "default";
        public static const LINING:String = "lining";
        public static const OLD_STYLE:String = "oldStyle";
    }
}
}
