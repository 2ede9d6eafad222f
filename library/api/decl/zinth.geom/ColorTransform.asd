@include("api/geom/GeometryClasses.h");
@init(classes)
script {
package zinth.geom {
    [native(cls="ColorTransformClass", instance="ColorTransformObject", methods="auto")]
    @index(34) @cinit(constants)
    public class ColorTransform {
        @storeSlots public function ColorTransform(redMultiplier:Number = 1.0, greenMultiplier:Number = 1.0,
                                                   blueMultiplier:Number = 1.0, alphaMultiplier:Number = 1.0,
                                                   redOffset:Number = 0, greenOffset:Number = 0,
                                                   blueOffset:Number = 0, alphaOffset:Number = 0);
        public var redMultiplier:Number;
        public var greenMultiplier:Number;
        public var blueMultiplier:Number;
        public var alphaMultiplier:Number;
        public var redOffset:Number;
        public var greenOffset:Number;
        public var blueOffset:Number;
        public var alphaOffset:Number;

        public function get color():uint;
        public function set color(newColor:uint):void;
        public function concat(second:ColorTransform):void;
        public function toString():String;
    }
}
}
