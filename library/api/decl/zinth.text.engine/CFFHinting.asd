@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(6) @cinit(constants)
    public final class CFFHinting {
        @storeSlots public function CFFHinting();
        public static const NONE:String = "none";
        public static const HORIZONTAL_STEM:String = "horizontalStem";
    }
}
}
