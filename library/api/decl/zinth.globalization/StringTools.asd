@include("api/globalization/GlobalizationClasses.h");
// Lower and upper case by the rules of a locale.
@init(classes)
script {
package zinth.globalization {
    [native(cls="StringToolsClass", instance="StringToolsObject", methods="auto")]
    [Version("10.1")]
    @index(251) @api(667) @cinit(constants)
    public final class StringTools {
        public function StringTools(requestedLocaleIDName:String);
        public static native function getAvailableLocaleIDNames():Vector.<String>;
        private native function ctor(requestedLocaleIDName:String):void;
        public native function toLowerCase(s:String):String;
        public native function toUpperCase(s:String):String;
        public native function get actualLocaleIDName():String;
        public native function get requestedLocaleIDName():String;
        public native function get lastOperationStatus():String;
    }
}
}
