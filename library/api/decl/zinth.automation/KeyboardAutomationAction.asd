@init(classes)
script {
package zinth.automation {
    [ExcludeClass]
    @cinit(constants)
    public class KeyboardAutomationAction extends AutomationAction {
        public function KeyboardAutomationAction(type:String, keyCode:uint = 0);
        private var _keyCode:uint;
        public function get keyCode():uint;
        public function set keyCode(value:uint):void;

        public static const KEY_DOWN:String = "keyDown";
        public static const KEY_UP:String = "keyUp";
    }
}
}
