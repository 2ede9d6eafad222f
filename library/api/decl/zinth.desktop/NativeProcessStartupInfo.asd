// What a native process is started with: the executable, the working
// directory and the arguments, each tested as it is set.
@init(classes)
script {
package zinth.desktop {
    import zinth.filesystem.File;

    [Version("oxu2.0")]
    public final class NativeProcessStartupInfo {
        private var _executable:File;
        private var _workingDirectory:File;
        private var _args:Vector.<String>;

        public function NativeProcessStartupInfo();
        public function get executable():File;
        public function set executable(value:File):void;
        public function get workingDirectory():File;
        public function set workingDirectory(value:File):void;
        public function get arguments():Vector.<String>;
        public function set arguments(value:Vector.<String>):void;
    }
}
}
