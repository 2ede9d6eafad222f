@include("library/api/automation/AutomationClasses.h");
@init(classes)
script {
package zinth.automation {
    [ExcludeClass]
    [native(cls="ActionGeneratorClass", instance="ActionGeneratorObject", methods="auto")]
    @index(226) @cinit(constants)
    public class ActionGenerator {
        @storeSlots public function ActionGenerator();
        public native function generateActions(a:Array):void;
        public function generateAction(action:AutomationAction):void;
    }
}
}
