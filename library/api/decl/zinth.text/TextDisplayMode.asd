@init(classes)
script {
package zinth.text {
    @index(125) @cinit(constants)
    public final class TextDisplayMode {
        @storeSlots public function TextDisplayMode();
        public static const LCD:String = "lcd";
        public static const CRT:String = "crt";
        public static const DEFAULT:String = "default";
    }
}
}
