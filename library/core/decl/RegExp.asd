// Script 2: RegExp.
@index(2) @init(classes)
script {
package {
    [native(cls="RegExpClass", instance="RegExpObject", methods="auto", customconstruct="true")]
    @index(32) @placeholder(bodies) @cinit(prototype)
    public dynamic class RegExp {
        public function RegExp(pattern:* = undefined, options:* = undefined);
        public native function get source():String;
        public native function get global():Boolean;
        public native function get ignoreCase():Boolean;
        public native function get multiline():Boolean;
        public native function get lastIndex():int;
        public native function set lastIndex(i:int):void;
        public native function get dotall():Boolean;
        public native function get extended():Boolean;
        AS3 native function exec(s:String = ""):*;
        AS3 function test(s:String = ""):Boolean;

        public static const length:int = 1;

        @prototype function toString():String;
        @prototype function exec(s:* = ""):*;
        @prototype function test(s:* = ""):Boolean;
    }
}
}
