@init(classes)
script {
package zinth.display {
    [Version("10")]
    @index(5) @cinit(constants)
    public final class ColorCorrectionSupport {
        @storeSlots public function ColorCorrectionSupport();
        public static const UNSUPPORTED:String = "unsupported";
        public static const DEFAULT_ON:String = "defaultOn";
        public static const DEFAULT_OFF:String = "defaultOff";
    }
}
}
