@include("api/globalization/NumberFormatterClasses.h");
// Formats and parses currency amounts in the manner of a locale, with the
// currency's ISO code or its symbol; the same formatter worker as NumberFormatter.
@init(classes)
script {
package zinth.globalization {
    [native(cls="CurrencyFormatterClass", instance="CurrencyFormatterObject", methods="auto")]
    [Version("10.1")]
    @index(241) @api(667) @cinit(constants)
    public final class CurrencyFormatter {
        public function CurrencyFormatter(requestedLocaleIDName:String);
        public static native function getAvailableLocaleIDNames():Vector.<String>;
        private native function ctor(requestedLocaleIDName:String):void;
        public native function setCurrency(currencyISOCode:String, currencySymbol:String):void;
        public native function formattingWithCurrencySymbolIsSafe(requestedISOCode:String):Boolean;
        public native function parse(inputString:String):CurrencyParseResult;
        public function format(value:Number, withCurrencySymbol:Boolean = false):String;
        private native function formatImplementation(value:Number, withCurrencySymbol:Boolean):String;
        public native function get trailingZeros():Boolean;
        public native function set trailingZeros(value:Boolean):void;
        public native function get leadingZero():Boolean;
        public native function set leadingZero(value:Boolean):void;
        public native function get positiveCurrencyFormat():uint;
        public native function set positiveCurrencyFormat(value:uint):void;
        public native function get negativeCurrencyFormat():uint;
        public native function set negativeCurrencyFormat(value:uint):void;
        public native function get negativeSymbol():String;
        public native function set negativeSymbol(value:String):void;
        public native function get groupingSeparator():String;
        public native function set groupingSeparator(value:String):void;
        public native function get decimalSeparator():String;
        public native function set decimalSeparator(value:String):void;
        public native function get digitsType():uint;
        public native function set digitsType(value:uint):void;
        public native function get groupingPattern():String;
        public native function set groupingPattern(value:String):void;
        public native function get useGrouping():Boolean;
        public native function set useGrouping(value:Boolean):void;
        public native function get fractionalDigits():int;
        public native function set fractionalDigits(value:int):void;
        public native function get actualLocaleIDName():String;
        public native function get requestedLocaleIDName():String;
        public native function get lastOperationStatus():String;
        public native function get currencySymbol():String;
        public native function get currencyISOCode():String;
    }
}
}
