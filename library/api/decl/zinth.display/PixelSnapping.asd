@init(classes)
script {
package zinth.display {
    @index(62) @cinit(constants)
    public final class PixelSnapping {
        @storeSlots public function PixelSnapping();
        public static const NEVER:String = "never";
        public static const ALWAYS:String = "always";
        public static const AUTO:String = "auto";
    }
}
}
