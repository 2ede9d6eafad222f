@init(classes)
script {
package zinth.events {
    [API("667")]
    @index(264) @api(667) @cinit(constants)
    public class AccelerometerEvent extends Event {
        public function AccelerometerEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                           timestamp:Number = 0, accelerationX:Number = 0,
                                           accelerationY:Number = 0, accelerationZ:Number = 0);
        private var m_accelerationX:Number;
        private var m_accelerationY:Number;
        private var m_accelerationZ:Number;
        private var m_timestamp:Number;
        public function get accelerationX():Number;
        public function set accelerationX(value:Number):void;
        public function get accelerationY():Number;
        public function set accelerationY(value:Number):void;
        public function get accelerationZ():Number;
        public function set accelerationZ(value:Number):void;
        public function get timestamp():Number;
        public function set timestamp(value:Number):void;
        override public function clone():Event;
        override public function toString():String;

        public static const UPDATE:String = "update";
    }
}
}
