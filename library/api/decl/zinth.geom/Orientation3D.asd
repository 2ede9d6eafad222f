@init(classes)
script {
package zinth.geom {
    [Version("10")]
    @index(193) @cinit(constants)
    public final class Orientation3D {
        @storeSlots public function Orientation3D();
        public static const EULER_ANGLES:String = "eulerAngles";
        public static const AXIS_ANGLE:String = "axisAngle";
        public static const QUATERNION:String = "quaternion";
    }
}
}
