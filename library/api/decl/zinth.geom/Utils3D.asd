@include("api/geom/Matrix3DObject.h");
@init(classes)
script {
package zinth.geom {
    [native(cls="Utils3DClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @index(171) @cinit(constants)
    public class Utils3D {
        @storeSlots public function Utils3D();
        public static native function projectVector(m:Matrix3D, v:Vector3D):Vector3D;
        public static native function projectVectors(m:Matrix3D, verts:Vector.<Number>, projectedVerts:Vector.<Number>,
                                                     uvts:Vector.<Number>):void;
        public static native function pointTowards(percent:Number, mat:Matrix3D, pos:Vector3D, at:Vector3D = null,
                                                   up:Vector3D = null):Matrix3D;
    }
}
}
