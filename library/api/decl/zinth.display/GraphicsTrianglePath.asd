@init(classes)
script {
package zinth.display {
    [Version("10")]
    @api(662) @cinit(constants)
    public final class GraphicsTrianglePath implements IGraphicsPath, IGraphicsData {
        public function GraphicsTrianglePath(vertices:Vector.<Number> = null, indices:Vector.<int> = null, uvtData:Vector.<Number> = null, culling:String = "none");
        public var indices:Vector.<int>;
        public var vertices:Vector.<Number>;
        public var uvtData:Vector.<Number>;
        private var _culling:String;
        public function get culling():String;
        public function set culling(value:String):void;
    }
}
}
