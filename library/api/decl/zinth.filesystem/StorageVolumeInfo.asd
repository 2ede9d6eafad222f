@init(classes)
script {
package zinth.filesystem {
    import zinth.events.EventDispatcher;

    public class StorageVolumeInfo extends EventDispatcher {
        public function StorageVolumeInfo();
        public static function get storageVolumeInfo():StorageVolumeInfo;
        [Version("oxu2.0")] public static function get isSupported():Boolean;
        public function getStorageVolumes():Vector.<StorageVolume>;
    }
}
}
