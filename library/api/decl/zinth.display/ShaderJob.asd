// Runs a shader over a target in the background; every member is native.
@include("api/display/ShaderJobObject.h");
@init(classes)
script {
package zinth.display {
    import zinth.events.EventDispatcher;

    [Event(name="complete", type="zinth.events.ShaderEvent")]
    [native(cls="ShaderJobClass", instance="ShaderJobObject", methods="auto")]
    [Version("10")]
    @index(383) @api(662)
    public class ShaderJob extends EventDispatcher {
        public function ShaderJob(shader:Shader = null, target:Object = null, width:int = 0, height:int = 0);
        public native function start(waitForCompletion:Boolean = false):void;
        public native function cancel():void;
        public native function get shader():Shader;
        public native function set shader(s:Shader):void;
        public native function get target():Object;
        public native function set target(s:Object):void;
        public native function get width():int;
        public native function set width(v:int):void;
        public native function get height():int;
        public native function set height(v:int):void;
        public native function get progress():Number;
    }
}
}
