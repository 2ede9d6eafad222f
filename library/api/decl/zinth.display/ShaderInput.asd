@include("api/display/ShaderInputObject.h");
@init(classes)
script {
package zinth.display {
    [native(cls="ShaderInputClass", instance="ShaderInputObject", methods="auto")]
    [Version("10")]
    @index(224)
    public final dynamic class ShaderInput {
        public function ShaderInput();
        public native function get input():Object;
        public native function set input(input:Object):void;
        public native function get width():int;
        public native function set width(value:int):void;
        public native function get height():int;
        public native function set height(value:int):void;
        public native function get channels():int;
        public native function get index():int;
    }
}
}
