@include("api/filters/FilterObjects.h");
@init(classes)
script {
package zinth.filters {
    [native(cls="BlurFilterClass", instance="BlurFilterObject", methods="auto")]
    @index(307) @cinit(constants)
    public final class BlurFilter extends BitmapFilter {
        public function BlurFilter(blurX:Number = 4.0, blurY:Number = 4.0, quality:int = 1);
        public native function get blurX():Number;
        public native function set blurX(value:Number):void;
        public native function get blurY():Number;
        public native function set blurY(value:Number):void;
        public native function get quality():int;
        public native function set quality(value:int):void;
        @lazyName("zinth.filters.BlurFilter") @multiname("zinth.filters.BlurFilter")
        override public function clone():BitmapFilter;
    }
}
}
