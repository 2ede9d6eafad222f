@init(classes)
script {
package zinth.utils {
    @cinit(constants)
    public final class Endian {
        @storeSlots public function Endian();
        public static const BIG_ENDIAN:String = "bigEndian";
        public static const LITTLE_ENDIAN:String = "littleEndian";
    }
}
}
