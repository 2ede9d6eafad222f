@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(204) @cinit(constants)
    public final class FontWeight {
        @storeSlots public function FontWeight();
        public static const NORMAL:String = "normal";
        public static const BOLD:String = "bold";
    }
}
}
