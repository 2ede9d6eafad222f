@init(classes)
script {
package zinth.automation {
    [ExcludeClass]
    @cinit(constants)
    public class AutomationAction {
        public function AutomationAction();
        private var _type:String;
        public function get type():String;
        public function set type(value:String):void;
    }
}
}
