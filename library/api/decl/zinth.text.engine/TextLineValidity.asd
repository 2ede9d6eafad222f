@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(217) @cinit(constants)
    public final class TextLineValidity {
        @storeSlots public function TextLineValidity();
        public static const VALID:String = "valid";
        public static const POSSIBLY_INVALID:String = "possiblyInvalid";
        public static const INVALID:String = "invalid";
        public static const STATIC:String = "static";
    }
}
}
