@include("api/display/MovieClipObject.h");
// Script 420: the timeline clip. Its members are natives over the node's
// timeline, save currentLabels, compiled over currentScene.
@index(420) @init(classes)
script {
package zinth.display {
    [native(cls="MovieClipClass", instance="MovieClipObject", methods="auto", customconstruct="true")]
    @index(437)
    public dynamic class MovieClip extends Sprite {
        public function MovieClip();
        public native function get currentFrame():int;
        public native function get framesLoaded():int;
        public native function get totalFrames():int;
        public native function get trackAsMenu():Boolean;
        public native function set trackAsMenu(value:Boolean):void;
        public native function play():void;
        public native function stop():void;
        public native function nextFrame():void;
        public native function prevFrame():void;
        public native function gotoAndPlay(frame:Object, scene:String = null):void;
        public native function gotoAndStop(frame:Object, scene:String = null):void;
        public native function addFrameScript(...rest):void;
        public native function get scenes():Array;
        public native function get currentScene():Scene;
        public native function get currentLabel():String;
        [Version("10")] public native function get currentFrameLabel():String;
        public function get currentLabels():Array;
        public native function prevScene():void;
        public native function nextScene():void;
        public native function get enabled():Boolean;
        public native function set enabled(value:Boolean):void;
    }
}
}
