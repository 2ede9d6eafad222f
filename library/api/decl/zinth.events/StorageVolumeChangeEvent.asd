@init(classes)
script {
package zinth.events {
    import zinth.filesystem.File;
    import zinth.filesystem.StorageVolume;

    [Version("oxu2.0")]
    @index(262) @cinit(constants)
    public class StorageVolumeChangeEvent extends Event {
        public function StorageVolumeChangeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                                 rootDirectory:File = null, volume:StorageVolume = null);
        internal var _rootDirectory:File;
        internal var _volume:StorageVolume;

        public function get rootDirectory():File;
        public function get storageVolume():StorageVolume;
        override public function clone():Event;
        override public function toString():String;

        public static const STORAGE_VOLUME_MOUNT:String = "storageVolumeMount";
        public static const STORAGE_VOLUME_UNMOUNT:String = "storageVolumeUnmount";
    }
}
}
