@init(classes)
script {
package zinth.display {
    import zinth.geom.Matrix;

    [Version("10")]
    @api(662) @cinit(constants)
    public final class GraphicsBitmapFill implements IGraphicsFill, IGraphicsData {
        public function GraphicsBitmapFill(bitmapData:BitmapData = null, matrix:Matrix = null, repeat:Boolean = true, smooth:Boolean = false);
        public var bitmapData:BitmapData;
        public var matrix:Matrix;
        public var repeat:Boolean;
        public var smooth:Boolean;
    }
}
}
