// The interval timers and the package functions built on them, in the order
// the script defines them.
@init(classes)
script {
package zinth.utils {
    import zinth.events.Event;

    internal final class SetIntervalTimer extends Timer {
        public function SetIntervalTimer(closure:Function, delay:Number, repeats:Boolean, rest:Array);
        private static var intervals:Array;
        internal var id:uint;
        private var closure:Function;
        private var rest:Array;
        internal static function clearInterval(id:uint):void;
        private function onTimer(event:Event):void;
    }

    public function setInterval(closure:Function, delay:Number, ...rest):uint;
    public function setTimeout(closure:Function, delay:Number, ...rest):uint;
    public function clearInterval(id:uint):void;
    public function clearTimeout(id:uint):void;
}
}
