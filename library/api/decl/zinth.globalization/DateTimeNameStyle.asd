@init(classes)
script {
package zinth.globalization {
    @cinit(constants)
    public final class DateTimeNameStyle {
        @storeSlots public function DateTimeNameStyle();
        public static const FULL:String = "full";
        public static const LONG_ABBREVIATION:String = "longAbbreviation";
        public static const SHORT_ABBREVIATION:String = "shortAbbreviation";
    }
}
}
