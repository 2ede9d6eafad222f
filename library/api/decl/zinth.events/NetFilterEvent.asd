@init(classes)
script {
package zinth.events {
    import zinth.utils.ByteArray;

    [ExcludeClass]
    @index(279) @cinit(constants)
    public class NetFilterEvent extends Event {
        @storeSlots public function NetFilterEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                       header:ByteArray = null, data:ByteArray = null);
        public var header:ByteArray;
        public var data:ByteArray;

        override public function clone():Event;
        override public function toString():String;
    }
}
}
