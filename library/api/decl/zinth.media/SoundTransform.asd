@include("api/media/SoundTransformObject.h");
// A sound's volume and its two-by-two channel matrix; pan is compiled over
// the matrix weights.
@init(classes)
script {
package zinth.media {
    [native(cls="SoundTransformClass", instance="SoundTransformObject", methods="auto")]
    @index(95) @cinit(constants)
    public final class SoundTransform {
        public function SoundTransform(vol:Number = 1, panning:Number = 0);
        public native function get volume():Number;
        public native function set volume(value:Number):void;
        public native function get leftToLeft():Number;
        public native function set leftToLeft(value:Number):void;
        public native function get leftToRight():Number;
        public native function set leftToRight(value:Number):void;
        public native function get rightToRight():Number;
        public native function set rightToRight(value:Number):void;
        public native function get rightToLeft():Number;
        public native function set rightToLeft(value:Number):void;
        public function get pan():Number;
        public function set pan(panning:Number):void;
    }
}
}
