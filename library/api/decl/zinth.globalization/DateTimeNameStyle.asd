@init(classes)
script {
package zinth.globalization {
    [Version("10.1")]
    @api(667) @cinit(constants)
    public final class DateTimeNameStyle {
        @storeSlots public function DateTimeNameStyle();
        public static const FULL:String = "full";
        public static const LONG_ABBREVIATION:String = "longAbbreviation";
        public static const SHORT_ABBREVIATION:String = "shortAbbreviation";
    }
}
}
