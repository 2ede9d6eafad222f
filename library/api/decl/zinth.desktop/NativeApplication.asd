@include("api/desktop/ApplicationObject.h");
// The running application: one object, made by the runtime at start-up. Its
// platform answers are native; the compiled members add the singleton getter
// with its sandbox check, the replay of invoke events to late listeners, menu
// key equivalents, user-presence detection, network-change debouncing and the
// default-application queries.
@init(classes)
script {
package zinth.desktop {
    import zinth.display.NativeMenu;
    import zinth.display.NativeWindow;
    import zinth.events.Event;
    import zinth.events.EventDispatcher;
    import zinth.events.KeyboardEvent;
    import zinth.events.TimerEvent;
    import zinth.utils.Timer;

    [Event(name="keyUp", type="zinth.events.KeyboardEvent")]
    [Event(name="keyDown", type="zinth.events.KeyboardEvent")]
    [Event(name="userPresent", type="zinth.events.Event")]
    [Event(name="userIdle", type="zinth.events.Event")]
    [Event(name="networkChange", type="zinth.events.Event")]
    [Event(name="exiting", type="zinth.events.Event")]
    [Event(name="deactivate", type="zinth.events.Event")]
    [Event(name="activate", type="zinth.events.Event")]
    [Event(name="browserInvoke", type="zinth.events.BrowserInvokeEvent")]
    [Event(name="invoke", type="zinth.events.InvokeEvent")]
    [native(cls="ApplicationClass", instance="ApplicationObject", methods="auto")]
    @index(374)
    public final class NativeApplication extends EventDispatcher {
        private static const kInvalidParamError:uint = 2004;
        private static const _supportsMenu:Boolean;
        private static const _supportsDockIcon:Boolean;
        private static const _supportsSystemTrayIcon:Boolean;
        private static var _instance:NativeApplication;
        private static const _thisApplicationPath:String;

        private var queuedEvents:Array;
        private var timers:Object;
        private var networkChangeTimer:Timer;
        private var presenceChangeTimer:Timer;
        private var nPresenceListeners:int;
        private var nPresenceIdleThreshold:int;
        private var bPresenceUserIsIdle:Boolean;
        private var inDispatchInvokeEvent:Boolean;

        public function NativeApplication();
        public static function get nativeApplication():NativeApplication;
        @api(661) public static function get supportsMenu():Boolean;
        @api(661) public static function get supportsDockIcon():Boolean;
        @api(661) public static function get supportsSystemTrayIcon():Boolean;
        @api(668) public static native function get supportsDefaultApplication():Boolean;
        @api(668) public static native function get supportsStartAtLogin():Boolean;
        private static native function _createSingleton():void;
        private static native function initSupportsMenu():Boolean;
        private static native function initSupportsDockIcon():Boolean;
        private static native function initSupportsSystemTrayIcon():Boolean;
        private static native function initThisApplicationPath():String;
        private static native function _hasBundleIdentifier():Boolean;

        @api(661) public native function exit(errorCode:int = 0):void;
        @api(661) public native function get runtimeVersion():String;
        @api(661) public native function get runtimePatchLevel():uint;
        @api(661) public native function get applicationID():String;
        @api(661) public native function get publisherID():String;
        @api(661) public native function get applicationDescriptor():XML;
        @api(661) public native function get menu():NativeMenu;
        @api(661) public native function set menu(value:NativeMenu):void;
        @api(661) public native function get autoExit():Boolean;
        @api(661) public native function set autoExit(value:Boolean):void;
        @api(661) public native function get icon():InteractiveIcon;
        [Version("oxu2.0")] public native function get systemIdleMode():String;
        [Version("oxu2.0")] public native function set systemIdleMode(value:String):void;
        @api(661) public native function get startAtLogin():Boolean;
        @api(661) public native function set startAtLogin(value:Boolean):void;
        @api(661) public function activate(window:NativeWindow = null):void;
        private native function _activate(window:NativeWindow):void;
        @api(661) public native function get activeWindow():NativeWindow;
        @api(661) public native function get openedWindows():Array;
        @api(661) public native function get timeSinceLastUserInput():int;
        private native function _timeSinceLastMouseOrKeyboardEvent():int;
        @api(661) public function get idleThreshold():int;
        @api(661) public function set idleThreshold(value:int):void;
        public native function copy():Boolean;
        public native function cut():Boolean;
        public native function paste():Boolean;
        public native function clear():Boolean;
        public native function selectAll():Boolean;
        private native function performKeyEquivalent(event:KeyboardEvent):Boolean;
        private native function _menuPerformKeyEquivalent(menu:NativeMenu, event:KeyboardEvent):Boolean;
        private native function registerClosures(callback:Function):void;

        @api(661) public function getDefaultApplication(extension:String):String;
        @api(661) public function isSetAsDefaultApplication(extension:String):Boolean;
        @api(661) public function setAsDefaultApplication(extension:String):void;
        @api(661) public function removeAsDefaultApplication(extension:String):void;
        private native function _getDefaultApplication(extension:String):String;
        private native function _isSetAsDefaultApplication(applicationPath:String, extension:String, name:String):Boolean;
        private native function _setAsDefaultApplication(extension:String, name:String, contentType:String,
                                                         icons:Array):void;
        private native function _removeAsDefaultApplication(extension:String, name:String, contentType:String,
                                                            icons:Array):void;

        // The replay timer's listener closes over an activation of this
        // method: the timer, the events queued so far and the listener with
        // its registration.
        @activation { var replayTimer:Timer; var replayEvents:Array; var replayType:String; var replayListener:Function;
                      var replayUseCapture:Boolean; var replayPriority:int; var replayUseWeakReference:Boolean; }
        @api(661) override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                            priority:int = 0, useWeakReference:Boolean = false):void;
        @nested function replayQueuedEvents(event:Object):void;
        @api(661) override public function removeEventListener(type:String, listener:Function,
                                                               useCapture:Boolean = false):void;
        @api(661) override public function dispatchEvent(event:Event):Boolean;

        private function _onKeyDownCapture(event:KeyboardEvent):void;
        private function _onKeyDownBubble(event:KeyboardEvent):void;
        private function verifyKnownExtension(extension:String):void;
        private function getKnownExtensionName(extension:String):String;
        private function getKnownExtensionContentType(extension:String):String;
        private function getKnownExtensionIcons(extension:String):Array;
        private function onNetworkChange():void;
        @nested function networkChangeSettled(event:Object):void;
        private function onCheckForPresenceChange(event:TimerEvent):void;
    }
}
}
