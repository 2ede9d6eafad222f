@init(classes)
script {
package zinth.globalization {
    [Version("10.1")]
    @api(667) @cinit(constants)
    public final class DateTimeNameContext {
        @storeSlots public function DateTimeNameContext();
        public static const FORMAT:String = "format";
        public static const STANDALONE:String = "standalone";
    }
}
}
