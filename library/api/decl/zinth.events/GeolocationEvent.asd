@init(classes)
script {
package zinth.events {
    [API("668")]
    @index(265) @api(668) @cinit(constants)
    public class GeolocationEvent extends Event {
        public function GeolocationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                         latitude:Number = 0, longitude:Number = 0, altitude:Number = 0,
                                         horizontalAccuracy:Number = 0, verticalAccuracy:Number = 0,
                                         speed:Number = 0, heading:Number = 0, timestamp:Number = 0);
        private var m_latitude:Number;
        private var m_longitude:Number;
        private var m_altitude:Number;
        private var m_horizontalAccuracy:Number;
        private var m_verticalAccuracy:Number;
        private var m_speed:Number;
        private var m_heading:Number;
        private var m_timestamp:Number;
        public function get latitude():Number;
        public function set latitude(value:Number):void;
        public function get longitude():Number;
        public function set longitude(value:Number):void;
        public function get altitude():Number;
        public function set altitude(value:Number):void;
        public function get horizontalAccuracy():Number;
        public function set horizontalAccuracy(value:Number):void;
        public function get verticalAccuracy():Number;
        public function set verticalAccuracy(value:Number):void;
        public function get speed():Number;
        public function set speed(value:Number):void;
        public function get heading():Number;
        public function set heading(value:Number):void;
        public function get timestamp():Number;
        public function set timestamp(value:Number):void;
        override public function clone():Event;
        override public function toString():String;

        public static const UPDATE:String = "update";
    }
}
}
