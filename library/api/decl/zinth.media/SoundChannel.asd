@include("api/media/SoundChannelObject.h");
// One playing instance of a sound: its position, peaks, transform and stop
// over a core channel of the mixer; "soundComplete" when it plays out.
@index(352) @init(classes)
script {
package zinth.media {
    import zinth.events.EventDispatcher;

    [Event(name="soundComplete", type="zinth.events.Event")]
    [native(cls="SoundChannelClass", instance="SoundChannelObject", methods="auto")]
    @index(365) @cinit(constants)
    public final class SoundChannel extends EventDispatcher {
        public function SoundChannel();
        public native function get position():Number;
        public native function get soundTransform():SoundTransform;
        public native function set soundTransform(sndTransform:SoundTransform):void;
        public native function stop():void;
        public native function get leftPeak():Number;
        public native function get rightPeak():Number;
    }
}
}
