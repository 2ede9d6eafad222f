// A pixel-shader program given as bytes: its data and precision are native;
// the byteCode setter makes a new ShaderData.
@include("api/display/ShaderObject.h");
@init(classes)
script {
package zinth.display {
    import zinth.utils.ByteArray;

    [native(cls="ShaderClass", instance="ShaderObject", methods="auto")]
    [Version("10")]
    @index(221)
    public class Shader {
        public function Shader(code:ByteArray = null);
        public function set byteCode(code:ByteArray):void;
        public native function get data():ShaderData;
        public native function set data(p:ShaderData):void;
        public native function get precisionHint():String;
        public native function set precisionHint(p:String):void;
    }
}
}
