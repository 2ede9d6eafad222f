@include("api/filters/FilterObjects.h");
// A shader applied as a bitmap filter: the shader and the extents are native;
// the four extension properties are compiled over the extent rectangle.
@init(classes)
script {
package zinth.filters {
    import zinth.display.Shader;
    import zinth.geom.Rectangle;

    [native(cls="ShaderFilterClass", instance="ShaderFilterObject", methods="auto")]
    [Version("10")]
    @index(315) @api(662) @cinit(constants)
    public class ShaderFilter extends BitmapFilter {
        public function ShaderFilter(shader:Shader = null);
        public native function get shader():Shader;
        public native function set shader(shader:Shader):void;
        @api(660) public function get leftExtension():int;
        @api(660) public function set leftExtension(v:int):void;
        @api(660) public function get topExtension():int;
        @api(660) public function set topExtension(v:int):void;
        @api(660) public function get rightExtension():int;
        @api(660) public function set rightExtension(v:int):void;
        @api(660) public function get bottomExtension():int;
        @api(660) public function set bottomExtension(v:int):void;
        private native function get _extendBy():Rectangle;
        private native function set _extendBy(extendBy:Rectangle):void;
    }
}
}
