@init(classes)
script {
package zinth.text {
    [API("670")]
    @index(120) @api(670) @cinit(constants)
    public final class TextInteractionMode {
        @storeSlots public function TextInteractionMode();
        public static const NORMAL:String = "normal";
        public static const SELECTION:String = "selection";
    }
}
}
