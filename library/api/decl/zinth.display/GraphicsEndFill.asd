@init(classes)
script {
package zinth.display {
    [Version("10")]
    @api(662) @cinit(constants)
    public final class GraphicsEndFill implements IGraphicsFill, IGraphicsData {
        public function GraphicsEndFill();
    }
}
}
