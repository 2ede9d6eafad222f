// A plain value class: each accessor reads or writes its slot.
@init(classes)
script {
package zinth.net {
    [Version("oxu2.0")]
    @cinit(constants)
    public class NetworkInterface {
        public function NetworkInterface();
        private var _name:String = "";
        private var _displayName:String = "";
        private var _addresses:Vector.<InterfaceAddress>;
        private var _mtu:int = -1;
        private var _hardwareAddress:String = "";
        private var _parent:NetworkInterface;
        private var _subInterfaces:Vector.<NetworkInterface>;
        private var _active:Boolean = false;
        public function get name():String;
        public function set name(value:String):void;
        public function get displayName():String;
        public function set displayName(value:String):void;
        public function get addresses():Vector.<InterfaceAddress>;
        public function set addresses(value:Vector.<InterfaceAddress>):void;
        public function get mtu():int;
        public function set mtu(value:int):void;
        public function get hardwareAddress():String;
        public function set hardwareAddress(value:String):void;
        public function get parent():NetworkInterface;
        public function set parent(value:NetworkInterface):void;
        public function get subInterfaces():Vector.<NetworkInterface>;
        public function set subInterfaces(value:Vector.<NetworkInterface>):void;
        public function get active():Boolean;
        public function set active(value:Boolean):void;
    }
}
}
