@init(classes)
script {
package zinth.text.engine {
    [Version("10")]
    @index(218) @cinit(constants)
    public final class TextRotation {
        @storeSlots public function TextRotation();
        public static const ROTATE_0:String = "rotate0";
        public static const ROTATE_90:String = "rotate90";
        public static const ROTATE_180:String = "rotate180";
        public static const ROTATE_270:String = "rotate270";
        public static const AUTO:String = "auto";
    }
}
}
