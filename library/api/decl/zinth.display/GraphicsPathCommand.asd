@init(classes)
script {
package zinth.display {
    @index(176) @cinit(constants)
    public final class GraphicsPathCommand {
        @storeSlots public function GraphicsPathCommand();
        public static const NO_OP:int = 0;
        public static const MOVE_TO:int = 1;
        public static const LINE_TO:int = 2;
        public static const CURVE_TO:int = 3;
        public static const WIDE_MOVE_TO:int = 4;
        public static const WIDE_LINE_TO:int = 5;
    }
}
}
