@init(classes)
script {
package zinth.display {
    [Version("10")]
    @index(220) @cinit(constants)
    public final class ShaderPrecision {
        @storeSlots public function ShaderPrecision();
        public static const FULL:String = "full";
        public static const FAST:String = "fast";
    }
}
}
