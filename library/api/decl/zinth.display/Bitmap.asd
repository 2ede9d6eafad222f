@include("api/display/BitmapObject.h");
// A display object showing a BitmapData: its natives keep the node's bitmap
// link in step with the BitmapData shown.
@index(392) @init(classes)
script {
package zinth.display {
    [native(cls="BitmapClass", instance="BitmapObject", methods="auto", customconstruct="true")]
    @index(408)
    public class Bitmap extends DisplayObject {
        public function Bitmap(bitmapData:BitmapData = null, pixelSnapping:String = "auto", smoothing:Boolean = false);
        private native function ctor(bitmapData:BitmapData, pixelSnapping:String, smoothing:Boolean):void;
        public native function get bitmapData():BitmapData;
        public native function set bitmapData(value:BitmapData):void;
        public native function get pixelSnapping():String;
        public native function set pixelSnapping(value:String):void;
        public native function get smoothing():Boolean;
        public native function set smoothing(value:Boolean):void;
    }
}
}
