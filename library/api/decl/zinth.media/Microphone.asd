@include("api/media/MicrophoneObject.h");
// Sound capture: instances come from getMicrophone; every member but
// isSupported is native.
@init(classes)
script {
package zinth.media {
    import zinth.events.EventDispatcher;

    [Event(name="status", type="zinth.events.StatusEvent")]
    [Event(name="sampleData", type="zinth.events.SampleDataEvent")]
    [Event(name="activity", type="zinth.events.ActivityEvent")]
    [native(cls="MicrophoneClass", instance="MicrophoneObject", methods="auto")]
    @index(354)
    public final class Microphone extends EventDispatcher {
        public function Microphone();
        @api(667) public static function get isSupported():Boolean;
        public static native function getMicrophone(index:int = -1):Microphone;
        public static native function get names():Array;

        public native function get gain():Number;
        public native function set gain(gain:Number):void;
        public native function get rate():int;
        public native function set rate(rate:int):void;
        public native function get soundTransform():SoundTransform;
        public native function set soundTransform(sndTransform:SoundTransform):void;
        @api(662) public native function get codec():String;
        @api(662) public native function set codec(codec:String):void;
        @api(662) public native function get framesPerPacket():int;
        @api(662) public native function set framesPerPacket(frames:int):void;
        @api(662) public native function get encodeQuality():int;
        @api(662) public native function set encodeQuality(quality:int):void;
        @api(667) public native function get noiseSuppressionLevel():int;
        @api(667) public native function set noiseSuppressionLevel(level:int):void;
        @api(667) public native function get enableVAD():Boolean;
        @api(667) public native function set enableVAD(enable:Boolean):void;
        public native function get activityLevel():Number;
        public native function get index():int;
        public native function get muted():Boolean;
        public native function get name():String;
        public native function get silenceLevel():Number;
        public native function get silenceTimeout():int;
        public native function get useEchoSuppression():Boolean;
        public native function setSilenceLevel(silenceLevel:Number, timeout:int = -1):void;
        public native function setUseEchoSuppression(useEchoSuppression:Boolean):void;
        public native function setLoopBack(state:Boolean = true):void;
    }
}
}
