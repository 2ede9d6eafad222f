@include("api/globalization/DateTimeFormatterClasses.h");
// Turns a Date into text by a date and a time style or by a pattern, and lists
// the locale's month and weekday names and its first weekday.
@init(classes)
script {
package zinth.globalization {
    [native(cls="DateTimeFormatterClass", instance="DateTimeFormatterObject", methods="auto")]
    [Version("10.1")]
    @index(242) @api(667) @cinit(constants)
    public final class DateTimeFormatter {
        public function DateTimeFormatter(requestedLocaleIDName:String, dateStyle:String = "long", timeStyle:String = "long");
        public static native function getAvailableLocaleIDNames():Vector.<String>;
        private native function ctor(requestedLocaleIDName:String, dateStyle:String, timeStyle:String):void;
        public native function setDateTimeStyles(dateStyle:String, timeStyle:String):void;
        public native function getDateStyle():String;
        public native function getTimeStyle():String;
        public native function setDateTimePattern(pattern:String):void;
        public native function getDateTimePattern():String;
        public native function getFirstWeekday():int;
        public native function getMonthNames(nameStyle:String = "full", context:String = "standalone"):Vector.<String>;
        public native function getWeekdayNames(nameStyle:String = "full", context:String = "standalone"):Vector.<String>;
        public function format(dateTime:Date):String;
        public function formatUTC(dateTime:Date):String;
        private native function formatImplementation(dateTime:Date, isUTC:Boolean):String;
        public native function get actualLocaleIDName():String;
        public native function get requestedLocaleIDName():String;
        public native function get lastOperationStatus():String;
    }
}
}
