@include("api/globalization/GlobalizationClasses.h");
// What CurrencyFormatter.parse answers: the amount and the currency text found.
@init(classes)
script {
package zinth.globalization {
    [native(cls="CurrencyParseResultClass", instance="CurrencyParseResultObject", methods="auto")]
    [Version("10.1")]
    @index(240) @api(667) @cinit(constants)
    public final class CurrencyParseResult {
        public function CurrencyParseResult(value:Number = NaN, symbol:String = "");
        private native function ctor(value:Number, symbol:String):void;
        public native function get value():Number;
        public native function get currencyString():String;
    }
}
}
