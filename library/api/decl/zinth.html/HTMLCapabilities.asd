// The status codes of the PDF and SWF capabilities of an HTML view; the two
// enumerations share one script.
@init(classes)
script {
package zinth.html {
    @cinit(constants)
    public final class HTMLPDFCapability {
        @storeSlots public function HTMLPDFCapability();
        public static const STATUS_OK:int = 0;
        public static const ERROR_INSTALLED_READER_NOT_FOUND:int = 3201;
        public static const ERROR_INSTALLED_READER_TOO_OLD:int = 3202;
        public static const ERROR_PREFERRED_READER_TOO_OLD:int = 3203;
        public static const ERROR_CANNOT_LOAD_READER:int = 3204;
    }

    [Version("oxu2.0")]
    @cinit(constants)
    public final class HTMLSWFCapability {
        @storeSlots public function HTMLSWFCapability();
        public static const STATUS_OK:int = 0;
        public static const ERROR_INSTALLED_PLAYER_NOT_FOUND:int = 3221;
        public static const ERROR_INSTALLED_PLAYER_TOO_OLD:int = 3222;
    }
}
}
