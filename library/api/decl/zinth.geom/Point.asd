@include("api/geom/GeometryClasses.h");
@init(classes)
script {
package zinth.geom {
    [native(cls="PointClass", instance="PointObject", methods="auto")]
    @index(78) @cinit(constants)
    public class Point {
        @storeSlots public function Point(x:Number = 0, y:Number = 0);
        public var x:Number;
        public var y:Number;

        @lazyName("zinth.geom.Point") @multiname("zinth.geom.Point")
        public static function interpolate(pt1:Point, pt2:Point, f:Number):Point;
        @lazyName("zinth.geom.Point") @multiname("zinth.geom.Point")
        public static function distance(pt1:Point, pt2:Point):Number;
        @lazyName("zinth.geom.Point") @multiname("zinth.geom.Point")
        public static function polar(len:Number, angle:Number):Point;
        public function get length():Number;
        @lazyName("zinth.geom.Point") @multiname("zinth.geom.Point")
        public function clone():Point;
        public function offset(dx:Number, dy:Number):void;
        public function equals(toCompare:Point):Boolean;
        @lazyName("zinth.geom.Point") @multiname("zinth.geom.Point")
        public function subtract(v:Point):Point;
        @lazyName("zinth.geom.Point") @multiname("zinth.geom.Point")
        public function add(v:Point):Point;
        public function normalize(thickness:Number):void;
        public function toString():String;
    }
}
}
