@include("api/media/SoundObjects.h");
// One playing instance of a sound: a plain dispatcher whose members are the
// sound natives (not built yet: each raises Error 1001 naming itself).
@index(352) @init(classes)
script {
package zinth.media {
    import zinth.events.EventDispatcher;

    [Event(name="soundComplete", type="zinth.events.Event")]
    [native(cls="SoundChannelClass", instance="SoundChannelObject", methods="auto")]
    @index(365) @cinit(constants)
    public final class SoundChannel extends EventDispatcher {
        public function SoundChannel();
        @placeholder public native function get position():Number;
        @placeholder public native function get soundTransform():SoundTransform;
        @placeholder public native function set soundTransform(sndTransform:SoundTransform):void;
        @placeholder public native function stop():void;
        @placeholder public native function get leftPeak():Number;
        @placeholder public native function get rightPeak():Number;
    }
}
}
