// A movie's script block for the core player's scene-and-timer test: a
// document class over MovieClip that counts "enterFrame" events with the
// scene and frame it stands on, and whose frame script on frame 2 starts a
// 50 ms Timer of four ticks; when the Timer completes, the clip stops.
@init(classes)
script {
package {
    import zinth.display.MovieClip;
    import zinth.events.Event;
    import zinth.utils.Timer;

    public class Game extends MovieClip {
        // The running Timer, held by the clip.
        public var timer:Timer;

        // Listens for "enterFrame" and adds the script of frame 2.
        @lazyString("enterFrame") @multiname("onEnterFrame") @multiname("frame2")
        public function Game();
        // Traces "enterFrame <count> <scene> <frame>".
        @lazyString("name")
        public function onEnterFrame(event:Event):void;
        // Traces "frame2 <count>"; the first run starts the Timer.
        @lazyName("zinth.utils.Timer") @lazyString("timer") @lazyString("timerComplete")
        @multiname("onTimer") @multiname("onTimerComplete") @multiname("timer") @multiname("start")
        @multiname("zinth.utils.Timer")
        public function frame2():void;
        // Traces "timer <currentCount>".
        @multiname("currentCount")
        public function onTimer(event:Event):void;
        // Traces "timerComplete" and stops the clip.
        public function onTimerComplete(event:Event):void;
    }
}
}
