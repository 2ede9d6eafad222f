@include("api/display/InteractiveObject.h");
// The display objects that take input: tab order, focus rectangle, mouse and
// soft-keyboard switches, and the edit context menu of selectable text: a
// ContextMenu with clipboard items following the text's state, or the fixed
// menu of five edit items. _doCommand answers whether the edit command was
// sent.
@index(390) @init(classes)
script {
package zinth.display {
    import zinth.accessibility.AccessibilityImplementation;
    import zinth.events.Event;
    import zinth.events.MouseEvent;
    import zinth.geom.Rectangle;
    import zinth.net.URLRequest;
    import zinth.ui.ContextMenu;
    import zinth.ui.ContextMenuClipboardItems;

    [Event(name="contextMenu", type="zinth.events.MouseEvent")]
    [Event(name="rightMouseUp", type="zinth.events.MouseEvent")]
    [Event(name="rightMouseDown", type="zinth.events.MouseEvent")]
    [Event(name="rightClick", type="zinth.events.MouseEvent")]
    [Event(name="middleMouseUp", type="zinth.events.MouseEvent")]
    [Event(name="middleMouseDown", type="zinth.events.MouseEvent")]
    [Event(name="middleClick", type="zinth.events.MouseEvent")]
    [Event(name="rollOver", type="zinth.events.MouseEvent")]
    [Event(name="rollOut", type="zinth.events.MouseEvent")]
    [Event(name="mouseWheel", type="zinth.events.MouseEvent")]
    [Event(name="mouseUp", type="zinth.events.MouseEvent")]
    [Event(name="mouseOver", type="zinth.events.MouseEvent")]
    [Event(name="mouseOut", type="zinth.events.MouseEvent")]
    [Event(name="mouseMove", type="zinth.events.MouseEvent")]
    [Event(name="mouseDown", type="zinth.events.MouseEvent")]
    [Event(name="doubleClick", type="zinth.events.MouseEvent")]
    [Event(name="click", type="zinth.events.MouseEvent")]
    [Event(name="touchTap", type="zinth.events.TouchEvent")]
    [Event(name="touchRollOver", type="zinth.events.TouchEvent")]
    [Event(name="touchRollOut", type="zinth.events.TouchEvent")]
    [Event(name="touchOver", type="zinth.events.TouchEvent")]
    [Event(name="touchOut", type="zinth.events.TouchEvent")]
    [Event(name="touchMove", type="zinth.events.TouchEvent")]
    [Event(name="touchEnd", type="zinth.events.TouchEvent")]
    [Event(name="touchBegin", type="zinth.events.TouchEvent")]
    [Event(name="gestureSwipe", type="zinth.events.TransformGestureEvent")]
    [Event(name="gestureZoom", type="zinth.events.TransformGestureEvent")]
    [Event(name="gestureRotate", type="zinth.events.TransformGestureEvent")]
    [Event(name="gesturePan", type="zinth.events.TransformGestureEvent")]
    [Event(name="gesturePressAndTap", type="zinth.events.PressAndTapGestureEvent")]
    [Event(name="gestureTwoFingerTap", type="zinth.events.GestureEvent")]
    [Event(name="keyUp", type="zinth.events.KeyboardEvent")]
    [Event(name="keyDown", type="zinth.events.KeyboardEvent")]
    [Event(name="mouseFocusChange", type="zinth.events.FocusEvent")]
    [Event(name="keyFocusChange", type="zinth.events.FocusEvent")]
    [Event(name="focusOut", type="zinth.events.FocusEvent")]
    [Event(name="focusIn", type="zinth.events.FocusEvent")]
    [Event(name="softKeyboardDeactivate", type="zinth.events.SoftKeyboardEvent")]
    [Event(name="softKeyboardActivate", type="zinth.events.SoftKeyboardEvent")]
    [Event(name="softKeyboardActivating", type="zinth.events.SoftKeyboardEvent")]
    [Event(name="textInput", type="zinth.events.TextEvent")]
    [Event(name="imeStartComposition", type="zinth.events.IMEEvent")]
    [Event(name="nativeDragComplete", type="zinth.events.NativeDragEvent")]
    [Event(name="nativeDragUpdate", type="zinth.events.NativeDragEvent")]
    [Event(name="nativeDragStart", type="zinth.events.NativeDragEvent")]
    [Event(name="nativeDragExit", type="zinth.events.NativeDragEvent")]
    [Event(name="nativeDragDrop", type="zinth.events.NativeDragEvent")]
    [Event(name="nativeDragOver", type="zinth.events.NativeDragEvent")]
    [Event(name="nativeDragEnter", type="zinth.events.NativeDragEvent")]
    [Event(name="tabIndexChange", type="zinth.events.Event")]
    [Event(name="tabEnabledChange", type="zinth.events.Event")]
    [Event(name="tabChildrenChange", type="zinth.events.Event")]
    [Event(name="selectAll", type="zinth.events.Event")]
    [Event(name="paste", type="zinth.events.Event")]
    [Event(name="cut", type="zinth.events.Event")]
    [Event(name="copy", type="zinth.events.Event")]
    [Event(name="clear", type="zinth.events.Event")]
    [native(cls="InteractiveObjectClass", instance="InteractiveObject", methods="auto", customconstruct="true")]
    @index(406)
    public class InteractiveObject extends DisplayObject {
        public function InteractiveObject();
        private var m_contextMenu:NativeMenu;
        private var _cutItem:NativeMenuItem;
        private var _copyItem:NativeMenuItem;
        private var _deleteItem:NativeMenuItem;
        private var _pasteItem:NativeMenuItem;
        private var _selectAllItem:NativeMenuItem;

        public native function get tabEnabled():Boolean;
        public native function set tabEnabled(enabled:Boolean):void;
        public native function get tabIndex():int;
        public native function set tabIndex(index:int):void;
        public native function get focusRect():Object;
        public native function set focusRect(focusRect:Object):void;
        public native function get mouseEnabled():Boolean;
        public native function set mouseEnabled(enabled:Boolean):void;
        public native function get doubleClickEnabled():Boolean;
        public native function set doubleClickEnabled(enabled:Boolean):void;
        public native function get accessibilityImplementation():AccessibilityImplementation;
        public native function set accessibilityImplementation(value:AccessibilityImplementation):void;
        public native function get softKeyboardInputAreaOfInterest():Rectangle;
        public native function set softKeyboardInputAreaOfInterest(value:Rectangle):void;
        public native function get needsSoftKeyboard():Boolean;
        public native function set needsSoftKeyboard(value:Boolean):void;
        public native function requestSoftKeyboard():Boolean;

        public function get contextMenu():NativeMenu;
        public function set contextMenu(value:NativeMenu):void;
        // Each item's "select" listener is a closure over an activation of
        // its own holding the item's command.
        @activation { var command:String; }
        private function _defaultZP9ContextMenu():NativeMenu;
        @nested function editItemSelected(event:Event):void;
        private function onContextMenuEvent(event:MouseEvent):void;
        private function get clipboardItems():ContextMenuClipboardItems;
        private function configureClipboardItems(items:ContextMenuClipboardItems):*;

        private native function _constructInteractiveObject():void;
        private native function _getEditString(key:String):String;
        private native function _doCommand(command:String):Boolean;
        private native function _setContextMenuOwner():void;
        private native function _isRichTextEditor():Boolean;
        private native function _getTextLinkAtMouse(event:MouseEvent):String;
        private native function _textCanCut():Boolean;
        private native function _textCanCopy():Boolean;
        private native function _textCanPaste():Boolean;
        private native function _textCanClear():Boolean;
    }
}
}
