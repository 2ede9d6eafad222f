@include("api/display/AVM1MovieObject.h");
// A movie of the older script model shown in the display list; call and
// addCallback exchange values with it through byte arrays, when interoperation
// is available.
@index(391) @init(classes)
script {
package zinth.display {
    import zinth.utils.ByteArray;

    [native(cls="AVM1MovieClass", instance="AVM1MovieObject", methods="auto", customconstruct="true")]
    @index(407)
    public class AVM1Movie extends DisplayObject {
        public function AVM1Movie();
        private var callbackTable:Object;
        private native function get _interopAvailable():Boolean;
        private native function _callAS2(functionName:String, args:ByteArray):void;
        private native function _setCallAS3(closure:Function):void;
        public function call(functionName:String, ...rest):*;
        public function addCallback(functionName:String, closure:Function):void;
        private function _callAS3(functionName:String, data:ByteArray):void;
    }
}
}
