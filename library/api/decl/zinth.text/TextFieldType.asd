@init(classes)
script {
package zinth.text {
    @index(115) @cinit(constants)
    public final class TextFieldType {
        @storeSlots public function TextFieldType();
        public static const INPUT:String = "input";
        public static const DYNAMIC:String = "dynamic";
    }
}
}
