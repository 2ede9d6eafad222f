@init(classes)
script {
package zinth.geom {
    [native(cls="PointClass", instance="PointObject", methods="auto")]
    @index(78) @cinit(constants) @placeholder(bodies)
    public class Point {
        @storeSlots public function Point(x:Number = 0, y:Number = 0);
        public var x:Number;
        public var y:Number;

        public static function interpolate(pt1:Point, pt2:Point, f:Number):Point;
        public static function distance(pt1:Point, pt2:Point):Number;
        public static function polar(len:Number, angle:Number):Point;
        public function get length():Number;
        public function clone():Point;
        public function offset(dx:Number, dy:Number):void;
        public function equals(toCompare:Point):Boolean;
        public function subtract(v:Point):Point;
        public function add(v:Point):Point;
        public function normalize(thickness:Number):void;
        public function toString():String;
    }
}
}
