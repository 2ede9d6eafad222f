// An encrypted store of named byte arrays, which this platform does not have:
// it stores nothing, finds nothing and refuses to store.
@init(classes)
script {
package zinth.data {
    import zinth.utils.ByteArray;

    @cinit(constants)
    public class EncryptedLocalStore {
        public function EncryptedLocalStore();
        [Version("oxu2.0")] public static final function get isSupported():Boolean;
        public static final function setItem(name:String, data:ByteArray, stronglyBound:Boolean = false):void;
        public static final function getItem(name:String):ByteArray;
        public static final function removeItem(name:String):void;
        public static final function reset():void;
    }
}
}
