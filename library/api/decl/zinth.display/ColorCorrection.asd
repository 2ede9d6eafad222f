@init(classes)
script {
package zinth.display {
    [Version("10")]
    @index(4) @cinit(constants)
    public final class ColorCorrection {
        @storeSlots public function ColorCorrection();
        public static const DEFAULT:String = "default";
        public static const ON:String = "on";
        public static const OFF:String = "off";
    }
}
}
