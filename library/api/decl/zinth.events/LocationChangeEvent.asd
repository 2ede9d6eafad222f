@init(classes)
script {
package zinth.events {
    [API("669")]
    @index(290) @api(669) @cinit(constants)
    public class LocationChangeEvent extends Event {
        public function LocationChangeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                            location:String = null);
        private var m_location:String;

        override public function clone():Event;
        override public function toString():String;
        public function get location():String;
        public function set location(value:String):void;

        public static const LOCATION_CHANGE:String = "locationChange";
        public static const LOCATION_CHANGING:String = "locationChanging";
    }
}
}
