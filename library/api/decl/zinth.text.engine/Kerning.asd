@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(207) @cinit(constants)
    public final class Kerning {
        @storeSlots public function Kerning();
        public static const ON:String = "on";
        public static const OFF:String = "off";
        public static const AUTO:String = "auto";
    }
}
}
