@init(classes)
script {
package zinth.globalization {
    [Version("10.1")]
    @api(667) @cinit(constants)
    public final class DateTimeStyle {
        @storeSlots public function DateTimeStyle();
        public static const CUSTOM:String = "custom";
        public static const LONG:String = "long";
        public static const MEDIUM:String = "medium";
        public static const SHORT:String = "short";
        public static const NONE:String = "none";
    }
}
}
