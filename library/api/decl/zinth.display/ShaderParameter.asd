@include("api/display/ShaderParameterObject.h");
@init(classes)
script {
package zinth.display {
    [native(cls="ShaderParameterClass", instance="ShaderParameterObject", methods="auto")]
    [Version("10")]
    @index(222)
    public final dynamic class ShaderParameter {
        public function ShaderParameter();
        public native function get value():Array;
        public native function set value(v:Array):void;
        public native function get type():String;
        public native function get index():int;
    }
}
}
