@include("api/display/ShaderDataObject.h");
@init(classes)
script {
package zinth.display {
    import zinth.utils.ByteArray;

    [native(cls="ShaderDataClass", instance="ShaderDataObject", methods="auto")]
    [Version("10")]
    @index(225)
    public final dynamic class ShaderData {
        public function ShaderData(byteCode:ByteArray);
        private native function _setByteCode(code:ByteArray):void;
    }
}
}
