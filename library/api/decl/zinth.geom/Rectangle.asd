@include("api/geom/GeometryClasses.h");
@init(classes)
script {
package zinth.geom {
    [native(cls="RectangleClass", instance="RectangleObject", methods="auto")]
    @index(86) @cinit(constants)
    public class Rectangle {
        @storeSlots public function Rectangle(x:Number = 0, y:Number = 0, width:Number = 0, height:Number = 0);
        public var x:Number;
        public var y:Number;
        public var width:Number;
        public var height:Number;

        public function get left():Number;
        public function set left(value:Number):void;
        public function get right():Number;
        public function set right(value:Number):void;
        public function get top():Number;
        public function set top(value:Number):void;
        public function get bottom():Number;
        public function set bottom(value:Number):void;
        @lazyName("zinth.geom.Point") @multiname("zinth.geom.Point")
        public function get topLeft():Point;
        public function set topLeft(value:Point):void;
        @lazyName("zinth.geom.Point") @multiname("zinth.geom.Point")
        public function get bottomRight():Point;
        public function set bottomRight(value:Point):void;
        @lazyName("zinth.geom.Point") @multiname("zinth.geom.Point")
        public function get size():Point;
        public function set size(value:Point):void;
        @lazyName("zinth.geom.Rectangle") @multiname("zinth.geom.Rectangle")
        public function clone():Rectangle;
        public function isEmpty():Boolean;
        public function setEmpty():void;
        public function inflate(dx:Number, dy:Number):void;
        public function inflatePoint(point:Point):void;
        public function offset(dx:Number, dy:Number):void;
        public function offsetPoint(point:Point):void;
        public function contains(x:Number, y:Number):Boolean;
        public function containsPoint(point:Point):Boolean;
        public function containsRect(rect:Rectangle):Boolean;
        @lazyName("zinth.geom.Rectangle") @multiname("zinth.geom.Rectangle")
        public function intersection(toIntersect:Rectangle):Rectangle;
        public function intersects(toIntersect:Rectangle):Boolean;
        @lazyName("zinth.geom.Rectangle") @multiname("zinth.geom.Rectangle")
        public function union(toUnion:Rectangle):Rectangle;
        public function equals(toCompare:Rectangle):Boolean;
        public function toString():String;
    }
}
}
