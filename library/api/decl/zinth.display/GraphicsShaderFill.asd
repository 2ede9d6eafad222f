@init(classes)
script {
package zinth.display {
    import zinth.geom.Matrix;

    [Version("10")]
    @api(662) @cinit(constants)
    public final class GraphicsShaderFill implements IGraphicsFill, IGraphicsData {
        public function GraphicsShaderFill(shader:Shader = null, matrix:Matrix = null);
        public var shader:Shader;
        public var matrix:Matrix;
    }
}
}
