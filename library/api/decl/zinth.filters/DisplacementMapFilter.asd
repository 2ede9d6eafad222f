@include("api/filters/FilterObjects.h");
@init(classes)
script {
package zinth.filters {
    import zinth.display.BitmapData;
    import zinth.geom.Point;

    [native(cls="DisplacementMapFilterClass", instance="DisplacementMapFilterObject", methods="auto")]
    @index(310) @cinit(constants)
    public final class DisplacementMapFilter extends BitmapFilter {
        public function DisplacementMapFilter(mapBitmap:BitmapData = null, mapPoint:Point = null, componentX:uint = 0, componentY:uint = 0, scaleX:Number = 0.0, scaleY:Number = 0.0, mode:String = "wrap", color:uint = 0, alpha:Number = 0.0);
        public native function get mapBitmap():BitmapData;
        public native function set mapBitmap(value:BitmapData):void;
        public native function get mapPoint():Point;
        public native function set mapPoint(value:Point):void;
        public native function get componentX():uint;
        public native function set componentX(value:uint):void;
        public native function get componentY():uint;
        public native function set componentY(value:uint):void;
        public native function get scaleX():Number;
        public native function set scaleX(value:Number):void;
        public native function get scaleY():Number;
        public native function set scaleY(value:Number):void;
        public native function get mode():String;
        public native function set mode(value:String):void;
        public native function get color():uint;
        public native function set color(value:uint):void;
        public native function get alpha():Number;
        public native function set alpha(value:Number):void;
        @lazyName("zinth.filters.DisplacementMapFilter") @multiname("zinth.filters.DisplacementMapFilter")
        override public function clone():BitmapFilter;
    }
}
}
