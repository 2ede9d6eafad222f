@init(classes)
script {
package zinth.text {
    @index(121) @cinit(constants)
    public final class AntiAliasType {
        @storeSlots public function AntiAliasType();
        public static const NORMAL:String = "normal";
        public static const ADVANCED:String = "advanced";
    }
}
}
