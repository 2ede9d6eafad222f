@include("api/media/SoundMixerClass.h");
@init(classes)
script {
package zinth.media {
    import zinth.utils.ByteArray;

    [native(cls="SoundMixerClass", instance="SoundMixerObject", methods="auto")]
    @index(96) @cinit(constants)
    public final class SoundMixer {
        public function SoundMixer();
        public static native function stopAll():void;
        public static native function computeSpectrum(outputArray:ByteArray, FFTMode:Boolean = false,
                                                      stretchFactor:int = 0):void;
        public static native function get bufferTime():int;
        public static native function set bufferTime(bufferTime:int):void;
        public static native function get soundTransform():SoundTransform;
        public static native function set soundTransform(sndTransform:SoundTransform):void;
        public static native function areSoundsInaccessible():Boolean;
    }
}
}
