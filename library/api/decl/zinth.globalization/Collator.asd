@include("api/globalization/GlobalizationClasses.h");
// Compares strings in the order of a locale, with six options and two preset
// modes ("sorting", "matching"); the natives keep the collation handle.
@init(classes)
script {
package zinth.globalization {
    [native(cls="CollatorClass", instance="CollatorObject", methods="auto")]
    [Version("10.1")]
    @index(228) @api(667) @cinit(constants)
    public final class Collator {
        public function Collator(requestedLocaleIDName:String, initialMode:String = "sorting");
        public static native function getAvailableLocaleIDNames():Vector.<String>;
        private native function ctor(requestedLocaleIDName:String, initialMode:String):void;
        public native function compare(string1:String, string2:String):int;
        public native function equals(string1:String, string2:String):Boolean;
        public native function get ignoreCase():Boolean;
        public native function set ignoreCase(value:Boolean):void;
        public native function get ignoreSymbols():Boolean;
        public native function set ignoreSymbols(value:Boolean):void;
        public native function get ignoreKanaType():Boolean;
        public native function set ignoreKanaType(value:Boolean):void;
        public native function get ignoreDiacritics():Boolean;
        public native function set ignoreDiacritics(value:Boolean):void;
        public native function get ignoreCharacterWidth():Boolean;
        public native function set ignoreCharacterWidth(value:Boolean):void;
        public native function get numericComparison():Boolean;
        public native function set numericComparison(value:Boolean):void;
        public native function get lastOperationStatus():String;
        public native function get actualLocaleIDName():String;
        public native function get requestedLocaleIDName():String;
    }
}
}
