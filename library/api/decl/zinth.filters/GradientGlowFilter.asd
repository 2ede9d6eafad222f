@include("api/filters/FilterObjects.h");
@init(classes)
script {
package zinth.filters {
    [native(cls="GradientGlowFilterClass", instance="GradientGlowAndBevelFilterObject", methods="auto")]
    @index(314) @cinit(constants)
    public final class GradientGlowFilter extends BitmapFilter {
        public function GradientGlowFilter(distance:Number = 4.0, angle:Number = 45, colors:Array = null, alphas:Array = null, ratios:Array = null, blurX:Number = 4.0, blurY:Number = 4.0, strength:Number = 1, quality:int = 1, type:String = "inner", knockout:Boolean = false);
        public native function get distance():Number;
        public native function set distance(value:Number):void;
        public native function get angle():Number;
        public native function set angle(value:Number):void;
        public native function get colors():Array;
        public native function set colors(value:Array):void;
        public native function get alphas():Array;
        public native function set alphas(value:Array):void;
        public native function get ratios():Array;
        public native function set ratios(value:Array):void;
        public native function get blurX():Number;
        public native function set blurX(value:Number):void;
        public native function get blurY():Number;
        public native function set blurY(value:Number):void;
        public native function get strength():Number;
        public native function set strength(value:Number):void;
        public native function get quality():int;
        public native function set quality(value:int):void;
        public native function get type():String;
        public native function set type(value:String):void;
        public native function get knockout():Boolean;
        public native function set knockout(value:Boolean):void;
        @lazyName("zinth.filters.GradientGlowFilter") @multiname("zinth.filters.GradientGlowFilter")
        override public function clone():BitmapFilter;
    }
}
}
