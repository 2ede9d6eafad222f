@include("library/api/ui/MouseCursorDataClass.h");
@init(classes)
script {
package zinth.ui {
    import zinth.display.BitmapData;
    import zinth.geom.Point;

    [API("670")]
    [native(cls="MouseCursorDataClass", instance="MouseCursorDataObject", methods="auto")]
    @index(70) @api(670) @cinit(constants)
    public final class MouseCursorData {
        public function MouseCursorData();
        public native function get data():Vector.<BitmapData>;
        public native function set data(value:Vector.<BitmapData>):void;
        public native function get hotSpot():Point;
        public native function set hotSpot(value:Point):void;
        public native function get frameRate():Number;
        public native function set frameRate(value:Number):void;
    }
}
}
