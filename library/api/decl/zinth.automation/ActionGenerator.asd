@init(classes)
script {
package zinth.automation {
    [ExcludeClass]
    [native(cls="ActionGeneratorClass", instance="ActionGeneratorObject", methods="auto")]
    @cinit(constants) @placeholder(bodies)
    public class ActionGenerator {
        public function ActionGenerator();
        public native function generateActions(a:Array):void;
        public function generateAction(action:AutomationAction):void;
    }
}
}
