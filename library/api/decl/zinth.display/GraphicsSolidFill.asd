@init(classes)
script {
package zinth.display {
    [Version("10")]
    @api(662) @cinit(constants)
    public final class GraphicsSolidFill implements IGraphicsFill, IGraphicsData {
        public function GraphicsSolidFill(color:uint = 0, alpha:Number = 1.0);
        public var color:uint;
        public var alpha:Number;
    }
}
}
