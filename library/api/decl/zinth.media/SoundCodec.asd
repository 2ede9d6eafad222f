@init(classes)
script {
package zinth.media {
    [Version("10")]
    @index(194) @cinit(constants)
    public final class SoundCodec {
        @storeSlots public function SoundCodec();
        public static const NELLYMOSER:String = "NellyMoser";
        public static const SPEEX:String = "Speex";
    }
}
}
