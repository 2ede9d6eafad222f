@init(classes)
script {
package zinth.filesystem {
    [Version("oxu2.0")]
    public class StorageVolume {
        public function StorageVolume(rootDirPath:File, name:String, writable:Boolean, removable:Boolean,
                                      fileSysType:String, drive:String);
        private var _rootDir:File;
        private var _name:String;
        private var _isWritable:Boolean;
        private var _isRemovable:Boolean;
        private var _fileSystemType:String;
        private var _drive:String;

        public function get rootDirectory():File;
        public function get name():String;
        public function get drive():String;
        public function get fileSystemType():String;
        public function get isWritable():Boolean;
        public function get isRemovable():Boolean;
    }
}
}
