@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(208) @cinit(constants)
    public final class LigatureLevel {
        @storeSlots public function LigatureLevel();
        public static const NONE:String = "none";
        public static const MINIMUM:String = "minimum";
        public static const COMMON:String = "common";
        public static const UNCOMMON:String = "uncommon";
        public static const EXOTIC:String = "exotic";
    }
}
}
