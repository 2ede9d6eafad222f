@include("api/geom/TransformObject.h");
// What a display object's transform property gives: every member is a native
// over the display object's node.
@init(classes)
script {
package zinth.geom {
    import zinth.display.DisplayObject;

    [native(cls="TransformClass", instance="TransformObject", methods="auto")]
    @index(130) @cinit(constants)
    public class Transform {
        public function Transform(displayObject:DisplayObject);
        private native function ctor(displayObject:DisplayObject):void;
        public native function get matrix():Matrix;
        public native function set matrix(value:Matrix):void;
        public native function get colorTransform():ColorTransform;
        public native function set colorTransform(value:ColorTransform):void;
        public native function get concatenatedMatrix():Matrix;
        public native function get concatenatedColorTransform():ColorTransform;
        public native function get pixelBounds():Rectangle;
        [Version("10")] public native function get matrix3D():Matrix3D;
        [Version("10")] public native function set matrix3D(value:Matrix3D):void;
        [Version("10")] public native function getRelativeMatrix3D(relativeTo:DisplayObject):Matrix3D;
        [Version("10")] public native function get perspectiveProjection():PerspectiveProjection;
        [Version("10")] public native function set perspectiveProjection(value:PerspectiveProjection):void;
    }
}
}
