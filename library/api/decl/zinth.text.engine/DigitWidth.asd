@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(200) @cinit(constants)
    public final class DigitWidth {
        @storeSlots public function DigitWidth();
        public static const DEFAULT:String = "default";
        public static const PROPORTIONAL:String = "proportional";
        public static const TABULAR:String = "tabular";
    }
}
}
