@init(classes)
script {
package zinth.net {
    @cinit(constants)
    public final class URLLoaderDataFormat {
        @storeSlots public function URLLoaderDataFormat();
        public static const TEXT:String = "text";
        public static const BINARY:String = "binary";
        public static const VARIABLES:String = "variables";
    }
}
}
