@include("api/net/ObjectEncodingClass.h");
@init(classes)
script {
package zinth.net {
    [native(cls="ObjectEncodingClass", instance="ScriptObject", methods="auto")]
    @index(77) @cinit(constants)
    public final class ObjectEncoding {
        public function ObjectEncoding();
        public static const AMF0:uint = 0;
        public static const AMF3:uint = 3;
        public static const DEFAULT:uint = 3;
        public static native function get dynamicPropertyWriter():IDynamicPropertyWriter;
        public static native function set dynamicPropertyWriter(object:IDynamicPropertyWriter):void;
    }
}
}
