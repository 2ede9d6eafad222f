// A movie's script block for the sound real-use test: two classes of
// sounds linked to the movie's sound characters, and a document class that
// plays, steers and stops them, one step per frame.
@init(classes)
script {
package {
    import zinth.display.MovieClip;
    import zinth.events.Event;
    import zinth.media.Sound;
    import zinth.media.SoundChannel;

    public class Beep extends Sound {
        public function Beep();
    }

    public class Short extends Sound {
        public function Short();
    }

    public class SoundApp extends MovieClip {
        public var channel:SoundChannel;
        public var shortChannel:SoundChannel;

        // Listens for "enterFrame".
        @lazyString("enterFrame") @multiname("onFrame")
        public function SoundApp();

        // Runs the next step.
        @lazyName("Beep") @lazyName("Short") @lazyName("zinth.media.SoundTransform")
        @lazyName("zinth.media.SoundMixer") @lazyName("zinth.utils.ByteArray")
        @multiname("Beep") @multiname("Short") @multiname("zinth.media.SoundTransform")
        @multiname("zinth.media.SoundMixer") @multiname("zinth.utils.ByteArray")
        @multiname("play") @multiname("bytesTotal") @multiname("computeSpectrum") @multiname("readFloat")
        @multiname("position") @multiname("leftPeak") @multiname("soundTransform") @multiname("stop")
        @multiname("addEventListener") @multiname("onShortComplete") @multiname("areSoundsInaccessible")
        @multiname("stopAll") @multiname("channel") @multiname("shortChannel")
        @lazyString("soundComplete")
        public function onFrame(event:Event):void;

        // Traces "soundComplete".
        @lazyString("soundComplete")
        public function onShortComplete(event:Event):void;
    }
}
}
