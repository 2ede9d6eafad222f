@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(7) @cinit(constants)
    public final class RenderingMode {
        @storeSlots public function RenderingMode();
        public static const NORMAL:String = "normal";
        public static const CFF:String = "cff";
    }
}
}
