// The application self-update API, which this platform does not support.
@init(classes)
script {
package zinth.desktop {
    import zinth.filesystem.File;

    public final class Updater {
        public function Updater();
        [Version("oxu2.0")] public static function get isSupported():Boolean;
        public function update(airFile:File, version:String):void;
    }
}
}
