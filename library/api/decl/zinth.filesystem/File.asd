@include("api/filesystem/FileObject.h");
// Files and directories by path: the path model and the property members are
// compiled over the path store and platform queries of the native object; the
// file operations are native members, save the few compiled over internal
// natives.
@init(classes)
script {
package zinth.filesystem {
    import zinth.desktop.Icon;
    import zinth.net.FileReference;

    [Event(name="directoryListing", type="zinth.events.FileListEvent")]
    [Event(name="selectMultiple", type="zinth.events.FileListEvent")]
    [Event(name="select", type="zinth.events.Event")]
    [Event(name="securityError", type="zinth.events.SecurityErrorEvent")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="complete", type="zinth.events.Event")]
    [Event(name="cancel", type="zinth.events.Event")]
    [native(cls="FileClass", instance="FileObject", methods="auto")]
    [API("661")]
    @index(405) @api(661)
    public class File extends FileReference {
        internal static const kFilePermissionUpload:uint = 1;
        internal static const kFilePermissionProgrammatic:uint = 8;
        internal static const kFilePermissionLocalStore:uint = 16;
        internal static const kFilePermissionTemp:uint = 32;
        internal static const kFilePermissionAppResource:uint = 64;
        internal static const kInvalidCallError:uint = 2037;
        internal static const kNullPointerError:uint = 2007;
        internal static const kInvalidParamError:uint = 2004;
        internal static const kFileBadPathName:uint = 3000;
        internal static const kFileAccessDenied:* = 3001;
        internal static const kFileDoesNotExist:* = 3003;
        private static var ensureappStorageDir:Boolean = true;
        private static var _systemCharset:String;
        private static var _separator:String;
        private static var _lineEnding:String;
        private static var pathIsURL:RegExp;
        private static var parentComps:Array;
        private static var m_userDirectoryPath:String;
        private static var m_documentsDirectoryPath:String;
        private static var m_desktopDirectoryPath:String;
        private static var m_appDataDirectoryPath:String;
        private static var m_appStorageDirectoryPath:String;
        private static var m_appResourceDirectoryPath:String;
        private static var uriParts:RegExp;
        private static var fileUrlLocalhostPrefix:RegExp;
        private static var m_allColons:RegExp;
        private static var m_allSlashes:RegExp;
        private static var m_allBackSlashes:RegExp;

        public function File(path:String = null);
        public static function get separator():String;
        public static function get lineEnding():String;
        public static function get systemCharset():String;
        public static function get applicationDirectory():File;
        public static function get applicationStorageDirectory():File;
        public static function get userDirectory():File;
        public static function get documentsDirectory():File;
        public static function get desktopDirectory():File;
        internal static function get userDirectoryPath():String;
        internal static function get documentsDirectoryPath():String;
        internal static function get desktopDirectoryPath():String;
        internal static function get appDataDirectoryPath():String;
        internal static function get appStorageDirectoryPath():String;
        internal static function get appResourceDirectoryPath():String;
        internal static native function initSystemCharset():String;
        internal static native function initSeparator():String;
        internal static native function initUserDir():String;
        internal static native function initDocumentsDir():String;
        internal static native function initDesktopDir():String;
        internal static native function initAppDataDirRoot():String;
        internal static native function initAppResourceDir():String;
        internal static native function _getAppId():String;
        internal static native function _getPubId():String;
        internal static native function _getNativePathFor(file:FileReference):String;
        internal static native function _getNativePath(file:FileReference):String;
        internal static native function _getRedlineFor(file:FileReference):uint;
        internal static native function _getFlagsFor(file:FileReference):uint;
        internal static native function _checkAccessFor(file:FileReference):*;
        internal static native function _checkPathAccessFor(file:FileReference):*;
        internal static native function _checkUpdateFor(file:FileReference):*;
        internal static native function urlFromPath(path:String):String;
        internal static native function pathFromUrl(url:String):String;
        internal static function pathIsRelative(path:String):Boolean;
        internal static function pathHasPrefix(path:String, prefix:String):*;
        internal static function normalizePath(path:String, components:Array = null, keepDepth:Boolean = false):String;
        internal static function getFile(path:String, flags:uint = 0, redline:uint = 0):File;
        internal function setFileInfo(path:String, flags:uint = 0, redline:uint = 0):void;
        internal native function _setFileInfo(path:String, flags:uint, redline:uint):void;
        public function get nativePath():String;
        public function set nativePath(path:String):void;
        public function get url():String;
        public function set url(url:String):void;
        public function resolvePath(path:String):File;
        internal function resolveComponents(components:Array, target:File = null, keepDepth:Boolean = false):File;
        public function getRelativePath(ref:FileReference, useDotDot:Boolean = false):String;
        public function get parent():File;
        public function canonicalize():void;
        internal native function _getCanonicalPath():String;
        public function clone():File;
        public function get exists():Boolean;
        public function get isHidden():Boolean;
        public function get isDirectory():Boolean;
        public function get isPackage():Boolean;
        public function get isSymbolicLink():Boolean;
        internal native function _exists():Boolean;
        internal native function _isHidden():Boolean;
        internal native function _isDirectory():Boolean;
        internal native function _isPackage():Boolean;
        internal native function _isSymbolicLink():Boolean;
        public function get downloaded():Boolean;
        public function set downloaded(value:Boolean):void;
        internal native function _getDownloadedStatus():Boolean;
        internal native function _setDownloadedStatus(value:Boolean):void;
        public native function get icon():Icon;
        public native function get spaceAvailable():Number;
        override public function toString():String;

        public native function copyTo(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function copyToAsync(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function moveTo(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function moveToAsync(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function deleteFile():void;
        public native function deleteFileAsync():void;
        public native function deleteDirectory(deleteDirectoryContents:Boolean = false):void;
        public native function deleteDirectoryAsync(deleteDirectoryContents:Boolean = false):void;
        public native function moveToTrash():void;
        public native function moveToTrashAsync():void;
        public native function createDirectory():void;
        [ArrayElementType("zinth.filesystem.File")] public native function getDirectoryListing():Array;
        public native function getDirectoryListingAsync():void;
        public native function browseForOpen(title:String, typeFilter:Array = null):void;
        public native function browseForOpenMultiple(title:String, typeFilter:Array = null):void;
        public native function browseForSave(title:String):void;
        public native function browseForDirectory(title:String):void;
        override public function cancel():void;
        internal native function _cancel():void;
        [Version("oxu2.0")] public function openWithDefaultApplication():void;
        internal native function _openWithDefaultApplication():void;
        internal native function _isBlackListed():Boolean;
        internal function _isInApplicationStorageDirectory():Boolean;
        public static function createTempFile():File;
        public static function createTempDirectory():File;
        internal static native function _createTempFile():String;
        internal static native function _createTempDirectory():String;
        [ArrayElementType("zinth.filesystem.File")] public static native function getRootDirectories():Array;
    }
}
}
