@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(211) @cinit(constants)
    public final class TabAlignment {
        @storeSlots public function TabAlignment();
        public static const START:String = "start";
        public static const CENTER:String = "center";
        public static const END:String = "end";
        public static const DECIMAL:String = "decimal";
    }
}
}
