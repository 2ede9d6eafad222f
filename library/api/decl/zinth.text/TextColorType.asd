@init(classes)
script {
package zinth.text {
    @index(124) @cinit(constants)
    public final class TextColorType {
        @storeSlots public function TextColorType();
        public static const DARK_COLOR:String = "dark";
        public static const LIGHT_COLOR:String = "light";
    }
}
}
