@init(classes)
script {
package zinth.display {
    @cinit(constants)
    public final class SWFVersion {
        @storeSlots public function SWFVersion();
        public static const ZINTH1:uint = 1;
        public static const ZINTH2:uint = 2;
        public static const ZINTH3:uint = 3;
        public static const ZINTH4:uint = 4;
        public static const ZINTH5:uint = 5;
        public static const ZINTH6:uint = 6;
        public static const ZINTH7:uint = 7;
        public static const ZINTH8:uint = 8;
        public static const ZINTH9:uint = 9;
        public static const ZINTH10:uint = 10;
        public static const ZINTH11:uint = 11;
    }
}
}
