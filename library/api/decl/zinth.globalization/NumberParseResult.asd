@include("api/globalization/GlobalizationClasses.h");
// What NumberFormatter.parse answers: the number and where it lay in the text.
@init(classes)
script {
package zinth.globalization {
    [native(cls="NumberParseResultClass", instance="NumberParseResultObject", methods="auto")]
    [Version("10.1")]
    @index(249) @api(667) @cinit(constants)
    public final class NumberParseResult {
        public function NumberParseResult(value:Number = NaN, startIndex:int = 2147483647, endIndex:int = 2147483647);
        private native function ctor(value:Number, startIndex:int, endIndex:int):void;
        public native function get value():Number;
        public native function get startIndex():int;
        public native function get endIndex():int;
    }
}
}
