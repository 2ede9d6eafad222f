@include("api/geom/GeometryClasses.h");
@init(classes)
script {
package zinth.geom {
    [native(cls="Vector3DClass", instance="Vector3DObject", methods="auto")]
    @index(172)
    public class Vector3D {
        @storeSlots public function Vector3D(x:Number = 0.0, y:Number = 0.0, z:Number = 0.0, w:Number = 0.0);
        public var x:Number;
        public var y:Number;
        public var z:Number;
        public var w:Number;
        public static const X_AXIS:Vector3D;
        public static const Y_AXIS:Vector3D;
        public static const Z_AXIS:Vector3D;

        public static function angleBetween(a:Vector3D, b:Vector3D):Number;
        @lazyName("zinth.geom.Vector3D") @multiname("zinth.geom.Vector3D")
        public static function distance(pt1:Vector3D, pt2:Vector3D):Number;
        @lazyName("zinth.geom.Vector3D") @multiname("zinth.geom.Vector3D")
        public function clone():Vector3D;
        public function dotProduct(a:Vector3D):Number;
        @lazyName("zinth.geom.Vector3D") @multiname("zinth.geom.Vector3D")
        public function crossProduct(a:Vector3D):Vector3D;
        public function get length():Number;
        public function get lengthSquared():Number;
        public function normalize():Number;
        public function scaleBy(s:Number):void;
        public function incrementBy(a:Vector3D):void;
        public function decrementBy(a:Vector3D):void;
        @lazyName("zinth.geom.Vector3D") @multiname("zinth.geom.Vector3D")
        public function add(a:Vector3D):Vector3D;
        @lazyName("zinth.geom.Vector3D") @multiname("zinth.geom.Vector3D")
        public function subtract(a:Vector3D):Vector3D;
        public function negate():void;
        public function equals(toCompare:Vector3D, allFour:Boolean = false):Boolean;
        public function nearEquals(toCompare:Vector3D, tolerance:Number, allFour:Boolean = false):Boolean;
        public function project():void;
        public function toString():String;
    }
}
}
