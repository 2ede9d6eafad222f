@init(classes)
script {
package zinth.display {
    @index(58) @cinit(constants)
    public final class JointStyle {
        @storeSlots public function JointStyle();
        public static const ROUND:String = "round";
        public static const BEVEL:String = "bevel";
        public static const MITER:String = "miter";
    }
}
}
